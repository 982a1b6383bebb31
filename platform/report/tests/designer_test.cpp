// The form designer offscreen: its forms driven through their widgets, message boxes answered through the
// standard-dialog hook, the saved project printed and read back with pdftotext.
#include "platform/report/designer.h"
#include "platform/report/job.h"
#include "platform/report/output.h"
#include "platform/report/tests/pdftext.h"
#include "platform/report/tests/widgets.h"
#include "platform/testsupport/tempdir.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/stddialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace xb::report {
namespace {

namespace fs = std::filesystem;
using test::pdfPages;

using test::child;
using test::click;

// Binary mode keeps line endings as they are, so two results can be compared byte for byte. A file
// that cannot be opened gives an empty string instead of an error.
std::string readAll(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Picks the page by its visible caption, not its index, since the position of a tab depends on the
// kind of form. A caption that is not there leaves the current tab in front without failing the
// test.
void showTab(QWidget* w, const QString& name)
{
    auto* tabs = child<QTabWidget>(w, "reiter");
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == name)
            tabs->setCurrentIndex(i);
}

// Captions from left to right. Joined with commas they check in one comparison both which tabs a
// kind of form has and their order.
QStringList tabNames(QWidget* w)
{
    QStringList out;
    auto* tabs = child<QTabWidget>(w, "reiter");
    for (int i = 0; i < tabs->count(); ++i)
        out << tabs->tabText(i);
    return out;
}

// Fixture around defineLayout: the hook set in SetUp receives the windows it opens, answers
// message boxes itself and hands other windows to drive. A test sets drive before it calls
// defineLayout and looks at the saved file and at messages afterwards.
class DesignerTest : public ::testing::Test {
protected:
    oxa::test::TempDir tmp{"oxa-designer"};
    fs::path dir = tmp.path();
    int job = 0;
    std::vector<std::string> messages;  // texts of the message boxes shown
    // Read at the moment a box appears, so a drive function can change it between two clicks and
    // answer two boxes differently.
    int answer = QMessageBox::No;       // how message boxes are answered
    // Runs inside defineLayout while the window is open. An ASSERT in it leaves only this
    // function; the test itself carries on after defineLayout.
    std::function<void(QWidget*)> drive;

    void SetUp() override
    {
        // The whole chain down to DE is made up front because NewFilesOfEachKindAndTheLabelGrid
        // saves forms both in M0001 and in M0001/DE.
        fs::create_directories(dir / "VORLAGEN" / "M0001" / "DE");
        // Form files have to lie below this folder; DamagedFilesAndBadNames checks that others are
        // refused.
        setTemplatesDir((dir / "VORLAGEN").string());
        job = jobOpen(0);
        // Message boxes are answered here; the designer window goes to drive, then closes.
        xbp::setStandardDialogHook([this](QWidget* w) {
            // This has to be tested before drive is used: a QMessageBox is a QDialog too and would
            // otherwise be driven like the designer window.
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                messages.push_back(box->text().toStdString());
                // button() returns null when the box does not offer the wanted answer, as with a
                // plain error box asked for No. Such a box is rejected so that it still closes.
                box->button(QMessageBox::StandardButton(answer)) ? box->button(QMessageBox::StandardButton(answer))->click()
                                                                 : box->reject();
                return;
            }
            if (drive)
                drive(w);
            else
                ADD_FAILURE() << "window without a driver";
            // A drive function that returned early through an ASSERT leaves the window open.
            // Ending it here keeps the test from waiting for a user.
            if (w->isVisible())
                qobject_cast<QDialog*>(w)->done(QDialog::Rejected);
        });
    }
    void TearDown() override
    {
        // The hook captures this, so it must be gone before the fixture is destroyed.
        xbp::setStandardDialogHook(nullptr);
        jobClose(job);
    }
    std::string form(const std::string& name) const { return (dir / "VORLAGEN" / name).string(); }
};

// Draws a list through the widgets and checks it three ways: the saved project, the page view
// against a printed first page, and the text of a PDF with more rows.
TEST_F(DesignerTest, BuildsAListThatPrintsAsDrawn)
{
    // These sample values are what the page view draws with. The print compared with it further
    // down defines the same ones; a change here has to be made there as well.
    defineVariable(job, "Lager", "Hauptlager", kTypeText);
    defineField(job, "Nr", "978-3-100", kTypeText);
    defineField(job, "Titel", "Effi Briest", kTypeText);
    defineField(job, "Gruppe", "Klassiker", kTypeText);
    defineField(job, "Betrag", "12.50", kTypeNumber);
    const std::string file = form("00000012.lst");
    QImage view;
    drive = [&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Designer – 00000012.lst");
        EXPECT_EQ(tabNames(w).join(","), "Seite,Objekte,Tabelle,Namen");
        // A heading text with the warehouse name taken from the names list.
        showTab(w, "Objekte");
        click(w, "neu_text");
        auto* text = child<QPlainTextEdit>(w, "text");
        // Focus and selection come before the typing so that the keys reach this editor and
        // replace the text a new object starts with.
        text->setFocus();
        text->selectAll();
        QTest::keyClicks(text, "Lagerliste ");
        child<QDoubleSpinBox>(w, "y")->setValue(12);
        child<QDoubleSpinBox>(w, "breite")->setValue(150);
        child<QDoubleSpinBox>(w, "groesse")->setValue(14);
        child<QCheckBox>(w, "fett")->click();
        showTab(w, "Namen");
        auto* names = child<QTreeWidget>(w, "namen");
        // The search is recursive because the names may sit below parent items of the tree and not
        // at its top level.
        auto found = names->findItems("Lager", Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0]->text(1), "Text");
        EXPECT_EQ(found[0]->text(2), "Hauptlager");
        names->setCurrentItem(found[0]);
        // Inserts the name in braces into the text of the object still selected on the other tab.
        // The space typed after Lagerliste is what separates the two.
        click(w, "einfuegen");
        EXPECT_EQ(text->toPlainText(), "Lagerliste {Lager}");

        // Three columns, a group with its sum and a footer sum.
        showTab(w, "Tabelle");
        child<QDoubleSpinBox>(w, "tabelle_oben")->setValue(30);
        child<QDoubleSpinBox>(w, "tabelle_unten")->setValue(270);
        auto* cols = child<QTableWidget>(w, "spalten");
        EXPECT_EQ(cols->rowCount(), 1);  // a new list has one column
        for (int i = 0; i < 2; ++i)
            click(w, "spalte_neu");
        ASSERT_EQ(cols->rowCount(), 3);
        // One row per column: heading, contents, width and alignment. Rechts in the last row is
        // what comes back as Align::Right from the saved project.
        const char* cells[3][4] = {{"Nr.", "{Nr}", "35", "Links"},
                                   {"Titel", "{Titel}", "90", "Links"},
                                   {"Betrag", "{Betrag:999,999.99}", "30", "Rechts"}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                cols->item(r, c)->setText(cells[r][c]);
        auto* key = child<QLineEdit>(w, "gruppe");
        key->setFocus();
        QTest::keyClicks(key, "{Gruppe}");
        // Adds a line to one of the line tables and fills it. The button named after the table
        // with _neu appended adds the row at the end, so its index is rowCount() - 1; texts go
        // into the cells from the left.
        auto line = [&](const char* table, std::vector<const char*> texts) {
            click(w, (std::string(table) + "_neu").c_str());
            auto* t = child<QTableWidget>(w, table);
            for (size_t c = 0; c < texts.size(); ++c)
                t->item(t->rowCount() - 1, int(c))->setText(texts[c]);
        };
        line("gruppenkopf", {"", "Gruppe {Gruppe}"});
        // Gruppensumme adds up the rows of one group, Summe in the footer below those of the whole
        // list. The empty first cell keeps the texts under Titel and the sums under Betrag.
        line("gruppenende", {"", "Summe {Gruppe}", "{Gruppensumme.Betrag:999,999.99}"});
        line("fusszeilen", {"", "Gesamt", "{Summe.Betrag:999,999.99}"});
        EXPECT_EQ(child<QLabel>(w, "status")->text(), "Geändert, nicht gespeichert");
        // Copied while the window still exists, since the label cannot be reached once
        // defineLayout has returned.
        view = child<QLabel>(w, "seitenansicht")->pixmap().toImage();
        w->grab().save(QString(REPORT_GALLERY_DIR) + "/report_designer.png");
        click(w, "speichern");
        EXPECT_EQ(child<QLabel>(w, "status")->text(), "Gespeichert");
        click(w, "schliessen");
        EXPECT_FALSE(w->isVisible());  // saved: closes without asking
    };
    ASSERT_EQ(defineLayout(job, "Designer", 2, file), kOk);
    // No box at all means that neither saving reported an error nor closing asked about changes.
    EXPECT_TRUE(messages.empty());

    Project p;
    std::string err;
    ASSERT_TRUE(loadProject(file, p, err)) << err;
    ASSERT_EQ(p.objects.size(), 1u);
    EXPECT_EQ(p.objects[0].text, "Lagerliste {Lager}");
    EXPECT_TRUE(p.objects[0].font.bold);
    ASSERT_EQ(p.table.columns.size(), 3u);
    EXPECT_EQ(p.table.columns[2].align, Align::Right);
    EXPECT_EQ(p.table.groupKey, "{Gruppe}");

    // The page view is the printed first page with the same values.
    int print = jobOpen(0);
    defineVariable(print, "Lager", "Hauptlager", kTypeText);
    ASSERT_EQ(printStart(print, 2, file), kOk) << exprError(print);
    auto row = [&](const char* nr, const char* titel, const char* gruppe, const char* betrag) {
        defineField(print, "Nr", nr, kTypeText);
        defineField(print, "Titel", titel, kTypeText);
        defineField(print, "Gruppe", gruppe, kTypeText);
        defineField(print, "Betrag", betrag, kTypeNumber);
        // kPageFull means the row found no room. print starts the next page and the same fields
        // are offered again, so no row is lost at a page break.
        while (printFields(print) == kPageFull)
            ::xb::report::print(print);
    };
    ::xb::report::print(print);
    row("978-3-100", "Effi Briest", "Klassiker", "12.50");
    // The closing lines may need more than one page too; the call is repeated until it no longer
    // reports a full page.
    while (printFieldsEnd(print) == kPageFull) {
    }
    printEnd(print);  // no printer here: the finished pages are what counts
    auto pages = finishedPages(print);
    ASSERT_FALSE(pages.empty());
    // QImage compares the format as well as the pixels, so both pictures are brought to the same
    // one first. The 72 has to fit the scale of the designer's view, or the sizes differ.
    EXPECT_EQ(pageImage(pages[0], 72).convertToFormat(QImage::Format_RGB32), view.convertToFormat(QImage::Format_RGB32));
    jobClose(print);

    // Printed with more rows into a PDF: what was placed reads back.
    print = jobOpen(0);
    defineVariable(print, "Lager", "Hauptlager", kTypeText);
    ASSERT_EQ(printStart(print, 2, file), kOk);
    printSetOptionString(print, kOptMedium, "PDF");
    setExportParameter(print, "Export.Path", dir.string());
    // With path, name and Quiet set, the export has what it needs to write the file without a save
    // dialog.
    setExportParameter(print, "Export.File", "liste.pdf");
    setExportParameter(print, "Export.Quiet", "1");
    ::xb::report::print(print);
    // Rows of one group must follow each other, because a change of the key closes the group.
    // Klassiker comes to 12.50 + 8.00 = 20.50, and with the 15.00 of Roman the total is 35.50.
    row("1", "Effi Briest", "Klassiker", "12.50");
    row("2", "Faust", "Klassiker", "8.00");
    row("3", "Der Zauberberg", "Roman", "15.00");
    while (printFieldsEnd(print) == kPageFull) {
    }
    ASSERT_EQ(printEnd(print), kOk) << exprError(print);
    jobClose(print);
    std::string text = pdfPages((dir / "liste.pdf").string()).at(0);
    // The sums are looked for with a decimal comma, as they are printed, although the picture in
    // the form is written with a point.
    for (const char* want : {"Lagerliste Hauptlager", "Nr.", "Titel", "Betrag", "Gruppe Klassiker", "Summe Klassiker",
                             "20,50", "Gruppe Roman", "Gesamt", "35,50"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

// Goes through the settings the first test leaves out: barcodes, page choice, conditions, a first
// page with its own table area, nested groups and line kinds. They are set by widget and then
// looked up in the loaded project.
TEST_F(DesignerTest, LineKindsPagesAndBarcodes)
{
    // Not empty, so the conditions !EMPTY(Isbn) below hold.
    defineVariable(job, "Isbn", "978-3-16-148410-0", kTypeText);
    defineField(job, "Art", "T", kTypeText);
    defineField(job, "Text", "Ein Hinweis über die ganze Breite", kTypeText);
    const std::string file = form("00000013.lst");
    drive = [&](QWidget* w) {
        showTab(w, "Objekte");
        click(w, "neu_strichcode");
        auto* kind = child<QComboBox>(w, "strichcodeart");
        EXPECT_TRUE(kind->isVisible());
        kind->setCurrentIndex(2);  // QR
        auto* pages = child<QComboBox>(w, "seiten");
        pages->setCurrentIndex(1);  // the first page only
        auto* cond = child<QLineEdit>(w, "bedingung");
        cond->setFocus();
        // The condition belongs to the barcode, the object selected at this moment. Adding the
        // text afterwards moves the selection, and the later edits go to the second object.
        QTest::keyClicks(cond, "!EMPTY(Isbn)");
        click(w, "neu_text");
        // The choice of barcode type is offered only while a barcode is selected.
        EXPECT_FALSE(kind->isVisible());
        child<QCheckBox>(w, "waechst")->click();
        // An address block: its blank lines closed up, marked by the space key.
        auto* skip = child<QCheckBox>(w, "leerzeilen");
        EXPECT_TRUE(skip->isVisible());
        skip->setFocus();
        QTest::keyClick(skip, Qt::Key_Space);

        showTab(w, "Tabelle");
        child<QDoubleSpinBox>(w, "erste_seite_oben")->setValue(100);
        child<QDoubleSpinBox>(w, "erste_seite_unten")->setValue(260);
        auto* key = child<QLineEdit>(w, "gruppe");
        key->setFocus();
        QTest::keyClicks(key, "{Art}");
        child<QCheckBox>(w, "kopf_wiederholen")->click();
        auto* key2 = child<QLineEdit>(w, "gruppe2");
        key2->setFocus();
        // No field Reihe is defined on this job. The key is stored as typed and saving still
        // succeeds.
        QTest::keyClicks(key2, "{Reihe}");
        click(w, "gruppe2kopf_neu");
        child<QTableWidget>(w, "gruppe2kopf")->item(0, 0)->setText("Reihe {Reihe}");
        click(w, "zeilenarten_neu");
        auto* kinds = child<QTableWidget>(w, "zeilenarten");
        // The width of this grid follows the table: one cell for each list column, then the
        // condition and the widths. With a single column the condition is in cell 1 and the widths
        // in cell 2.
        ASSERT_EQ(kinds->columnCount(), 3);  // one column, its condition, own widths
        kinds->item(0, 0)->setText("{Text}");
        kinds->item(0, 1)->setText("Art == 'T'");
        kinds->item(0, 2)->setText("150");
        child<QTableWidget>(w, "spalten")->item(0, 4)->setText("!EMPTY(Isbn)");  // over variables: pages know no row
        // A condition over a name the job does not know: the view draws, the status says why.
        auto* cols = child<QTableWidget>(w, "spalten");
        // The status is read right after the cell changes, without a save in between. The message
        // gives the name in capitals, not as it was typed.
        cols->item(0, 4)->setText("!EMPTY(Unbekannt)");
        EXPECT_NE(child<QLabel>(w, "status")->text().indexOf("Unbekannter Name UNBEKANNT"), -1)
            << child<QLabel>(w, "status")->text().toStdString();
        // The valid condition goes back in before saving; it is the one expected in the file.
        cols->item(0, 4)->setText("!EMPTY(Isbn)");
        click(w, "speichern");
        EXPECT_EQ(child<QLabel>(w, "status")->text(), "Gespeichert");
        // messages.front() on an empty list is no problem here: the text after << is evaluated
        // only when the check fails.
        EXPECT_TRUE(messages.empty()) << messages.front();
        EXPECT_FALSE(child<QLabel>(w, "seitenansicht")->pixmap().isNull());
        w->grab().save(QString(REPORT_GALLERY_DIR) + "/report_designer_kinds.png");
        click(w, "schliessen");
    };
    ASSERT_EQ(defineLayout(job, "Designer", 2, file), kOk);
    Project p;
    std::string err;
    ASSERT_TRUE(loadProject(file, p, err)) << err;
    ASSERT_EQ(p.objects.size(), 2u);
    EXPECT_EQ(p.objects[0].type, ObjectType::Barcode);
    EXPECT_EQ(p.objects[0].symbology, "qr");
    EXPECT_EQ(p.objects[0].pages, Pages::First);
    EXPECT_EQ(p.objects[0].condition, "!EMPTY(Isbn)");
    EXPECT_TRUE(p.objects[1].grow);
    EXPECT_TRUE(p.objects[1].skipBlankLines);
    EXPECT_FALSE(p.objects[0].skipBlankLines);
    EXPECT_EQ(p.table.firstTop, 100);
    EXPECT_TRUE(p.table.repeatGroupHeader);
    ASSERT_EQ(p.table.rows.size(), 1u);
    EXPECT_EQ(p.table.rows[0].condition, "Art == 'T'");
    // The text 150 typed into the widths cell is read as a list with one number.
    EXPECT_EQ(p.table.rows[0].widths, std::vector<double>{150});
    EXPECT_FALSE(p.table.rows[0].bold);
    EXPECT_EQ(p.table.columns[0].condition, "!EMPTY(Isbn)");
    // The second group level is stored as the first entry of innerGroups; the outer key has its
    // own member, groupKey.
    ASSERT_EQ(p.table.innerGroups.size(), 1u);
    EXPECT_EQ(p.table.innerGroups[0].key, "{Reihe}");
    ASSERT_EQ(p.table.innerGroups[0].header.size(), 1u);
    EXPECT_EQ(p.table.innerGroups[0].header[0].cells, std::vector<std::string>{"Reihe {Reihe}"});

    // A condition a form may not hold is not saved.
    drive = [&](QWidget* w) {
        showTab(w, "Objekte");
        // No object is chosen first, so the edit goes to the one the designer has selected after
        // opening. The check at the end expects that to be the barcode.
        auto* cond = child<QLineEdit>(w, "bedingung");
        cond->setFocus();
        cond->selectAll();
        QTest::keyClicks(cond, "FErase('x') == 0");
        click(w, "speichern");
        // The refused save leaves the change pending, so closing asks about it. No discards it and
        // lets the window go.
        answer = QMessageBox::No;
        click(w, "schliessen");
    };
    ASSERT_EQ(defineLayout(job, "Designer", 2, file), kOk);
    ASSERT_FALSE(messages.empty());
    // The refusal is the first box, before the question on closing. It names the function in
    // capitals.
    EXPECT_NE(messages.front().find("FERASE"), std::string::npos) << messages.front();
    ASSERT_TRUE(loadProject(file, p, err)) << err;
    EXPECT_EQ(p.objects[0].condition, "!EMPTY(Isbn)");
}

// Opens a file that does not exist yet for each kind, expects an upright A4 page of 210 by 297,
// and saves it.
TEST_F(DesignerTest, NewFilesOfEachKindAndTheLabelGrid)
{
    struct Case {
        int kind;
        const char* file;
        // Etiketten appears only for labels and Tabelle only for lists; a card has neither.
        const char* tabs;
    } cases[] = {
        {1, "M0001/adressen.lbl", "Seite,Etiketten,Objekte,Namen"},
        {2, "M0001/DE/liste.lst", "Seite,Objekte,Tabelle,Namen"},
        {3, "karte.crd", "Seite,Objekte,Namen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        drive = [&](QWidget* w) {
            EXPECT_EQ(tabNames(w).join(","), c.tabs);
            EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(w, "seitenbreite")->value(), 210);
            EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(w, "seitenhoehe")->value(), 297);
            EXPECT_FALSE(child<QCheckBox>(w, "querformat")->isChecked());
            if (c.kind == 1) {
                showTab(w, "Etiketten");
                child<QSpinBox>(w, "etikett_spalten")->setValue(2);
                child<QSpinBox>(w, "etikett_zeilen")->setValue(5);
                child<QDoubleSpinBox>(w, "etikett_breite")->setValue(99.1);
                w->grab().save(QString(REPORT_GALLERY_DIR) + "/report_designer_label.png");
            }
            click(w, "speichern");
            click(w, "schliessen");
        };
        ASSERT_EQ(defineLayout(job, "Designer", c.kind, form(c.file)), kOk);
        Project p;
        std::string err;
        ASSERT_TRUE(loadProject(form(c.file), p, err)) << err;
        // The numeric values of ProjectKind are the kind numbers callers pass to defineLayout, so
        // the enum must not be renumbered.
        EXPECT_EQ(int(p.kind), c.kind);
        if (c.kind == 1) {
            EXPECT_EQ(p.label.columns, 2);
            EXPECT_EQ(p.label.rows, 5);
            EXPECT_DOUBLE_EQ(p.label.width, 99.1);
        }
    }
}

TEST_F(DesignerTest, SavingWithoutEditsKeepsTheFileAndClosingAsks)
{
    Project p;
    p.kind = ProjectKind::Card;
    // The first number, x = 10, is the one the cases below change to 25 and look up again.
    p.objects.push_back({ObjectType::Box, 10, 10, 100, 40, "", {}, Align::Left, Band::PageStart, "", 0.5, "#eeeeee", "", ""});
    std::string err;
    ASSERT_TRUE(saveProject(p, form("karte.crd"), err)) << err;
    const std::string before = readAll(form("karte.crd"));
    drive = [&](QWidget* w) {
        click(w, "speichern");
        click(w, "schliessen");
    };
    ASSERT_EQ(defineLayout(job, "Designer", 3, form("karte.crd")), kOk);
    // Saving an untouched form has to write the same bytes, so opening and saving alone leaves no
    // trace in the file.
    EXPECT_EQ(readAll(form("karte.crd")), before);

    // Unsaved changes: Nein discards, Abbrechen stays, Ja saves.
    struct Case {
        int answer;
        bool closed;
        // Yes has to come last: it stores x = 25, and a later case setting 25 again would change
        // nothing and get no question. No and Cancel leave the 10 in place for the next case.
        bool saved;
    } cases[] = {{QMessageBox::No, true, false}, {QMessageBox::Cancel, false, false}, {QMessageBox::Yes, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Otherwise messages[0] would still be the question of the case before.
        messages.clear();
        bool closedFirst = false;
        drive = [&](QWidget* w) {
            showTab(w, "Objekte");
            child<QDoubleSpinBox>(w, "x")->setValue(25);
            answer = c.answer;
            click(w, "schliessen");
            // The question is answered inside the click, so whether the window closed is already
            // known here.
            closedFirst = !w->isVisible();
            // Only Cancel leaves the window open. The second close is answered No, which is why
            // this case ends closed but unsaved.
            answer = QMessageBox::No;
            if (w->isVisible())
                click(w, "schliessen");
        };
        ASSERT_EQ(defineLayout(job, "Designer", 3, form("karte.crd")), kOk);
        EXPECT_EQ(closedFirst, c.closed);
        ASSERT_FALSE(messages.empty());
        EXPECT_NE(messages[0].find("speichern"), std::string::npos);
        Project now;
        ASSERT_TRUE(loadProject(form("karte.crd"), now, err)) << err;
        EXPECT_DOUBLE_EQ(now.objects.at(0).x, c.saved ? 25 : 10);
    }
}

// Tells apart two kinds of trouble: a form that cannot be read still opens the designer, a file
// name outside the allowed places does not.
TEST_F(DesignerTest, DamagedFilesAndBadNames)
{
    // A damaged file is reported and kept as it is unless the user saves.
    std::ofstream(form("kaputt.lst")) << "{\"format\":\"oxa-report\",\"version\":1,\"kind\":";
    const std::string before = readAll(form("kaputt.lst"));
    bool opened = false;
    drive = [&](QWidget* w) {
        opened = true;
        click(w, "schliessen");
    };
    ASSERT_EQ(defineLayout(job, "Designer", 2, form("kaputt.lst")), kOk);
    EXPECT_TRUE(opened);
    // Just the report about the file: closing without an edit must not add a question.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("kann nicht gelesen werden"), std::string::npos) << messages[0];
    EXPECT_EQ(readAll(form("kaputt.lst")), before);

    // Outside the templates folder nothing opens.
    opened = false;
    // The first two names lead to the same place, fremd.lst beside the templates folder, once by
    // climbing out and once directly. The third lies in a folder below DE that SetUp does not
    // make.
    for (std::string bad : {form("../fremd.lst"), (dir / "fremd.lst").string(), form("M0001/DE/X/tief.lst"),
                            std::string("/etc/passwd")}) {
        SCOPED_TRACE(bad);
        messages.clear();
        EXPECT_EQ(defineLayout(job, "Designer", 2, bad), kErrOutput);
        EXPECT_EQ(messages.size(), 1u);
    }
    // drive is still the function from above and would have set this if a window had come up.
    EXPECT_FALSE(opened);
    EXPECT_FALSE(fs::exists(dir / "fremd.lst"));
}

}  // namespace
}  // namespace xb::report
