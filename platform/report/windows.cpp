/*
 * Shows the modal dialogs around a report's output: print options, the first label on a sheet,
 * page preview, mail, the PDF's file name and plain text. A run function builds its widgets in
 * code, blocks in the shared exec until the user is done, and only then reads the widgets.
 * Cancelling gives false, -1 or an empty string and leaves a struct passed by reference as it was.
 * Parents come from the current modal window, so a dialog opened over another belongs to it. The
 * dialogs live on the stack for one call, except the save dialog, which is kept between calls.
 */
#include "platform/report/windows.h"

#include "platform/xbp/modal.h"
#include "platform/xbp/stddialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace xb::report {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The object name is how code finds the control again, apart from its visible caption, so a
// caption can change freely but a name cannot.
QPushButton* addButton(QDialogButtonBox* box, const QString& text, const char* name, QDialogButtonBox::ButtonRole role)
{
    auto* b = box->addButton(text, role);
    b->setObjectName(name);
    return b;
}

int exec(QDialog& dlg) { return xbp::execStandardDialog(dlg); }

// The confirming button (default, Enter) and "Abbrechen" (Esc) at the foot of a dialog.
QPushButton* confirmButtons(QDialog& dlg, QBoxLayout* layout, const QString& text, const char* name)
{
    // Made without a parent: adding it to the layout hands it to the dialog, so the layout must
    // already be installed on dlg, as the callers do.
    auto* buttons = new QDialogButtonBox;
    auto* confirm = addButton(buttons, text, name, QDialogButtonBox::AcceptRole);
    confirm->setDefault(true);
    addButton(buttons, "Abbrechen", "abbrechen", QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(buttons);
    return confirm;
}

// The position in this list is cast to and from Destination, and index 0 is tested as the printer,
// so the order must match the enum's.
const char* const kDestinationNames[] = {"Drucker", "Vorschau", "PDF-Datei"};

}  // namespace

// The choice goes in as the preset and comes back changed only on OK.
bool runOptionsDialog(OptionsChoice& choice)
{
    QDialog dlg(xbp::currentModalWindow());
    dlg.setWindowTitle("Druckoptionen");
    auto* layout = new QVBoxLayout(&dlg);
    if (!choice.text.empty()) {
        auto* title = new QLabel(q(choice.text));
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        layout->addWidget(title);
    }
    auto* form = new QFormLayout;
    auto* dest = new QComboBox;
    dest->setObjectName("ziel");
    for (const char* name : kDestinationNames)
        dest->addItem(name);
    auto* printer = new QComboBox;
    printer->setObjectName("drucker");
    for (const auto& p : choice.printers)
        printer->addItem(q(p));
    if (choice.printers.empty()) {
        printer->addItem("Kein Drucker vorhanden");
        // Nothing to print on: the printer cannot be chosen, preview and PDF still can.
        if (auto* model = qobject_cast<QStandardItemModel*>(dest->model()))
            model->item(0)->setEnabled(false);
    } else {
        // findText gives -1 for a printer that is no longer in the list; the first one is then
        // preselected.
        int at = printer->findText(q(choice.printer));
        printer->setCurrentIndex(at < 0 ? 0 : at);
    }
    auto* copies = new QSpinBox;
    copies->setObjectName("kopien");
    copies->setRange(1, 999);
    // A count out of range enters at the nearer end: 0 shows as 1, and OK writes that 1 back.
    copies->setValue(std::clamp(choice.copies, 1, 999));
    form->addRow("Ausgabe auf:", dest);
    form->addRow("Drucker:", printer);
    form->addRow("Kopien:", copies);
    layout->addLayout(form);
    confirmButtons(dlg, layout, "OK", "ok");

    // Printer and copies matter only for printing. The locals are captured by reference, which
    // holds because the dialog ends before this function does.
    auto follow = [&] {
        bool toPrinter = dest->currentIndex() == 0;
        printer->setEnabled(toPrinter && !choice.printers.empty());
        copies->setEnabled(toPrinter);
    };
    // A preset of Printer without printers moves to the preview: setCurrentIndex would select the
    // disabled entry all the same.
    Destination start = choice.destination;
    if (start == Destination::Printer && choice.printers.empty())
        start = Destination::Preview;
    dest->setCurrentIndex(int(start));
    QObject::connect(dest, &QComboBox::currentIndexChanged, &dlg, follow);
    // The index was set before the signal was connected, so the first state has to be applied by
    // hand.
    follow();
    dest->setFocus();
    if (exec(dlg) != QDialog::Accepted)
        return false;
    choice.destination = Destination(dest->currentIndex());
    // Taken only when printing: otherwise the placeholder for an empty printer list could replace
    // the remembered name.
    if (choice.destination == Destination::Printer)
        choice.printer = printer->currentText().toStdString();
    choice.copies = copies->value();
    return true;
}

// Returns the chosen label counted from 0, row by row, or -1 on cancel. The fields before current
// are greyed as used up but can still be pressed.
int runOffsetDialog(const LabelGrid& grid, int current)
{
    QDialog dlg(xbp::currentModalWindow());
    dlg.setWindowTitle("Startposition");
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(new QLabel("Erstes Etikett auf dem Bogen wählen:"));
    auto* sheet = new QGridLayout;
    sheet->setSpacing(3);
    int chosen = -1;
    // The fields keep the labels' proportions, about 1.2 pixel per mm.
    const QSize cell(std::max(24, int(grid.width * 1.2)), std::max(16, int(grid.height * 1.2)));
    for (int r = 0; r < grid.rows; ++r)
        for (int c = 0; c < grid.columns; ++c) {
            // With 3 columns, row 1 and column 2 give n = 1 * 3 + 2 = 5; the button reads 6 and is
            // named etikett6.
            int n = r * grid.columns + c;
            auto* b = new QPushButton(QString::number(n + 1));
            b->setObjectName(QString("etikett%1").arg(n + 1));
            b->setFixedSize(cell);
            // Push buttons in a dialog react to Enter when focused by default; here that would
            // pick a label and close the dialog.
            b->setAutoDefault(false);
            if (n < current)
                b->setStyleSheet("background: #c8c8c8; color: #707070;");
            if (n == current)
                b->setStyleSheet("background: #ffe9a8; font-weight: bold;");
            // n is copied because it ends with each pass of the loop; chosen and dlg outlive the
            // dialog's run and are taken by reference.
            QObject::connect(b, &QPushButton::clicked, &dlg, [&, n] {
                chosen = n;
                dlg.accept();
            });
            sheet->addWidget(b, r, c);
        }
    layout->addLayout(sheet);
    auto* buttons = new QDialogButtonBox;
    addButton(buttons, "Abbrechen", "abbrechen", QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(buttons);
    if (exec(dlg) != QDialog::Accepted)
        return -1;
    return chosen;
}

namespace {

// The page view: one page at a time, zoomed in steps.
class PreviewWindow : public QDialog {
public:
    PreviewWindow(const std::vector<Page>& pages, const std::string& title)
        : QDialog(xbp::currentModalWindow()), pages_(pages)
    {
        setWindowTitle(title.empty() ? QString("Vorschau") : "Vorschau – " + q(title));
        auto* layout = new QVBoxLayout(this);
        auto* bar = new QHBoxLayout;
        prev_ = button("Zurück", "zurueck", QKeySequence(Qt::Key_PageUp), bar);
        next_ = button("Weiter", "weiter", QKeySequence(Qt::Key_PageDown), bar);
        pageLabel_ = new QLabel;
        pageLabel_->setObjectName("seite");
        bar->addWidget(pageLabel_);
        bar->addSpacing(20);
        button("Verkleinern", "kleiner", QKeySequence(Qt::Key_Minus), bar);
        button("Vergrößern", "groesser", QKeySequence(Qt::Key_Plus), bar);
        zoomLabel_ = new QLabel;
        zoomLabel_->setObjectName("zoom");
        bar->addWidget(zoomLabel_);
        bar->addStretch();
        button("Schließen", "schliessen", QKeySequence(), bar);
        // Has to come before the findChild calls below: the buttons become children of this window
        // only when their bar joins its layout.
        layout->addLayout(bar);
        image_ = new QLabel;
        image_->setObjectName("bild");
        image_->setAlignment(Qt::AlignCenter);
        image_->setStyleSheet("background: #8a8a8a;");  // the page stands out on grey
        auto* scroll = new QScrollArea;
        scroll->setWidget(image_);
        // The label fills the view, so a small page stays centred; one larger than the view gets
        // scroll bars.
        scroll->setWidgetResizable(true);
        layout->addWidget(scroll, 1);
        QObject::connect(prev_, &QPushButton::clicked, this, [this] { showPage(index_ - 1); });
        QObject::connect(next_, &QPushButton::clicked, this, [this] { showPage(index_ + 1); });
        QObject::connect(findChild<QPushButton*>("kleiner"), &QPushButton::clicked, this, [this] { zoom(-1); });
        QObject::connect(findChild<QPushButton*>("groesser"), &QPushButton::clicked, this, [this] { zoom(+1); });
        QObject::connect(findChild<QPushButton*>("schliessen"), &QPushButton::clicked, this, &QDialog::accept);
        resize(760, 900);
        // Comes last, since it writes to the buttons, labels and image made above.
        showPage(0);
    }

private:
    // Percentages in rising order; zoomAt_ is an index into them, so a new step below 75 shifts
    // the starting zoom.
    static constexpr int kZooms[] = {25, 50, 75, 100, 125, 150, 200, 300};

    QPushButton* button(const QString& text, const char* name, const QKeySequence& key, QHBoxLayout* bar)
    {
        auto* b = new QPushButton(text);
        b->setObjectName(name);
        b->setAutoDefault(false);
        if (!key.isEmpty())
            b->setShortcut(key);
        bar->addWidget(b);
        return b;
    }
    // Stops at both ends of the list: a further step there just draws the same page again.
    void zoom(int step)
    {
        zoomAt_ = std::clamp(zoomAt_ + step, 0, int(std::size(kZooms)) - 1);
        showPage(index_);
    }
    // The one place where the page changes, so buttons, labels and image stay in step. Any index
    // may be passed, as it is clamped. Without pages, n = 0 gives index 0, both buttons off and an
    // empty image, and pages_ is not accessed.
    void showPage(int index)
    {
        const int n = int(pages_.size());
        index_ = std::clamp(index, 0, std::max(0, n - 1));
        prev_->setEnabled(index_ > 0);
        next_->setEnabled(index_ + 1 < n);
        pageLabel_->setText(n ? QString("Seite %1 von %2").arg(index_ + 1).arg(n) : QString("Keine Seite"));
        zoomLabel_->setText(QString("%1 %").arg(kZooms[zoomAt_]));
        // The image is made anew for each page and zoom step, not scaled from an earlier one: at
        // 75 % the value passed is 96 * 75 / 100 = 72.
        image_->setPixmap(n ? QPixmap::fromImage(pageImage(pages_[index_], 96.0 * kZooms[zoomAt_] / 100)) : QPixmap());
    }

    // A reference, not a copy: the caller's pages must outlive the window and stay unchanged while
    // it is open.
    const std::vector<Page>& pages_;
    QPushButton *prev_, *next_;
    QLabel *pageLabel_, *zoomLabel_, *image_;
    int index_ = 0;
    int zoomAt_ = 2;  // 75 %: a whole A4 page width in the window
};

}  // namespace

void runPreviewWindow(const std::vector<Page>& pages, const std::string& title)
{
    PreviewWindow w(pages, title);
    exec(w);
}

// Only edits the mail, sending nothing itself; true means the user pressed "Senden". The
// attachments are shown but cannot be changed here.
bool runMailDialog(ReportMail& mail)
{
    QDialog dlg(xbp::currentModalWindow());
    dlg.setWindowTitle("E-Mail senden");
    auto* layout = new QVBoxLayout(&dlg);
    auto* form = new QFormLayout;
    auto* to = new QLineEdit(q(mail.to));
    to->setObjectName("an");
    auto* subject = new QLineEdit(q(mail.subject));
    subject->setObjectName("betreff");
    auto* body = new QPlainTextEdit(q(mail.body));
    body->setObjectName("text");
    // Tab moves on to the next control instead of being typed into the text.
    body->setTabChangesFocus(true);
    QStringList names;
    for (const auto& a : mail.attachments)
        names << QFileInfo(q(a)).fileName();
    auto* attached = new QLabel(names.join(", "));
    attached->setObjectName("anhang");
    form->addRow("An:", to);
    form->addRow("Betreff:", subject);
    form->addRow("Text:", body);
    form->addRow("Anhang:", attached);
    layout->addLayout(form);
    QPushButton* send = confirmButtons(dlg, layout, "Senden", "senden");
    // A recipient of blanks counts as none, matching the trimming when the fields are read back.
    auto follow = [&] { send->setEnabled(!to->text().trimmed().isEmpty()); };
    QObject::connect(to, &QLineEdit::textChanged, &dlg, follow);
    follow();
    dlg.resize(520, 360);
    (mail.to.empty() ? static_cast<QWidget*>(to) : body)->setFocus();
    if (exec(dlg) != QDialog::Accepted)
        return false;
    mail.to = to->text().trimmed().toStdString();
    mail.subject = subject->text().toStdString();
    mail.body = body->toPlainText().toStdString();
    return true;
}

// The save dialog kept between prints; its window goes after each use, so that it comes up again as a new
// one would (not active before its first events).
class KeptSaveDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    // destroy() is protected in QWidget, hence this subclass. It frees the native window while the
    // widget and its state live on.
    void dropWindow() { destroy(); }
};

// Returns the chosen path, or an empty string on cancel. An empty dir or name leaves that part of
// the kept dialog as it stands.
std::string runSaveDialog(const std::string& dir, const std::string& name)
{
    // Building the dialog (its icons, its file model) takes longer than a print of many pages: one is
    // kept and shown again. It goes with the window it belongs to, or when the program's loop ends (its
    // settings, as the last folder, are saved as it goes).
    static QPointer<KeptSaveDialog> kept;
    QWidget* parent = xbp::currentModalWindow();
    if (!kept) {
        kept = new KeptSaveDialog(parent, "Ausgabe speichern unter");
        kept->setOption(QFileDialog::DontUseNativeDialog);
        kept->setAcceptMode(QFileDialog::AcceptSave);
        kept->setFileMode(QFileDialog::AnyFile);
        kept->setNameFilter("PDF-Dateien (*.pdf)");
        // A name typed without an ending gets this one: "brief" comes back as "brief.pdf".
        kept->setDefaultSuffix("pdf");
        // With the dialog as context, the connection ends if its parent window deletes it first,
        // so it is not deleted twice; the QPointer turns null then and the next call builds a new
        // one.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, kept, [dlg = kept.data()] { delete dlg; });
    } else if (kept->parentWidget() != parent) {
        // The flags are passed along because setParent without them resets them, and the dialog
        // would become a plain child inside its parent.
        kept->setParent(parent, kept->windowFlags());
    }
    KeptSaveDialog& dlg = *kept;
    if (!dir.empty())
        dlg.setDirectory(q(dir));
    if (!name.empty())
        dlg.selectFile(q(name));
    const bool accepted = exec(dlg) == QDialog::Accepted;
    // Done on cancel as well. The selection is held by the widgets, not the native window, so it
    // can still be read below.
    dlg.dropWindow();
    if (!accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().front().toStdString();
}

void runTextWindow(const std::string& title, const std::string& text)
{
    QDialog dlg(xbp::currentModalWindow());
    dlg.setWindowTitle(title.empty() ? QString("Text") : q(title));
    auto* layout = new QVBoxLayout(&dlg);
    auto* edit = new QPlainTextEdit(q(text));
    edit->setObjectName("text");
    // A fixed-width font and no wrapping keep columns in the text aligned.
    edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Read, marked and copied, not typed into (nothing typed would be kept): Return closes it.
    edit->setReadOnly(true);
    // Set after setReadOnly, which sets interaction flags of its own; selecting by keyboard is
    // allowed here too.
    edit->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    layout->addWidget(edit, 1);
    auto* buttons = new QDialogButtonBox;
    // The only button, in the reject role: Return, Esc and a click all end the window alike, and
    // the result is ignored.
    addButton(buttons, "Schließen", "schliessen", QDialogButtonBox::RejectRole)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(buttons);
    dlg.resize(700, 500);
    edit->setFocus();
    exec(dlg);
}

}  // namespace xb::report
