// The print-and-post driver over the invoice and credit-note lists of a new installation: the address
// arrays of a document, runs started by keys from the list (Alt+D, Enter on the chosen form) printed to
// PDFs that are read back, the names and values each document's job declares, what a print leaves in the
// header, and posting with the header held. Dialogs are answered through the hooks; the posting is a
// recording stand-in.
#include "W32/documents/addressarrays.h"
#include "W32/documents/doctotals.h"
#include "W32/documents/linetotals.h"
#include "W32/documents/printdriver.h"
#include "W32/tests/boxtext.h"
#include "W32/tests/docfixture.h"
#include "W32/tests/stations.h"
#include "WFUNX/output/printdialog.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/records.h"
#include "app/tests/childrun.h"
#include "platform/dbe/order.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/report/job.h"
#include "platform/report/output.h"
#include "platform/report/tests/pdftext.h"
#include "platform/value/date.h"
#include "platform/value/text.h"
#include "platform/xbp/stddialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace w32test {
namespace {

namespace dbe = xb::dbe;
namespace fsys = std::filesystem;
namespace rp = xb::report;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
namespace slot = zem::slot;
using namespace w32::documents;
using xb::Date;

// The helpers branch on kInvoices alone: it selects alias slot 2, the number field RECHNUNG and
// the line prefix R. Whatever other number is passed gets slot 20, GUTSCHRIFT and G, so a third
// document kind needs its own branches here and not just another constant.
constexpr int kInvoices = 551, kCredits = 554;
// Addresses of the cases: two customers, one with extra invoice and delivery addresses; a reference no
// address has.
constexpr const char* kKempe = "T000000001";
constexpr const char* kLorenz = "T000000002";
// Must stay out of both address seeds: the fallback cases and invoice 000102 rest on the lookup
// finding nothing for it.
constexpr const char* kMissing = "T000000099";
// This key and the next live in AzAdr, not in Adressen. A header names the invoice address in
// DATAREFNR2 and the delivery address in DATAREFNR1, while DATAREFNRK keeps the customer.
constexpr const char* kLorenzInvoice = "T000000011";
constexpr const char* kLorenzDelivery = "T000000012";

// What the posting stand-in saw, one entry a call.
struct Posted {
    // The browse number as the driver passed it in the first argument.
    int browse;
    std::string number;
    // Taken from the run's shared totals, not from arguments of the posting.
    double net, gross;
    std::string name;        // the header's NAME when the posting came
    bool heldElsewhere;      // another process could not lock the header meanwhile
};
// Kept at namespace level because recordPosting is a static function registered by name and has no
// fixture to write to. SetUp empties it before a test, and tests with several runs empty it
// between them.
std::vector<Posted> g_posted;
// Off by default, since the probe starts another process for each document posted.
bool g_tryLockElsewhere = false;
// The test's folder for lockableElsewhere, which is static and cannot reach temp.
fsys::path g_root;
// Goes up with WVerbLock and down with WVerbUnlock, so 0 after a run means the calls were
// balanced.
int g_postingLocks = 0;

// Fixture for the driver's tests: it seeds the addresses, answers windows through hooks, replaces
// the posting with recordPosting and reads printed PDFs back. Process-wide state that it changes
// (working directory, TMPDIR, hooks) is put back in TearDown, and new state of that kind needs the
// same pairing.
class PrintDriver : public DocSession {
protected:
    void SetUp() override
    {
        DocSession::SetUp();
        // A fatal assertion in the base leaves just the base's SetUp, so without this check the
        // seeding would go on with a session that did not come up.
        if (HasFatalFailure())
            return;
        // set writes to the current record, so the parameter table has to stand on its first
        // record before it.
        area(values).goTop();
        set(values, {{"L_RECHNUNG", Value(100)}, {"R_TEXTE", Value("")}});
        // Kempe's fields are filled widely so that each value can be recognised at its place in
        // the address array and among the declared variables. Lorenz has few fields and no bank
        // record, which is what lets a test see texts of the previous document that were not
        // cleared.
        seed("Adressen",
             {{{"DATAREFNR", Value(kKempe)}, {"KUNR", Value("20001")}, {"ANREDE", Value("Firma")},
               {"NAME", Value("Buchhandlung Kempe")}, {"ZUSATZ", Value("Inh. Ute Kempe")},
               {"STRASSE", Value("Marktstraße 12")}, {"PLZ", Value("01067")}, {"ORT", Value("Dresden")},
               {"LCODE", Value("D")}, {"ZUSATZIII", Value("Haus 3")}, {"TITEL", Value("Dr.")},
               {"SPRACHE", Value("DEU")}, {"EMAIL", Value("kempe@example.org")}, {"USTIDNR", Value("DE123456789")},
               {"RGZUSATZ", Value("Kostenstelle 4")}, {"DEBKONTO", Value("10001")}},
              {{"DATAREFNR", Value(kLorenz)}, {"KUNR", Value("20002")}, {"NAME", Value("Lorenz Verlagsauslieferung")},
               {"STRASSE", Value("Hafenweg 1")}, {"PLZ", Value("20457")}, {"ORT", Value("Hamburg")},
               {"LCODE", Value("D")}, {"DEBKONTO", Value("10002")}}});
        // DATAREFNR is the address's own key and DATAREFNRK its owner. Both rows belong to Lorenz,
        // so a request for a special address of Kempe's has to fall back to the customer. Only the
        // delivery address has a country code, and it differs from the customer's.
        seed("AzAdr", {{{"DATAREFNR", Value(kLorenzInvoice)}, {"DATAREFNRK", Value(kLorenz)},
                        {"NAME", Value("Lorenz Buchhaltung")}, {"STRASSE", Value("Postfach 7")},
                        {"PLZ", Value("20001")}, {"ORT", Value("Hamburg")}},
                       {{"DATAREFNR", Value(kLorenzDelivery)}, {"DATAREFNRK", Value(kLorenz)},
                        {"NAME", Value("Lorenz Lager Nord")}, {"STRASSE", Value("Kai 9")}, {"PLZ", Value("24103")},
                        {"ORT", Value("Kiel")}, {"LCODE", Value("DK")}}});
        seed("Abanken", {{{"DATAREFNR", Value("T000000021")}, {"DATAREFNRK", Value(kKempe)},
                          {"KONTO", Value("4711")}, {"BLZ", Value("85050300")}, {"BANK", Value("Ostsächsische Sparkasse")}}});
        // Exports and previews go below the test's own folder.
        previousDir = fsys::current_path();
        // The working directory belongs to the whole process, so the old one is remembered just
        // before and restored in TearDown.
        fsys::current_path(temp.path());
        fsys::create_directories(temp.path() / "tmp");
        fsys::create_directories(temp.path() / "pdf");
        // getenv gives null for an unset variable. previousTmp then stays empty and TearDown
        // removes TMPDIR instead of setting it to an empty string.
        if (const char* t = std::getenv("TMPDIR"))
            previousTmp = t;
        setenv("TMPDIR", (temp.path() / "tmp").c_str(), 1);
        // This hook and the next capture the fixture, so they must be taken off before it is
        // destroyed.
        xbp::setStandardDialogHook([this](QWidget* w) { onDialog(w); });
        // The dialog is confirmed by posting an activation event to its OK button, so it passes
        // through the event queue as a click would. The count lets a test check how often a run
        // asked.
        previousPrintHook = zem::setPrintDialogHook([this](const zem::PrintDialogView& v) {
            ++printDialogs;
            xbp::postAppEvent(xbe::P_Activate, Value(), Value(), v.ok);
        });
        // The preview choice outlives a run, as ThePreviewChoiceCarriesIntoTheNextRun checks, so
        // it would otherwise leak from one test into the next.
        setDocumentPreview(false);
        g_posted.clear();
        g_tryLockElsewhere = false;
        xb::registerFunction("WRechVerb", &recordPosting);
        // The posting's own lock, granted and counted while the posting is a stand-in.
        g_postingLocks = 0;
        // The count is raised before the comparison, so the lock is granted: from 0 it becomes 1,
        // and 1 > 0 gives true.
        xb::registerFunction("WVerbLock", [](xb::Args) { return Value(++g_postingLocks > 0); });
        xb::registerFunction("WVerbUnlock", [](xb::Args) {
            --g_postingLocks;
            return Value();
        });
        g_root = temp.path();
        shown.clear();
    }
    void TearDown() override
    {
        // A test's print hook captures local variables by reference, and a test that ends early on
        // a failed assertion may have left it set.
        setDocumentPrintHook(nullptr);
        setDocumentPreview(false);
        xbp::setStandardDialogHook(nullptr);
        zem::setPrintDialogHook(previousPrintHook);
        // Leaves the test's folder before the base tears the session down.
        fsys::current_path(previousDir);
        if (previousTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", previousTmp.c_str(), 1);
        DocSession::TearDown();
    }

    // Stands in for the posting and notes what it would find at the moment it is called: the
    // header's number and NAME from the current record, and the net and gross sums from the run's
    // totals. Tests compare these entries with the documents they expected to be posted, in order.
    static Value recordPosting(xb::Args a)
    {
        const int browse = int(xb::arg(a, 0).toNum());
        const std::string header = zem::MskAliasget(Value(browse), Value(browse == kInvoices ? 2 : 20)).toStr();
        DocTotals& t = runTotals("test");
        dbe::WorkArea& wa = *dbe::areaByAlias(header);
        Posted p{browse, xb::trimBlanks(wa.fieldGet(wa.fieldPos(browse == kInvoices ? "RECHNUNG" : "GUTSCHRIFT")).toStr()),
                 t.num("V_Summe"), t.num("V_summeB"), xb::trimBlanks(wa.fieldGet(wa.fieldPos("NAME")).toStr()), false};
        // The probe has to run inside this call, because the driver gives the header's lock back
        // once the posting has returned.
        if (g_tryLockElsewhere)
            p.heldElsewhere = !lockableElsewhere(wa.recNo());
        g_posted.push_back(p);
        return Value();
    }

    // Whether another process (another station) can lock the invoice record now.
    static bool lockableElsewhere(uint32_t rec)
    {
        // Starts the tool as a second process on the same base folder, goes to the record by its
        // number and tries to lock it. The lock it may get ends with that process, so the probe
        // leaves nothing behind for the driver to trip over.
        const oxatest::ChildRun r =
            oxatest::runChild(OXATOOL, {"eval", "--base", (g_root / "base").string(),
                                        "(NeUse('Wrech'), DbGoto(" + std::to_string(rec) + "), DbRLock())"}, {});
        EXPECT_EQ(r.status, 0) << r.err;
        // The tool prints the value of the last expression, so the lock's result arrives as .T.
        // and a line end. Other output counts as not lockable, and a failed start is reported by
        // the status check above.
        return r.out == ".T.\n";
    }

    // Answers the report layer's windows: a file to save goes to pdf/<n>.pdf; the preview and the
    // designer are counted and closed.
    void onDialog(QWidget* w)
    {
        const std::string title = w->windowTitle().toStdString();
        // The counter gives the file its name, so the first save dialog of a run yields 1.pdf when
        // saved was reset to 0. It also shows how often a run asked for a file.
        if (auto* save = qobject_cast<QFileDialog*>(w)) {
            const fsys::path file = temp.path() / "pdf" / (std::to_string(++saved) + ".pdf");
            save->selectFile(QString::fromStdString(file.string()));
            // accept is protected in QFileDialog, but it is a slot and can therefore be invoked by
            // name.
            QMetaObject::invokeMethod(save, "accept");
            if (escAfterFirst) {
                // The Esc waits behind other events, as it does on a busy machine.
                escAfterFirst = false;
                // The three user events stand ahead of the key in the queue, so a driver that
                // looked at just the next event would miss the Esc.
                for (int i = 0; i < 3; ++i)
                    xbp::postAppEvent(xbe::user(900));
                xbp::postAppEvent(xbe::P_Keyboard, Value(27));
            }
            // Save dialogs are not added to seen, which therefore holds previews and designers
            // alone.
            return;
        }
        // Keeps the title up to the dash, so a preview is noted as "Vorschau" whatever follows.
        // Without a dash find returns npos and the whole title is kept.
        seen.push_back(title.substr(0, title.find(" –")));
        if (auto* dlg = qobject_cast<QDialog*>(w))
            dlg->accept();
        else
            w->close();
    }
    // Where the forms' next print goes: the printer defaults of the user's client.
    static void startsOn(const char* medium)
    {
        // Writes the medium as a line such as "Ziel=PDF" into one settings file per form, both in
        // the DEMO folder and in its M0001 folder. Saved choices anywhere below the user folder
        // are removed first, so an earlier print cannot decide where the next one goes.
        const fsys::path dir = fsys::path(zem::GenFname("USER", Value("S"), Value(" "))) / "DEMO";
        fsys::create_directories(dir);
        for (const auto& e : fsys::recursive_directory_iterator(fsys::path(zem::GenFname("USER", Value("S"), Value(" ")))))
            if (e.is_regular_file() && e.path().extension() == ".ausgabe")
                fsys::remove(e.path());
        for (const char* form : {"RECHNUNG.LST", "GUTSCHRIFT.LST", "ETIKETT.LBL"})
            for (const auto& sub : {dir, dir / "M0001"}) {
                fsys::create_directories(sub);
                std::ofstream(sub / (std::string(form) + ".ausgabe")) << "Ziel=" << medium << "\n";
            }
    }
    // The PDFs written since the case began, in the order they were written: the one the save dialog
    // named, then those a run wrote beside it.
    std::vector<fsys::path> pdfFiles() const
    {
        std::vector<fsys::path> files;
        for (const auto& e : fsys::directory_iterator(temp.path() / "pdf"))
            if (e.path().extension() == ".pdf")
                files.push_back(e.path());
        // Directory iteration has no fixed order, and sorting by name would put the documents in
        // number order whatever order they were printed in. The write time shows the real order of
        // printing.
        std::sort(files.begin(), files.end(), [](const fsys::path& a, const fsys::path& b) {
            return fsys::last_write_time(a) < fsys::last_write_time(b);
        });
        return files;
    }
    // Their texts, in that order.
    std::vector<std::string> pdfs() const
    {
        // Entry i belongs to entry i of pdfFiles. The pages of a file are joined without a
        // separator, and the files are read anew at each call, so a test may call this again after
        // a further print.
        std::vector<std::string> out;
        for (const fsys::path& f : pdfFiles()) {
            std::string all;
            for (const std::string& page : rp::test::pdfPages(f.string()))
                all += page;
            out.push_back(all);
        }
        return out;
    }

    static std::string headerOf(int nr) { return zem::MskAliasget(Value(nr), Value(nr == kInvoices ? 2 : 20)).toStr(); }
    // Invoices and credit notes are told apart in their line tables by the first letter of NUMMER,
    // for example R000103 and G000201.
    static std::string linesOf(int nr) { return zem::MskAliasget(Value(nr), Value(slot::WPosten)).toStr(); }
    // Gives an object that may be empty when the list is not open; printFromList checks it before
    // use.
    static std::shared_ptr<zem::XbpZemBrowse> browseOf(int nr)
    {
        return zem::XbpZemBrowse::of(zem::MskGetTb(Value(std::to_string(nr))));
    }
    static void openLists()
    {
        // The lists register their aliases as they open, so headerOf, linesOf and browseOf need
        // this call first.
        xb::macroEval("Wrechnung()");
        xb::macroEval("WGut()");
        settle();
    }
    // A document of the list with its lines ({article, quantity, price}; an empty article: a text line);
    // its record number.
    uint32_t document(int nr, const std::string& number, const char* customer, const Fields& more,
                      const std::vector<std::tuple<const char*, double, double>>& lines)
    {
        // Appends and commits the header, then its lines, and gives the locks back. A document
        // left locked here would block the driver's own locking and the probe from another
        // process.
        const std::string header = headerOf(nr);
        const char* numberField = nr == kInvoices ? "RECHNUNG" : "GUTSCHRIFT";
        EXPECT_TRUE(zem::NeAppend(Value(header)));
        put(header, {{numberField, Value(number)}, {"DATUM", Value(Date::fromYmd(2026, 3, 20))},
                     {"DATAREFNRK", Value(customer)}, {"KUNR", Value("20001")}, {"MITMWST", Value("J")},
                     {"DLAGER", Value(1.0)}, {"ZLGTAGE", Value(30.0)}});
        // Written after the defaults, so a case can override one of them, such as the customer
        // number or the days of payment.
        put(header, more);
        const uint32_t rec = area(header).recNo();
        EXPECT_TRUE(zem::NeCommit(Value(header)));
        zem::NeUnlock(Value(header));
        const std::string lineAlias = linesOf(nr);
        dbe::WorkArea& wa = area(lineAlias);
        int position = 0;
        for (const auto& [article, quantity, price] : lines) {
            EXPECT_TRUE(zem::NeAppend(Value(lineAlias)));
            // Positions count from 1 and include text lines: for 000104 the text line is 2 and the
            // second article 3.
            put(lineAlias, {{"NUMMER", Value(std::string(1, nr == kInvoices ? 'R' : 'G') + number)},
                            {"LPOSITION", Value(double(++position))}});
            if (*article) {
                put(lineAlias, {{"ARTNR", Value(article)}, {"MENGE", Value(quantity)}, {"VK", Value(price)},
                                {"MWST", Value(1.0)}, {"TEXT", Value(std::string("Titel ") + article)}});
                // Works from the quantity, price and rate just written, and must run before the
                // commit so that the computed sums are stored with the line.
                computeLineTotals(wa);
            } else {
                // A text line gets no quantity, price or rate, and its totals are not computed.
                put(lineAlias, {{"PTEXT", Value(true)}, {"TEXT", Value("Zwischensumme")}});
            }
            EXPECT_TRUE(zem::NeCommit(Value(lineAlias)));
            zem::NeUnlock(Value(lineAlias));
        }
        return rec;
    }
    // The record of a document number in the list's header table.
    static uint32_t recordOf(int nr, const std::string& number)
    {
        // Goes through the table by record number, not through the list's order, and therefore
        // also finds a record that is marked as deleted; the tests that delete an invoice depend
        // on that. The result is 0 when no record has the number, which cannot be mistaken for one
        // since records count from 1.
        dbe::WorkArea& wa = area(headerOf(nr));
        const int pos = wa.fieldPos(nr == kInvoices ? "RECHNUNG" : "GUTSCHRIFT");
        for (uint32_t r = 1; r <= wa.lastRec(); ++r) {
            // The cursor is put back before the hit is examined, so a caller may ask for a record
            // while the list's position matters.
            const uint32_t keep = wa.recNo();
            wa.goTo(r);
            const bool hit = xb::trimBlanks(wa.fieldGet(pos).toStr()) == number;
            wa.goTo(keep);
            if (hit)
                return r;
        }
        return 0;
    }
    // Alt+D in the list (its print menu has one entry, which runs at once), then Enter on the form the
    // choice shows in that row.
    void printFromList(int nr, int formRow = 1)
    {
        // Drives the print as a clerk does. An assertion that fails here leaves this helper alone,
        // so the caller goes on and its own checks fail as well.
        auto b = browseOf(nr);
        ASSERT_TRUE(b);
        press(b, Qt::Key_D, Qt::AltModifier);
        // 200 is the browse number of the form choice.
        auto forms = zem::XbpZemBrowse::find(Value(200));
        ASSERT_TRUE(forms) << "the form choice opened";
        // Starts from the first row whatever row the choice opened on. Row 1 then needs no Down
        // and row 2, the labels, needs one.
        press(forms, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 1; i < formRow; ++i)
            press(forms, Qt::Key_Down);
        press(forms, Qt::Key_Return);
        settle();
    }
    static std::string numberOfPdf(const std::string& text)
    {
        // " Nr. " is five characters long and the number the six after it: "Rechnung Nr. 000101"
        // gives "000101". A page without it gives "?", which shows up as a wrong entry in the
        // comparison instead of a missing one.
        const size_t at = text.find(" Nr. ");
        return at == std::string::npos ? std::string("?") : text.substr(at + 5, 6);
    }

public:
    fsys::path previousDir;
    std::string previousTmp;
    zem::PrintDialogHook previousPrintHook;
    // Tests that empty the pdf folder between runs also set this back to 0, so that the names
    // start at 1.pdf again.
    int saved = 0;
    int printDialogs = 0;
    // Needs public access: a case's setUp lambda sets it through a PrintRuns reference, and from a
    // class derived from PrintRuns a protected member could not be reached that way. It is cleared
    // when used, so one case cancels one run.
    bool escAfterFirst = false;
    std::vector<std::string> seen;
};

// --- Address arrays ------------------------------------------------------------------------------------

TEST_F(PrintDriver, AddressArraysChooseTheDocumentsAddressOrFallBack)
{
    openLists();
    // A header table with the supplier reference of a purchase order, under the invoice list's slots.
    const std::string path = zem::GenFname("ADRKOPF");
    // The table has the supplier reference DATAREFNRL beside the other three, so one record can be
    // refilled for customer, invoice, delivery and supplier cases alike.
    ASSERT_TRUE(dbe::DbCreate(path, {{"DATAREFNRK", 'C', 10, 0}, {"DATAREFNR1", 'C', 10, 0},
                                     {"DATAREFNR2", 'C', 10, 0}, {"DATAREFNRL", 'C', 10, 0}}));
    ASSERT_TRUE(zem::NeUse(Value("ADRKOPF")));
    const std::string header = dbe::Alias();
    ASSERT_TRUE(zem::NeAppend(Value(header)));
    EXPECT_TRUE(zem::NeCommit(Value(header)));
    zem::NeUnlock(Value(header));
    const std::string addresses = zem::MskAliasget(Value(kInvoices), Value(slot::Adressen)).toStr();
    const std::string extra = zem::MskAliasget(Value(kInvoices), Value(slot::AzAdr)).toStr();
    // Names the order that is in focus, in capitals so that the comparison does not depend on its
    // spelling.
    const auto orderOf = [](const std::string& alias) {
        dbe::OrderLayer* o = dbe::OrderLayer::of(area(alias));
        return xb::upperAscii(o->orderName(o->focus()));
    };
    struct Case {
        const char* what;
        Fields head;
        const char* kind;
        // An empty name stands for the not-found array, so that such cases need no separate flag.
        const char* name;  // element 3; "" with element 2 "** nicht gefunden **"
    } cases[] = {
        {"invoice address asked, none named: the customer", {{"DATAREFNRK", Value(kLorenz)}}, "R",
         "Lorenz Verlagsauslieferung"},
        {"invoice address named", {{"DATAREFNRK", Value(kLorenz)}, {"DATAREFNR2", Value(kLorenzInvoice)}}, "R",
         "Lorenz Buchhaltung"},
        {"kind NIL is the invoice address", {{"DATAREFNRK", Value(kLorenz)}, {"DATAREFNR2", Value(kLorenzInvoice)}},
         nullptr, "Lorenz Buchhaltung"},
        {"invoice address gone: the customer", {{"DATAREFNRK", Value(kLorenz)}, {"DATAREFNR2", Value(kMissing)}},
         "R", "Lorenz Verlagsauslieferung"},
        {"delivery address named", {{"DATAREFNRK", Value(kLorenz)}, {"DATAREFNR1", Value(kLorenzDelivery)}}, "L",
         "Lorenz Lager Nord"},
        {"delivery address asked, the customer has none", {{"DATAREFNRK", Value(kKempe)}}, "L",
         "Buchhandlung Kempe"},
        {"customer missing as well", {{"DATAREFNRK", Value(kMissing)}, {"DATAREFNR2", Value(kMissing)}}, "R", ""},
        {"no customer at all", {}, "L", ""},
        {"supplier of a purchase order", {{"DATAREFNRL", Value(kLorenz)}, {"DATAREFNRK", Value(kKempe)}}, "E",
         "Lorenz Verlagsauslieferung"},
        {"supplier missing: not found, whatever the customer", {{"DATAREFNRL", Value(kMissing)},
                                                                 {"DATAREFNRK", Value(kKempe)}}, "E", ""},
    };
    for (const Case& c : cases) {
        // The four references are blanked before the case's own are set. A delivery address left
        // from the case before would otherwise be found where the fallback is meant to be tested.
        SCOPED_TRACE(c.what);
        set(header, {{"DATAREFNRK", Value("")}, {"DATAREFNR1", Value("")}, {"DATAREFNR2", Value("")},
                     {"DATAREFNRL", Value("")}});
        set(header, c.head);
        // The browse number tells the function which list's slots hold the address tables. The
        // null kind is passed as NIL.
        const Value a = WRechSKun(Value(header), c.kind ? Value(c.kind) : Value(), Value(kInvoices));
        ASSERT_TRUE(a.isArray());
        // The array has twelve elements whether or not an address was found, so callers can index
        // it without asking.
        ASSERT_EQ(a.arrayLen(), 12u);
        if (*c.name) {
            EXPECT_EQ(xb::trimBlanks(a[2].toStr()), c.name);
        } else {
            EXPECT_EQ(a[1].toStr(), "** nicht gefunden **");
            // Besides the notice in the second element, the others must be empty strings, so a
            // document printed with this array shows no remains of another address.
            for (size_t i = 0; i < 12; ++i) {
                if (i != 1) {
                    EXPECT_EQ(a[i].toStr(), "") << i;
                }
            }
        }
        // The order is checked after each case, since the direct hit, the fallback and the
        // not-found path can leave the function at different points. Code that later walks a
        // customer's extra addresses relies on the owner order.
        EXPECT_EQ(orderOf(extra), "AZREF") << "the extra addresses back in their owner order";
        EXPECT_EQ(orderOf(addresses), "ADRDREF");
    }
    // Every element in its place, as stored: trailing blanks kept.
    set(header, {{"DATAREFNRK", Value(kKempe)}, {"DATAREFNR2", Value("")}});
    // The same function through the registry, with the browse number as a double, which is the way
    // a call by name hands it over.
    std::vector<Value> args{Value(header), Value("R"), Value(551.0)};
    const Value a = xb::callFunction("WRechSKun", xb::Args(args));
    ASSERT_EQ(a.arrayLen(), 12u);
    // Elements 2, 5 and 11 are empty because Kempe's record has no value for them. Together with
    // the distinct values elsewhere this shows when two elements are swapped.
    const char* expected[] = {"Firma", "", "Buchhandlung Kempe", "Inh. Ute Kempe", "", "Marktstraße 12", "01067",
                              "Dresden", "D", "Haus 3", "", "Dr."};
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(xb::trimBlanks(a[i].toStr()), expected[i]) << i + 1;
    // "Firma" has five characters, so 25 trailing blanks must have been kept.
    EXPECT_EQ(a[0].toStr().size(), 30u) << "the salutation as stored, 30 wide";
    // The current record of an alias; at end of file the not-found array.
    dbe::WorkArea& adr = area(addresses);
    // One past the last record puts the table at end of file, where no record can be read.
    adr.goTo(adr.lastRec() + 1);
    EXPECT_EQ(WuDivAdrArr(Value(addresses))[1].toStr(), "** nicht gefunden **");
    // The extra addresses yield an array of the same length, so either table can serve as the
    // source.
    EXPECT_EQ(WuDivAdrArr(Value(extra)).arrayLen(), 12u);
    zem::NeUse(Value(), Value(header));
}


// --- Runs from the list ----------------------------------------------------------------------------------

// Four invoices whose records lie in another order than their numbers: 103, 101, 104, 102 (102's customer
// is missing); the list in number order.
class PrintRuns : public PrintDriver {
protected:
    void SetUp() override
    {
        PrintDriver::SetUp();
        if (HasFatalFailure())
            return;
        openLists();
        // The lines come to 2 x 11.90 + 1 x 23.80 = 47.60.
        const std::vector<std::tuple<const char*, double, double>> two{{"1001", 2, 11.90}, {"1002", 1, 23.80}};
        // PAKETE 3 is what the label case counts on: one label a parcel.
        document(kInvoices, "000103", kLorenz, {{"PAKETE", Value(3.0)}}, two);
        // The footer holds a placeholder, which the 30 days set in ZLGTAGE by document() turn into
        // "Zahlbar in 30 Tagen." on paper.
        document(kInvoices, "000101", kKempe, {{"R_TEXTE", Value("Zahlbar in &NETTOTAGE& Tagen.")}}, two);
        // A text line between two articles, so that ordinary runs meet one as well.
        document(kInvoices, "000104", kKempe, {}, {{"1001", 1, 11.90}, {"", 0, 0}, {"1002", 1, 23.80}});
        document(kInvoices, "000102", kMissing, {}, two);
        dbe::WorkArea& wa = area(headerOf(kInvoices));
        // Puts the list in number order. By record number the documents would come as 103, 101,
        // 104, 102, so a driver that ignored the order would print them in a visibly different
        // sequence.
        dbe::OrderLayer* o = dbe::OrderLayer::of(wa);
        ASSERT_TRUE(o && o->setFocus(wa, o->orderByName("WRECHNR")));
        startsOn("PDF");
    }
    void current(const std::string& number)
    {
        // Moves the table's cursor first and then redraws, since the browse shows what its table
        // stands on.
        dbe::WorkArea& wa = area(headerOf(kInvoices));
        wa.goTo(recordOf(kInvoices, number));
        browseOf(kInvoices)->refreshAll();
        settle();
    }
    void mark(const std::vector<std::string>& numbers)
    {
        // Marks are record numbers held as numeric values, in the order given. Tests pass them out
        // of number order on purpose: the run must follow the list's index and not the array. An
        // empty list removes the marks.
        std::vector<Value> recs;
        for (const std::string& n : numbers)
            recs.emplace_back(double(recordOf(kInvoices, n)));
        browseOf(kInvoices)->TBSetMArkArr(Value::array(std::move(recs)));
    }
};

// Runs the key-driven print over a table of cases that share one session, so what a case changes
// in the invoices is undone at the loop's end. The message numbers must match exactly and in
// order. After a missing customer the run goes on with the next document, and only the printed
// ones reach the posting.
TEST_F(PrintRuns, DocumentsPrintedInListOrderAndOnlyThosePrintedArePosted)
{
    struct Case {
        const char* what;
        std::string current;
        std::vector<std::string> marks;
        std::function<void(PrintRuns&)> setUp;
        int formRow;
        std::vector<std::string> printed;  // by the number on each PDF, in order
        std::vector<int> messages;
        std::vector<std::string> posted;
    } cases[] = {
        {"current only", "000103", {}, nullptr, 1, {"000103"}, {1517, 2500}, {"000103"}},
        {"marks in index order, the current one unmarked", "000101", {"000104", "000103"}, nullptr, 1,
         {"000103", "000104"}, {1517, 2500}, {"000103", "000104"}},
        {"a customer missing in the middle", "000104", {"000103", "000102", "000101"}, nullptr, 1,
         {"000101", "000103"}, {2503, 1517, 2500}, {"000101", "000103"}},
        {"a marked record deleted meanwhile", "000101", {"000104", "000101"},
         [](PrintRuns&) {
             // The record is deleted after it was marked, so its number is still among the marks
             // when the run starts. The cursor returns to where the list stood, as a deletion
             // elsewhere would leave it.
             dbe::WorkArea& wa = area(headerOf(kInvoices));
             const uint32_t keep = wa.recNo();
             wa.goTo(recordOf(kInvoices, "000104"));
             ASSERT_TRUE(zem::NeRLock(Value(headerOf(kInvoices))));
             EXPECT_TRUE(wa.deleteRecord());
             zem::NeUnlock(Value(headerOf(kInvoices)));
             wa.goTo(keep);
         },
         1, {"000101"}, {1517, 2500}, {"000101"}},
        {"Esc after the first document", "000101", {"000101", "000103", "000104"},
         [](PrintRuns& t) { t.escAfterFirst = true; }, 1, {"000101"}, {1517, 2500}, {"000101"}},
        {"a customer missing, current only", "000102", {}, nullptr, 1, {}, {2503}, {}},
        {"a document under posting is passed over", "000104", {"000101", "000103"},
         [](PrintRuns&) {
             // A filled VERBREF is what makes the run pass this invoice over. The marks decide
             // what is printed, so it does not matter that the cursor stays on 000101.
             area(headerOf(kInvoices)).goTo(recordOf(kInvoices, "000101"));
             set(headerOf(kInvoices), {{"VERBREF", Value("0000000777")}});
         },
         1, {"000103"}, {2661, 1517, 2500}, {"000103"}},
        {"the label form: a label a parcel, no question", "000103", {}, nullptr, 2, {"labels"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Results of the previous case are cleared together: file counter, windows, messages,
        // postings and the folder. A leftover PDF would count as a document of this case.
        saved = 0;
        seen.clear();
        shown.clear();
        g_posted.clear();
        fsys::remove_all(temp.path() / "pdf");
        fsys::create_directories(temp.path() / "pdf");
        setDocumentPreview(false);
        // The order matters: position, then marks, then the case's own change, which must meet a
        // list that is already marked.
        current(c.current);
        mark(c.marks);
        if (c.setUp)
            c.setUp(*this);
        const Value marksBefore = browseOf(kInvoices)->m(zem::TB::MArkArrTb);
        printFromList(kInvoices, c.formRow);
        std::vector<std::string> printed;
        // The label sheet is known by the form that was chosen, so its entry gets a fixed word
        // instead of a number.
        for (const std::string& text : pdfs())
            printed.push_back(c.formRow == 2 ? "labels" : numberOfPdf(text));
        EXPECT_EQ(printed, c.printed);
        // One file name asked a run; the further documents are named by their numbers beside it.
        EXPECT_EQ(saved, c.printed.empty() ? 0 : 1);
        const std::vector<fsys::path> files = pdfFiles();
        // File 0 has the name given in the dialog, so the check starts at 1: for marks 103 and 104
        // the second file is Rechnung_000104.pdf. Both bounds are tested because a wrong count was
        // already reported and must not lead to reading past the end.
        for (size_t i = 1; i < files.size() && i < c.printed.size(); ++i)
            EXPECT_EQ(files[i].filename().string(), "Rechnung_" + c.printed[i] + ".pdf");
        EXPECT_EQ(shown, c.messages);
        std::vector<std::string> posted;
        for (const Posted& p : g_posted)
            posted.push_back(p.number);
        EXPECT_EQ(posted, c.posted);
        // Compares how many marks remain, before and after the run.
        EXPECT_EQ(browseOf(kInvoices)->m(zem::TB::MArkArrTb).arrayLen(), marksBefore.arrayLen())
            << "the list's marks stay";
        if (c.formRow == 2) {
            const std::string labels = pdfs().at(0);
            size_t n = 0;
            // Counts the occurrences by searching on from one character past the last hit.
            for (size_t at = labels.find("Rechnung 000103"); at != std::string::npos;
                 at = labels.find("Rechnung 000103", at + 1))
                ++n;
            EXPECT_EQ(n, 3u) << "PAKETE 3\n" << labels;
            EXPECT_NE(labels.find("Lorenz"), std::string::npos) << labels;
        }
        // The list ends on the last document printed, else where it stood.
        const std::string last = c.printed.empty() || c.formRow == 2 ? c.current : c.printed.back();
        EXPECT_EQ(area(headerOf(kInvoices)).recNo(), recordOf(kInvoices, last));
        // Undoes what the cases may have changed. Both steps run after each case, as neither
        // depends on which case it was.
        area(headerOf(kInvoices)).goTo(recordOf(kInvoices, "000101"));
        set(headerOf(kInvoices), {{"VERBREF", Value("")}});
        // Found although deleted, because recordOf goes by record number.
        const uint32_t deleted = recordOf(kInvoices, "000104");
        dbe::WorkArea& wa = area(headerOf(kInvoices));
        const uint32_t keep = wa.recNo();
        wa.goTo(deleted);
        // Recalled only when the case deleted it. The lock is taken for the recall as it was for
        // the deletion.
        if (wa.deleted()) {
            EXPECT_TRUE(zem::NeRLock(Value(headerOf(kInvoices))));
            EXPECT_TRUE(wa.recall());
            zem::NeUnlock(Value(headerOf(kInvoices)));
        }
        wa.goTo(keep);
        // The form choice may still be open, and the next case would then find the old window
        // under number 200.
        if (auto choice = window("200"))
            choice->callSlot("close", Value(), Value());
        settle();
    }
}

// Print and post from the list is for the document the clerk chose. Another station (this program run
// again) deletes the invoice the list stands on and the list is refreshed onto a neighbour: nothing is
// printed or posted, and the clerk is told which invoice is gone.
TEST_F(PrintRuns, APrintIsForTheDocumentTheClerkChose)
{
    current("000103");
    // The action, the browse number and the document number are passed as one argument to the
    // second process.
    const oxatest::ChildRun other = actElsewhere(temp.path(), "delete:551:000103");
    ASSERT_EQ(other.status, 0) << other.out << other.err;
    zem::XbpZemBrowse::TbUpdate();
    settle();
    // Checks the precondition: had the cursor stayed on the deleted invoice, the rest would not
    // show that a neighbour is spared.
    ASSERT_NE(area(headerOf(kInvoices)).recNo(), recordOf(kInvoices, "000103")) << "the refresh moved the cursor on";
    fsys::create_directories(temp.path() / "pdf");
    shown.clear();
    // Must exist before the print so that it collects the text of the message shown during it.
    BoxTexts boxes;
    printFromList(kInvoices, 1);
    EXPECT_TRUE(pdfFiles().empty()) << "nothing printed";
    EXPECT_EQ(shown, std::vector<int>{2810});
    ASSERT_EQ(boxes.all.size(), 1u);
    // The text names the invoice chosen earlier and not the one the cursor is on now.
    EXPECT_NE(boxes.all[0].find("\"Rechnung 000103\""), std::string::npos) << boxes.all[0];
    EXPECT_TRUE(g_posted.empty());
    if (auto choice = window("200"))
        choice->callSlot("close", Value(), Value());
    settle();
}

// --- What a document's job declares ---------------------------------------------------------------------

// The document variables after the header's fields, in their order and with their types.
const std::vector<std::pair<const char*, long>> kVariables{
    {"Summe_MwSt_1", rp::kTypeNumber}, {"Summe_MwSt_2", rp::kTypeNumber}, {"Summe_Porto_MwSt_1", rp::kTypeNumber},
    {"Summe_Porto_MwSt_2", rp::kTypeNumber}, {"Summe_Netto_MwSt_0", rp::kTypeNumber},
    {"Summe_Netto_MwSt_1", rp::kTypeNumber}, {"Summe_Netto_MwSt_2", rp::kTypeNumber},
    {"Summe_Netto", rp::kTypeNumber}, {"Summe_Brutto", rp::kTypeNumber}, {"RechnungsMwSt", rp::kTypeNumber},
    {"Skontobetrag", rp::kTypeNumber}, {"SkontoMwst", rp::kTypeNumber}, {"SkontoDatum", rp::kTypeDate},
    {"Summe_Brutto_ohne_skonto", rp::kTypeNumber}, {"Skontobetrag_2", rp::kTypeNumber},
    {"SkontoDatum_2", rp::kTypeDate}, {"Summe_Brutto_ohne_skonto_2", rp::kTypeNumber},
    {"Anrede", rp::kTypeText}, {"Vorname", rp::kTypeText}, {"Name", rp::kTypeText}, {"Zusatz", rp::kTypeText},
    {"ZusatzII", rp::kTypeText}, {"ZusatzIII", rp::kTypeText}, {"ZusatzIV", rp::kTypeText},
    {"Titel", rp::kTypeText}, {"Strasse", rp::kTypeText}, {"plz", rp::kTypeText}, {"Ort", rp::kTypeText},
    {"Land", rp::kTypeText}, {"Land_Bezeichnung", rp::kTypeText}, {"Lief_Anrede", rp::kTypeText},
    {"Lief_Vorname", rp::kTypeText}, {"Lief_Name", rp::kTypeText}, {"Lief_Zusatz", rp::kTypeText},
    {"Lief_ZusatzII", rp::kTypeText}, {"Lief_Strasse", rp::kTypeText}, {"Lief_plz", rp::kTypeText},
    {"Lief_Ort", rp::kTypeText}, {"Lief_ZusatzIII", rp::kTypeText}, {"Lief_ZusatzIV", rp::kTypeText},
    {"Lief_Titel", rp::kTypeText}, {"Lief_Land", rp::kTypeText}, {"Lief_Land_Bezeichnung", rp::kTypeText},
    {"Versandart_Text", rp::kTypeText}, {"Lieferkondition_Text", rp::kTypeText}, {"USTDIDNR", rp::kTypeText},
    {"RGZusatz", rp::kTypeText}, {"RGLager", rp::kTypeNumber}, {"Beleg_Nummer", rp::kTypeText},
    {"Kundenkonto", rp::kTypeText}, {"Kunden_konto", rp::kTypeText}, {"Kunden_blz", rp::kTypeText},
    {"Kunden_bank", rp::kTypeText}};

// Captures the names declared for two invoices and a credit note and checks their order, types and
// contents. Invoice 101 comes before 103 in one run and has a bank record and condition texts that
// 103 lacks, so values carried over from one document to the next would be seen.
TEST_F(PrintRuns, EachDocumentDeclaresItsVariablesAndLineFields)
{
    // 103 with Lorenz's extra addresses and days of discount; 101 with a discount to the 15th of the
    // next month; a credit note to invoice 000101; conditions with texts for the first invoice only.
    dbe::WorkArea& invoices = area(headerOf(kInvoices));
    // Dates count from the document date 20.03.2026: 10 days give 30.03.2026 and 20 days
    // 09.04.2026.
    invoices.goTo(recordOf(kInvoices, "000103"));
    set(headerOf(kInvoices), {{"DATAREFNR1", Value(kLorenzDelivery)}, {"DATAREFNR2", Value(kLorenzInvoice)},
                              {"SKTO1TAGE", Value(10.0)}, {"SKTO2TAGE", Value(20.0)}, {"SKTO1PCT", Value(2.0)}});
    // The first discount has both a fixed day and 99 days, and the fixed day must win with
    // 15.04.2026; the second is 5 days, 25.03.2026. The condition codes are in small letters while
    // the table holds them in capitals, so the lookup must not depend on case.
    invoices.goTo(recordOf(kInvoices, "000101"));
    set(headerOf(kInvoices), {{"SKTO1FMON", Value(15.0)}, {"SKTO1TAGE", Value(99.0)}, {"SKTO2TAGE", Value(5.0)},
                              {"VKONDITION", Value("post")}, {"LKONDITION", Value("frei")}});
    const std::string conditions = zem::MskAliasget(Value(kInvoices), Value(slot::AKondVor)).toStr();
    // Both kinds of condition share one table and are told apart by KENNUNG: KV supplies
    // Versandart_Text, KL supplies Lieferkondition_Text.
    for (const auto& [kind, code, text] : {std::tuple{"KV", "POST", "Deutsche Post"}, {"KL", "FREI", "frei Haus"}}) {
        ASSERT_TRUE(zem::NeAppend(Value(conditions)));
        put(conditions, {{"KENNUNG", Value(kind)}, {"KONDITION", Value(code)}, {"BEZEICH", Value(text)}});
        EXPECT_TRUE(zem::NeCommit(Value(conditions)));
        zem::NeUnlock(Value(conditions));
    }
    document(kCredits, "000201", kKempe, {{"ZUR_RECH", Value("000101")}, {"R_TEXTE", Value("Gutschrift")}},
             {{"1001", 1, 11.90}});

    std::vector<std::vector<rp::DefinedName>> jobs;
    // The names are copied while the hook runs, sorted by their order of declaration, so that the
    // later checks can compare positions.
    setDocumentPrintHook([&](int job) {
        std::vector<rp::DefinedName> names = rp::definedNames(job);
        std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
        jobs.push_back(std::move(names));
    });
    invoices.goTo(recordOf(kInvoices, "000103"));
    // Marked as 103, 101 but run in the list's number order: jobs[0] is 000101 and jobs[1] is
    // 000103. The credit note run adds jobs[2].
    mark({"000103", "000101"});
    // Calls the driver directly, without keys: the browse number, then false for printing rather
    // than the designer.
    WpRechControll(Value("551"), Value(false), Value("RECHNUNG"), Value("Rechnung"), Value(), Value(551.0));
    dbe::WorkArea& credits = area(headerOf(kCredits));
    credits.goTo(recordOf(kCredits, "000201"));
    WpRechControll(Value("554"), Value(false), Value("GUTSCHRIFT"), Value("Gutschrift"), Value(), Value(554.0));
    // Must be fatal, since the loops below index three jobs.
    ASSERT_EQ(jobs.size(), 3u);

    // Looks among the variables (kind 0), ignoring case. A name that was not declared comes back
    // with kind -1, so a test for kind 0 also answers whether it exists.
    const auto var = [](const std::vector<rp::DefinedName>& names, const std::string& name) {
        for (const auto& n : names)
            if (n.kind == 0 && xb::upperAscii(n.name) == xb::upperAscii(name))
                return n;
        rp::DefinedName none;
        none.kind = -1;
        return none;
    };
    // Line fields have kind 1 and are compared with their exact spelling.
    const auto field = [](const std::vector<rp::DefinedName>& names, const std::string& name) {
        for (const auto& n : names)
            if (n.kind == 1 && n.name == name)
                return n;
        rp::DefinedName none;
        none.kind = -1;
        return none;
    };
    const struct {
        const char* what;
        std::string number;
        bool footer, zurRechnung;
    } kinds[] = {{"invoice 101", "000101", true, false}, {"invoice 103", "000103", true, false},
                 {"credit note", "000201", true, true}};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(kinds[k].what);
        const auto& names = jobs[k];
        // The document variables in the table's order, after every header field; a variable named as a
        // header field (the header's address) takes that field's place and its own value.
        dbe::WorkArea& head = area(headerOf(k < 2 ? kInvoices : kCredits));
        std::vector<std::string> order, expected;
        // The highest position held by a header field. A name in capitals that the table has is
        // taken as one; a document variable such as "Name" is spelt differently and is left out.
        uint64_t lastHeaderField = 0;
        for (const auto& n : names)
            if (n.kind == 0 && head.fieldPos(n.name) && n.name == xb::upperAscii(n.name))
                lastHeaderField = std::max(lastHeaderField, n.order);
        for (const auto& n : names)
            for (const auto& [v, type] : kVariables)
                if (n.kind == 0 && n.name == v) {
                    EXPECT_EQ(n.type, type) << v;
                    // A variable that shares its name with a header field sits at that field's
                    // place, so it is left out of the sequence here and out of the expected one
                    // below.
                    if (!head.fieldPos(v)) {
                        order.push_back(v);
                        EXPECT_GT(n.order, lastHeaderField) << v << " after the header's fields";
                    }
                }
        for (const auto& [v, type] : kVariables)
            if (!head.fieldPos(v))
                expected.push_back(v);
        EXPECT_EQ(order, expected);
        EXPECT_EQ(var(names, "Beleg_Nummer").contents, kinds[k].number) << "the second declaration holds";
        EXPECT_EQ(var(names, "FussText").kind == 0, kinds[k].footer);
        EXPECT_EQ(var(names, "Zur_Rechnung").kind == 0, kinds[k].zurRechnung);
        // The line fields are looked at with the sample values they are declared with, such as
        // 1234 for Artikel_Rohgewinn, so the expectations are the same for the three documents.
        EXPECT_EQ(field(names, "Porto").contents, "0");
        for (const auto& [f, sample] : {std::pair{"Artikel_Bez_Zeile_1", "1"}, {"Artikel_Bez_Zeile_4", "4"},
                                        {"Artikel_Position", "1"}, {"Artikel_Rohgewinn", "1234"},
                                        {"Artikel_ISBN", "123456789"}, {"Artikel_Zw_Summe", "0"},
                                        {"Artikel_Nur_Text", ".T."}, {"Artikel", "1001"}})
            EXPECT_EQ(xb::trimBlanks(field(names, f).contents), sample) << f;
    }
    // 101 (Kempe): discount to the 15th of April whatever its days say, the second after 5 days, his bank,
    // both addresses his own, the footer resolved, the condition texts. 103 (Lorenz): discount dates from
    // days, no bank record (empty texts), the invoice and delivery arrays from his extra addresses, no
    // condition text of the document before. The credit note's invoice.
    const struct {
        // Index into jobs: 0 is invoice 101, 1 is invoice 103 and 2 the credit note.
        size_t job;
        const char* name;
        const char* value;
    } values[] = {
        {0, "SkontoDatum", "15.04.2026"}, {0, "SkontoDatum_2", "25.03.2026"}, {0, "Kunden_konto", "4711"},
        {0, "Kunden_bank", "Ostsächsische Sparkasse"}, {0, "Name", "Buchhandlung Kempe"},
        {0, "Lief_Name", "Buchhandlung Kempe"}, {0, "Lief_ZusatzIII", "Haus 3"}, {0, "Lief_Titel", "Dr."},
        {0, "Titel", "Dr."}, {0, "USTDIDNR", "DE123456789"}, {0, "Kundenkonto", "10001"},
        {0, "FussText", "Zahlbar in 30 Tagen."}, {0, "Versandart_Text", "Deutsche Post"},
        {0, "Lieferkondition_Text", "frei Haus"},
        {1, "SkontoDatum", "30.03.2026"}, {1, "SkontoDatum_2", "09.04.2026"}, {1, "Kunden_konto", ""},
        {1, "Kunden_blz", ""}, {1, "Kunden_bank", ""}, {1, "Name", "Lorenz Buchhaltung"},
        {1, "Lief_Name", "Lorenz Lager Nord"}, {1, "Lief_Ort", "Kiel"}, {1, "Lief_Land", "DK"},
        {1, "Versandart_Text", ""}, {1, "Lieferkondition_Text", ""},
        {2, "Zur_Rechnung", "000101"},
    };
    for (const auto& v : values)
        EXPECT_EQ(xb::trimBlanks(var(jobs[v.job], v.name).contents), v.value) << kinds[v.job].what << " " << v.name;
}

// --- What a print leaves, the designer, the preview, credit notes ---------------------------------------

TEST_F(PrintRuns, APrintGivesTheFooterBackAndDatesThePrint)
{
    const std::string invoices = headerOf(kInvoices);
    current("000101");
    answer = 2;  // not posted: posting keeps the footer resolved
    printFromList(kInvoices);
    ASSERT_EQ(pdfs().size(), 1u);
    const std::string pdf = pdfs()[0];
    EXPECT_NE(pdf.find("Rechnung Nr. 000101"), std::string::npos) << pdf;
    EXPECT_NE(pdf.find("Zahlbar in 30 Tagen."), std::string::npos) << "the footer resolved on paper";
    EXPECT_NE(pdf.find("Buchhandlung Kempe"), std::string::npos);
    EXPECT_NE(pdf.find("Titel 1002"), std::string::npos);
    // The page as the gallery's picture: build/W32/tests/document_invoice-1.png.
    if (std::system("command -v pdftoppm >/dev/null 2>&1") == 0) {
        // Made just where pdftoppm is installed; the test passes without it.
        const std::string cmd = "pdftoppm -r 60 -png '" + (temp.path() / "pdf" / "1.pdf").string() + "' '" +
                                W32_GALLERY_DIR + "/document_invoice'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    // Positions the table on the printed invoice before its fields are read back.
    area(invoices).goTo(recordOf(kInvoices, "000101"));
    EXPECT_EQ(text(invoices, "R_TEXTE"), "Zahlbar in &NETTOTAGE& Tagen.") << "the placeholders back in the header";
    EXPECT_EQ(get(invoices, "DRUCKDATUM").asDate(), Date::today());
    EXPECT_EQ(printDialogs, 1);

    // The designer: the first document only, nothing printed, no print date, no question.
    shown.clear();
    seen.clear();
    area(invoices).goTo(recordOf(kInvoices, "000103"));
    mark({"000103", "000104"});
    // With true as the second argument the driver opens the designer. Two documents are marked,
    // yet exactly one window may have been seen.
    WpRechControll(Value("551"), Value(true), Value("RECHNUNG"), Value("Rechnung"), Value(), Value(551.0));
    EXPECT_EQ(seen, std::vector<std::string>{"Designer"});
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
    area(invoices).goTo(recordOf(kInvoices, "000103"));
    EXPECT_TRUE(get(invoices, "DRUCKDATUM").asDate().empty());
    // A number as the designer argument does nothing outside posting.
    seen.clear();
    // The argument is a number here and neither true nor false, so no window opens and no message
    // comes.
    WpRechControll(Value("551"), Value(1.0), Value("RECHNUNG"), Value("Rechnung"), Value(), Value(551.0));
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(shown.empty());
}

// An invoice of both rates whose first line is at rate 2: each VAT row names its own rate (the document's
// rate, that of the first line, would name 7 % on the row of 19 %).
TEST_F(PrintRuns, EachVatRowNamesItsRate)
{
    // Created without lines, because document() gives each article rate code 1 and this invoice
    // needs both codes.
    const uint32_t rec = document(kInvoices, "000105", kKempe, {}, {});
    const std::string lines = linesOf(kInvoices);
    double position = 0;
    // Code 2 comes first so that the document's own rate is 7 %. The prices include tax: 10.70 /
    // 1.07 = 10.00 and 23.80 / 1.19 = 20.00, together 34.50 gross.
    for (const auto& [article, price, code] : {std::tuple{"1002", 10.70, 2.0}, {"1001", 23.80, 1.0}}) {
        ASSERT_TRUE(zem::NeAppend(Value(lines)));
        put(lines, {{"NUMMER", Value("R000105")}, {"LPOSITION", Value(++position)}, {"ARTNR", Value(article)},
                    {"MENGE", Value(1.0)}, {"VK", Value(price)}, {"MWST", Value(code)},
                    {"TEXT", Value(std::string("Titel ") + article)}});
        computeLineTotals(area(lines));
        EXPECT_TRUE(zem::NeCommit(Value(lines)));
        zem::NeUnlock(Value(lines));
    }
    // With no marks set the run prints the current document, so the cursor has to be on the new
    // invoice.
    area(headerOf(kInvoices)).goTo(rec);
    answer = 2;
    WpRechControll(Value("551"), Value(false), Value("RECHNUNG"), Value("Rechnung"), Value(), Value(551.0));
    ASSERT_EQ(pdfs().size(), 1u);
    const std::string pdf = pdfs()[0];
    for (const char* row : {"Umsatzsteuer 19,0 % auf 20,00", "Umsatzsteuer 7,0 % auf 10,00", "34,50"})
        EXPECT_NE(pdf.find(row), std::string::npos) << row << "\n" << pdf;
}

// The address block of an invoice and of its parcel labels printed from the list by keys: a domestic address
// (the client's home country, or no code) has no country line, a foreign one its country's name; the home
// country is the parameter record's.
TEST_F(PrintRuns, TheAddressBlockNamesTheCountryOnlyAbroad)
{
    const std::string addresses = zem::MskAliasget(Value(kInvoices), Value(slot::Adressen)).toStr();
    // Finds Kempe by record number and changes his country code in place. If he is missing the
    // case fails here, instead of printing with the code of the case before.
    const auto kempeLives = [&](const char* code) {
        dbe::WorkArea& wa = area(addresses);
        for (uint32_t r = 1; r <= wa.lastRec(); ++r) {
            wa.goTo(r);
            if (text(addresses, "DATAREFNR") == kKempe) {
                set(addresses, {{"LCODE", Value(code)}});
                return;
            }
        }
        ADD_FAILURE() << "no Kempe";
    };
    const struct {
        const char* what;
        const char* home;   // the parameter record's StdLCode
        const char* code;   // Kempe's country code
        const char* country;  // the country line printed, "" for none
    } cases[] = {
        {"a German address", "D", "D", ""},
        {"an address without a code", "D", "", ""},
        {"an Austrian address", "D", "A", "Österreich"},
        {"a German address of a client in Austria", "A", "D", "Deutschland"},
        {"an Austrian address of a client in Austria", "A", "A", ""},
    };
    answer = 2;  // not posted
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The home country is changed before the print, since the form compares the address's code
        // with it.
        area(values).goTop();
        set(values, {{"STDLCODE", Value(c.home)}});
        kempeLives(c.code);
        for (int form : {1, 2}) {
            SCOPED_TRACE(form == 1 ? "invoice" : "labels");
            // Emptied for each form, so the one PDF found afterwards belongs to this print.
            fsys::remove_all(temp.path() / "pdf");
            fsys::create_directories(temp.path() / "pdf");
            saved = 0;
            current("000101");
            mark({});
            printFromList(kInvoices, form);
            ASSERT_EQ(pdfs().size(), 1u);
            const std::string pdf = pdfs()[0];
            // The block ends with the town line, and then the country's when there is one.
            const size_t town = pdf.find("01067 Dresden");
            // The town line is the anchor for the position check below, so without it the case
            // cannot go on.
            ASSERT_NE(town, std::string::npos) << pdf;
            // Tests both names in both directions: for an Austrian address "Österreich" must
            // appear and "Deutschland" must not, and for an empty expectation neither may.
            for (const char* name : {"Deutschland", "Österreich"})
                EXPECT_EQ(pdf.find(name) != std::string::npos, c.country == std::string(name)) << name << "\n" << pdf;
            if (*c.country) {
                EXPECT_NE(pdf.find(c.country, town), std::string::npos) << "below the town line\n" << pdf;
            }
        }
    }
    // The question after a print is declined, so message 1517 may occur any number of times but no
    // other message may follow it.
    EXPECT_TRUE(shown.empty() || shown == std::vector<int>(shown.size(), 1517)) << ::testing::PrintToString(shown);
}

// A user's own invoice form that prints the countries outside its address block too: there they are
// named (LandSearch) also at home, while the address block still leaves out a domestic country line.
TEST_F(PrintRuns, TheCountryIsNamedOutsideTheAddressBlockAlsoAtHome)
{
    const std::string form = zem::GenFname("RECHNUNG.LST", Value("V"), Value(" "));
    std::string project;
    {
        // The block closes the form file before it is written again below.
        std::ifstream in(form);
        ASSERT_TRUE(in) << form;
        project.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string objects = "\"objects\": [";
    const size_t at = project.find(objects);
    ASSERT_NE(at, std::string::npos);
    // The text goes in as the first entry of the form's object list. It ends with a comma, so it
    // needs at least one object after it, which the form has.
    project.insert(at + objects.size(),
                   "\n    {\"type\": \"text\", \"x\": 20, \"y\": 275, \"width\": 170, \"height\": 5, \"band\": "
                   "\"pagestart\", \"pages\": \"first\", \"text\": \"Land: {=TRIM(Land_Bezeichnung)} / Lieferland: "
                   "{=TRIM(Lief_Land_Bezeichnung)} .\", \"font\": {\"family\": \"DejaVu Sans\", \"size\": 8, "
                   "\"bold\": false, \"italic\": false}, \"align\": \"left\"},");
    // The temporary stream is closed at the end of the statement, so the form is complete on disk
    // before the first print reads it.
    std::ofstream(form, std::ios::trunc) << project;

    const std::string addresses = zem::MskAliasget(Value(kInvoices), Value(slot::Adressen)).toStr();
    const struct {
        const char* what;
        const char* code;     // Kempe's country code (the client's home is "D")
        const char* outside;  // the line outside the block
        const char* inBlock;  // the block's country line, "" for none
    } cases[] = {
        {"a German address", "D", "Land: Deutschland / Lieferland: Deutschland .", ""},
        {"an address without a code", "", "Land: / Lieferland: .", ""},
        {"an Austrian address", "A", "Land: Österreich / Lieferland: Österreich .", "Österreich"},
    };
    answer = 2;  // not posted
    area(values).goTop();
    set(values, {{"STDLCODE", Value("D")}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dbe::WorkArea& wa = area(addresses);
        // Scans without stopping at the hit, so the address table ends on its last record.
        for (uint32_t r = 1; r <= wa.lastRec(); ++r) {
            wa.goTo(r);
            if (text(addresses, "DATAREFNR") == kKempe)
                set(addresses, {{"LCODE", Value(c.code)}});
        }
        fsys::remove_all(temp.path() / "pdf");
        fsys::create_directories(temp.path() / "pdf");
        saved = 0;
        current("000101");
        mark({});
        printFromList(kInvoices, 1);
        ASSERT_EQ(pdfs().size(), 1u);
        const std::string pdf = pdfs()[0];
        const size_t town = pdf.find("01067 Dresden"), outside = pdf.find("Land: ");
        ASSERT_NE(town, std::string::npos) << pdf;
        ASSERT_NE(outside, std::string::npos) << pdf;
        // Blanks aside: an empty name leaves two in a row.
        const auto squeezed = [](std::string t) {
            // Blanks are removed from both sides of the comparison, so "Land:  / Lieferland:  ."
            // and the expected text with single blanks agree.
            std::erase(t, ' ');
            return t;
        };
        EXPECT_TRUE(squeezed(pdf.substr(outside, 80)).starts_with(squeezed(c.outside))) << pdf.substr(outside, 80);
        // The text from the town line up to the added line, where the address block's country
        // would be. If the added line came first in the PDF's text, the block would be empty and
        // the Austrian case would fail, so that the search cannot pass on nothing.
        const std::string block = pdf.substr(town, outside > town ? outside - town : 0);
        for (const char* name : {"Deutschland", "Österreich"})
            EXPECT_EQ(block.find(name) != std::string::npos, c.inBlock == std::string(name)) << name << "\n" << block;
    }
}

TEST_F(PrintRuns, ThePreviewChoiceCarriesIntoTheNextRun)
{
    // Replaces the PDF choice that the fixture made, as a print to PDF would ask for a file.
    startsOn("PRN");
    setDocumentPreview(true);
    current("000101");
    mark({});
    // The preview is switched on once, before the loop. The second round shows that the first run
    // left it on.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        seen.clear();
        shown.clear();
        WpRechControll(Value("551"), Value(false), Value("RECHNUNG"), Value("Rechnung"), Value(), Value(551.0));
        EXPECT_EQ(seen, std::vector<std::string>{"Vorschau"});
        EXPECT_TRUE(documentPreview());
    }
    EXPECT_EQ(saved, 0) << "no file";
}

TEST_F(PrintRuns, CreditNotesPrintTheirOwnFormAndAnEmptyListNothing)
{
    // No credit note exists yet, so the run has no current document: it must end without a file
    // dialog and without a message.
    WpRechControll(Value("554"), Value(false), Value("GUTSCHRIFT"), Value("Gutschrift"), Value(), Value(554.0));
    EXPECT_EQ(saved, 0);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);

    document(kCredits, "000201", kKempe, {{"ZUR_RECH", Value("000101")}}, {{"1001", 1, 11.90}});
    area(headerOf(kCredits)).goTo(recordOf(kCredits, "000201"));
    printFromList(kCredits);
    ASSERT_EQ(pdfs().size(), 1u);
    EXPECT_NE(pdfs()[0].find("Gutschrift Nr. 000201"), std::string::npos) << pdfs()[0];
    EXPECT_NE(pdfs()[0].find("000101"), std::string::npos) << "the invoice it refers to";
    // Credit notes are posted under their own message 2501, where invoices show 2500.
    EXPECT_EQ(shown, (std::vector<int>{1517, 2501}));
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0].browse, kCredits);
    EXPECT_EQ(g_posted[0].number, "000201");
}

// Printed rows of an invoice and a credit note with text lines among the articles and cash-discount terms: a
// text line prints no amount, the invoice offers its cash discount, the credit note none (its terms are
// dropped from its header).
TEST_F(PrintRuns, TextLinesPrintNoAmountAndCreditNotesNoCashDiscount)
{
    // Both documents get the same two terms, so a difference in the output comes from the kind of
    // document.
    const Fields terms{{"SKTO1PCT", Value(2.0)}, {"SKTO1TAGE", Value(10.0)}, {"SKTO2PCT", Value(1.0)},
                       {"SKTO2TAGE", Value(20.0)}};
    // Text lines at the start and in a row at the end, around a single article line, so that an
    // amount kept from the line before would show on them.
    const std::vector<std::tuple<const char*, double, double>> lines{
        {"", 0, 0}, {"1001", 1, 9.50}, {"", 0, 0}, {"", 0, 0}};
    struct Case {
        const char* what;
        int list;
        const char* number;
        bool discount;
    } cases[] = {
        {"invoice", kInvoices, "000107", true},
        {"credit note", kCredits, "000207", false},
    };
    answer = 2;  // printed, not posted
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t rec = document(c.list, c.number, kKempe, terms, lines);
        area(headerOf(c.list)).goTo(rec);
        // The folder is not emptied between the two cases. The count must grow by one, and the
        // last entry is then the newest file.
        const size_t before = pdfs().size();
        if (c.list == kInvoices)
            WpRechControll(Value("551"), Value(false), Value("RECHNUNG"), Value("Rechnung"), Value(), Value(551.0));
        else
            WpRechControll(Value("554"), Value(false), Value("GUTSCHRIFT"), Value("Gutschrift"), Value(), Value(554.0));
        ASSERT_EQ(pdfs().size(), before + 1);
        const std::string pdf = pdfs().back();
        // Each printed row of a text line: its text and nothing else.
        size_t textRows = 0;
        // Splits the text at line ends. A last row without one is taken up to the end of the text,
        // and the loop then stops.
        for (size_t at = 0, end; at < pdf.size(); at = end + 1) {
            end = pdf.find('\n', at);
            if (end == std::string::npos)
                end = pdf.size();
            const std::string row = pdf.substr(at, end - at);
            if (row.find("Zwischensumme") == std::string::npos)
                continue;
            ++textRows;
            // A digit on the row would be a quantity, a price or a sum, since the text itself has
            // none.
            EXPECT_EQ(row.find_first_of("0123456789"), std::string::npos) << row;
        }
        // Without this count the check above would pass if the text lines were not printed at all.
        EXPECT_EQ(textRows, 3u) << pdf;
        EXPECT_NE(pdf.find("9,50"), std::string::npos) << "the article line's total";
        EXPECT_EQ(pdf.find("Skonto") != std::string::npos, c.discount) << pdf;
        area(headerOf(c.list)).goTo(rec);
        // Read from the header after the run: the invoice keeps 2 and 1 percent, the credit note
        // has 0 for both.
        EXPECT_EQ(get(headerOf(c.list), "SKTO1PCT").toNum(), c.discount ? 2 : 0);
        EXPECT_EQ(get(headerOf(c.list), "SKTO2PCT").toNum(), c.discount ? 1 : 0);
    }
}

// Orders and quotations have no list here: the driver finds their tables through the slots of their browse
// numbers and prints the current document. An order prints its number and its footer resolved, which the
// header gets back with its placeholders; a quotation has neither; no posting question after either.
TEST_F(PrintRuns, OrdersAndQuotationsPrintThroughTheirSlots)
{
    ASSERT_TRUE(zem::NeUse(Value("WAuftrag")));
    const std::string orders = dbe::Alias();
    // The quotation table is created with the structure of the order table, so one block below can
    // fill either of them with the same fields.
    ASSERT_TRUE(dbe::DbCreate(zem::GenFname("WANGEBOT"), area(orders).structure()));
    ASSERT_TRUE(zem::NeUse(Value("WANGEBOT")));
    const std::string quotations = dbe::Alias();
    const struct {
        // The driver gets just the browse number; the slot is where it looks up the header's alias
        // under that number.
        int nr, slot;
        std::string header;
        char letter;
    } kinds[] = {{524, slot::WAuftrag, orders, 'B'}, {522, slot::WAngebot, quotations, 'A'}};
    for (const auto& k : kinds) {
        zem::MskAliasAdd(Value(k.nr), Value(k.header), Value(k.slot));
        // Lines and addresses are the invoice list's own tables, registered again under the new
        // number. The letter in front of the document number keeps the kinds apart in the shared
        // line table, for example B000301 and A000301.
        for (int s : {slot::WPosten, slot::Adressen, slot::AzAdr})
            zem::MskAliasAdd(Value(k.nr), zem::MskAliasget(Value(kInvoices), Value(s)), Value(s));
        // Two documents; the second one is current.
        for (const char* number : {"000300", "000301"}) {
            ASSERT_TRUE(zem::NeAppend(Value(k.header)));
            put(k.header, {{"NUMMER", Value(number)}, {"DATUM", Value(Date::fromYmd(2026, 3, 20))},
                           {"DATAREFNRK", Value(kKempe)}, {"KUNR", Value("20001")}, {"MITMWST", Value("J")},
                           {"ZLGTAGE", Value(30.0)}, {"B_TEXTE", Value("Lieferbar in &NETTOTAGE& Tagen.")}});
            EXPECT_TRUE(zem::NeCommit(Value(k.header)));
            zem::NeUnlock(Value(k.header));
            const std::string lines = linesOf(kInvoices);
            ASSERT_TRUE(zem::NeAppend(Value(lines)));
            put(lines, {{"NUMMER", Value(std::string(1, k.letter) + number)}, {"LPOSITION", Value(1.0)},
                        {"ARTNR", Value("1001")}, {"MENGE", Value(2.0)}, {"VK", Value(11.90)}, {"MWST", Value(1.0)},
                        {"TEXT", Value("Titel 1001")}});
            computeLineTotals(area(lines));
            EXPECT_TRUE(zem::NeCommit(Value(lines)));
            zem::NeUnlock(Value(lines));
        }
    }
    // Points into the list passed in, so the result holds as long as jobs is unchanged. Null says
    // that the name was not declared.
    const auto var = [](const std::vector<rp::DefinedName>& names, const char* name) -> const rp::DefinedName* {
        for (const auto& n : names)
            if (n.kind == 0 && n.name == name)
                return &n;
        return nullptr;
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.nr);
        fsys::remove_all(temp.path() / "pdf");
        fsys::create_directories(temp.path() / "pdf");
        shown.clear();
        std::vector<std::vector<rp::DefinedName>> jobs;
        setDocumentPrintHook([&](int job) { jobs.push_back(rp::definedNames(job)); });
        WpRechControll(Value(std::to_string(k.nr)), Value(false), Value("RECHNUNG"), Value("Beleg"), Value(),
                       Value(double(k.nr)));
        // The hook refers to jobs, which ends with this round of the loop.
        setDocumentPrintHook(nullptr);
        ASSERT_EQ(jobs.size(), 1u) << "the current document only";
        const bool order = k.letter == 'B';
        const rp::DefinedName* number = var(jobs[0], "Beleg_Nummer");
        ASSERT_NE(number, nullptr);
        // A quotation declares the variable too, but leaves it empty.
        EXPECT_EQ(number->contents, order ? "000301" : "");
        const rp::DefinedName* footer = var(jobs[0], "FussText");
        ASSERT_EQ(footer != nullptr, order) << "only an order prints a footer";
        if (footer) {
            EXPECT_EQ(xb::trimBlanks(footer->contents), "Lieferbar in 30 Tagen.");
        }
        EXPECT_EQ(var(jobs[0], "Zur_Rechnung"), nullptr);
        ASSERT_NE(var(jobs[0], "Summe_Brutto"), nullptr);
        // 2 x 11.90 = 23.80, compared as whole cents so that binary fractions do not matter.
        EXPECT_EQ(std::llround(std::stod(var(jobs[0], "Summe_Brutto")->contents) * 100), 2380);
        ASSERT_EQ(pdfs().size(), 1u);
        EXPECT_NE(pdfs()[0].find("23,80"), std::string::npos) << pdfs()[0];
        EXPECT_EQ(xb::trimBlanks(text(k.header, "NUMMER")), "000301") << "the list back on its document";
        EXPECT_EQ(text(k.header, "B_TEXTE"), "Lieferbar in &NETTOTAGE& Tagen.") << "the placeholders back";
        EXPECT_EQ(get(k.header, "DRUCKDATUM").asDate(), Date::today());
        EXPECT_TRUE(shown.empty()) << "no posting question: " << ::testing::PrintToString(shown);
        EXPECT_TRUE(g_posted.empty());
    }
    zem::NeUse(Value(), Value(orders));
    zem::NeUse(Value(), Value(quotations));
}

// --- Posting ---------------------------------------------------------------------------------------------

// Each list posts from its menu by keys: Alt+B "Bearbeiten", V "Verbuchen", the question answered yes.
TEST_F(PrintRuns, EachListPostsFromItsMenuByKeys)
{
    // Document and cursor are prepared for both lists before the loop, so the two rounds differ
    // just in the list they use.
    document(kCredits, "000201", kKempe, {}, {{"1001", 1, 11.90}});
    area(headerOf(kCredits)).goTo(recordOf(kCredits, "000201"));
    browseOf(kCredits)->refreshAll();
    current("000104");
    struct Case {
        int nr;
        const char* number;
        int question;
    };
    for (const Case& c : {Case{kInvoices, "000104", 2500}, Case{kCredits, "000201", 2501}}) {
        SCOPED_TRACE(c.nr);
        g_posted.clear();
        shown.clear();
        auto list = window(std::to_string(c.nr).c_str());
        ASSERT_TRUE(list);
        QWidget* w = list->widget()->window();
        // Key presses and the menu need the active window, and both lists are open, so the one
        // under test is brought to the front and waited for.
        w->raise();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, 30'000));
        press(browseOf(c.nr), Qt::Key_B, Qt::AltModifier);
        QWidget* menu = QApplication::activePopupWidget();
        ASSERT_TRUE(menu) << "Alt+B opened no menu";
        // The key goes to the open popup itself and not to the list behind it.
        QTest::keyClick(menu, Qt::Key_V);
        settle();
        // Exactly one message: posting from the menu follows no print, so 1517 does not come
        // first.
        EXPECT_EQ(shown, std::vector<int>{c.question});
        ASSERT_EQ(g_posted.size(), 1u);
        EXPECT_EQ(g_posted[0].browse, c.nr);
        EXPECT_EQ(g_posted[0].number, c.number);
    }
}

TEST_F(PrintRuns, PostingWritesTheInvoiceAddressAndPostsEachMarkedDocumentWithItsTotals)
{
    const std::string invoices = headerOf(kInvoices);
    area(invoices).goTo(recordOf(kInvoices, "000103"));
    set(invoices, {{"DATAREFNR2", Value(kLorenzInvoice)}});
    // Shows that the probe can succeed. Without this, a probe that failed for another reason would
    // look like a held lock below.
    EXPECT_TRUE(lockableElsewhere(area(invoices).recNo())) << "outside a posting another station may lock it";
    g_tryLockElsewhere = true;
    // Without marks the current document; with marks each marked one, in the list's order.
    current("000104");
    mark({});
    // Posts without printing, so message 2500 comes alone.
    xb::macroEval("WRechVerbM()");
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0].number, "000104");
    EXPECT_EQ(shown, std::vector<int>{2500});
    g_posted.clear();
    shown.clear();
    // Given in reverse, so the result shows that the posting follows the list's order.
    mark({"000103", "000101"});
    xb::macroEval("WRechVerbM()");
    ASSERT_EQ(g_posted.size(), 2u);
    EXPECT_EQ(g_posted[0].number, "000101");
    EXPECT_EQ(g_posted[1].number, "000103");
    // 2 x 11.90 + 23.80 gross at 19 %: 40.00 net, 47.60 gross.
    for (const Posted& p : g_posted) {
        // Compared in whole cents.
        EXPECT_EQ(std::llround(p.net * 100), 4000) << p.number;
        EXPECT_EQ(std::llround(p.gross * 100), 4760) << p.number;
        // The probe ran inside recordPosting, so this tells whether the header was locked while
        // the posting worked.
        EXPECT_TRUE(p.heldElsewhere) << p.number << ": a change elsewhere waits until the posting is done";
    }
    EXPECT_EQ(g_posted[0].name, "Buchhandlung Kempe");
    EXPECT_EQ(g_posted[1].name, "Lorenz Buchhaltung") << "the invoice address in the header";
    area(invoices).goTo(recordOf(kInvoices, "000103"));
    // The address is written to the header itself and is still there after the run. It comes from
    // the address that DATAREFNR2 names, not from the customer, whose street is Hafenweg 1.
    EXPECT_EQ(xb::trimBlanks(text(invoices, "ORT")), "Hamburg");
    EXPECT_EQ(xb::trimBlanks(text(invoices, "STRASSE")), "Postfach 7");
    EXPECT_FALSE(area(invoices).isLocked(area(invoices).recNo())) << "the header's lock given back";
    EXPECT_EQ(g_postingLocks, 0) << "the posting's lock given back after each document";
    // Declined: nothing.
    g_posted.clear();
    // The marks are still set, so two documents would be posted if the answer were not respected.
    answer = 2;
    xb::macroEval("WRechVerbM()");
    EXPECT_TRUE(g_posted.empty());
}

}  // namespace
}  // namespace w32test
