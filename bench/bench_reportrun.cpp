// A list print of 1,000 records (by default) to a PDF file: the job opening, the run with its record walk
// and the job's close, without dialog and progress window. Target: under 2 s. A plain program; prints
// the median wall time of five runs and the PDF's size.
//
//   bench_reportrun [records]
#include "bench/benchwrite.h"
#include "bench/benchinstall.h"
#include "WFUNX/output/outinit.h"
#include "WFUNX/output/outputdef.h"
#include "WFUNX/output/outputfunctions.h"
#include "WFUNX/output/printjob.h"
#include "WFUNX/output/reportrun.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/runtime.h"
#include "platform/dbe/dbe.h"
#include "platform/report/job.h"
#include "platform/report/project.h"
#include "platform/xbp/guithread.h"

#include <QByteArray>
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
namespace rp = xb::report;
using xb::Value;

// Builds a throwaway installation, fills KUNDEN, saves a list form with a preset PDF target and
// then times complete print jobs against it. A setup step that fails returns 1 before any timing.
// The exit code is 0 only when the last run's status is 0 and the PDF exists.
int main(int argc, char** argv)
{
    // Qt reads this variable when the application object is created, so it must be set before
    // ensureGuiApplication. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    xb::xbp::ensureGuiApplication();
    // atol gives 0 for text that is no number; the fill loop then appends nothing.
    const long records = argc > 1 ? std::atol(argv[1]) : 1000;
    oxa::test::registerRuntime();
    zem::registerOutputFunctions();
    zem::ZemDef().Initclass();
    zem::ZemDef().set(zem::ZD::User, "BENCH");
    zem::ZemDef().set(zem::ZD::UserNr, "7");

    // The process id keeps benches running at the same time apart, and remove_all clears a
    // directory left under the same id.
    const fsys::path root = fsys::temp_directory_path() / ("oxa-bench-reportrun-" + std::to_string(::getpid()));
    fsys::remove_all(root);
    if (!benchinstall::make(root, {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "DATAREF.txt", "PLFORMAT.txt"}, "KUNDEN",
                            "@ KUNDEN | Kunden\n"
                            "F KUNR   C  6 | Kundennummer\n"
                            "F NAME   C 30 | Name\n"
                            "F ORT    C 30 | Ort\n"
                            "F BETRAG N 10 2 | Betrag\n"
                            "F DATUM  D  8 | Datum\n"
                            "I KUNR | UPPER(KUNR) | Nummer\n"))
        return 1;
    std::string error;
    const std::string table = zem::GenFname("KUNDEN", Value("M"), Value("D"));
    if (!xb::dbe::DbUseArea(true, "", table, "FILL", false))
        return 1;
    // With 1,000 records, r = 1 gives "Kunde 999", "Ort 1", 1.25 and 2 February 2026. Names count
    // down while numbers count up. The day stays within 1 to 28, so it is valid in every month.
    for (long r = 1; r <= records; ++r) {
        benchwrite::must(xb::dbe::DbAppend());
        xb::dbe::FieldPut("KUNR", Value(std::to_string(r)));
        xb::dbe::FieldPut("NAME", Value("Kunde " + std::to_string(records - r)));
        xb::dbe::FieldPut("ORT", Value("Ort " + std::to_string(r % 97)));
        xb::dbe::FieldPut("BETRAG", Value(double(r % 1000) + 0.25));
        xb::dbe::FieldPut("DATUM", Value(xb::Date::fromYmd(2026, 1 + int(r % 12), 1 + int(r % 28))));
    }
    // The FILL area is closed here because the same table is opened again below under the alias
    // KUNDEN.
    xb::dbe::DbCloseArea();

    rp::Project list;
    list.table.columns = {{"Nr.", "{KUNR}", 20, rp::Align::Left},   {"Name", "{NAME}", 55, rp::Align::Left},
                          {"Ort", "{ORT}", 45, rp::Align::Left},     {"Betrag", "{BETRAG}", 30, rp::Align::Right},
                          {"Datum", "{DATUM}", 25, rp::Align::Left}};
    // The footer has one cell per column, so the total in the fourth cell stands under "Betrag".
    list.table.footer = {{{"Summe", "", "", "{Summe.BETRAG}", ""}, true}};
    const std::string form = zem::GenFname("KUNDEN.LST", Value("V"), Value(" "));
    fsys::create_directories(fsys::path(form).parent_path());
    if (!rp::saveProject(list, form, error)) {
        std::fprintf(stderr, "no form: %s\n", error.c_str());
        return 1;
    }
    // The last print of the form went to a PDF file: the run starts there.
    const fsys::path defaults = fsys::path(zem::GenFname("USER", Value("S"), Value(" "))) / "BENCH" / "M0001";
    fsys::create_directories(defaults);
    std::ofstream(defaults / "KUNDEN.LST.ausgabe") << "Ziel=PDF\n";
    fsys::current_path(root);
    if (!zem::NeUse(Value("KUNDEN"), Value("KUNDEN")))
        return 1;

    // An odd count gives a true middle value: after sorting, walls[2] is the median of five.
    constexpr int kRounds = 5;
    std::vector<double> walls;
    int status = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The clock starts before the definition is built and stops after PrLLClose, so each round
        // pays for the whole job.
        const auto start = std::chrono::steady_clock::now();
        auto def = zem::ZemOutputDef::create();
        def->set(zem::OD::text, Value("Kundenliste"));
        def->set(zem::OD::Alias, Value("KUNDEN"));
        def->set(zem::OD::JobFile, Value("KUNDEN"));
        def->set(zem::OD::Dialog, Value(false));
        def->set(zem::OD::NoDisp, Value(true));
        const Value job = zem::PrLLOutinit(def);
        // Export parameters are keyed by the job number, so they can only be set once PrLLOutinit
        // has returned it, and they must be in place before PrLLOutStd runs.
        rp::setExportParameter(int(job.toNum()), "Export.File", "kunden.pdf");
        rp::setExportParameter(int(job.toNum()), "Export.Quiet", "1");
        status = zem::PrLLOutStd(def);
        zem::PrLLClose(job);
        walls.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(walls.begin(), walls.end());
    const fsys::path pdf = root / "temp" / "BENCH" / "kunden.pdf";
    // file_size throws for a missing file, so the check comes first and a missing PDF is printed
    // as 0 bytes.
    const bool written = fsys::exists(pdf);
    std::printf("list print of %ld records to PDF (open, run, close), status %d: median %.3f s, best %.3f s "
                "(target < 2 s); PDF %ju bytes\n",
                records, status, walls[kRounds / 2], walls.front(),
                uintmax_t(written ? fsys::file_size(pdf) : 0));
    zem::NeUse(Value(), Value("KUNDEN"));
    // Leaves root before it is deleted, so the process does not keep a working directory that is
    // gone.
    fsys::current_path(fsys::temp_directory_path());
    fsys::remove_all(root);
    return status == 0 && written ? 0 : 1;
}
