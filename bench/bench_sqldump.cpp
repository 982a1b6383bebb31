// The dump run of the dictionary (script and tab-separated dump of one table) over 1,000,000 records, with
// the progress window open as the menu run shows it. Goal: under 10 s. A plain program; prints the wall
// and CPU times of each round and the file's size.
//
//   bench_sqldump [records] [rounds]
#include "bench/benchwrite.h"
#include "bench/benchinstall.h"
#include "WFUNX/dictionary/sqlexport.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/runtime.h"
#include "benchdir.h"
#include "platform/dbe/dbe.h"
#include "platform/value/date.h"
#include "platform/xbp/guithread.h"

#include <QByteArray>
#include <QtGlobal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace fsys = std::filesystem;
using xb::Value;

namespace {

// CPU time used so far by all threads of the process together, in seconds. The absolute value
// means little; main takes it before and after a round and prints the difference, which shows
// beside the wall time how much of the round was work and how much waiting.
double processCpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

// Returns 0 when every round succeeded within the goal, 1 when the installation or the table could
// not be set up, and 2 when a round was too slow or reported an error.
int main(int argc, char** argv)
{
    // Qt reads the platform name when the application object is built, so it has to be set before
    // ensureGuiApplication. A platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    xb::xbp::ensureGuiApplication();
    const long records = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    oxa::test::registerRuntime();
    zem::registerMaskFunctions();
    zem::registerDispMessFunctions();
    zem::ZemDef().Initclass();
    zem::ZemDef().set(zem::ZD::User, "BENCH");
    zem::ZemDef().set(zem::ZD::UserNr, "7");

    const fsys::path root = fsys::path(benchdir::directory("oxa-bench-sqldump")) / "run";
    fsys::remove_all(root);
    if (!benchinstall::make(root, {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "DATAREF.txt"}, "KUNDEN",
                            "@ KUNDEN | Kunden\n"
                            "F KUNR   C  6 | Kundennummer\n"
                            "F NAME   C 30 | Name\n"
                            "F ORT    C 25 | Ort\n"
                            "F BETRAG N 10 2 | Betrag\n"
                            "F MENGE  N  6 | Menge\n"
                            "F DATUM  D  8 | Datum\n"
                            "F AKTIV  L  1 | aktiv\n"
                            "F NOTIZ  M 10 | Notiz\n"
                            "I KUNR | UPPER(KUNR) | Nummer\n"))
        return 1;
    const std::string table = zem::GenFname("KUNDEN", Value("M"), Value("D"));
    if (!xb::dbe::DbUseArea(true, "", table, "FILL", false))
        return 1;
    // The offset r % 2000 spreads the dates from 2020-01-01 to 1999 days later, 2025-06-22. Every
    // seventh record gets no date, so the dump also meets records whose DATUM was not written.
    const xb::Date first = xb::Date::fromYmd(2020, 1, 1);
    for (long r = 1; r <= records; ++r) {
        benchwrite::must(xb::dbe::DbAppend());
        xb::dbe::FieldPut("KUNR", Value(std::to_string(r)));
        xb::dbe::FieldPut("NAME", Value("Buchhandlung " + std::to_string(records - r)));
        xb::dbe::FieldPut("ORT", Value(r % 3 ? "Hamburg" : "München"));
        xb::dbe::FieldPut("BETRAG", Value(double(r % 100000) / 100.0));
        xb::dbe::FieldPut("MENGE", Value(double(r % 1000)));
        if (r % 7)
            xb::dbe::FieldPut("DATUM", Value(xb::Date(first.jd + int32_t(r % 2000))));
        xb::dbe::FieldPut("AKTIV", Value(r % 2 == 0));
    }
    xb::dbe::DbCloseArea();

    // The script and the dump land in the working directory.
    fsys::current_path(root);
    std::printf("dump of %ld records with the progress window:\n", records);
    int result = 0;
    for (int round = 0; round < rounds; ++round) {
        const double cpu = processCpu();
        const auto start = std::chrono::steady_clock::now();
        // The window is opened and closed inside the timed span, so its own cost counts against
        // the goal.
        const Value line = zem::ZemDispMess(Value("SQL dump erzeugen"));
        const std::string r = zem::UtSqlHandle(line, "Dstrucd", "KUNDEN  ", true);
        zem::ZemDispMessClose(line);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("  round %d: wall %.2f s, cpu %.2f s, %.1f MB%s%s\n", round + 1, wall, processCpu() - cpu,
                    double(fsys::file_size(root / "KUNDEN.csv")) / 1e6, r.empty() ? "" : ", result: ",
                    r.c_str());
        // An empty string from UtSqlHandle means success. One bad round settles the exit code, but
        // the remaining rounds still run and print.
        if (wall >= 10.0 || !r.empty())
            result = 2;
    }
    // Leaves the directory first, as the process would otherwise stand in a working directory that
    // the next line deletes.
    fsys::current_path(fsys::temp_directory_path());
    fsys::remove_all(root);
    return result;
}
