// Where a job's pages go and the windows of the report calls, offscreen: every dialog is answered
// through the standard-dialog hook, printers are redirected into PDF files read back with pdftotext.
#include "platform/mail/mime.h"
#include "platform/mail/smtp.h"
#include "platform/mail/tests/smtp_server.h"
#include "platform/report/job.h"
#include "platform/report/output.h"
#include "platform/report/tests/pdftext.h"
#include "platform/report/tests/widgets.h"
#include "platform/testsupport/tempdir.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/stddialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace xb::report {
namespace {

namespace fs = std::filesystem;

using test::child;
using test::click;

// Folder given by the build for pictures of the windows. The preview test also reads two of its
// pictures back from here.
const std::string kGallery = REPORT_GALLERY_DIR;

using test::pdfPages;
using test::run;

// The card numbers on the pages of a PDF, "1 2 2" for three pages.
std::string cardsIn(const std::string& pdf)
{
    std::string out;
    for (const auto& page : pdfPages(pdf)) {
        // A page without the word gives a question mark, so a missing text shows in the comparison
        // instead of shortening the result.
        auto at = page.find("Karte ");
        // Skips the six characters of "Karte " and takes one more, so only card numbers from 1 to
        // 9 can be told apart. Card 12 would read as 1.
        out += (out.empty() ? "" : " ") + (at == std::string::npos ? std::string("?") : page.substr(at + 6, 1));
    }
    return out;
}

// With fit the window is first sized to its contents; tests pass false to picture it at the size
// it opened with. A picture that cannot be written fails the test.
void gallery(QWidget* w, const std::string& name, bool fit = true)
{
    if (fit)
        w->adjustSize();
    EXPECT_TRUE(w->grab().save(QString::fromStdString(kGallery + "/" + name + ".png")));
}

// Fixture for the way from laid out pages to their destination. A test usually takes a job from
// startCards, sets options and export parameters, then calls printEnd, which is where the output
// happens. Hooks stand in for users, printers and mail.
class OutputTest : public ::testing::Test {
protected:
    oxa::test::TempDir tmp{"oxa-output"};
    fs::path dir = tmp.path();
    // Jobs to close in TearDown, also when an ASSERT ended the test early.
    std::vector<int> jobs;

    void SetUp() override
    {
        // A window no test answers would wait for a user: it fails the test and is closed.
        xbp::setStandardDialogHook([](QWidget* w) {
            ADD_FAILURE() << "unexpected window " << w->windowTitle().toStdString();
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
        });
    }
    // The hooks and the window permission are not part of a job and would carry over into the next
    // test, so they are put back here. Hooks set in tests also refer to locals and the fixture,
    // which end with the test.
    void TearDown() override
    {
        xbp::setStandardDialogHook(nullptr);
        setPrinterHook(nullptr);
        setReportMailHook(nullptr);
        setReportWindowsAllowed(true);
        for (int j : jobs)
            jobClose(j);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    // Opens a job and leaves closing it to TearDown. Callers keep the number only.
    int open()
    {
        jobs.push_back(jobOpen(0));
        return jobs.back();
    }

    // A card project: each print call is one page "Karte n".
    std::string cardProject(const std::string& name = "karte.crd")
    {
        Project p;
        p.kind = ProjectKind::Card;
        // {Nr} is filled from the variable of that name at each print call, which gives every page
        // its own number for cardsIn to find.
        p.objects.push_back({ObjectType::Text, 20, 20, 150, 10, "Karte {Nr}", {"DejaVu Sans", 16, true, false},
                             Align::Left, Band::PageStart, "", 0.3, "", "", ""});
        std::string err;
        EXPECT_TRUE(saveProject(p, path(name), err)) << err;
        return path(name);
    }

    // Starts the card project and lays out pages cards; the output goes where the caller sets.
    int startCards(int pages, const std::string& project = {})
    {
        int j = open();
        // Without a project given, karte.crd is written anew in the test's folder. The 3 is the
        // kind number for cards.
        EXPECT_EQ(printStart(j, 3, project.empty() ? cardProject() : project), kOk) << exprError(j);
        for (int i = 1; i <= pages; ++i) {
            // Set before each print, because the page takes the value that holds when it is laid
            // out.
            defineVariable(j, "Nr", std::to_string(i), kTypeText);
            EXPECT_EQ(print(j), kOk);
        }
        return j;
    }

    // Redirects every printer into printed.pdf and records what was asked for.
    std::vector<PrinterRequest> printed;
    // The hook gets the printer before anything is printed, in time to turn its output into a
    // file. Checks can then use both the request and the pages that came out.
    void redirectPrinter()
    {
        setPrinterHook([this](QPrinter& printer, const PrinterRequest& req) {
            // Copied, since tests look at the requests after the print is over.
            printed.push_back(req);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(path("printed.pdf")));
        });
    }
};

// Runs one document of three cards through each way of naming a destination and checks where it
// ended up, which pages it has and what the options read afterwards. Setting the number or the
// string has to keep the other in step.
TEST_F(OutputTest, DestinationsByOptionAndString)
{
    redirectPrinter();
    fs::create_directories(path("vorschau"));
    struct Case {
        const char* what;
        // Here and in the other numbers 0 means that the option is not touched, so the job's own
        // default applies.
        long destination;    // option 13, 0: not set
        const char* medium;  // option string 2, nullptr: not set
        long copies, first, last;
        const char* where;     // "pdf", "printer", "preview"
        const char* cards;     // pages in the output
        long reads13;          // option 13 afterwards
        // The string reads back as it was given, prn in small letters included. If only the number
        // was set, it is the medium belonging to that number.
        const char* reads2;    // option string 2 afterwards
    } cases[] = {
        {"PDF string", 0, "PDF", 0, 0, 0, "pdf", "1 2 3", 8, "PDF"},
        {"export option, pages 2-3", 8, nullptr, 0, 2, 3, "pdf", "2 3", 8, "PDF"},
        {"export with the medium after _", 0, "EXPORT_PDF", 0, 3, 0, "pdf", "3", 8, "EXPORT_PDF"},
        {"printer string, 2 copies of page 2", 0, "PRN", 2, 2, 2, "printer", "2 2", 1, "PRN"},
        {"printer, printer defaults for copies and pages", 0, "prn", kPrinterDefault, kPrinterDefault,
         kPrinterDefault, "printer", "1 2 3", 1, "prn"},
        {"printer from page 2 on", 0, "PRN", 1, 2, 0, "printer", "2 3", 1, "PRN"},
        {"preview option", 2, nullptr, 0, 0, 0, "preview", "", 2, "PRV"},
        {"preview string", 0, "PRV", 3, 1, 1, "preview", "", 2, "PRV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        printed.clear();
        // Removed before each case: the checks for existence further down would otherwise find a
        // file from an earlier one.
        fs::remove(path("out.pdf"));
        fs::remove(path("printed.pdf"));
        // The pages are laid out before any destination is known. Destination, copies and page
        // range are applied to finished pages by printEnd.
        int j = startCards(3);
        previewSetTempPath(j, path("vorschau"));
        printSetOptionString(j, kOptTitle, "Kartei");
        if (c.destination) {
            EXPECT_EQ(printSetOption(j, kOptDestination, c.destination), kOk);
        }
        if (c.medium) {
            EXPECT_EQ(printSetOptionString(j, kOptMedium, c.medium), kOk);
        }
        if (c.copies)
            printSetOption(j, kOptCopies, c.copies);
        if (c.first)
            printSetOption(j, kOptFirstPage, c.first);
        if (c.last)
            printSetOption(j, kOptLastPage, c.last);
        // The export parameters are set for printer and preview cases too. An explicitly chosen
        // destination must win over them, so out.pdf may appear only in the PDF cases.
        setExportParameter(j, "Export.Path", dir.string());
        setExportParameter(j, "Export.File", "out.pdf");
        setExportParameter(j, "Export.Quiet", "1");
        EXPECT_EQ(printGetOption(j, kOptDestination), c.reads13);
        std::string medium;
        printGetOptionString(j, kOptMedium, medium);
        EXPECT_EQ(medium, c.reads2);
        ASSERT_EQ(printEnd(j), kOk) << exprError(j);
        std::string where = c.where;
        EXPECT_EQ(fs::exists(path("out.pdf")), where == "pdf");
        EXPECT_EQ(fs::exists(path("printed.pdf")), where == "printer");
        // Relies on each preview case clearing the folder at its end; files left there would make
        // the next case look like a preview.
        EXPECT_EQ(!fs::is_empty(path("vorschau")) , where == "preview");
        if (where == "pdf") {
            EXPECT_EQ(cardsIn(path("out.pdf")), c.cards);
            // The document title set by option has to arrive in the properties of the PDF.
            EXPECT_NE(run("pdfinfo '" + path("out.pdf") + "'").find("Kartei"), std::string::npos);
        }
        if (where == "printer") {
            EXPECT_EQ(cardsIn(path("printed.pdf")), c.cards);
            // Two copies are one request with a count, not two print runs.
            ASSERT_EQ(printed.size(), 1u);
            // The row with kPrinterDefault expects a single copy and no first page, the same as if
            // nothing had been set.
            EXPECT_EQ(printed[0].copies, c.copies > 1 ? c.copies : 1);
            EXPECT_EQ(printed[0].firstPage, c.first > 0 ? c.first : 0);
            EXPECT_EQ(printed[0].documentName, "Kartei");
        }
        if (where == "preview") {
            // The preview files outlive printEnd, because showing them is a separate call. Only
            // this removes them.
            previewDeleteFiles(j, path("karte.crd"), path("vorschau"));
            EXPECT_TRUE(fs::is_empty(path("vorschau")));
        }
    }

    // Values that mean nothing here, and a printer on a machine without one, are refused and change nothing.
    int j = startCards(1);
    printSetOptionString(j, kOptMedium, "PRV");
    EXPECT_EQ(printSetOption(j, kOptDestination, 5), kErrOption);
    // The refusal below depends on the machine having no printer. With one installed the test
    // stops here with a reason instead of failing oddly later.
    ASSERT_TRUE(printerNames().empty()) << "this test expects a machine without printers";
    EXPECT_EQ(printSetOption(j, kOptDestination, kDestPrinter), kErrOutput);
    EXPECT_FALSE(exprError(j).empty());
    // The preview chosen before the two refused calls is still in force.
    EXPECT_EQ(printGetOption(j, kOptDestination), kDestPreview);
    // A fax queue is somewhere to print to.
    printSetFax(j, "fax", "030 1234567");
    EXPECT_EQ(printSetOption(j, kOptDestination, kDestPrinter), kOk);
    // A page range beyond the document prints nothing and says so.
    printSetOption(j, kOptFirstPage, 4);
    // One page was laid out and the range starts at page 4, so nothing is left to print. That
    // counts as an error, not as an empty success.
    EXPECT_EQ(printEnd(j), kErrOutput);
    EXPECT_NE(exprError(j).find("Seitenbereich"), std::string::npos);
}

// Follows copies, page range and document name up to the QPrinter, and a fax on its way to its
// queue.
TEST_F(OutputTest, PrinterAndFaxGetTheConfiguredPrinter)
{
    // Without a printer and without a redirection the print fails with a reason.
    int j = startCards(2);
    printSetOptionString(j, kOptMedium, "PRN");
    // No hook is set yet at this point, so the job really looks for a printer and finds none.
    EXPECT_EQ(printEnd(j), kErrOutput);
    EXPECT_EQ(exprError(j), "Kein Drucker vorhanden");

    redirectPrinter();
    QString seenDocName;
    // The start values cannot come from a correct print, so a hook that is not called shows in the
    // checks below.
    int seenCopies = 0, seenFrom = -1, seenTo = -1;
    setPrinterHook([&](QPrinter& printer, const PrinterRequest& req) {
        printed.push_back(req);
        // Read from the printer itself and not from the request: this shows that the settings were
        // applied before the hook was called.
        seenDocName = printer.docName();
        seenCopies = printer.copyCount();
        seenFrom = printer.fromPage();
        seenTo = printer.toPage();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(path("printed.pdf")));
    });
    // A fax goes to the queue the system names, the number in the document name.
    j = startCards(3);
    printSetOptionString(j, kOptTitle, "Rechnung 4711");
    // The blanks around the number are there to be trimmed; port and document name below expect it
    // without them.
    printSetFax(j, "faxausgang", " 030 1234567 ");
    printSetOption(j, kOptDestination, kDestPrinter);
    printSetOption(j, kOptCopies, 2);
    printSetOption(j, kOptFirstPage, 1);
    printSetOption(j, kOptLastPage, 2);
    std::string printer, port;
    // For a fax job the printer is the queue and the port is the number.
    EXPECT_EQ(printGetPrinterInfo(j, printer, port), kOk);
    EXPECT_EQ(printer, "faxausgang");
    EXPECT_EQ(port, "030 1234567");
    ASSERT_EQ(printEnd(j), kOk) << exprError(j);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].printer, "faxausgang");
    // Built from the word Fax, the number and the job's title, separated by blanks.
    EXPECT_EQ(printed[0].documentName, "Fax 030 1234567 Rechnung 4711");
    EXPECT_EQ(seenDocName, "Fax 030 1234567 Rechnung 4711");
    EXPECT_EQ(seenCopies, 2);
    EXPECT_EQ(seenFrom, 1);
    EXPECT_EQ(seenTo, 2);
    EXPECT_EQ(cardsIn(path("printed.pdf")), "1 2 1 2");  // copies whole, one after the other
}

// Answers the dialog with each destination and with Cancel on the same job, and checks that
// number, medium and printer line change together.
TEST_F(OutputTest, OptionsDialogSetsDestinationAndCopies)
{
    int j = startCards(1);
    std::string printer, port;
    // No printer on this machine: the printer line names the destination.
    printGetPrinterInfo(j, printer, port);
    EXPECT_EQ(printer, "Drucker");

    struct Case {
        // Printing, index 0, is missing from the cases because that entry is disabled on a machine
        // without printers.
        int destination;  // index in the combo box: Drucker, Vorschau, PDF-Datei; -1 cancel
        // The cancelled case expects the values of the case before it, so the order of the table
        // matters.
        long reads13;
        const char* reads2;
        const char* printerInfo;
    } cases[] = {
        {1, kDestPreview, "PRV", "Vorschau"},
        {2, kDestExport, "PDF", "PDF-Datei"},
        {-1, kDestExport, "PDF", "PDF-Datei"},  // cancelled: the last choice stays
    };
    bool shot = false;
    for (const auto& c : cases) {
        // Starts as true so that the check after the dialog also fails if the hook was not
        // reached.
        bool printerSelectable = true;
        xbp::setStandardDialogHook([&](QWidget* w) {
            auto* dest = child<QComboBox>(w, "ziel");
            // A combo box filled in the usual way keeps its entries in a QStandardItemModel, the
            // one place that tells whether a single entry can be chosen.
            auto* model = qobject_cast<QStandardItemModel*>(dest->model());
            printerSelectable = model->item(0)->isEnabled();
            EXPECT_FALSE(child<QComboBox>(w, "drucker")->isEnabled());
            EXPECT_EQ(child<QComboBox>(w, "drucker")->currentText(), "Kein Drucker vorhanden");
            // One picture is enough, taken before the first choice changes the dialog.
            if (!shot) {
                gallery(w, "report_options");
                shot = true;
            }
            if (c.destination < 0) {
                click(w, "abbrechen");
                return;
            }
            dest->setCurrentIndex(c.destination);
            click(w, "ok");
        });
        EXPECT_EQ(printOptionsDialog(j, "Lagerliste"), c.destination < 0 ? kAborted : kOk);
        EXPECT_FALSE(printerSelectable);
        EXPECT_EQ(printGetOption(j, kOptDestination), c.reads13);
        std::string medium;
        printGetOptionString(j, kOptMedium, medium);
        EXPECT_EQ(medium, c.reads2);
        printGetPrinterInfo(j, printer, port);
        EXPECT_EQ(printer, c.printerInfo);
    }

    // Where no window may open the dialog is not shown and says why.
    setReportWindowsAllowed(false);
    xbp::setStandardDialogHook([](QWidget*) { ADD_FAILURE() << "no window may open"; });
    // The call returns a code of its own, so a caller can tell a missing window from a user who
    // cancelled. TearDown allows windows again.
    EXPECT_EQ(printOptionsDialog(j, "Lagerliste"), kErrNoWindow);
}

// Chooses the first free label on a partly used sheet and checks where the first text lands.
TEST_F(OutputTest, LabelPositionDialog)
{
    Project p;
    p.kind = ProjectKind::Label;
    // Labels 70 wide and 37 high, 3 across and 8 down, with no margins or gaps. That makes 24
    // buttons, so etikett24 exists and etikett25 does not.
    p.label = {70, 37, 3, 8, 0, 0, 0, 0};
    p.objects.push_back({ObjectType::Text, 2, 2, 60, 8, "{Name}", {}, Align::Left, Band::PageStart, "", 0.3, "", "", ""});
    std::string err;
    ASSERT_TRUE(saveProject(p, path("adressen.lbl"), err)) << err;
    int j = open();
    ASSERT_EQ(printStart(j, 1, path("adressen.lbl")), kOk);
    xbp::setStandardDialogHook([&](QWidget* w) {
        EXPECT_NE(w->findChild<QPushButton*>("etikett24"), nullptr);
        EXPECT_EQ(w->findChild<QPushButton*>("etikett25"), nullptr);
        gallery(w, "report_label_position");
        click(w, "etikett5");
    });
    ASSERT_EQ(printSelectOffset(j), kOk);
    // The buttons count from 1, the option counts the labels to skip: button 5 gives 4.
    EXPECT_EQ(printGetOption(j, kOptLabelOffset), 4);
    xbp::setStandardDialogHook([&](QWidget* w) { click(w, "abbrechen"); });
    EXPECT_EQ(printSelectOffset(j), kAborted);
    // Cancelling keeps the position chosen before and does not go back to the first label.
    EXPECT_EQ(printGetOption(j, kOptLabelOffset), 4);
    // The first label lands in the fifth field: second row, middle column.
    defineVariable(j, "Name", "Verlag Muster", kTypeText);
    print(j);
    auto pages = finishedPages(j);
    printEnd(j);  // no printer: the pages are what counts here
    ASSERT_FALSE(pages.empty());
    ASSERT_FALSE(pages[0].items.empty());
    // Skipping 4 labels at 3 per row leads to row 1, column 1, both counted from 0. The text sits
    // 2 inside its label, so x = 1 * 70 + 2 = 72 and y = 1 * 37 + 2 = 39.
    EXPECT_DOUBLE_EQ(pages[0].items[0].x, 72);
    EXPECT_DOUBLE_EQ(pages[0].items[0].y, 39);

    // Only label projects have positions.
    int card = startCards(1);
    // A card project has no grid of labels, which is reported by its own code and without a
    // window.
    EXPECT_EQ(printSelectOffset(card), kErrKind);
}

// The destination used for a form is kept in a folder per user and offered again by the next job.
// Each job names that folder before printStart, since the kept choice belongs to the project
// loaded there.
TEST_F(OutputTest, PrinterDefaultsCarryToTheNextJob)
{
    const std::string defaults = path("system/user/MEIER/M0001");
    const std::string project = cardProject("00000012.crd");
    int j = open();
    EXPECT_EQ(setPrinterDefaultsDir(j, defaults), kOk);
    // The folders did not exist before; the call makes the whole chain.
    EXPECT_TRUE(fs::is_directory(defaults));
    ASSERT_EQ(printStart(j, 3, project), kOk);
    print(j);
    previewSetTempPath(j, path("vorschau"));
    printSetOption(j, kOptDestination, kDestPreview);
    ASSERT_EQ(printEnd(j), kOk) << exprError(j);
    // The kept choice is written by printEnd. Its file is named after the project with .ausgabe
    // appended, so two forms in one folder do not share it.
    std::ifstream kept(defaults + "/00000012.crd.ausgabe");
    std::string first;
    std::getline(kept, first);
    EXPECT_EQ(first, "Ziel=PRV");

    // The next job of this project starts at the preview.
    int next = open();
    EXPECT_EQ(setPrinterDefaultsDir(next, defaults), kOk);
    ASSERT_EQ(printStart(next, 3, project), kOk);
    // Nothing was set on this job: the value comes from the file the first job left.
    EXPECT_EQ(printGetOption(next, kOptDestination), kDestPreview);
    // Another project of the same user starts at the default: the printer, which a caller can read and
    // change (the preview offered for a printer then takes), or the export once a file is named.
    int other = open();
    setPrinterDefaultsDir(other, defaults);
    ASSERT_EQ(printStart(other, 3, cardProject("00000013.crd")), kOk);
    std::string medium;
    // Nothing is kept for this second project. The default reads as printer even though this
    // machine has none; only setting it would be refused.
    EXPECT_EQ(printGetOption(other, kOptDestination), kDestPrinter);
    printGetOptionString(other, kOptMedium, medium);
    EXPECT_EQ(medium, "PRN");
    setExportParameter(other, "Export.File", "karte.pdf");
    // Naming an export file moves the default from printer to export, as long as no destination
    // was chosen.
    EXPECT_EQ(printGetOption(other, kOptDestination), kDestExport);
    printGetOptionString(other, kOptMedium, medium);
    EXPECT_EQ(medium, "PDF");
    // An explicit choice goes before the file name, which is still set.
    EXPECT_EQ(printSetOption(other, kOptDestination, kDestPreview), kOk);
    EXPECT_EQ(printGetOption(other, kOptDestination), kDestPreview);
    printGetOptionString(other, kOptMedium, medium);
    EXPECT_EQ(medium, "PRV");
    // A number that belongs to no job gives an error code and not a destination.
    EXPECT_EQ(printGetOption(-5, kOptDestination), kErrBadJob);

    // A printer kept there is where the next print goes.
    std::ofstream(defaults + "/00000012.crd.ausgabe") << "Ziel=PRN\nDrucker=Buero 2\n";
    // Needed because no such printer exists here; the hook turns the print into a file before a
    // device is looked for.
    redirectPrinter();
    int third = open();
    setPrinterDefaultsDir(third, defaults);
    ASSERT_EQ(printStart(third, 3, project), kOk);
    print(third);
    std::string printer, port;
    printGetPrinterInfo(third, printer, port);
    // The name is taken to the end of its line, blank included.
    EXPECT_EQ(printer, "Buero 2");
    ASSERT_EQ(printEnd(third), kOk) << exprError(third);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].printer, "Buero 2");

    // A folder that cannot be made is refused.
    std::ofstream(path("datei")) << "x";
    // datei is an ordinary file, so no folder can be made below it.
    EXPECT_NE(setPrinterDefaultsDir(next, path("datei/unter")), kOk);
    EXPECT_NE(setPrinterDefaultsDir(next, ""), kOk);
}

// Covers the life of preview files: written by printEnd, shown by previewDisplay, removed by
// previewDeleteFiles. Several jobs share one folder and one form without touching each other's
// files.
TEST_F(OutputTest, PreviewShowsEveryPageAndKeepsJobsApart)
{
    const std::string project = cardProject();
    const std::string previews = path("temp/MEIER");
    int a = startCards(3, project);
    int b = startCards(1, project);  // a second print of the same form at the same time
    for (int j : {a, b}) {
        previewSetTempPath(j, previews);
        printSetOptionString(j, kOptMedium, "PRV");
        printSetOptionString(j, kOptTitle, "Kartei");
        ASSERT_EQ(printEnd(j), kOk) << exprError(j);
    }
    // One entry per job, although both printed the same project into the same folder.
    ASSERT_EQ(std::distance(fs::directory_iterator(previews), fs::directory_iterator()), 2);

    std::vector<QString> pageTexts;
    std::vector<QSize> sizes;
    xbp::setStandardDialogHook([&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Vorschau – Kartei");
        auto* image = child<QLabel>(w, "bild");
        auto* page = child<QLabel>(w, "seite");
        // The last click comes on page 3, where there is no further page; after it the button has
        // to be disabled.
        for (int i = 0; i < 3; ++i) {
            pageTexts.push_back(page->text());
            // Entries 0 to 2 are the three pages, entry 3 is page 3 again after enlarging. That is
            // why the check below compares 3 with 2.
            sizes.push_back(image->pixmap().size());
            if (i == 0)
                gallery(w, "report_preview", false);
            image->pixmap().save(QString::fromStdString(kGallery + "/report_preview_page" + std::to_string(i + 1) + ".png"));
            click(w, "weiter");
        }
        EXPECT_FALSE(child<QPushButton>(w, "weiter")->isEnabled());
        click(w, "groesser");
        sizes.push_back(image->pixmap().size());
        click(w, "schliessen");
    });
    ASSERT_EQ(previewDisplay(a, project, previews), kOk) << exprError(a);
    ASSERT_EQ(pageTexts.size(), 3u);
    EXPECT_EQ(pageTexts[0], "Seite 1 von 3");
    EXPECT_EQ(pageTexts[2], "Seite 3 von 3");
    EXPECT_GT(sizes[3].width(), sizes[2].width());
    // Each page is drawn: the pictures differ where the card number stands.
    QImage p1(QString::fromStdString(kGallery + "/report_preview_page1.png"));
    QImage p2(QString::fromStdString(kGallery + "/report_preview_page2.png"));
    EXPECT_NE(p1, p2);

    previewDeleteFiles(a, project, previews);
    // Only the files of job a are gone; the entry left belongs to b.
    EXPECT_EQ(std::distance(fs::directory_iterator(previews), fs::directory_iterator()), 1);
    EXPECT_NE(previewDisplay(a, project, previews), kOk);  // gone

    // A job on a worker thread gets its preview window through the GUI thread.
    std::atomic<bool> done{false};
    std::atomic<int> result{-1};
    bool shownOnGui = false;
    xbp::setStandardDialogHook([&](QWidget* w) {
        shownOnGui = xbp::isGuiThread();
        click(w, "schliessen");
    });
    std::thread worker([&] {
        // Opened and closed by the worker itself and kept out of jobs, which is not guarded
        // against use from two threads.
        int j = jobOpen(0);
        printStart(j, 3, project);
        defineVariable(j, "Nr", "7", kTypeText);
        print(j);
        previewSetTempPath(j, previews);
        printSetOptionString(j, kOptMedium, "PRV");
        printEnd(j);
        // Only stored here and checked after the join, so the result is reported from the test's
        // own thread.
        result = previewDisplay(j, project, previews);
        previewDeleteFiles(j, project, previews);
        jobClose(j);
        done = true;
    });
    // The preview window needs this thread to handle events. A join at this point would block
    // both: the worker waits for the window, the window for the event loop.
    while (!done)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
    EXPECT_EQ(result, kOk);
    EXPECT_TRUE(shownOnGui);
    EXPECT_EQ(std::distance(fs::directory_iterator(previews), fs::directory_iterator()), 1);  // b's own
}

// Goes through the ways a PDF gets its name: from the parameters, from the save dialog, or from
// the title where no window may open. Also checked are the cases in which nothing may be written.
TEST_F(OutputTest, ExportNamesAndSaveDialog)
{
    // Quiet into a path: written without asking.
    int j = startCards(2);
    printSetOptionString(j, kOptMedium, "PDF");
    setExportParameter(j, "Export.Path", path("export"));
    setExportParameter(j, "Export.File", "Lagerliste.pdf");
    setExportParameter(j, "Export.Quiet", "1");
    // The folder export does not exist yet and is made on the way.
    ASSERT_EQ(printEnd(j), kOk) << exprError(j);
    EXPECT_EQ(cardsIn(path("export/Lagerliste.pdf")), "1 2");
    // A print ended before its first page (its dialog cancelled) writes nothing and asks nothing.
    j = startCards(0);
    printSetOptionString(j, kOptMedium, "PDF");
    setExportParameter(j, "Export.Path", path("export"));
    setExportParameter(j, "Export.File", "Leer.pdf");
    xbp::setStandardDialogHook([](QWidget*) { ADD_FAILURE() << "no dialog for a print without pages"; });
    // No pages is not an error: the call succeeds, leaves no file and opens no window.
    EXPECT_EQ(printEnd(j), kOk) << exprError(j);
    xbp::setStandardDialogHook(nullptr);
    EXPECT_FALSE(fs::exists(path("export/Leer.pdf")));

    // Names from the keys must be plain file names: nothing is written elsewhere.
    for (const char* bad : {"../Lagerliste.pdf", "sub/Lagerliste.pdf", "..", "/tmp/Lagerliste.pdf", "a\\b.pdf"}) {
        SCOPED_TRACE(bad);
        int k = startCards(1);
        printSetOptionString(k, kOptMedium, "PDF");
        setExportParameter(k, "Export.Path", path("export/inner"));
        setExportParameter(k, "Export.File", bad);
        setExportParameter(k, "Export.Quiet", "1");
        EXPECT_EQ(printEnd(k), kErrOutput);
        EXPECT_NE(exprError(k).find("kein einfacher Dateiname"), std::string::npos) << exprError(k);
    }
    EXPECT_FALSE(fs::exists(path("export/Lagerliste.pdf.tmp")));
    // The name is checked before anything is created, so not even the target folder appears.
    EXPECT_FALSE(fs::exists(path("export/inner")));
    EXPECT_FALSE(fs::exists(path("Lagerliste.pdf")));

    // Without a file name: a save dialog in the path, proposing the title.
    QString proposed, startDir;
    // Notes where the dialog starts and what it proposes, then takes the file chosen.
    const auto choosing = [&](const std::string& chosen) {
        // chosen is captured by value because the parameter is gone once choosing returns, while
        // the inner function runs later. The locals of the test are captured by reference so that
        // they can be read afterwards.
        return [&, chosen](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dlg, nullptr);
            startDir = dlg->directory().absolutePath();
            // fileNameEdit is the name Qt gives the input line of its own file dialog. A native
            // dialog of the desktop would not have it.
            proposed = dlg->findChild<QLineEdit*>("fileNameEdit")->text();
            dlg->selectFile(QString::fromStdString(path(chosen)));
            // accept is protected in QFileDialog but public in QDialog, hence the cast. It is
            // virtual, so the file dialog's own version still runs.
            static_cast<QDialog*>(dlg)->accept();
        };
    };
    xbp::setStandardDialogHook(choosing("gewaehlt.pdf"));
    fs::create_directories(path("temp/MEIER"));
    j = startCards(1);
    printSetOptionString(j, kOptTitle, "Offene Posten 3/2026");
    printSetOption(j, kOptDestination, kDestExport);
    setExportParameter(j, "Export.Path", path("temp/MEIER"));
    ASSERT_EQ(printEnd(j), kOk) << exprError(j);
    EXPECT_EQ(startDir.toStdString(), path("temp/MEIER"));
    // The slash of the title cannot stand in a file name and becomes an underscore.
    EXPECT_EQ(proposed, "Offene Posten 3_2026.pdf");
    // The file is saved where the user chose, outside Export.Path, which only says where the
    // dialog starts.
    EXPECT_EQ(cardsIn(path("gewaehlt.pdf")), "1");
    // Cancelled: nothing written.
    xbp::setStandardDialogHook([&](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    j = startCards(1);
    printSetOption(j, kOptDestination, kDestExport);
    setExportParameter(j, "Export.Path", path("temp/MEIER"));
    EXPECT_EQ(printEnd(j), kAborted);
    EXPECT_TRUE(fs::is_empty(path("temp/MEIER")));
    // The next prints' dialogs come up as the first did: in their path, proposing their title, taking
    // the name chosen.
    for (const char* chosen : {"wieder.pdf", "nochmal.pdf"}) {
        SCOPED_TRACE(chosen);
        // Cleared so that values noted from an earlier dialog cannot satisfy the checks of this
        // round.
        startDir.clear();
        proposed.clear();
        xbp::setStandardDialogHook(choosing(chosen));
        j = startCards(1);
        printSetOptionString(j, kOptTitle, "Mahnungen");
        printSetOption(j, kOptDestination, kDestExport);
        // Not the folder used before: the dialog has to follow the parameter and not reopen where
        // the last one was.
        setExportParameter(j, "Export.Path", path("temp"));
        ASSERT_EQ(printEnd(j), kOk) << exprError(j);
        EXPECT_EQ(startDir.toStdString(), path("temp"));
        EXPECT_EQ(proposed, "Mahnungen.pdf");
        EXPECT_EQ(cardsIn(path(chosen)), "1");
    }

    // Where no window may open, the title names the file.
    setReportWindowsAllowed(false);
    j = startCards(1);
    printSetOptionString(j, kOptTitle, "Offene Posten 3/2026");
    printSetOption(j, kOptDestination, kDestExport);
    setExportParameter(j, "Export.Path", path("temp/MEIER"));
    ASSERT_EQ(printEnd(j), kOk) << exprError(j);
    // The name is the one the dialog would have proposed, with the same replacement of the slash.
    EXPECT_EQ(cardsIn(path("temp/MEIER/Offene Posten 3_2026.pdf")), "1");
    // Neither name nor folder: nowhere to write, and it says so.
    j = startCards(1);
    printSetOption(j, kOptDestination, kDestExport);
    EXPECT_EQ(printEnd(j), kErrOutput);
    EXPECT_EQ(exprError(j), "Für die PDF-Ausgabe ist keine Datei angegeben");
}

// The PDF attached to a received mail, written to file.
bool saveAttachment(const std::string& data, const std::string& file, std::string& name)
{
    auto at = data.find("Content-Disposition: attachment");
    if (at == std::string::npos)
        return false;
    // Searched from the attachment header on, so a filename in an earlier part is not picked up.
    auto n = data.find("filename=\"", at);
    // filename=" is 10 characters long. Found at 100, the name starts at 110; with Rechnung.pdf
    // the closing quote is at 122 and the length is 122 - 100 - 10 = 12.
    if (n != std::string::npos)
        name = data.substr(n + 10, data.find('"', n + 10) - n - 10);
    // The empty line ends the headers of the part; adding 4 steps over its two line breaks.
    auto start = data.find("\r\n\r\n", at) + 4;
    // The next boundary starts with two dashes on a new line. Standard Base64 has no dash, so the
    // search cannot stop inside the data.
    auto end = data.find("\r\n--", start);
    std::string bytes;
    if (!mail::base64Decode(data.substr(start, end - start), bytes))
        return false;
    std::ofstream(file, std::ios::binary) << bytes;
    return true;
}

// Sends the exported PDF through the mail hook to a local SMTP server and reads it back from what
// arrived there. The compose dialog is cancelled, answered with a changed text, and left out.
TEST_F(OutputTest, MailSendsTheExportAfterTheComposeDialog)
{
    mailtest::SmtpServer server;
    const int port = server.port();
    // What the export hands to the mail side, kept to tell a message that was not handed over from
    // one that was not delivered.
    std::vector<ReportMail> handed;
    setReportMailHook([&](const ReportMail& m, std::string& error) {
        handed.push_back(m);
        mail::MailSettings s;
        s.server = "127.0.0.1:" + std::to_string(port);
        s.security = mail::Security::Plain;
        s.connectTimeoutSeconds = 10;
        mail::MailMessage msg;
        msg.from = "info@verlag.de";
        msg.to = {m.to};
        msg.subject = m.subject;
        msg.body = m.body;
        msg.attachments = m.attachments;
        auto r = mail::sendMail(s, msg);
        // The hook reports back in two parts: the return value says whether the mail went out,
        // error says why not.
        error = r.error;
        return r.sent;
    });
    auto mailJob = [&](const std::string& showDialog) {
        int j = startCards(2);
        printSetOptionString(j, kOptMedium, "PDF");
        for (auto [k, v] : std::vector<std::pair<std::string, std::string>>{
                 {"Export.SendAsMail", "1"},
                 {"Export.Mail.Provider", "MSMAPI"},
                 {"Export.Mail.ShowDialog", showDialog},
                 {"Export.Mail.TO", " kunde@example.com "},
                 {"Export.Mail.Subject", "Ihre Rechnung"},
                 {"Export.Mail.Body", "Guten Tag,\nanbei die Rechnung."},
                 {"Export.File", "Rechnung.pdf"},
                 {"Export.Path", path("mail")},
                 {"Export.Quiet", "1"}})
            setExportParameter(j, k, v);
        // Returned before printEnd, so the caller decides when the export runs and can check its
        // result.
        return j;
    };

    // Compose answered Cancel: nothing is sent.
    xbp::setStandardDialogHook([&](QWidget* w) { click(w, "abbrechen"); });
    int j = mailJob("1");
    EXPECT_EQ(printEnd(j), kAborted);
    // Cancel in the compose dialog stops before the hook, so no message is even prepared for
    // sending.
    EXPECT_TRUE(handed.empty());

    // Answered Send, with the text changed there.
    xbp::setStandardDialogHook([&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "E-Mail senden");
        // The blanks around the address in the parameter are gone by the time the dialog shows it.
        EXPECT_EQ(child<QLineEdit>(w, "an")->text(), "kunde@example.com");
        EXPECT_EQ(child<QLabel>(w, "anhang")->text(), "Rechnung.pdf");
        // Changed so that the checks can tell whether the text of the dialog or the one from the
        // parameter was sent.
        child<QPlainTextEdit>(w, "text")->setPlainText("Guten Tag,\nanbei Ihre Rechnung vom Verlag.");
        gallery(w, "report_mail", false);
        click(w, "senden");
    });
    j = mailJob("1");
    ASSERT_EQ(printEnd(j), kOk) << exprError(j);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].body, "Guten Tag,\nanbei Ihre Rechnung vom Verlag.");

    // Without the dialog it goes at once.
    xbp::setStandardDialogHook([](QWidget*) { ADD_FAILURE() << "no compose dialog asked for"; });
    j = mailJob("0");
    ASSERT_EQ(printEnd(j), kOk) << exprError(j);

    auto sessions = server.sessions();
    // Two and not three: the cancelled job never connected.
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].rcpts, std::vector<std::string>{"kunde@example.com"});
    // The subject holds only Ihre Rechnung, so this longer text can come only from the changed
    // body.
    EXPECT_NE(sessions[0].data.find("Ihre Rechnung vom Verlag"), std::string::npos);
    std::string name;
    ASSERT_TRUE(saveAttachment(sessions[0].data, path("received.pdf"), name));
    EXPECT_EQ(name, "Rechnung.pdf");
    // Both pages can be read from the attachment, so the PDF survived encoding and transport.
    EXPECT_EQ(cardsIn(path("received.pdf")), "1 2");

    // No mail side installed: the export says so.
    setReportMailHook(nullptr);
    j = mailJob("0");
    // Without a hook there is no fallback: the export fails and its error text names the mail.
    EXPECT_EQ(printEnd(j), kErrOutput);
    EXPECT_NE(exprError(j).find("E-Mail"), std::string::npos);
}

// A job without a project can hold text objects and show them in a window. Checked are the text,
// the two sources of the window title, and the end of the object.
TEST_F(OutputTest, TextJobShowsItsText)
{
    int j = jobOpen(-1);
    // Entered by hand because open() passes 0 to jobOpen, while this job is opened with -1.
    jobs.push_back(j);
    int obj = textCreateObject(j);
    ASSERT_GT(obj, 0);
    // Starts with an empty line, uses CR LF and contains umlauts, the points at which text is
    // easily damaged on its way into the window.
    const std::string text = "\r\nAbo Lauf vom 12.12.2026\r\nBenutzer MEIER\r\n3 Rechnungen erzeugt, Rechnungsempfänger Müller";
    ASSERT_EQ(textSetText(j, obj, text), kOk);
    QString shown, title;
    xbp::setStandardDialogHook([&](QWidget* w) {
        auto* edit = child<QPlainTextEdit>(w, "text");
        // Taken before the line is added below, so shown holds just what the job supplied.
        shown = edit->toPlainText();
        title = w->windowTitle();
        edit->appendPlainText("getippt");
        gallery(w, "report_text", false);
        click(w, "schliessen");
    });
    EXPECT_EQ(textEditObject(j, obj, "Protokoll"), kOk);
    EXPECT_NE(shown.indexOf("Rechnungsempfänger Müller"), -1);
    EXPECT_EQ(title, "Protokoll");
    // Without a title the window takes the job's document title.
    ASSERT_EQ(printSetOptionString(j, kOptTitle, "Protokoll Abo Lauf"), kOk);
    EXPECT_EQ(textEditObject(j, obj), kOk);
    // The hook ran a second time and overwrote title, so this is the caption of the second window.
    EXPECT_EQ(title, "Protokoll Abo Lauf");
    EXPECT_EQ(textDeleteObject(j, obj), kOk);
    // The number of a deleted object is no longer accepted.
    EXPECT_NE(textEditObject(j, obj), kOk);
}

}  // namespace
}  // namespace xb::report
