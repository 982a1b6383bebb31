/*
 * Lets the user edit a print template in a modal dialog, with forms on the left and a rendered
 * sample page on the right. One Project is the dialog's state. Filling copies it into the widgets
 * while filling_ mutes their signals; an edit in a form goes the other way through changed(),
 * which reads the forms back, marks the project dirty and redraws the sample. Buttons that add,
 * remove or move entries change the project first and then refill the forms. defineLayout() is the
 * entry: it checks its arguments, loads the file or starts a default, and opens the dialog;
 * saveNow() writes the file.
 */
#include "platform/report/designer.h"

#include "platform/report/job.h"
#include "platform/report/output.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/modal.h"
#include "platform/xbp/stddialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>
#include <mutex>

namespace xb::report {
namespace {

// Guards g_templates, which is read and written only under this lock. Readers take a copy, so the
// lock is not held while Qt works on the path.
std::mutex g_mutex;
std::string g_templates;

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }

// The position in these lists is the stored number: a combo box index is cast straight to Band,
// Align or Pages, and the object buttons cast theirs to ObjectType. Reordering a list without its
// enum would give objects another meaning.
const char* const kBands[] = {"Seitenanfang", "Seitenende", "Nach der Tabelle"};
const char* const kAligns[] = {"Links", "Zentriert", "Rechts"};
const char* const kTypes[] = {"Text", "Linie", "Rahmen", "Bild", "Strichcode"};
const char* const kPages[] = {"Alle Seiten", "Erste Seite", "Folgeseiten", "Letzte Seite"};
// Entries with the same index in this list and the next belong together: the project stores the
// first, the form shows the second. Their number, three, is also written into the modulo in
// select() and the clamp in changed().
const char* const kSymbologies[] = {"ean13", "code128", "qr"};
const char* const kSymbologyNames[] = {"EAN-13 (ISBN)", "Code 128", "QR"};

// The range runs from -max to max, so negative values can be entered. With keyboard tracking off,
// valueChanged comes when the entry is finished: typing 210 causes one redraw and does not pass
// through 2 and 21.
QDoubleSpinBox* mmBox(const char* name, double max = 1000)
{
    auto* b = new QDoubleSpinBox;
    b->setObjectName(name);
    b->setRange(-max, max);
    b->setDecimals(1);
    b->setSuffix(" mm");
    b->setKeyboardTracking(false);
    return b;
}

QCheckBox* checkBox(const char* text, const char* name)
{
    auto* c = new QCheckBox(text);
    c->setObjectName(name);
    return c;
}

QComboBox* choiceBox(const char* name, std::initializer_list<const char*> items)
{
    auto* c = new QComboBox;
    c->setObjectName(name);
    for (const char* i : items)
        c->addItem(i);
    return c;
}

// Qt makes push buttons in a dialog auto-default, so Enter in a field could press one of them.
// That is switched off here, because Enter is also how a number is confirmed.
QPushButton* button(const QString& text, const char* name)
{
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// The type is a set of bits and the first matching test wins, so the order counts: a name with
// both the barcode and the text bit is shown as "Strichcode". If no bit matches, it is shown as
// text.
std::string typeName(long type)
{
    if (type & kTypeBarcode)
        return "Strichcode";
    if (type & kTypeDrawing)
        return "Bild";
    if (type & kTypeText)
        return "Text";
    if (type & kTypeNumber)
        return "Zahl";
    if (type & kTypeDate)
        return "Datum";
    if (type & kTypeBoolean)
        return "Logisch";
    return "Text";
}

// Lines outside the row flow: one row per line, one cell per table column.
class LinesEditor : public QWidget {
public:
    // changed is called after an edit by the user and stays silent while filling_ is set. bold is
    // the flag for lines that have no predecessor in the project; the row kinds pass false,
    // headers and footers keep true. The name is also the prefix for the buttons: "fusszeilen"
    // gives "fusszeilen_neu" and "fusszeilen_weg".
    LinesEditor(const char* name, std::function<void()> changed, bool bold = true)
        : changed_(std::move(changed)), bold_(bold)
    {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        table_ = new QTableWidget;
        table_->setObjectName(name);
        table_->verticalHeader()->hide();
        table_->setMinimumHeight(70);
        l->addWidget(table_);
        auto* bar = new QHBoxLayout;
        auto* add = button("Zeile hinzufügen", (std::string(name) + "_neu").c_str());
        auto* del = button("Zeile entfernen", (std::string(name) + "_weg").c_str());
        bar->addWidget(add);
        bar->addWidget(del);
        bar->addStretch();
        l->addLayout(bar);
        QObject::connect(add, &QPushButton::clicked, this, [this] {
            // Each setItem raises itemChanged. With filling_ set, the new row is reported once, by
            // the call at the end, and not once per cell with a half-built row.
            filling_ = true;
            const int r = table_->rowCount();
            table_->insertRow(r);
            for (int c = 0; c < table_->columnCount(); ++c)
                table_->setItem(r, c, new QTableWidgetItem);
            table_->setCurrentCell(r, 0);
            filling_ = false;
            changed_();
        });
        QObject::connect(del, &QPushButton::clicked, this, [this] {
            if (table_->currentRow() >= 0 || table_->rowCount() > 0)
                table_->removeRow(table_->currentRow() >= 0 ? table_->currentRow() : table_->rowCount() - 1);
            // Removing a row raises no itemChanged, so the owner is told here.
            changed_();
        });
        QObject::connect(table_, &QTableWidget::itemChanged, this, [this] {
            if (!filling_)
                changed_();
        });
    }
    QTableWidget* table() const { return table_; }
    // The table's columns, then the line's condition and its own column widths ("175" or "20; 110").
    void setHeadings(const std::vector<TableColumn>& columns)
    {
        QStringList heads;
        for (const auto& c : columns)
            heads << (c.heading.empty() ? QString("Spalte") : q(c.heading));
        // Two fixed columns follow the table's own, so three table columns make five here. lines()
        // relies on this when it subtracts 2 from the column count.
        heads << "Bedingung" << "Eigene Breiten mm";
        // Setting the same count again leaves the cells alone, so changed() can call this on a
        // filled grid just to refresh the headings.
        table_->setColumnCount(int(heads.size()));
        table_->setHorizontalHeaderLabels(heads);
    }
    void fill(const std::vector<TableLine>& lines, const std::vector<TableColumn>& columns)
    {
        filling_ = true;
        // clear() drops the header labels along with the cells, so setHeadings() has to come after
        // it.
        table_->clear();
        setHeadings(columns);
        const int n = int(columns.size());
        table_->setRowCount(int(lines.size()));
        for (size_t r = 0; r < lines.size(); ++r) {
            // A line may hold fewer cells than the table has columns. The missing ones are shown
            // blank, and lines() drops them again if they are still blank at the end.
            for (size_t c = 0; c < columns.size(); ++c)
                table_->setItem(int(r), int(c), new QTableWidgetItem(c < lines[r].cells.size() ? q(lines[r].cells[c]) : ""));
            QStringList widths;
            for (double w : lines[r].widths)
                widths << QString::number(w);
            table_->setItem(int(r), n, new QTableWidgetItem(q(lines[r].condition)));
            table_->setItem(int(r), n + 1, new QTableWidgetItem(widths.join("; ")));
        }
        filling_ = false;
    }
    // Reads the grid back. Row r starts as a copy of before[r], which keeps properties of a line
    // that the grid does not show; a row past the end of before starts as an empty line with
    // bold_. Cells, condition and widths are then replaced. The result is a new vector, so the
    // caller can pass the very list it is about to assign.
    std::vector<TableLine> lines(const std::vector<TableLine>& before) const
    {
        std::vector<TableLine> out;
        const int n = table_->columnCount() - 2;
        for (int r = 0; r < table_->rowCount(); ++r) {
            TableLine line = size_t(r) < before.size() ? before[size_t(r)] : TableLine{{}, bold_};
            line.cells.clear();
            // item() is null for a cell that was never given an item; it counts as empty text.
            auto text = [&](int c) {
                auto* it = table_->item(r, c);
                return it ? it->text() : QString();
            };
            for (int c = 0; c < n; ++c)
                line.cells.push_back(s(text(c)));
            line.condition = s(text(n).trimmed());
            line.widths.clear();
            for (const QString& w : text(n + 1).split(';', Qt::SkipEmptyParts)) {
                bool ok = false;
                double mm = w.trimmed().replace(',', '.').toDouble(&ok);
                if (ok && mm > 0)
                    line.widths.push_back(mm);
            }
            // Only blanks at the end go: "Summe", "", "" is stored as one cell, while "", "Summe"
            // keeps its leading blank, because a cell's position decides its column.
            while (!line.cells.empty() && line.cells.back().empty())
                line.cells.pop_back();
            out.push_back(std::move(line));
        }
        return out;
    }

private:
    QTableWidget* table_;
    std::function<void()> changed_;
    bool bold_;
    bool filling_ = false;
};

class Designer : public QDialog {
public:
    // The widgets come first, then fillAll() puts the project into them and redraw() shows the
    // first sample; filling earlier would touch widgets that do not exist yet. The label and table
    // tabs are built only for their kinds. Otherwise lW_ and tTop_ stay null, which tells
    // fillAll() and changed() to leave those parts out.
    Designer(int job, const std::string& title, Project project, std::string file)
        : QDialog(xbp::currentModalWindow()), job_(job), project_(std::move(project)), file_(std::move(file))
    {
        setWindowTitle(q(title) + " – " + QFileInfo(q(file_)).fileName());
        auto* root = new QVBoxLayout(this);
        auto* split = new QSplitter;
        tabs_ = new QTabWidget;
        tabs_->setObjectName("reiter");
        tabs_->addTab(pageTab(), "Seite");
        if (project_.kind == ProjectKind::Label)
            tabs_->addTab(labelTab(), "Etiketten");
        tabs_->addTab(objectsTab(), "Objekte");
        if (project_.kind == ProjectKind::List)
            tabs_->addTab(tableTab(), "Tabelle");
        tabs_->addTab(namesTab(), "Namen");
        split->addWidget(tabs_);
        view_ = new QLabel;
        view_->setObjectName("seitenansicht");
        view_->setAlignment(Qt::AlignCenter);
        view_->setStyleSheet("background: #8a8a8a;");
        auto* scroll = new QScrollArea;
        scroll->setWidget(view_);
        scroll->setWidgetResizable(true);
        split->addWidget(scroll);
        split->setStretchFactor(1, 1);
        scroll->setMinimumWidth(630);  // an A4 page at the view's 72 dpi
        root->addWidget(split, 1);
        auto* bar = new QHBoxLayout;
        status_ = new QLabel;
        status_->setObjectName("status");
        bar->addWidget(status_, 1);
        auto* save = button("Speichern", "speichern");
        save->setShortcut(QKeySequence::Save);
        auto* close = button("Schließen", "schliessen");
        bar->addWidget(save);
        bar->addWidget(close);
        root->addLayout(bar);
        QObject::connect(save, &QPushButton::clicked, this, [this] { saveNow(); });
        QObject::connect(close, &QPushButton::clicked, this, &QDialog::reject);
        // A name goes into the text field last focused or edited.
        QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            // The signal covers the whole application, so isAncestorOf() keeps out fields of other
            // windows. Focus moving to the name tree or the insert button leaves lastText_ alone,
            // as neither is a text field; that is how the target survives the click.
            if ((qobject_cast<QLineEdit*>(now) || qobject_cast<QPlainTextEdit*>(now)) && isAncestorOf(now))
                lastText_ = now;
        });
        // groupKey_ is null when there is no table tab.
        for (QLineEdit* e : {oCond_, oFile_, oVar_, groupKey_})
            if (e)
                QObject::connect(e, &QLineEdit::textEdited, this, [this, e] { lastText_ = e; });
        // select() sets this text too. Without the check, merely picking another object would
        // redirect inserted names to the text box.
        QObject::connect(oText_, &QPlainTextEdit::textChanged, this, [this] {
            if (!filling_)
                lastText_ = oText_;
        });
        fillAll();
        resize(1260, 800);
        redraw();
    }

    bool dirty() const { return dirty_; }

    // The close button, Escape and the window's own close control all end here, so each of them
    // asks about unsaved changes. Cancel keeps the dialog open, No drops the changes, and Yes
    // closes it only if saveNow() succeeded.
    void reject() override
    {
        if (dirty_) {
            int answer = xbp::msgBox("Die Änderungen an " + s(QFileInfo(q(file_)).fileName()) + " speichern?",
                                     "Designer", xbe::MB_YESNOCANCEL);
            if (answer == xbe::MB_RET_CANCEL)
                return;  // stay
            if (answer == xbe::MB_RET_YES && !saveNow())
                return;
        }
        QDialog::reject();
    }

private:
    int job_;
    Project project_;
    std::string file_;
    bool dirty_ = false;
    // Set while code writes to the widgets, so that their signals are not taken for edits. Fill
    // functions that can run inside another fill put the previous value back instead of false;
    // otherwise the inner one would end the protection of the outer one.
    bool filling_ = false;
    // Index into project_.objects and at the same time the row in objects_, which has the same
    // order; -1 when nothing is selected.
    int current_ = -1;  // selected object
    // The editor of a table cell is a line edit that Qt deletes after use. QPointer then turns
    // null instead of dangling, and insertName() does nothing.
    QPointer<QWidget> lastText_;

    QTabWidget* tabs_;
    QLabel *view_, *status_;
    // Page
    QDoubleSpinBox *pageW_, *pageH_, *mL_, *mT_, *mR_, *mB_;
    QCheckBox* landscape_;
    // Label grid
    QDoubleSpinBox *lW_ = nullptr, *lH_, *lLeft_, *lTop_, *lHGap_, *lVGap_;
    QSpinBox *lCols_, *lRows_;
    // Objects
    QListWidget* objects_;
    QFormLayout* objForm_;
    QDoubleSpinBox *oX_, *oY_, *oW_, *oH_, *oSize_, *oLine_;
    QComboBox *oBand_, *oAlign_, *oPages_, *oSymbology_;
    QCheckBox* oGrow_;
    QCheckBox* oSkipBlank_;
    QLineEdit *oCond_, *oFamily_, *oFill_, *oFile_, *oVar_;
    QPlainTextEdit* oText_;
    QCheckBox *oBold_, *oItalic_;
    QHBoxLayout* oStyles_;
    // Table
    QDoubleSpinBox *tTop_ = nullptr, *tBottom_, *tFirstTop_, *tFirstBottom_;
    QCheckBox *repeatHeader_, *repeatHeader2_;
    LinesEditor* rows_;
    QLineEdit* groupKey2_;
    LinesEditor *groupHeader2_, *groupFooter2_;
    QTableWidget* columns_;
    QLineEdit* groupKey_ = nullptr;
    LinesEditor *groupHeader_, *groupFooter_, *footer_;
    // Names
    QTreeWidget* names_;

    // The lambda takes no arguments, so signals with different parameters can all lead to
    // changed(). Line edits are watched through textEdited, which setText() does not raise; spin
    // boxes, check boxes, combo boxes and the text box also signal when code sets them, so for
    // these filling_ is essential.
    template <class W, class Sig>
    void watch(W* w, Sig sig)
    {
        QObject::connect(w, sig, this, [this] { changed(); });
    }

    QWidget* pageTab()
    {
        auto* w = new QWidget;
        auto* f = new QFormLayout(w);
        pageW_ = mmBox("seitenbreite");
        pageH_ = mmBox("seitenhoehe");
        landscape_ = new QCheckBox("Querformat");
        landscape_->setObjectName("querformat");
        mL_ = mmBox("rand_links");
        mT_ = mmBox("rand_oben");
        mR_ = mmBox("rand_rechts");
        mB_ = mmBox("rand_unten");
        f->addRow("Breite:", pageW_);
        f->addRow("Höhe:", pageH_);
        f->addRow("", landscape_);
        f->addRow("Rand links:", mL_);
        f->addRow("Rand oben:", mT_);
        f->addRow("Rand rechts:", mR_);
        f->addRow("Rand unten:", mB_);
        for (auto* b : {pageW_, pageH_, mL_, mT_, mR_, mB_})
            watch(b, &QDoubleSpinBox::valueChanged);
        watch(landscape_, &QCheckBox::toggled);
        return w;
    }

    QWidget* labelTab()
    {
        auto* w = new QWidget;
        auto* f = new QFormLayout(w);
        lW_ = mmBox("etikett_breite");
        lH_ = mmBox("etikett_hoehe");
        lCols_ = new QSpinBox;
        lCols_->setObjectName("etikett_spalten");
        // From this form a grid has 1 to 50 columns. The box pulls a loaded value into its range,
        // so a 0 is shown as 1 and goes into the project as 1 with the next change.
        lCols_->setRange(1, 50);
        lRows_ = new QSpinBox;
        lRows_->setObjectName("etikett_zeilen");
        lRows_->setRange(1, 100);
        lLeft_ = mmBox("etikett_links");
        lTop_ = mmBox("etikett_oben");
        lHGap_ = mmBox("etikett_abstand_waagrecht");
        lVGap_ = mmBox("etikett_abstand_senkrecht");
        f->addRow("Etikett breit:", lW_);
        f->addRow("Etikett hoch:", lH_);
        f->addRow("Spalten:", lCols_);
        f->addRow("Zeilen:", lRows_);
        f->addRow("Erstes Etikett links:", lLeft_);
        f->addRow("Erstes Etikett oben:", lTop_);
        f->addRow("Abstand waagrecht:", lHGap_);
        f->addRow("Abstand senkrecht:", lVGap_);
        for (auto* b : {lW_, lH_, lLeft_, lTop_, lHGap_, lVGap_})
            watch(b, &QDoubleSpinBox::valueChanged);
        for (auto* b : {lCols_, lRows_})
            watch(b, &QSpinBox::valueChanged);
        return w;
    }

    QWidget* objectsTab()
    {
        auto* w = new QWidget;
        auto* l = new QVBoxLayout(w);
        objects_ = new QListWidget;
        objects_->setObjectName("objekte");
        objects_->setMaximumHeight(150);
        l->addWidget(objects_);
        auto* bar = new QHBoxLayout;
        const char* names[] = {"neu_text", "neu_linie", "neu_rahmen", "neu_bild", "neu_strichcode"};
        // t is the index into kTypes and names as well as the ObjectType value, so the three must
        // keep the same order. It is captured by value, which gives each button its own type.
        for (int t = 0; t < 5; ++t) {
            auto* b = button(QString(kTypes[t]) + " +", names[t]);
            QObject::connect(b, &QPushButton::clicked, this, [this, t] { addObject(ObjectType(t)); });
            bar->addWidget(b);
        }
        auto* del = button("Entfernen", "entfernen");
        auto* up = button("Nach vorn", "nach_oben");
        auto* down = button("Nach hinten", "nach_unten");
        up->setToolTip("Später zeichnen (über den anderen)");
        for (auto* b : {del, up, down})
            bar->addWidget(b);
        l->addLayout(bar);
        QObject::connect(del, &QPushButton::clicked, this, [this] { removeObject(); });
        QObject::connect(up, &QPushButton::clicked, this, [this] { moveObject(-1); });
        QObject::connect(down, &QPushButton::clicked, this, [this] { moveObject(+1); });
        // The list also signals while it is being refilled; only a row picked outside a fill may
        // switch the object.
        QObject::connect(objects_, &QListWidget::currentRowChanged, this, [this](int row) {
            if (!filling_)
                select(row);
        });

        auto* form = new QWidget;
        objForm_ = new QFormLayout(form);
        oX_ = mmBox("x");
        oY_ = mmBox("y");
        oW_ = mmBox("breite");
        oH_ = mmBox("hoehe");
        oText_ = new QPlainTextEdit;
        oText_->setObjectName("text");
        // Tab moves on to the next field and does not put a tab character into the text.
        oText_->setTabChangesFocus(true);
        oText_->setMaximumHeight(80);
        oFamily_ = new QLineEdit;
        oFamily_->setObjectName("schrift");
        oSize_ = new QDoubleSpinBox;
        oSize_->setObjectName("groesse");
        oSize_->setRange(1, 400);
        oSize_->setSuffix(" pt");
        oSize_->setKeyboardTracking(false);
        oBold_ = new QCheckBox("Fett");
        oBold_->setObjectName("fett");
        oItalic_ = new QCheckBox("Kursiv");
        oItalic_->setObjectName("kursiv");
        // A layout forms this row, and select() hands the same layout to setRowVisible() to show
        // or hide both check boxes at once.
        oStyles_ = new QHBoxLayout;
        oStyles_->addWidget(oBold_);
        oStyles_->addWidget(oItalic_);
        oAlign_ = choiceBox("ausrichtung", {kAligns[0], kAligns[1], kAligns[2]});
        oLine_ = new QDoubleSpinBox;
        oLine_->setObjectName("linienstaerke");
        oLine_->setRange(0, 20);
        oLine_->setDecimals(2);
        oLine_->setSuffix(" mm");
        oLine_->setKeyboardTracking(false);
        oFill_ = new QLineEdit;
        oFill_->setObjectName("fuellung");
        oFill_->setPlaceholderText("#rrggbb, leer: keine");
        oFile_ = new QLineEdit;
        oFile_->setObjectName("datei");
        oVar_ = new QLineEdit;
        oVar_->setObjectName("variable");
        oBand_ = choiceBox("bereich", {kBands[0], kBands[1], kBands[2]});
        oCond_ = new QLineEdit;
        oCond_->setObjectName("bedingung");
        oCond_->setPlaceholderText("Ausdruck, z. B. MwSt7 <> 0 oder !Druckende");
        oPages_ = choiceBox("seiten", {kPages[0], kPages[1], kPages[2], kPages[3]});
        oGrow_ = checkBox("Wächst mit dem Text und schiebt Folgendes nach unten", "waechst");
        oSkipBlank_ = checkBox("Leere Zeilen aus Feldern weglassen (Anschrift)", "leerzeilen");
        oSymbology_ = choiceBox("strichcodeart", {kSymbologyNames[0], kSymbologyNames[1], kSymbologyNames[2]});
        objForm_->addRow("X:", oX_);
        objForm_->addRow("Y:", oY_);
        objForm_->addRow("Breite:", oW_);
        objForm_->addRow("Höhe:", oH_);
        objForm_->addRow("Text:", oText_);
        objForm_->addRow("", oGrow_);
        objForm_->addRow("", oSkipBlank_);
        objForm_->addRow("Strichcode:", oSymbology_);
        objForm_->addRow("Schrift:", oFamily_);
        objForm_->addRow("Größe:", oSize_);
        objForm_->addRow("Stil:", oStyles_);
        objForm_->addRow("Ausrichtung:", oAlign_);
        objForm_->addRow("Linienstärke:", oLine_);
        objForm_->addRow("Füllung:", oFill_);
        objForm_->addRow("Datei:", oFile_);
        objForm_->addRow("Bildvariable:", oVar_);
        objForm_->addRow("Bereich:", oBand_);
        objForm_->addRow("Bedingung:", oCond_);
        objForm_->addRow("Seiten:", oPages_);
        l->addWidget(form, 1);
        for (auto* b : {oX_, oY_, oW_, oH_, oSize_, oLine_})
            watch(b, &QDoubleSpinBox::valueChanged);
        for (auto* e : {oFamily_, oFill_, oFile_, oVar_, oCond_})
            watch(e, &QLineEdit::textEdited);
        watch(oText_, &QPlainTextEdit::textChanged);
        for (auto* c : {oBold_, oItalic_, oGrow_, oSkipBlank_})
            watch(c, &QCheckBox::toggled);
        for (auto* c : {oAlign_, oBand_, oPages_, oSymbology_})
            watch(c, &QComboBox::currentIndexChanged);
        return w;
    }

    QWidget* tableTab()
    {
        auto* w = new QWidget;
        auto* l = new QVBoxLayout(w);
        auto* f = new QFormLayout;
        tTop_ = mmBox("tabelle_oben");
        tBottom_ = mmBox("tabelle_unten");
        tFirstTop_ = mmBox("erste_seite_oben");
        tFirstBottom_ = mmBox("erste_seite_unten");
        f->addRow("Tabelle oben:", tTop_);
        f->addRow("Tabelle unten:", tBottom_);
        f->addRow("Erste Seite oben (0: wie Folgeseiten):", tFirstTop_);
        f->addRow("Erste Seite unten:", tFirstBottom_);
        l->addLayout(f);
        l->addWidget(new QLabel("Spalten (Inhalt mit {Feld} oder {Feld:Maske}):"));
        // changed() reads these five columns back by number: 0 heading, 1 content, 2 width, 3
        // alignment, 4 condition. A new column has to be added there and in fillTable() as well.
        columns_ = new QTableWidget(0, 5);
        columns_->setObjectName("spalten");
        columns_->setHorizontalHeaderLabels({"Überschrift", "Inhalt", "Breite mm", "Ausrichtung", "Bedingung"});
        columns_->horizontalHeader()->setStretchLastSection(true);
        columns_->verticalHeader()->hide();
        l->addWidget(columns_, 1);
        auto* bar = new QHBoxLayout;
        auto* add = button("Spalte hinzufügen", "spalte_neu");
        auto* del = button("Spalte entfernen", "spalte_weg");
        auto* left = button("Nach links", "spalte_links");
        auto* right = button("Nach rechts", "spalte_rechts");
        for (auto* b : {add, del, left, right})
            bar->addWidget(b);
        bar->addStretch();
        l->addLayout(bar);
        QObject::connect(add, &QPushButton::clicked, this, [this] {
            // The column buttons change project_ and leave the refill to tableChanged(), because
            // each line grid needs the new set of columns too.
            project_.table.columns.push_back({"Spalte", "", 30, Align::Left});
            tableChanged();
        });
        QObject::connect(del, &QPushButton::clicked, this, [this] {
            int r = columns_->currentRow();
            auto& cols = project_.table.columns;
            if (cols.empty())
                return;
            // Without a current row the last column goes: of three columns, index 2. The check for
            // an empty list above keeps this from becoming index -1.
            cols.erase(cols.begin() + (r >= 0 && r < int(cols.size()) ? r : int(cols.size()) - 1));
            tableChanged();
        });
        // Swaps a column with its neighbour, and the same two cells in the lines of the row kinds,
        // the footer and the groups of all levels, so that each text stays under its column.
        // Nothing happens at the edges or without a current row.
        auto move = [this](int d) {
            int r = columns_->currentRow();
            auto& cols = project_.table.columns;
            if (r < 0 || r + d < 0 || r + d >= int(cols.size()))
                return;
            std::swap(cols[size_t(r)], cols[size_t(r + d)]);
            std::vector<std::vector<TableLine>*> all = {&project_.table.groupHeader, &project_.table.groupFooter,
                                                        &project_.table.footer, &project_.table.rows};
            // By reference, since the addresses of header and footer are kept in the list; those
            // of a loop copy would dangle after each round.
            for (auto& inner : project_.table.innerGroups) {
                all.push_back(&inner.header);
                all.push_back(&inner.footer);
            }
            for (auto* lines : all)
                for (auto& line : *lines) {
                    // lines() drops blank cells at the end, so a line can be too short for the
                    // swap. Moving column 0 to the right needs max(0, 1) + 1 = 2 cells: "A" grows
                    // to "A", "" and becomes "", "A".
                    line.cells.resize(std::max(line.cells.size(), size_t(std::max(r, r + d) + 1)));
                    std::swap(line.cells[size_t(r)], line.cells[size_t(r + d)]);
                }
            tableChanged();
            // Selects the moved column again after the refill, so that repeated clicks carry the
            // same column further.
            columns_->setCurrentCell(r + d, 0);
        };
        QObject::connect(left, &QPushButton::clicked, this, [move] { move(-1); });
        QObject::connect(right, &QPushButton::clicked, this, [move] { move(+1); });
        QObject::connect(columns_, &QTableWidget::itemChanged, this, [this] {
            if (!filling_)
                changed();
        });
        auto* g = new QFormLayout;
        groupKey_ = new QLineEdit;
        groupKey_->setObjectName("gruppe");
        groupKey_->setPlaceholderText("{Feld}: ein Wechsel beginnt eine Gruppe");
        g->addRow("Gruppenwechsel bei:", groupKey_);
        auto cb = [this] {
            if (!filling_)
                changed();
        };
        // The false makes new row kinds start without the bold flag, unlike the header and footer
        // lines below.
        rows_ = new LinesEditor("zeilenarten", cb, false);
        repeatHeader_ = checkBox("Gruppenkopf auf Folgeseiten wiederholen", "kopf_wiederholen");
        groupHeader_ = new LinesEditor("gruppenkopf", cb);
        groupFooter_ = new LinesEditor("gruppenende", cb);
        footer_ = new LinesEditor("fusszeilen", cb);
        g->addRow("Zeilenarten (leer: die Spalten):", rows_);
        g->addRow("", repeatHeader_);
        g->addRow("Gruppenkopf:", groupHeader_);
        g->addRow("Gruppenende:", groupFooter_);
        // The second level; deeper ones stay as the form file holds them.
        groupKey2_ = new QLineEdit;
        groupKey2_->setObjectName("gruppe2");
        groupKey2_->setPlaceholderText("{Feld}: Gruppen innerhalb der Gruppe");
        repeatHeader2_ = checkBox("Kopf der zweiten Ebene auf Folgeseiten wiederholen", "kopf2_wiederholen");
        groupHeader2_ = new LinesEditor("gruppe2kopf", cb);
        groupFooter2_ = new LinesEditor("gruppe2ende", cb);
        g->addRow("Zweite Ebene bei:", groupKey2_);
        g->addRow("", repeatHeader2_);
        g->addRow("Kopf zweite Ebene:", groupHeader2_);
        g->addRow("Ende zweite Ebene:", groupFooter2_);
        g->addRow("Fußzeilen:", footer_);
        l->addLayout(g);
        l->addWidget(new QLabel("Summen: {Summe.Feld} und {Gruppensumme.Feld}; Ausdrücke: {= TRIM(Name)}; "
                                "eine Zeilenart druckt, wenn ihre Bedingung gilt"));
        for (auto* b : {tTop_, tBottom_, tFirstTop_, tFirstBottom_})
            watch(b, &QDoubleSpinBox::valueChanged);
        watch(repeatHeader_, &QCheckBox::toggled);
        watch(repeatHeader2_, &QCheckBox::toggled);
        watch(groupKey2_, &QLineEdit::textEdited);
        watch(groupKey_, &QLineEdit::textEdited);
        return w;
    }

    QWidget* namesTab()
    {
        auto* w = new QWidget;
        auto* l = new QVBoxLayout(w);
        names_ = new QTreeWidget;
        names_->setObjectName("namen");
        names_->setHeaderLabels({"Name", "Art", "Wert"});
        names_->setRootIsDecorated(true);
        const char* groups[] = {"Variablen", "Felder", "Diagrammfelder"};
        std::vector<QTreeWidgetItem*> parents;
        for (const char* g : groups) {
            auto* p = new QTreeWidgetItem(names_, {g});
            p->setExpanded(true);
            parents.push_back(p);
        }
        // The names are read once, while the dialog is being built; names defined later do not
        // show up in the open dialog.
        for (const auto& n : definedNames(job_)) {
            // n.kind is used directly as an index, so the order of groups has to follow the values
            // of that kind.
            auto* it = new QTreeWidgetItem(parents[size_t(n.kind)], {q(n.name), q(typeName(n.type)), q(n.contents)});
            // The name is kept as data besides the visible text. The three group rows have no such
            // data, which is how insertName() tells them from real names.
            it->setData(0, Qt::UserRole, q(n.name));
        }
        for (auto* p : parents)
            p->setExpanded(true);
        names_->resizeColumnToContents(0);
        l->addWidget(names_, 1);
        auto* insert = button("In den Text einfügen", "einfuegen");
        l->addWidget(insert);
        l->addWidget(new QLabel("Doppelklick oder Eingabe fügt den Namen in das zuletzt bearbeitete Textfeld ein."));
        QObject::connect(insert, &QPushButton::clicked, this, [this] { insertName(); });
        QObject::connect(names_, &QTreeWidget::itemActivated, this, [this] { insertName(); });
        return w;
    }

    // Puts the selected name in braces at the cursor of the text field last used, so Name goes in
    // as {Name} and replaces any selected text. A group row, an empty selection or a field that no
    // longer exists makes it do nothing.
    void insertName()
    {
        auto* it = names_->currentItem();
        if (!it || !it->data(0, Qt::UserRole).isValid() || !lastText_)
            return;
        QString ph = "{" + it->data(0, Qt::UserRole).toString() + "}";
        if (auto* e = qobject_cast<QLineEdit*>(lastText_.data())) {
            e->insert(ph);
            // The forms watch line edits through textEdited, so this signal is what makes
            // changed() take the inserted name into the project. The text box below needs no such
            // call, as it is watched through textChanged.
            emit e->textEdited(e->text());
        } else if (auto* t = qobject_cast<QPlainTextEdit*>(lastText_.data())) {
            t->insertPlainText(ph);
        }
    }

    // Forms from the project.
    void fillAll()
    {
        // Stays set across all tabs. Otherwise the first setValue() would run changed(), which
        // would copy the still unfilled widgets over the loaded project.
        filling_ = true;
        pageW_->setValue(project_.pageWidth);
        pageH_->setValue(project_.pageHeight);
        landscape_->setChecked(project_.landscape);
        mL_->setValue(project_.marginLeft);
        mT_->setValue(project_.marginTop);
        mR_->setValue(project_.marginRight);
        mB_->setValue(project_.marginBottom);
        if (lW_) {
            const auto& g = project_.label;
            lW_->setValue(g.width);
            lH_->setValue(g.height);
            lCols_->setValue(g.columns);
            lRows_->setValue(g.rows);
            lLeft_->setValue(g.left);
            lTop_->setValue(g.top);
            lHGap_->setValue(g.hGap);
            lVGap_->setValue(g.vGap);
        }
        fillObjectList();
        if (tTop_)
            fillTable();
        filling_ = false;
        // Starts with the first object. With no objects, -1 hides the rows of the object form.
        select(project_.objects.empty() ? -1 : 0);
    }

    // A text "Rechnung", line break, "Nr. 1" at 20/30 becomes "Text: Rechnung Nr. 1  (20/30 mm)".
    // An image shows its file or, if it has none, its variable; lines and boxes show just type and
    // position.
    static QString objectLabel(const ReportObject& o)
    {
        QString t = kTypes[int(o.type)];
        if (o.type == ObjectType::Text)
            t += ": " + q(o.text).left(30).replace('\n', ' ');
        else if (o.type == ObjectType::Image)
            t += ": " + q(o.file.empty() ? o.variable : o.file);
        else if (o.type == ObjectType::Barcode)
            t += ": " + q(o.text).left(30);
        // The position is formatted in a string of its own, so a %1 inside the object's text is
        // not taken for a placeholder.
        return t + QString("  (%1/%2 mm)").arg(o.x).arg(o.y);
    }

    void fillObjectList()
    {
        // clear() changes the list's current row. Without the guard the row handler would call
        // select() and overwrite current_, which is needed below to mark the same object again.
        bool was = filling_;
        filling_ = true;
        objects_->clear();
        for (const auto& o : project_.objects)
            objects_->addItem(objectLabel(o));
        if (current_ >= 0 && current_ < objects_->count())
            objects_->setCurrentRow(current_);
        filling_ = was;
    }

    void fillTable()
    {
        bool was = filling_;
        filling_ = true;
        const auto& t = project_.table;
        tTop_->setValue(t.top);
        tBottom_->setValue(t.bottom);
        tFirstTop_->setValue(t.firstTop);
        tFirstBottom_->setValue(t.firstBottom);
        repeatHeader_->setChecked(t.repeatGroupHeader);
        rows_->fill(t.rows, t.columns);
        // Without a second level an empty group is shown, which blanks its widgets so that they do
        // not keep earlier values.
        const TableGroup second = t.innerGroups.empty() ? TableGroup{} : t.innerGroups.front();
        groupKey2_->setText(q(second.key));
        repeatHeader2_->setChecked(second.repeatHeader);
        groupHeader2_->fill(second.header, t.columns);
        groupFooter2_->fill(second.footer, t.columns);
        columns_->setRowCount(int(t.columns.size()));
        for (size_t r = 0; r < t.columns.size(); ++r) {
            const auto& c = t.columns[r];
            columns_->setItem(int(r), 0, new QTableWidgetItem(q(c.heading)));
            columns_->setItem(int(r), 1, new QTableWidgetItem(q(c.text)));
            columns_->setItem(int(r), 2, new QTableWidgetItem(QString::number(c.width)));
            columns_->setItem(int(r), 3, new QTableWidgetItem(kAligns[int(c.align)]));
            columns_->setItem(int(r), 4, new QTableWidgetItem(q(c.condition)));
        }
        groupKey_->setText(q(t.groupKey));
        groupHeader_->fill(t.groupHeader, t.columns);
        groupFooter_->fill(t.groupFooter, t.columns);
        footer_->fill(t.footer, t.columns);
        filling_ = was;
    }

    // Loads one object into the form, or hides the form's rows if row is out of range. current_ is
    // set before the widgets, so filling_ has to be on: the first setValue() would otherwise write
    // the previous object's remaining values into the newly selected one.
    void select(int row)
    {
        current_ = row;
        bool was = filling_;
        filling_ = true;
        const bool any = row >= 0 && row < int(project_.objects.size());
        // All rows are first shown or hidden together, then the calls below narrow them by type.
        // Position, size, band, condition and pages are not touched there and so stay visible for
        // each type.
        for (int i = 0; i < objForm_->rowCount(); ++i)
            objForm_->setRowVisible(i, any);
        if (any) {
            const auto& o = project_.objects[size_t(row)];
            oX_->setValue(o.x);
            oY_->setValue(o.y);
            oW_->setValue(o.width);
            oH_->setValue(o.height);
            oText_->setPlainText(q(o.text));
            oFamily_->setText(q(o.font.family));
            oSize_->setValue(o.font.size);
            oBold_->setChecked(o.font.bold);
            oItalic_->setChecked(o.font.italic);
            oAlign_->setCurrentIndex(int(o.align));
            oLine_->setValue(o.lineWidth);
            oFill_->setText(q(o.fill));
            oFile_->setText(q(o.file));
            oVar_->setText(q(o.variable));
            oBand_->setCurrentIndex(int(o.band));
            oCond_->setText(q(o.condition));
            oPages_->setCurrentIndex(int(o.pages));
            oGrow_->setChecked(o.grow);
            oSkipBlank_->setChecked(o.skipBlankLines);
            // "qr" is found at position 2. An unknown or empty symbology ends at position 3, and 3
            // % 3 = 0 selects the first entry, EAN-13, so the index stays within the box.
            oSymbology_->setCurrentIndex(std::max<int>(0, int(std::find(std::begin(kSymbologies), std::end(kSymbologies),
                                                                          o.symbology) - std::begin(kSymbologies)) % 3));
            const bool text = o.type == ObjectType::Text, image = o.type == ObjectType::Image;
            const bool barcode = o.type == ObjectType::Barcode;
            const bool drawn = o.type == ObjectType::Line || o.type == ObjectType::Box;
            // A bar code shares the text and font rows with text objects, but has no alignment.
            for (QWidget* w : {static_cast<QWidget*>(oText_), static_cast<QWidget*>(oFamily_),
                               static_cast<QWidget*>(oSize_), static_cast<QWidget*>(oAlign_)})
                objForm_->setRowVisible(w, text || (barcode && w != oAlign_));
            objForm_->setRowVisible(oStyles_, text);
            objForm_->setRowVisible(oGrow_, text);
            objForm_->setRowVisible(oSkipBlank_, text);
            objForm_->setRowVisible(oSymbology_, barcode);
            objForm_->setRowVisible(oLine_, drawn);
            objForm_->setRowVisible(oFill_, o.type == ObjectType::Box);
            objForm_->setRowVisible(oFile_, image);
            objForm_->setRowVisible(oVar_, image);
            objects_->setCurrentRow(row);
        }
        filling_ = was;
    }

    // Places the new object at the corner of the left and top margins and appends it, so it is
    // drawn last. current_ has to name it before fillObjectList() runs, since that marks the row
    // current_ points to; select() then loads its form.
    void addObject(ObjectType t)
    {
        ReportObject o;
        o.type = t;
        o.x = project_.marginLeft;
        o.y = project_.marginTop;
        o.width = t == ObjectType::Line ? 50 : 60;
        o.height = t == ObjectType::Line ? 0 : t == ObjectType::Text ? 8 : 20;
        if (t == ObjectType::Text)
            o.text = "Text";
        if (t == ObjectType::Barcode) {
            o.text = "{Isbn}";
            o.symbology = "ean13";
            o.width = 40;
            o.height = 20;
        }
        project_.objects.push_back(o);
        current_ = int(project_.objects.size()) - 1;
        fillObjectList();
        select(current_);
        markChanged();
    }

    void removeObject()
    {
        if (current_ < 0 || current_ >= int(project_.objects.size()))
            return;
        project_.objects.erase(project_.objects.begin() + current_);
        // The next object moves into the gap and becomes the selected one. If the last of three
        // goes, min(2, 1) selects index 1; if the only one goes, min(0, -1) gives -1 and the form
        // is hidden.
        current_ = std::min(current_, int(project_.objects.size()) - 1);
        fillObjectList();
        select(current_);
        markChanged();
    }

    // Drawing order: earlier objects lie below later ones.
    void moveObject(int d)
    {
        int to = current_ + d;
        // At either end, or without a selection, nothing moves and the project is not marked as
        // changed.
        if (current_ < 0 || to < 0 || to >= int(project_.objects.size()))
            return;
        std::swap(project_.objects[size_t(current_)], project_.objects[size_t(to)]);
        current_ = to;
        fillObjectList();
        select(current_);
        markChanged();
    }

    // For the column buttons, which have already changed project_. It refills the forms and avoids
    // changed(), since that would read the old grids back over the new columns.
    void tableChanged()
    {
        fillTable();
        markChanged();
    }

    // A form changed: the project takes the forms' values.
    void changed()
    {
        // What follows reads all forms back, not just the widget that signalled. Each widget must
        // therefore already mirror the project, which is not so in the middle of a fill.
        if (filling_)
            return;
        project_.pageWidth = pageW_->value();
        project_.pageHeight = pageH_->value();
        project_.landscape = landscape_->isChecked();
        project_.marginLeft = mL_->value();
        project_.marginTop = mT_->value();
        project_.marginRight = mR_->value();
        project_.marginBottom = mB_->value();
        if (lW_) {
            auto& g = project_.label;
            g.width = lW_->value();
            g.height = lH_->value();
            g.columns = lCols_->value();
            g.rows = lRows_->value();
            g.left = lLeft_->value();
            g.top = lTop_->value();
            g.hGap = lHGap_->value();
            g.vGap = lVGap_->value();
        }
        if (current_ >= 0 && current_ < int(project_.objects.size())) {
            auto& o = project_.objects[size_t(current_)];
            o.x = oX_->value();
            o.y = oY_->value();
            o.width = oW_->value();
            o.height = oH_->value();
            // Fields the form hides for a type are not read back from it: an image keeps whatever
            // text and fill it was loaded with, and a line keeps its font.
            if (o.type == ObjectType::Text) {
                o.text = s(oText_->toPlainText());
                o.font = FontSpec{s(oFamily_->text()), oSize_->value(), oBold_->isChecked(), oItalic_->isChecked()};
                o.align = Align(oAlign_->currentIndex());
                o.grow = oGrow_->isChecked();
                o.skipBlankLines = oSkipBlank_->isChecked();
            }
            if (o.type == ObjectType::Barcode) {
                o.text = s(oText_->toPlainText());
                // The form offers no style for a bar code, so its font is rebuilt with bold and
                // italic off.
                o.font = FontSpec{s(oFamily_->text()), oSize_->value(), false, false};
                o.symbology = kSymbologies[std::clamp(oSymbology_->currentIndex(), 0, 2)];
            }
            o.pages = Pages(oPages_->currentIndex());
            if (o.type == ObjectType::Line || o.type == ObjectType::Box)
                o.lineWidth = oLine_->value();
            if (o.type == ObjectType::Box)
                o.fill = s(oFill_->text().trimmed());
            if (o.type == ObjectType::Image) {
                o.file = s(oFile_->text().trimmed());
                o.variable = s(oVar_->text().trimmed());
            }
            o.band = Band(oBand_->currentIndex());
            o.condition = s(oCond_->text().trimmed());
            // Just this row gets a new label. Refilling the list on each keystroke would clear it
            // and restore the selection every time.
            if (auto* item = objects_->item(current_))
                item->setText(objectLabel(o));
        }
        if (tTop_) {
            auto& t = project_.table;
            t.top = tTop_->value();
            t.bottom = tBottom_->value();
            t.firstTop = tFirstTop_->value();
            t.firstBottom = tFirstBottom_->value();
            t.repeatGroupHeader = repeatHeader_->isChecked();
            // Bounded by both the grid and the project, so a difference between the two cannot
            // index past the end of either.
            for (int r = 0; r < columns_->rowCount() && r < int(t.columns.size()); ++r) {
                auto cell = [&](int c) { return columns_->item(r, c) ? columns_->item(r, c)->text() : QString(); };
                auto& c = t.columns[size_t(r)];
                c.heading = s(cell(0));
                c.text = s(cell(1));
                bool ok = false;
                // "12,5" is read as 12.5. An empty cell, "abc" or "0" leaves the previous width in
                // place, so this form cannot give a column a width of 0.
                double w = cell(2).replace(',', '.').toDouble(&ok);
                if (ok && w > 0)
                    c.width = w;
                // The alignment cell is free text, judged by its first letter: "Rechts" or "r" is
                // right, "Zentriert" or "center" is centred, anything else, including an empty
                // cell, is left.
                QString a = cell(3).trimmed().toLower();
                c.align = a.startsWith("r") ? Align::Right : a.startsWith("z") || a.startsWith("c") ? Align::Center : Align::Left;
                c.condition = s(cell(4).trimmed());
            }
            // A renamed column shows its new heading in the line grids at once. The column count
            // is unchanged here, since adding and removing go through tableChanged().
            for (auto* e : {groupHeader_, groupFooter_, footer_, rows_, groupHeader2_, groupFooter2_})
                e->setHeadings(t.columns);
            t.groupKey = s(groupKey_->text());
            t.groupHeader = groupHeader_->lines(t.groupHeader);
            t.groupFooter = groupFooter_->lines(t.groupFooter);
            t.footer = footer_->lines(t.footer);
            t.rows = rows_->lines(t.rows);
            const std::string key2 = s(groupKey2_->text().trimmed());
            if (key2.empty() && !t.innerGroups.empty()) {
                t.innerGroups.erase(t.innerGroups.begin());
            } else if (!key2.empty()) {
                // The first key typed for the second level creates its group. This has to come
                // before front(), which is undefined on an empty vector.
                if (t.innerGroups.empty())
                    t.innerGroups.emplace_back();
                auto& second = t.innerGroups.front();
                second.key = key2;
                second.repeatHeader = repeatHeader2_->isChecked();
                second.header = groupHeader2_->lines(second.header);
                second.footer = groupFooter2_->lines(second.footer);
            }
        }
        markChanged();
    }

    // Called after each change to project_. An edit that is undone by hand still counts as a
    // change; only a successful save clears the flag.
    void markChanged()
    {
        dirty_ = true;
        redraw();
    }

    // Renders sample pages from the project in memory, so unsaved edits are visible. Without a
    // page, the reason takes the place of the picture; with pages and a reason, the picture stays
    // and the status line carries the message.
    void redraw()
    {
        std::string why;
        auto pages = samplePages(job_, project_, why);
        if (pages.empty()) {
            view_->setPixmap(QPixmap());
            view_->setText(q(why));
        } else {
            // Only the first sample page is shown. At 72 dpi a width of 210 mm comes to 210 / 25.4
            // * 72, about 595 pixels.
            view_->setPixmap(QPixmap::fromImage(pageImage(pages.front(), 72)));
        }
        QString state = dirty_ ? "Geändert, nicht gespeichert" : "Gespeichert";
        if (!pages.empty() && !why.empty())
            state += " – " + q(why);  // the page view shows what it could; the status says what failed
        status_->setText(state);
    }

    bool saveNow()
    {
        // Never a file that the print would refuse.
        std::string error;
        Project check;
        // Writes the project as JSON and reads it back in memory; check just receives the result
        // and is dropped. If the reader refuses it, the file on disk has not been touched yet and
        // the edits stay in the dialog.
        if (!projectFromJson(projectToJson(project_), check, error)) {
            xbp::msgBox("Die Druckvorlage wird so nicht gespeichert: " + error, "Designer");
            return false;
        }
        if (!saveProject(project_, file_, error)) {
            xbp::msgBox(error, "Designer");
            return false;
        }
        // Cleared only after the file was written. After a failed save the flag stays set, and the
        // false returned above makes reject() keep the dialog open.
        dirty_ = false;
        redraw();
        return true;
    }
};

// Only inside the templates folder, at most two levels down (client, language).
bool insideTemplates(const std::string& file, std::string& why)
{
    std::string root;
    {
        // The lock has a block of its own and covers just the copy.
        std::lock_guard lock(g_mutex);
        root = g_templates;
    }
    if (root.empty()) {
        why = "Für den Designer ist kein Vorlagenverzeichnis eingerichtet";
        return false;
    }
    QString f = q(file);
    const QString refused = "Die Druckvorlage " + f + " liegt nicht im Vorlagenverzeichnis " + q(root);
    // Splitting at both kinds of slash also finds ".." between backslashes where the system does
    // not treat them as separators. The path is refused even if it would lead back inside, as in
    // "a/../b".
    if (f.trimmed().isEmpty() || f.split(QRegularExpression("[/\\\\]")).contains("..")) {
        why = s(refused);
        return false;
    }
    const QString base = QDir::cleanPath(QDir(q(root)).absolutePath());
    // Both paths are made absolute and cleaned, then compared as a relative path and not by
    // prefix: seen from "/vorlagen", "/vorlagen2/x" becomes "../vorlagen2/x" and is refused. Two
    // slashes pass, as in "a/b/x", three do not. A relative file name is resolved against the
    // current directory, not against the templates folder.
    const QString rel = QDir(base).relativeFilePath(QDir::cleanPath(QFileInfo(f).absoluteFilePath()));
    // Below the folder, at most in a client and a language subfolder.
    if (rel.startsWith("../") || rel == ".." || QDir::isAbsolutePath(rel) || rel.count('/') > 2) {
        why = s(refused);
        return false;
    }
    return true;
}

}  // namespace

// As long as this is empty, the designer refuses every file.
void setTemplatesDir(const std::string& dir)
{
    std::lock_guard lock(g_mutex);
    g_templates = dir;
}

// Returns a copy made under the lock, so a later setTemplatesDir() does not affect the caller's
// string.
std::string templatesDir()
{
    std::lock_guard lock(g_mutex);
    return g_templates;
}

// Opens the designer for one template file. An unknown kind, forbidden windows or a path outside
// the templates folder each return an error before anything is loaded. kOk says that the dialog
// was run, not that the user saved.
int defineLayout(int job, const std::string& title, int kind, const std::string& projectFile)
{
    // kind is cast to ProjectKind further down, so its range has to be checked first.
    if (kind < 1 || kind > 3)
        return kErrKind;
    if (!reportWindowsAllowed())
        return kErrNoWindow;
    std::string why;
    if (!insideTemplates(projectFile, why)) {
        xbp::msgBox(why, title.empty() ? "Designer" : title);
        return kErrOutput;
    }
    // The default that is edited when the file does not exist yet or cannot be read. Nothing is
    // created on disk until the user saves.
    Project project;
    project.kind = ProjectKind(kind);
    if (project.kind == ProjectKind::List)
        project.table.columns.push_back({"Spalte", "", 40, Align::Left});  // a table has at least one
    if (QFileInfo::exists(q(projectFile))) {
        // Read into a separate object, so a failed load cannot leave half-read values in the
        // default. After a successful load it replaces the default as a whole, kind included, so
        // the tabs follow the loaded project and not the kind argument.
        Project loaded;
        std::string error;
        if (loadProject(projectFile, loaded, error))
            project = std::move(loaded);
        else
            xbp::msgBox("Die Druckvorlage kann nicht gelesen werden: " + error +
                            "\nSie bleibt unverändert, bis Sie speichern.",
                        title.empty() ? "Designer" : title);
    }
    // Qt widgets may be created and used only on the GUI thread, so the dialog is both built and
    // run inside onGui(). The lambda holds title, project and projectFile by reference and moves
    // the project out, so it has to be finished before this function returns.
    xbp::onGui([&] {
        Designer d(job, title, std::move(project), projectFile);
        xbp::execStandardDialog(d);
    });
    return kOk;
}

}  // namespace xb::report
