// The table run of the dictionary (pack and reindex of one table) over 100,000 records, once without and
// once with the progress window open: the run calls ZemDispDetails for every record, and the window may
// cost at most a fifth more. A plain program; prints the median wall and CPU times of five rounds and their
// ratios.
//
//   bench_progress [records]
#include "bench/benchwrite.h"
#include "bench/benchinstall.h"
#include "WFUNX/dictionary/tablerun.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/runtime.h"
#include "platform/dbe/dbe.h"
#include "platform/xbp/guithread.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace fsys = std::filesystem;
using xb::Value;

namespace {

struct Times {
    double wall = 0;
    double cpu = 0;  // of the calling thread, which is also the GUI thread that paints the window
};

double threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

Times measure(const std::function<void()>& fn)
{
    const double cpu = threadCpu();
    const auto start = std::chrono::steady_clock::now();
    fn();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), threadCpu() - cpu};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    xb::xbp::ensureGuiApplication();
    const long records = argc > 1 ? std::atol(argv[1]) : 100000;
    oxa::test::registerRuntime();
    zem::registerMaskFunctions();
    zem::registerDispMessFunctions();
    zem::ZemDef().Initclass();
    zem::ZemDef().set(zem::ZD::User, "BENCH");
    zem::ZemDef().set(zem::ZD::UserNr, "7");

    const fsys::path root = fsys::temp_directory_path() / ("oxa-bench-progress-" + std::to_string(::getpid()));
    fsys::remove_all(root);
    if (!benchinstall::make(root, {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "DATAREF.txt"}, "KUNDEN",
                            "@ KUNDEN | Kunden\n"
                            "F KUNR   C  6 | Kundennummer\n"
                            "F NAME   C 20 | Name\n"
                            "F BETRAG N  8 2 | Betrag\n"
                            "I KUNR | UPPER(KUNR) | Nummer\n"
                            "I NAME | UPPER(NAME)+KUNR | Name\n"))
        return 1;
    const std::string table = zem::GenFname("KUNDEN", Value("M"), Value("D"));
    if (!xb::dbe::DbUseArea(true, "", table, "FILL", false))
        return 1;
    for (long r = 1; r <= records; ++r) {
        benchwrite::must(xb::dbe::DbAppend());
        xb::dbe::FieldPut("KUNR", Value(std::to_string(r)));
        xb::dbe::FieldPut("NAME", Value("Kunde " + std::to_string(records - r)));
        xb::dbe::FieldPut("BETRAG", Value(double(r % 1000)));
    }
    xb::dbe::DbCloseArea();

    // Five rounds, the order of the two runs swapped each round so that neither always follows the other
    // (the run before leaves dirty pages to write back); the medians are compared. On a busy machine the
    // wall times scatter: the thread's CPU time, which holds the run and the window's painting, decides.
    constexpr int kRounds = 5;
    std::vector<double> plainWall, plainCpu, shownWall, shownCpu;
    auto runPlain = [&] {
        const Times t = measure([] { zem::UtHandle(Value(), "Dstrucd", "KUNDEN"); });
        plainWall.push_back(t.wall);
        plainCpu.push_back(t.cpu);
    };
    auto runShown = [&] {
        const Times t = measure([] {
            const Value line = zem::ZemDispMess(Value("Dateien Reorg "));
            zem::UtHandle(line, "Dstrucd", "KUNDEN");
            zem::ZemDispMessClose(line);
        });
        shownWall.push_back(t.wall);
        shownCpu.push_back(t.cpu);
    };
    for (int round = 0; round < kRounds; ++round) {
        if (round % 2 == 0) {
            runPlain();
            runShown();
        } else {
            runShown();
            runPlain();
        }
    }
    const double pw = median(plainWall), sw = median(shownWall), pc = median(plainCpu), sc = median(shownCpu);
    std::printf("table run of %ld records, medians of %d rounds without / with the progress window:\n"
                "  wall %.3f s / %.3f s: ratio %.2f\n  cpu  %.3f s / %.3f s: ratio %.2f (limit 1.20)\n",
                records, kRounds, pw, sw, sw / pw, pc, sc, sc / pc);
    // Where the difference goes: opening and closing the window, one repaint of the line, and the details
    // alone as the run passes them (what one record pays while the line is not repainted).
    std::vector<double> openClose, paints;
    for (int i = 0; i < 5; ++i)
        openClose.push_back(measure([] { zem::ZemDispMessClose(zem::ZemDispMess(Value("Dateien Reorg "))); }).cpu);
    const Value line = zem::ZemDispMess(Value("Dateien Reorg "));
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(110));
        paints.push_back(measure([&] { zem::ZemDispDetails(Value("Kunden : " + std::to_string(i)), line); }).cpu);
    }
    const Times calls = measure([&] {
        for (long r = 1; r <= records; ++r) {
            char counter[64];
            std::snprintf(counter, sizeof counter, " %10ld/%10ld", r, records);
            zem::dictProgress(line, std::string("Kunden : ") + counter);
        }
    });
    zem::ZemDispMessClose(line);
    std::printf("  open and close %.2f ms, one repaint %.2f ms, one detail %.2f us (cpu)\n", median(openClose) * 1e3,
                median(paints) * 1e3, calls.cpu / double(records) * 1e6);
    fsys::remove_all(root);
    return sc / pc <= 1.2 ? 0 : 2;
}
