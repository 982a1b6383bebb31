// Dunning letters to PDF without display: 200 customers with five open items each (1,000 rows), one
// letter per customer in one job through the form of the first dunning level, as the run of the list
// "Forderungen" prints them (print dialog answered, the save dialog taking the file). Goal: under 0.2 s.
// A plain program; prints the median wall time of three runs, the rows and the pages of the PDF.
//
//   bench_dunning [customers] [items per customer]
// OXA_BENCH_PDF=file keeps a copy of the PDF there.
#include "bench/benchwrite.h"
#include "W32/openitems/dunning.h"
#include "W32/openitems/rules.h"
#include "WFUNX/output/printdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/runtime.h"
#include "app/registerall.h"
#include "bench/benchinstall.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/stddialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace fsys = std::filesystem;
using xb::Value;
namespace dbe = xb::dbe;
namespace op = w32::openitems;

namespace {

// Reads a table's dictionary text without the lines that begin with "+". Each kept line gets back
// the line end that getline removed.
std::string tableText(const char* name)
{
    std::ifstream in(fsys::path(OXA_SOURCE_DIR) / "install/dictionary" / (std::string(name) + ".txt"));
    std::string text, line;
    while (std::getline(in, line))
        if (!line.starts_with("+"))
            text += line + "\n";
    return text;
}

// Pads the number to nine digits after the "B": customer 42 becomes "B000000042". The number may
// have at most nine digits, as the padding length is unsigned.
std::string reference(long customer)
{
    std::string n = std::to_string(customer);
    return "B" + std::string(9 - n.size(), '0') + n;
}

// Writes the addresses first and then the open items. An item belongs to its customer through
// DATAREFNRK, which repeats the address's DATAREFNR, so both loops must build it with the same
// call; KUNR agrees in the same way.
void fill(long customers, long perCustomer)
{
    if (!dbe::DbUseArea(true, "FOXCDX", zem::GenFname("ADRESSEN", Value("M"), Value("D")), "FILL", false))
        std::exit(1);
    for (long c = 0; c < customers; ++c) {
        benchwrite::must(dbe::DbAppend());
        dbe::FieldPut("DATAREFNR", Value(reference(c)));
        dbe::FieldPut("KUNR", Value(std::to_string(20000 + c)));
        dbe::FieldPut("ANREDE", Value("Firma"));
        dbe::FieldPut("NAME", Value("Buchhandlung Nummer " + std::to_string(c)));
        dbe::FieldPut("STRASSE", Value("Marktstraße " + std::to_string(1 + c % 90)));
        dbe::FieldPut("PLZ", Value("04109"));
        dbe::FieldPut("ORT", Value("Leipzig"));
        dbe::FieldPut("MAHNSPERRE", Value("N"));
    }
    dbe::DbCloseArea();
    if (!dbe::DbUseArea(true, "FOXCDX", zem::GenFname("WOPDEB", Value("M"), Value("D")), "FILL", false))
        std::exit(1);
    for (long c = 0; c < customers; ++c)
        for (long i = 0; i < perCustomer; ++i) {
            benchwrite::must(dbe::DbAppend());
            // Numbers run on without gaps or duplicates: with five items each, item 2 of customer
            // 3 gets 100000 + 15 + 2 = 100017.
            dbe::FieldPut("RECHNUNG", Value(std::to_string(100000 + c * perCustomer + i)));
            dbe::FieldPut("TYP", Value("R"));
            // Months stay within 1 to 9 and days within 1 to 28, so every date exists. Item 2 of
            // customer 30 is dated 3 March 2026.
            dbe::FieldPut("DATUM", Value(xb::Date::fromYmd(2026, 1 + int(i % 9), 1 + int(c % 28))));
            dbe::FieldPut("KUNR", Value(std::to_string(20000 + c)));
            dbe::FieldPut("DATAREFNRK", Value(reference(c)));
            // Amounts lie between 10.45 and 909.45; item 2 of customer 3 gets 10 + 47 + 0.45 =
            // 57.45.
            dbe::FieldPut("SUMMEB", Value(double(10 + (c * 7 + i * 13) % 900) + 0.45));
            dbe::FieldPut("NETTO", Value(30.0));
        }
    dbe::DbCloseArea();
}

// Opens a table, sets the order if one is named and returns the alias it was given, which the
// caller passes on. A table that cannot be opened ends the program.
std::string open(const char* table, const char* order = nullptr)
{
    if (!zem::NeUse(Value(table)))
        std::exit(1);
    if (order)
        dbe::OrdSetFocus(Value(order));
    return dbe::Alias();
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform when the application object is created, so this must come first. A
    // value set from outside is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    xb::xbp::ensureGuiApplication();
    // An argument that is not a number counts as 0, which leaves the run without customers or
    // items.
    const long customers = argc > 1 ? std::atol(argv[1]) : 200;
    const long perCustomer = argc > 2 ? std::atol(argv[2]) : 5;
    oxa::test::registerRuntime();
    oxa::registerAllFunctions();
    zem::ZemDef().Initclass();
    zem::ZemDef().set(zem::ZD::User, "BENCH");
    zem::ZemDef().set(zem::ZD::UserNr, "7");

    // Its tables and the PDF on the disk the other benches use when one is named.
    const char* benchDir = std::getenv("OXA_BENCH_DIR");
    // The process number in the name keeps two runs at the same time apart.
    const fsys::path root = (benchDir ? fsys::path(benchDir) : fsys::temp_directory_path()) /
                            ("oxa-bench-dunning-" + std::to_string(::getpid()));
    fsys::remove_all(root);
    fsys::create_directories(root / "install");
    fsys::copy(fsys::path(OXA_SOURCE_DIR) / "install/vorlagen", root / "install/vorlagen");
    if (!benchinstall::make(root,
                            {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "DATAREF.txt", "PLFORMAT.txt", "SELPROFI.txt",
                             "ADRESSEN.txt", "AZADR.txt", "MVALUES.txt", "ALCODES.txt", "DBCHANGE.txt", "USERDEF.txt"},
                            "WOPDEB", tableText("WOPDEB")))
        return 1;
    fill(customers, perCustomer);
    // Stored output settings of the user BENCH for the form MAHN1, with PDF as the target. User,
    // form name and the project file of the run below have to match.
    const fsys::path defaults = fsys::path(zem::GenFname("USER", Value("S"), Value(" "))) / "BENCH" / "M0001";
    fsys::create_directories(defaults);
    std::ofstream(defaults / "MAHN1.LST.ausgabe") << "Ziel=PDF\n";
    fsys::current_path(root);
    const fsys::path pdf = root / "mahnungen.pdf";

    const std::string params = open("MValues");
    zem::ZemDef().set(zem::ZD::ValAlias, Value(params));
    const std::string addresses = open("Adressen", "ADRDREF");
    const std::string items = open("Wopdeb");
    // Registers both areas for mask 532, the number that the letter run carries as well.
    zem::MskAliasAdd(Value(532.0), Value(items), Value(double(zem::slot::Wopdeb)));
    zem::MskAliasAdd(Value(532.0), Value(addresses), Value(double(zem::slot::Adressen)));
    // A fixed day, later than every invoice date above (28 September at the latest), so the result
    // does not depend on the day the bench is run.
    op::setOpToday(xb::Date::fromYmd(2026, 12, 10));

    op::RunList list;
    dbe::WorkArea* wa = dbe::areaByAlias(items);
    // Each entry holds the record number, the customer's reference and the date as text in year,
    // month, day order, which sorts like the date itself. The list is built and sorted once and
    // serves all three rounds.
    for (uint32_t r = 1; r <= wa->lastRec(); ++r)
        if (wa->goTo(r))
            list.push_back({r, wa->fieldGet(wa->fieldPos("DATAREFNRK")).toStr(),
                            wa->fieldGet(wa->fieldPos("DATUM")).toDate().toDtos()});
    op::sortRunList(list);

    // Answers the print dialog by posting the Enter key (13) to its OK button, so the dialog
    // closes through its normal event handling.
    zem::setPrintDialogHook(
        [](const zem::PrintDialogView& v) { xb::xbp::postAppEvent(xb::xbe::P_Keyboard, Value(13), Value(), v.ok); });
    xb::xbp::setStandardDialogHook([&](QWidget* w) {
        // The file dialog is tested first because it is a QDialog too and would otherwise be
        // rejected. The cast is needed since QFileDialog declares accept() as protected, while it
        // is public in QDialog.
        if (auto* save = qobject_cast<QFileDialog*>(w)) {
            save->selectFile(QString::fromStdString(pdf.string()));
            static_cast<QDialog*>(save)->accept();
        } else if (auto* d = qobject_cast<QDialog*>(w)) {
            // Any other standard dialog is cancelled, so that it cannot hold up the run.
            d->reject();
        }
    });
    // A bench never waits for a person: a message is printed and answered "no".
    zem::setMessageBoxFn([](const zem::MessageBox& m) {
        std::fprintf(stderr, "message %d: %s\n", m.id, m.text.c_str());
        return 0;
    });
    long rows = 0;
    // Counts through a reference to the local counter, which is set back before each round; the
    // number printed at the end is thus that of the last round.
    op::setDunningRowHook([&](int) { ++rows; });

    const op::LetterRun run{.profile = Value("532_1"), .designer = false, .projectFile = Value("MAHN1"),
                            .text = Value("1. Mahnung"), .kind = "1", .itemAlias = items, .addressAlias = addresses,
                            .mask = 532};
    std::vector<double> walls;
    int status = 0;
    for (int round = 0; round < 3; ++round) {
        // The old PDF is removed before the clock starts. A file found after the loop therefore
        // comes from the last round, and no round meets the question whether to overwrite.
        fsys::remove(pdf);
        rows = 0;
        zem::ZemOutputDefRef def;
        const auto start = std::chrono::steady_clock::now();
        status = op::printLetters(run, list, 0, def);
        walls.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // After sorting, the first value is the best and index 1 the median of three; another number
    // of rounds needs another index.
    std::sort(walls.begin(), walls.end());
    const bool written = fsys::exists(pdf);
    // Time per letter is the median divided by the customers: 0.15 s for 200 gives 0.75 ms. The
    // divisor is at least 1, so a run without customers does not divide by zero.
    std::printf("%ld dunning letters of %zu items to PDF: %ld rows, status %d, median %.3f s (%.2f ms a letter), "
                "best %.3f s (goal < 1 ms a letter); PDF %ju bytes\n",
                customers, list.size(), rows, status, walls[1], 1000.0 * walls[1] / double(std::max(customers, 1L)),
                walls.front(), uintmax_t(written ? fsys::file_size(pdf) : 0));
    // The copy has to be made before the whole directory is removed below; an existing file of
    // that name is replaced.
    if (const char* keep = std::getenv("OXA_BENCH_PDF"); keep && written)
        fsys::copy_file(pdf, keep, fsys::copy_options::overwrite_existing);
    // Leaves the directory before removing it, as it is still the current one.
    fsys::current_path(fsys::temp_directory_path());
    fsys::remove_all(root);
    // Success needs both the PDF and status 0 from the last round; the time reached does not
    // affect the exit code.
    return written && status == 0 ? 0 : 1;
}
