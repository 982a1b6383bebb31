// The rebuild of the sales statistics over 100,000 archived document lines (10,000 invoices and credit
// notes of 10 lines, half of them priced with VAT, 2,000 customers, 2,000 articles) while a second
// process holds the archive tables open, as another station would. A plain program; prints the median
// wall time of five rebuilds and the number of rows they give. Goal: under 2 s.
//
//   bench_statistics [lines]
#include "bench/benchwrite.h"
#include "bench/benchinstall.h"
#include "W32/statistics/rebuild.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/runtime.h"
#include "app/registerall.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/tablecreate.h"
#include "platform/value/date.h"
#include "platform/xbp/guithread.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fsys = std::filesystem;
namespace dbe = xb::dbe;
using xb::Value;

namespace {

// Builds a key of one letter and nine digits, which exactly fills the C 10 reference fields:
// ref('K', 12) gives K000000012. The tables are joined by calling it with the same letter and
// number, so header, line, customer and article must agree on both. The modulo holds the width by
// wrapping numbers from 1,000,000,000 on.
std::string ref(char kind, long n)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%c%09ld", kind, n % 1000000000);
    return buf;
}

// Creates the table, opens it exclusively and appends the rows. Each row is appended before the
// callback runs, so the callback's FieldPut calls land in that new record and it must not leave
// another work area selected. Returns false when the table cannot be created or opened. The area
// is closed at the end, which lets the second process open the table shared later.
bool fill(const char* table, const dbe::Structure& fields, long rows, const std::function<void(long)>& row)
{
    xb::ErrorRef err;
    const std::string path = zem::GenFname(table);
    if (!dbe::createTable(path, fields, err) || !dbe::DbUseArea(true, "", path, "FILL", false, false))
        return false;
    for (long r = 0; r < rows; ++r) {
        benchwrite::must(dbe::DbAppend());
        row(r);
    }
    dbe::DbCommit();
    dbe::DbCloseArea();
    return true;
}

}  // namespace

// The order of the stages matters: the tables are filled and closed first, then the second process
// is forked, and only then is the GUI application created, so that the child does not inherit one.
int main(int argc, char** argv)
{
    const long lines = argc > 1 ? std::atol(argv[1]) : 100000;
    // At least one document is made, even for fewer than ten lines.
    const long docs = std::max(1L, lines / 10), customers = 2000, articles = 2000;
    oxa::test::registerRuntime();
    oxa::registerAllFunctions();
    zem::ZemDef().Initclass();
    zem::ZemDef().set(zem::ZD::User, "BENCH");
    zem::ZemDef().set(zem::ZD::UserNr, "7");
    zem::ZemDef().set(zem::ZD::IsDataServer, true);  // unattended: a message goes to the event log

    const fsys::path root = fsys::temp_directory_path() / ("oxa-bench-statistics-" + std::to_string(::getpid()));
    fsys::remove_all(root);
    // The posting log too: its file lock is the posting lock the rebuild holds.
    if (!benchinstall::make(root,
                            {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "DATAREF.txt", "ADRESSEN.txt",
                             "WVERBLOG.txt"},
                            "WKUMSATZ",
                            "@ WKUMSATZ | Umsatzstatistik\n"
                            "F DATAREFNRD C 10 | Referenz\nF ZUSATZ C 10 | Art\nF MONAT C 2 | Monat\n"
                            "F JAHR C 4 | Jahr\nF UMSATZ N 14 2 | Umsatz\nF MENGE N 12 2 | Menge\n"
                            "F ROHGEWINN N 14 2 | Rohgewinn\nF VERBREF C 10 | Buchung\n"
                            "I WKUKMOJA | DATAREFNRD+ZUSATZ+MONAT+JAHR | Schlüssel\n"))
        return 1;
    zem::ZemDef().set(zem::ZD::PAth, Value((root / "base").string()));
    zem::ZemDef().set(zem::ZD::MAndNr, Value("M0001"));
    // The day stays within 1 to 28, so every combination is a valid date. Document 100 gives
    // 2022-05-17: 100 % 7 = 2, 100 % 12 = 4, 100 % 28 = 16. Header and lines both use this
    // function and so carry the same date.
    auto date = [](long n) { return xb::Date::fromYmd(2020 + int(n % 7), int(n % 12) + 1, int(n % 28) + 1); };
    // This table is not created here as fill does it; it has to exist from the installation made
    // above.
    if (!dbe::DbUseArea(true, "", zem::GenFname("Adressen"), "ADR", false, false))
        return 1;
    for (long c = 0; c < customers; ++c) {
        benchwrite::must(dbe::DbAppend());
        dbe::FieldPut("DATAREFNR", Value(ref('K', c)));
    }
    dbe::DbCommit();
    dbe::DbCloseArea();
    if (!fill("WhRech",
              {{"DATAREFNR", 'C', 10}, {"DATAREFNRK", 'C', 10}, {"TYP", 'C', 1}, {"SUMME", 'N', 12, 2},
               {"DATUM", 'D', 8}, {"MITMWST", 'C', 1}, {"MWST_1", 'N', 5, 2}, {"MWST_2", 'N', 5, 2}},
              docs,
              [&](long d) {
                  dbe::FieldPut("DATAREFNR", Value(ref('D', d)));
                  dbe::FieldPut("DATAREFNRK", Value(ref('K', d % customers)));
                  // Every twentieth document is a credit note, starting with document 0. The lines
                  // below test the same condition, so GUTSCHRIFT and the sign of GESAMT agree with
                  // this type.
                  dbe::FieldPut("TYP", Value(d % 20 == 0 ? "G" : "R"));
                  dbe::FieldPut("SUMME", Value(double(d % 500) + 0.25));
                  dbe::FieldPut("DATUM", Value(date(d)));
                  dbe::FieldPut("MITMWST", Value(d % 2 ? "J" : "N"));
                  dbe::FieldPut("MWST_1", Value(7.0));
                  dbe::FieldPut("MWST_2", Value(19.0));
              }) ||
        !fill("WhRePos",
              {{"DATAREFNRR", 'C', 10}, {"DATAREFNRA", 'C', 10}, {"RVERWEIS", 'C', 14}, {"GUTSCHRIFT", 'L', 1},
               {"MENGE", 'N', 10, 2}, {"GESAMT", 'N', 12, 2}, {"MWST", 'N', 2}, {"PTEXT", 'L', 1}},
              lines, [&](long l) {
                  const long d = l / 10;
                  char verweis[40];
                  // Six digits and the eight of the date fill the C 14 field exactly: document 100
                  // gives 00010020220517.
                  std::snprintf(verweis, sizeof verweis, "%06ld%s", d % 1000000, date(d).toDtos().c_str());
                  dbe::FieldPut("DATAREFNRR", Value(ref('D', d)));
                  dbe::FieldPut("DATAREFNRA", Value(ref('A', (l * 7) % articles)));
                  dbe::FieldPut("RVERWEIS", Value(verweis));
                  dbe::FieldPut("GUTSCHRIFT", Value(d % 20 == 0));
                  dbe::FieldPut("MENGE", Value(double(l % 5 + 1)));
                  dbe::FieldPut("GESAMT", Value((d % 20 == 0 ? -1 : 1) * double(l % 97) * 1.07));
                  dbe::FieldPut("MWST", Value(double(l % 3)));
                  // The last line of each ten is marked, though it carries a quantity and an
                  // amount like the others.
                  dbe::FieldPut("PTEXT", Value(l % 10 == 9));
              })) {
        std::fprintf(stderr, "no archive tables\n");
        return 1;
    }

    // The other station: holds both archive tables open, shared, until this program ends.
    int ready[2];
    if (::pipe(ready) != 0)
        return 1;
    // The child opens the tables itself, reports one byte and then sleeps in pause until it is
    // killed, so it does not run on into the measurement.
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(ready[0]);
        dbe::DbUseArea(true, "", zem::GenFname("WhRech"), "H1", true, false);
        dbe::DbUseArea(true, "", zem::GenFname("WhRePos"), "H2", true, false);
        const char ok = dbe::Used() ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    // Preset to n for a child that ends without reporting: the parent has closed its own write
    // end, so read then returns at once with nothing and the value stays.
    char ok = 'n';
    (void)!::read(ready[0], &ok, 1);
    // The child would sleep on after this program, so it is killed before the early return.
    if (ok != 'y') {
        std::fprintf(stderr, "the second process could not open the archive\n");
        ::kill(holder, SIGKILL);
        return 1;
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    xb::xbp::ensureGuiApplication();
    std::vector<double> wall;
    bool all = true;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        // The call stands left of the && so that a failed round does not keep the later ones from
        // running; otherwise their times would be those of doing nothing.
        all = w32::statistics::TrvDebReorgRun() && all;
        wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // Once sorted, index 2 is the median of the five rounds, and the first and last entries are
    // the fastest and slowest.
    std::sort(wall.begin(), wall.end());
    dbe::DbUseArea(true, "", zem::GenFname("WkUmsatz"), "CHECK", true, true);
    std::printf("rebuild over %ld lines of %ld documents: median %.2f s (min %.2f, max %.2f), %u rows%s\n", lines,
                docs, wall[2], wall.front(), wall.back(), dbe::LastRec(), all ? "" : ", A RUN FAILED");
    dbe::DbCloseArea();
    fsys::remove_all(root);
    // The exit code tells only whether the rebuilds succeeded; the time goal is left to the reader
    // of the printed line.
    return all ? 0 : 1;
}
