// The report run end to end over a table of 50 records and forms of the templates directory: the run's
// courses (designer, failed start, cancelled dialog, printed, aborted, refused printer defaults), the
// preview, the file export, fax and mail, and what the table gets back afterwards. PDFs are read back
// with pdftotext; dialogs are answered through the hooks.
#include "WFUNX/mask/tests/maskfixture.h"
#include "WFUNX/output/tests/printwindows.h"

#include "WFUNX/browse/inalias.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/output/formchoice.h"
#include "WFUNX/output/llbinding.h"
#include "WFUNX/output/outinit.h"
#include "WFUNX/output/outputdef.h"
#include "WFUNX/output/outputfunctions.h"
#include "WFUNX/output/printdialog.h"
#include "WFUNX/output/printjob.h"
#include "WFUNX/output/recordwalk.h"
#include "WFUNX/output/reportrun.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemmailtables.h"
#include "platform/dbe/order.h"
#include "platform/macro/macro.h"
#include "platform/mail/tests/smtp_server.h"
#include "platform/report/job.h"
#include "platform/report/output.h"
#include "platform/report/project.h"
#include "platform/report/tests/pdftext.h"
#include "platform/value/block.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/stddialogs.h"

#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QComboBox>
#include <QPushButton>
#include <QDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QPrinter>

#include <cstdlib>
#include <fstream>

namespace masktest {
namespace {

namespace rp = xb::report;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
using zem::OD;
using zem::ZemOutputDef;
using zem::ZemOutputDefRef;

// The three-character LCODE is just wide enough for the codes SetUp fills in, an L and two digits.
// Both orders index upper-case text, so the zero-padded numbers keep either order in step with the
// record numbers.
const char* kLaender = R"(@ LAND50 | Testländer
F LCODE  C  3 | Kennzeichen
F LAND   C 30 | Land
F BETRAG N 10 2 | Betrag
I LCODE | UPPER(LCODE) | Kennzeichen
I LAND | UPPER(LAND) | Land
)";

// What the hook saw of a standard dialog.
struct Seen {
    // For a QMessageBox, onDialog puts the fixed title "Meldung" here and takes the text from the
    // box; other windows give their own title and their xbpMessageText property, which is an empty
    // text where it isn't set.
    std::string title, text;
};

// Shared ground for the runs below. A test normally writes the starting medium with startsOn, gets
// a definition with an open job from definition(), changes its settings, runs PrLLOutStd and then
// looks at the status, the dialogs seen and the output. The job number is kept in the fixture so
// that TearDown can close what a test leaves open.
class ReportRun : public MaskFixture {
public:
    std::vector<const char*> dictionaryFiles() const override
    {
        return {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "USERDEF.txt", "DATAREF.txt",
                "PLFORMAT.txt", "MVALUES.txt", "DBCHANGE.txt"};
    }
    std::map<std::string, std::string> ownFiles() const override
    {
        return {{"KUNDEN.txt", dicttest::kKunden}, {"LAND50.txt", kLaender}};
    }
    void SetUp() override
    {
        MaskFixture::SetUp();
        zem::registerMaskRegistryFunctions();
        zem::registerBrowseToolFunctions();
        zem::registerOutputFunctions();
        zem::MskResetRegistry();
        outputtest::usePrintWindowMetrics();
        // File exports go below the working directory, previews into the temporary directory.
        previousDir = fsys::current_path();
        // Relative output paths now resolve below root: a run that reports "temp/MEIER" as its
        // directory has written to root/temp/MEIER, which is where the tests look for the PDFs.
        fsys::current_path(root);
        fsys::create_directories(root / "tmp");
        // The value is copied into a string because setenv may invalidate the pointer getenv
        // returned. If the variable is not set, previousTmp stays empty, and TearDown takes that
        // as the sign to unset it again.
        if (const char* t = std::getenv("TMPDIR"))
            previousTmp = t;
        setenv("TMPDIR", (root / "tmp").c_str(), 1);

        std::vector<std::map<std::string, Value>> rows;
        // Record i carries its number in each field: record 7 is L07, Land 07 and 10.5. The
        // padding to two digits lets a test search a PDF for "Land 01" or "Land 21" without
        // hitting another record.
        for (int i = 1; i <= 50; ++i) {
            const std::string n = xb::padL(std::to_string(i), 2, "0");
            rows.push_back({{"LCODE", Value("L" + n)}, {"LAND", Value("Land " + n)}, {"BETRAG", Value(i * 1.5)}});
        }
        dicttest::fill(dicttest::path("LAND50"), rows);
        ASSERT_TRUE(zem::NeUse(Value("MVALUES"), Value("MVALUES")));
        // FieldPut needs a record to write to, so an empty table gets one first; the lock must be
        // held before the field is changed. FaxGoesToTheQueueOfTheParameterRecordWithItsNumber
        // expects this same queue name as the printer of its request.
        if (dbe::LastRec() == 0) {
            ASSERT_TRUE(dbe::DbAppend());
        }
        ASSERT_TRUE(dbe::DbRLock());
        dbe::FieldPut("FAXDRUCKER", Value("faxausgang"));
        dbe::DbCommit();
        dbe::DbUnlock();
        zem::ZemDef().set(zem::ZD::ValAlias, Value("MVALUES"));
        // The alias L50 is the one definition() enters as OD::Alias and the tests select by, so
        // the three have to change together.
        ASSERT_TRUE(zem::NeUse(Value("LAND50"), Value("L50")));
        writeForm("TLISTE.LST", listForm());

        // No user is there to answer a window, so this hook has to be in place before a test opens
        // one; onDialog records the window and closes it.
        xbp::setStandardDialogHook([this](QWidget* w) { onDialog(w); });
        // The count goes up even when no answer is set, which lets a test prove that the print
        // dialog did not come. The hook that was there before is kept and put back in TearDown.
        previousPrintHook = zem::setPrintDialogHook([this](const zem::PrintDialogView& v) {
            ++printDialogs;
            if (printDialogAnswer)
                printDialogAnswer(v);
        });
        zem::ll13ModuleInit();
    }
    void TearDown() override
    {
        // A test may leave the form choice open under registry entry "200". It is told to close
        // first, and the drain after it works off the events still queued, while the tables and
        // hooks are still in place.
        if (auto w = zem::XbpZemDialog::of(zem::MskGet(Value("200"))))
            w->callSlot("close", Value(), Value());
        drain();
        // Tests that close their job themselves set the number back to 0, so a job is not closed a
        // second time here.
        if (job > 0)
            rp::jobClose(int(job));
        zem::ll13ModuleExit();
        // The hooks hold the fixture or locals of a test by reference, so they must not outlive
        // the test.
        xbp::setStandardDialogHook(nullptr);
        zem::setPrintDialogHook(previousPrintHook);
        rp::setPrinterHook(nullptr);
        zem::NeUse(Value(), Value("L50"));
        zem::NeUse(Value(), Value("MVALUES"));
        zem::MskResetRegistry();
        // The process leaves root before the base class tears down, so that the working directory
        // no longer lies inside the test's own tree.
        fsys::current_path(previousDir);
        if (previousTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", previousTmp.c_str(), 1);
        MaskFixture::TearDown();
    }

    // A list of the table: title, user and "Druckende" on the page, one row per record.
    static rp::Project listForm()
    {
        rp::Project p;
        p.kind = rp::ProjectKind::List;
        rp::ReportObject head;
        head.x = 15;
        head.y = 15;
        head.width = 180;
        head.height = 8;
        head.text = "{Bezeichnung} / {User}";
        p.objects.push_back(head);
        // The copy takes over position from the left, width and height from the head; only what
        // differs is set below. At 280 it lies under the table, which ends at 270.
        rp::ReportObject end = head;
        end.y = 280;
        end.band = rp::Band::PageEnd;
        end.text = "Ende der Liste";
        // The condition ties the line to the variable Druckende, so its text in the PDF shows that
        // the run set that variable to true at the end.
        end.condition = "Druckende";
        p.objects.push_back(end);
        p.table.top = 30;
        p.table.bottom = 270;
        // The columns name the table's fields in braces. The 50 rows have to run past the first
        // page: the automatic form prints from page 2 and expects Land 50 but not Land 01 there.
        p.table.columns = {{"Kennz.", "{LCODE}", 20, rp::Align::Left}, {"Land", "{LAND}", 60, rp::Align::Left},
                           {"Betrag", "{BETRAG}", 30, rp::Align::Right}};
        return p;
    }
    // GenFname resolves the name in the same way as the designer case expects OD::JobFile to be
    // resolved, so the run finds the form where it is saved here. The function returns void
    // because ASSERT_TRUE leaves it with a plain return.
    static void writeForm(const std::string& name, const rp::Project& p)
    {
        const std::string file = zem::GenFname(name, Value("V"), Value(" "));
        fsys::create_directories(fsys::path(file).parent_path());
        std::string error;
        ASSERT_TRUE(rp::saveProject(p, file, error)) << error;
    }

    // A new output definition over the table, its job opened; no dialog, no progress window.
    ZemOutputDefRef definition(const char* form = "TLISTE")
    {
        // The form is named without its extension. The settings are made before PrLLOutinit, which
        // puts the number of the opened job into OD::Job. A value is returned, so the check on it
        // has to be an EXPECT.
        auto d = ZemOutputDef::create();
        d->set(OD::text, Value("Länder der Welt"));
        d->set(OD::Alias, Value("L50"));
        d->set(OD::JobFile, Value(form));
        d->set(OD::Dialog, Value(false));
        d->set(OD::NoDisp, Value(true));
        zem::PrLLOutinit(d);
        job = d->get(OD::Job).toNum();
        EXPECT_GT(job, 0);
        return d;
    }
    // Where the project's next print starts: what an earlier print left in the user's printer defaults.
    static void startsOn(const char* medium, const char* form = "TLISTE.LST")
    {
        const fsys::path dir = fsys::path(zem::GenFname("USER", Value("S"), Value(" "))) / "MEIER" / "M0001";
        fsys::create_directories(dir);
        std::ofstream(dir / (std::string(form) + ".ausgabe")) << "Ziel=" << medium << "\n";
    }
    // The file export of a print started on "PDF": quiet, under a name of its own.
    void exportAs(const char* file)
    {
        rp::setExportParameter(int(job), "Export.File", file);
        rp::setExportParameter(int(job), "Export.Quiet", "1");
    }
    // The pages are joined into one text, so a search does not depend on which page a row falls
    // on.
    static std::string pdfText(const fsys::path& pdf)
    {
        std::string all;
        for (const std::string& page : rp::test::pdfPages(pdf.string()))
            all += page;
        return all;
    }
    // Counts regular files directly in the directory, without going into subdirectories. The
    // directory must exist, as the iterator throws otherwise; for the preview files SetUp has
    // created it.
    static size_t filesIn(const fsys::path& dir)
    {
        size_t n = 0;
        for (const auto& e : fsys::directory_iterator(dir))
            n += e.is_regular_file() ? 1 : 0;
        return n;
    }

    // Each window is recorded before it is answered, so dialogs keeps the order in which they
    // came. The answer is always the agreeing one: the options dialog gets its first entry and OK,
    // another QDialog is accepted, and a plain widget is closed.
    void onDialog(QWidget* w)
    {
        Seen s{w->windowTitle().toStdString(), w->property("xbpMessageText").toString().toStdString()};
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            s.title = "Meldung";
            s.text = box->text().toStdString();
        }
        dialogs.push_back(s);
        // The combo box "ziel" marks the options dialog. It returns early, so a waiting gallery
        // picture is left for the next other window.
        if (auto* dest = w->findChild<QComboBox*>("ziel")) {
            // The library's options dialog: the printer, as a user picks it.
            dest->setCurrentIndex(0);
            w->findChild<QPushButton*>("ok")->click();
            return;
        }
        // The name is cleared after one picture, so a later window does not overwrite it.
        if (!galleryShot.empty()) {
            w->grab().save(QString::fromStdString((std::string(OUTPUT_GALLERY_DIR) + "/") + galleryShot));
            galleryShot.clear();
        }
        if (auto* dlg = qobject_cast<QDialog*>(w))
            dlg->accept();
        else
            w->close();
    }
    // Cuts a title at the dash, so "Vorschau – Liste" counts as "Vorschau". Without a dash, find
    // gives npos and substr keeps the whole title.
    std::vector<std::string> titles() const
    {
        std::vector<std::string> out;
        for (const Seen& s : dialogs)
            out.push_back(s.title.substr(0, s.title.find(" –")));
        return out;
    }

    // A double because it comes from a Value's number; the report layer's calls get it cast to
    // int. Zero means there is no job to close.
    double job = 0;
    std::vector<Seen> dialogs;
    std::string galleryShot;
    int printDialogs = 0;
    std::function<void(const zem::PrintDialogView&)> printDialogAnswer;
    zem::PrintDialogHook previousPrintHook;
    fsys::path previousDir;
    std::string previousTmp;
};

TEST_F(ReportRun, EachCourseEndsWithItsStatusAndOutput)
{
    const fsys::path exported = root / "temp" / "MEIER" / "liste.pdf";
    struct Case {
        const char* name;
        // Runs after definition(), so the job is already open and these settings replace the quiet
        // defaults made there.
        std::function<void(ReportRun&, const ZemOutputDefRef&)> setUp;
        int status;
        bool printed;
        std::vector<std::string> dialogs;  // standard dialogs shown, by title
        std::vector<int> messages;
        int pdf;  // the list was exported: 1, 0, -1 either (an aborted print ends with the pages it has)
    } cases[] = {
        {"designer",
         [](ReportRun&, const ZemOutputDefRef& d) { d->set(OD::Designer, Value(true)); }, 0, false,
         {"Designer"}, {}, 0},
        {"start failed", [](ReportRun&, const ZemOutputDefRef& d) { d->set(OD::JobFile, Value("FEHLT.lst")); },
         rp::kErrProject, false, {"Meldung"}, {}, 0},
        {"dialog cancelled",
         [](ReportRun& t, const ZemOutputDefRef& d) {
             d->set(OD::Dialog, Value(true));
             // The escape key is posted to the dialog's OK button as an event rather than handled
             // inside the hook, so the dialog takes it in its own event handling, as from a user.
             t.printDialogAnswer = [](const zem::PrintDialogView& v) {
                 xbp::postAppEvent(xbe::P_Keyboard, Value(27), Value(), v.ok);
             };
         },
         -1, false, {}, {}, 0},
        {"printed", [](ReportRun& t, const ZemOutputDefRef&) { t.exportAs("liste.pdf"); }, 0, true, {}, {}, 1},
        {"aborted",
         [](ReportRun& t, const ZemOutputDefRef& d) {
             t.exportAs("liste.pdf");
             // The block is stored in the definition itself; a strong reference in it would form a
             // circle and the definition would never be freed.
             std::weak_ptr<ZemOutputDef> weak = d;
             d->set(OD::SyncFunc, Value(xb::makeBlock([weak](xb::Args) {
                        // The abort is set while the walk stands on record 10, in the middle of
                        // the table. The block still returns true, so it is the flag alone that
                        // ends the run.
                        if (auto o = weak.lock(); o && dbe::RecNo() == 10)
                            o->setAborted(true);
                        return Value(true);
                    })));
         },
         zem::kPrAborted, false, {}, {}, -1},
        {"walk failed",
         [](ReportRun& t, const ZemOutputDefRef& d) {
             t.exportAs("liste.pdf");
             // The macro names a work area that does not exist, so evaluating it on record 3
             // raises an error inside the walk, and the run has to turn that into kPrWalkFailed.
             d->set(OD::DefBlock, Value::array({Value(xb::makeBlock([](xb::Args) {
                        if (dbe::RecNo() == 3)
                            xb::macroEval("NOSUCHAREA->NOSUCH");
                        return Value();
                    }))}));
         },
         zem::kPrWalkFailed, false, {}, {}, -1},
        {"defaults refused",
         [](ReportRun& t, const ZemOutputDefRef&) {
             // A job the layer no longer knows takes no printer-defaults directory either.
             rp::jobClose(int(t.job));
             t.job = 0;
         },
         rp::kErrBadJob, false, {}, {2060}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one export name, so the file of the case before must go; otherwise its
        // PDF would pass for this one's. The lists of dialogs and messages and the dialog answer
        // are emptied for the same reason.
        fsys::remove(exported);
        dialogs.clear();
        shown.clear();
        printDialogAnswer = nullptr;
        startsOn("PDF");
        auto d = definition();
        c.setUp(*this, d);
        EXPECT_EQ(zem::PrLLOutStd(d), c.status);
        drain();
        EXPECT_EQ(d->get(OD::printed).toBool(), c.printed);
        EXPECT_EQ(titles(), c.dialogs);
        EXPECT_EQ(shown, c.messages);
        // A case with -1 skips this check, because an aborted or failed walk may or may not leave
        // a file.
        if (c.pdf >= 0) {
            EXPECT_EQ(fsys::exists(exported), c.pdf == 1);
        }
        if (c.pdf == 1) {
            const std::string text = pdfText(exported);
            EXPECT_NE(text.find("Länder der Welt / MEIER"), std::string::npos) << text;
            EXPECT_NE(text.find("L01"), std::string::npos);
            EXPECT_NE(text.find("Land 50"), std::string::npos);
            EXPECT_NE(text.find("Ende der Liste"), std::string::npos) << "Druckende is true at the end";
            EXPECT_EQ(d->get(OD::JobTempPath).toStr(), "temp/MEIER");
        }
        if (std::string(c.name) == "start failed") {
            ASSERT_EQ(dialogs.size(), 1u);
            // rfind with position 0 tests only the start of the text, so it works as a "starts
            // with".
            EXPECT_EQ(dialogs[0].text.rfind("Fehler Druck-Definition ", 0), 0u) << dialogs[0].text;
            EXPECT_NE(dialogs[0].text.find("FEHLT.LST"), std::string::npos) << dialogs[0].text;
        }
        if (std::string(c.name) == "designer") {
            EXPECT_EQ(d->get(OD::JobFile).toStr(), zem::GenFname("TLISTE.LST", Value("V"), Value(" ")));
        }
        if (job > 0)
            zem::PrLLClose(Value(job));
        job = 0;
    }
}

TEST_F(ReportRun, PreviewIsShownThenItsFilesAreGone)
{
    for (bool aborted : {false, true}) {
        SCOPED_TRACE(aborted ? "aborted" : "printed");
        dialogs.clear();
        startsOn("PRN");
        auto d = definition();
        d->set(OD::Vorschau, Value(true));
        if (aborted) {
            std::weak_ptr<ZemOutputDef> weak = d;
            // Without a condition on the record, the abort comes at the first call of the block,
            // and no preview window may follow.
            d->set(OD::SyncFunc, Value(xb::makeBlock([weak](xb::Args) {
                       if (auto o = weak.lock())
                           o->setAborted(true);
                       return Value(true);
                   })));
        }
        // The aborted pass shows no window, so a name set there would stay and be used up by the
        // preview further down.
        galleryShot = aborted ? "" : "output_report_preview.png";
        const int status = zem::PrLLOutStd(d);
        EXPECT_EQ(status, aborted ? zem::kPrAborted : 0);
        EXPECT_EQ(titles(), aborted ? std::vector<std::string>{} : std::vector<std::string>{"Vorschau"});
        EXPECT_EQ(filesIn(root / "tmp"), 0u) << "the preview's files are deleted";
        zem::PrLLClose(Value(job));
        job = 0;
    }
    // A job with no printer defaults kept starts at the printer; the preview the run asks for still comes.
    fsys::remove(fsys::path(zem::GenFname("USER", Value("S"), Value(" "))) / "MEIER" / "M0001" / "TLISTE.LST.ausgabe");
    dialogs.clear();
    auto d = definition();
    d->set(OD::Vorschau, Value(true));
    EXPECT_EQ(zem::PrLLOutStd(d), 0);
    EXPECT_TRUE(d->get(OD::printed).toBool());
    EXPECT_EQ(titles(), std::vector<std::string>{"Vorschau"});
    EXPECT_EQ(filesIn(root / "tmp"), 0u);
    zem::PrLLClose(Value(job));
    job = 0;
}

TEST_F(ReportRun, OrderRecordAndFilterComeBack)
{
    dbe::DbSelectArea("L50");
    dbe::OrdSetFocus(Value("LAND"));
    // The block does the filtering, and the text beside it is what DbFilter returns later. Since
    // BETRAG is 1.5 times the record number, 31.5 in record 21 is the first amount above 30; three
    // further on is record 24.
    dbe::DbSetFilter(Value(xb::makeBlock([](xb::Args) { return Value(dbe::FieldGet("BETRAG").toNum() > 30); })),
                     "BETRAG > 30");
    dbe::DbGoTop();
    dbe::DbSkip(3);
    const uint32_t record = dbe::RecNo();
    ASSERT_EQ(record, 24u);
    startsOn("PDF");
    auto d = definition();
    exportAs("gefiltert.pdf");
    EXPECT_EQ(zem::PrLLOutStd(d), 0);
    zem::InAlias in("L50");
    // Called with an empty value, OrdSetFocus just returns the current order. The record number is
    // checked before DbGoTop, which moves the record pointer.
    EXPECT_EQ(dbe::OrdSetFocus(Value()).toStr(), "LAND");
    EXPECT_EQ(dbe::RecNo(), record);
    EXPECT_EQ(dbe::DbFilter(), "BETRAG > 30");
    dbe::DbGoTop();
    EXPECT_EQ(dbe::FieldGet("LCODE").toStr(), "L21") << "the filter still holds";
    // The walk ran under the table's own filter: 30 of 50 records.
    const std::string text = pdfText(root / "temp" / "MEIER" / "gefiltert.pdf");
    EXPECT_EQ(text.find("Land 20"), std::string::npos);
    EXPECT_NE(text.find("Land 21"), std::string::npos);
    EXPECT_NE(text.find("Land 50"), std::string::npos);
}

TEST_F(ReportRun, FaxGoesToTheQueueOfTheParameterRecordWithItsNumber)
{
    startsOn("PRN");
    const fsys::path faxed = root / "fax.pdf";
    rp::PrinterRequest request;
    // The hook notes what the run asks of the printer and turns the printer into a PDF file, so
    // the fax can be read back without a device. It writes to locals of this test, so it is valid
    // only while the test runs.
    rp::setPrinterHook([&](QPrinter& printer, const rp::PrinterRequest& r) {
        request = r;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(faxed.string()));
    });
    auto d = definition();
    d->set(OD::Fax, Value(true));
    // The blanks around the number are there on purpose: document name, clipboard and report
    // variable are checked against the trimmed form.
    d->set(OD::FaxNr, Value(" 030 1234567 "));
    EXPECT_EQ(zem::PrLLOutStd(d), 0);
    EXPECT_EQ(request.printer, "faxausgang");
    EXPECT_NE(request.documentName.find("030 1234567"), std::string::npos) << request.documentName;
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "030 1234567");
    EXPECT_NE(pdfText(faxed).find("Land 50"), std::string::npos);
    // The report sees the number too.
    EXPECT_EQ(xb::trimBlanks(rp::variableValue(int(job), "FaxNr").toStr()), "030 1234567");
}

TEST_F(ReportRun, MailGoesToTheServerWithTheListAttached)
{
    zem::registerZemMailFunctions();
    // The server has to exist before the parameter record is written, because its port goes into
    // MAILSERVER.
    mailtest::SmtpServer server;
    {
        zem::InAlias in("MVALUES");
        ASSERT_TRUE(dbe::DbRLock());
        dbe::FieldPut("MAILSERVER", Value("127.0.0.1:" + std::to_string(server.port())));
        dbe::FieldPut("MAILSEC", Value("unverschlüsselt"));
        dbe::FieldPut("FROMADR", Value("versand@verlag.example"));
        dbe::DbCommit();
        dbe::DbUnlock();
    }
    startsOn("PDF");
    auto d = definition();
    d->set(OD::Dialog, Value(true));
    d->set(OD::ViaEmail, Value(true));
    d->set(OD::ViaEmailAdr, Value("kunde@example.com"));
    EXPECT_EQ(zem::PrLLOutStd(d), 0);
    EXPECT_TRUE(d->get(OD::printed).toBool());
    EXPECT_EQ(titles(), std::vector<std::string>{"E-Mail senden"});
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "kunde@example.com");
    auto sessions = server.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].rcpts, std::vector<std::string>{"kunde@example.com"});
    // The attachment, read back from the message: the list as a PDF.
    const std::string& data = sessions[0].data;
    const size_t pdfPart = data.find("application/pdf");
    ASSERT_NE(pdfPart, std::string::npos) << data.substr(0, 2000);
    // The part's headers end at the first empty line after its content type, and the next line
    // starting with two dashes is the boundary. The body begins 4 characters on, past the two line
    // ends; fromBase64 skips the line breaks inside it.
    const size_t body = data.find("\r\n\r\n", pdfPart);
    const size_t end = data.find("\r\n--", body);
    ASSERT_NE(body, std::string::npos);
    const QByteArray pdf = QByteArray::fromBase64(QByteArray::fromStdString(data.substr(body + 4, end - body - 4)));
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    const fsys::path back = root / "anhang.pdf";
    std::ofstream(back, std::ios::binary).write(pdf.constData(), pdf.size());
    EXPECT_NE(pdfText(back).find("Land 50"), std::string::npos);
}

TEST_F(ReportRun, AnAutomaticFormPrintsWithoutThePrintDialogWithTheFormsCopies)
{
    // The record marks the form as automatic with J in AUTO and asks for 2 copies, the number the
    // printer request must show later. PRODATEI is the form name the block gets as its second
    // argument.
    dicttest::fill(dicttest::path("PLFORMAT", "S"), {{{"PROFIL", Value("LAND")}, {"PRODATEI", Value("TLISTE")},
                                                      {"BEZEICH", Value("Länder sofort")}, {"ART", Value("L")},
                                                      {"AUTO", Value("J")}, {"KOPIEN", Value(2)}}});
    rp::PrinterRequest request;
    rp::setPrinterHook([&](QPrinter& printer, const rp::PrinterRequest& r) {
        request = r;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString((root / "sofort.pdf").string()));
    });
    dbe::DbSelectArea("L50");
    dbe::DbGoto(5);
    // Starts at a value other than 0, so the check further down fails if the block never ran.
    int status = 1;
    Value ownerDuringRun;
    zem::PrChooseFormular(Value("LAND"), Value(xb::makeBlock([&](xb::Args a) {
                              auto d = definition(xb::trimBlanks(xb::arg(a, 2).toStr()).c_str());
                              d->set(OD::Dialog, Value(true));
                              d->set(OD::NoDisp, Value(false));  // the progress window, owned by the choice
                              // The range is turned round, from page 2 to page 1, and given as
                              // text. The request must come out with first page 2 and last page 0,
                              // which means no upper limit, so Land 50 is still printed.
                              d->set(OD::VonSeite, Value("2"));
                              d->set(OD::BisSeite, Value("1"));
                              // Something that is no window is entered, so the check on the owner
                              // proves that the run itself put the form choice there.
                              d->set(OD::Window, Value("not a window"));
                              status = zem::PrLLOutStd(d);
                              ownerDuringRun = d->get(OD::Window);
                              zem::PrLLClose(d->get(OD::Job));
                              job = 0;
                              return Value();
                          })));
    drain();
    auto choice = zem::XbpZemDialog::of(zem::MskGet(Value("200")));
    ASSERT_TRUE(choice);
    // Evaluates the choice's select block directly, in place of a user picking the form; the drain
    // after it lets the run happen if it was only queued.
    xb::evalBlock(choice->m(zem::ZM::ZemSelectFunc));
    drain();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(printDialogs, 0) << "an automatic form asks nothing";
    // No printer on this machine: the library's options dialog is the only one that comes.
    EXPECT_EQ(titles(), std::vector<std::string>{"Druckoptionen"});
    EXPECT_TRUE(ownerDuringRun.identical(Value(choice))) << "the form choice owns the run's windows";
    EXPECT_EQ(request.copies, 2);
    EXPECT_EQ(request.firstPage, 2);
    EXPECT_EQ(request.lastPage, 0) << "a last page before the first is none";
    const std::string text = pdfText(root / "sofort.pdf");
    EXPECT_EQ(text.find("Land 01"), std::string::npos) << "page 1 is not printed";
    EXPECT_NE(text.find("Land 50"), std::string::npos);
    dbe::DbSelectArea("L50");
    EXPECT_EQ(dbe::RecNo(), 5u) << "the start record with the form choice open";
}

TEST_F(ReportRun, WithoutTheFormChoiceTheCallersWindowOwnsTheRun)
{
    auto callers = open(named("LAENDER", "Länder"));
    startsOn("PDF");
    auto d = definition();
    exportAs("liste.pdf");
    d->set(OD::NoDisp, Value(false));
    d->set(OD::Window, Value(callers));
    EXPECT_EQ(zem::PrLLOutStd(d), 0);
    EXPECT_TRUE(d->get(OD::Window).identical(Value(callers)));
    EXPECT_TRUE(fsys::exists(root / "temp" / "MEIER" / "liste.pdf"));
    // Without either, the root window.
    zem::PrLLClose(Value(job));
    d = definition();
    EXPECT_EQ(zem::PrLLOutStd(d), 0);
    EXPECT_TRUE(d->get(OD::Window).identical(zem::RootWindow()));
}

TEST_F(ReportRun, AnOutputThatFailsAtTheEndIsNoPrintAndSaysWhy)
{
    // The expected message is about a missing printer, so the test has meaning only on a machine
    // without one. No printer hook is set here, so nothing diverts the output to a file.
    if (!rp::printerNames().empty())
        GTEST_SKIP() << "this machine has a printer";
    startsOn("PRN");
    auto d = definition();
    EXPECT_EQ(zem::PrLLOutStd(d), rp::kErrOutput);
    EXPECT_FALSE(d->get(OD::printed).toBool());
    ASSERT_EQ(titles(), std::vector<std::string>{"Meldung"});
    EXPECT_EQ(dialogs[0].text, "Fehler Ausgabe Kein Drucker vorhanden");
}

}  // namespace
}  // namespace masktest
