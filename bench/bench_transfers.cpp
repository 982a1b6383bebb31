// Open items handed over one by one into the open direct-debit set in one run, as the open-items list does:
// 1,000 items of 1,000 direct-debit customers into a set that holds 10,000 orders already, while a second
// process holds the set tables open; goal under 10 s for the 1,000. The customers have no bank connection:
// the run names their debits in one box at its end (counter boxes; a box is answered at once). The tables
// are made anew each run (in OXA_BENCH_DIR when set).
#include "bench/benchwrite.h"
#include "W32/transfers/sets.h"
#include "W32/transfers/transfers.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/testsupport/runtime.h"
#include "bench/benchdir.h"
#include "bench/benchinstall.h"
#include "bench/otherstation.h"
#include "platform/dbe/dbe.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace tr = w32::transfers;

constexpr int kOrders = 10000, kItems = 1000;
constexpr int kBrowse = 532;
constexpr const char* kSet = "0000000001";

std::string ref(int i)
{
    char text[16];
    std::snprintf(text, sizeof text, "%010d", 2000000000 + i);
    return text;
}

// The installation: the set of 10,000 orders (one detail each), 11,000 direct-debit customers and the
// 1,000 items of the last 1,000 of them.
bool tables()
{
    static const bool ready = [] {
        oxa::test::registerRuntime();
        tr::registerTransfers();
        zem::registerAliasRegistryFunctions();
        const std::filesystem::path root(benchdir::directory("oxa-bench-transfers"));
        std::filesystem::remove_all(root / "base");
        std::filesystem::remove_all(root / "install");
        if (!benchinstall::make(root, {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "DATAREF.txt", "ADRESSEN.txt",
                                       "MABANK.txt", "ZVEXPCTL.txt", "ZVEXPAUF.txt", "ZVDETAUF.txt"},
                                "WOPDEB", [] {
                                    std::ifstream in(std::filesystem::path(OXA_SOURCE_DIR) /
                                                     "install/dictionary/WOPDEB.txt");
                                    std::string text, line;
                                    while (std::getline(in, line))
                                        if (!line.starts_with("+"))
                                            text += line + "\n";
                                    return text;
                                }()))
            return false;
        auto fill = [](const char* table, int n, auto row) {
            if (!zem::NeUse(Value(table), Value("FILL"), Value(), Value(), Value(), Value(true)))
                return false;
            for (int i = 0; i < n; ++i) {
                benchwrite::must(dbe::DbAppend());
                row(i);
            }
            zem::NeUse(Value(), Value("FILL"));
            return true;
        };
        const xb::Date today = xb::Date::today();
        return fill("ZvExpCtl", 1,
                    [&](int) {
                        dbe::FieldPut("ZSNR", Value(kSet));
                        dbe::FieldPut("ZSDATUM", Value(today));
                        dbe::FieldPut("ZSTYP", Value("L"));
                        dbe::FieldPut("DTA", Value("J"));
                        dbe::FieldPut("ZSKONTO", Value("0012345678"));
                    }) &&
               fill("ZvExpAuf", kOrders,
                    [](int i) {
                        char nr[8];
                        std::snprintf(nr, sizeof nr, "%06d", (i + 1) % 1000000);
                        dbe::FieldPut("ZSNR", Value(kSet));
                        dbe::FieldPut("ZANR", Value(nr));
                        dbe::FieldPut("DATAREFNRK", Value(ref(i)));
                        dbe::FieldPut("BELNR", Value(std::to_string(100000 + i)));
                        dbe::FieldPut("ZABETRAG", Value(10.0));
                    }) &&
               fill("ZvDetAuf", kOrders,
                    [](int i) {
                        dbe::FieldPut("ZSNR", Value(kSet));
                        dbe::FieldPut("DATAREFNRK", Value(ref(i)));
                        dbe::FieldPut("BELNR", Value(std::to_string(100000 + i)));
                        dbe::FieldPut("ZABETRAG", Value(10.0));
                    }) &&
               fill("Adressen", kOrders + kItems,
                    [](int i) {
                        dbe::FieldPut("DATAREFNR", Value(ref(i)));
                        dbe::FieldPut("NAME", Value("Kunde " + std::to_string(i)));
                        dbe::FieldPut("LS", Value("J"));
                    }) &&
               fill("Wopdeb", kItems, [](int i) {
                   dbe::FieldPut("RECHNUNG", Value(std::to_string(500000 + i)));
                   dbe::FieldPut("DATUM", Value(xb::Date::fromYmd(2026, 12, 1)));
                   dbe::FieldPut("DATAREFNRK", Value(ref(kOrders + i)));
                   dbe::FieldPut("SUMMEB", Value(100.0 + i % 97));
               });
    }();
    return ready;
}

void BM_HandOverOpenItems(benchmark::State& state)
{
    if (!tables())
        return state.SkipWithError("no tables");
    benchstation::OtherStation other({"ZvExpCtl", "ZvExpAuf", "ZvDetAuf"});
    zem::NeUse(Value("Wopdeb"), Value("OP"));
    zem::NeUse(Value("Adressen"), Value("AD"));
    zem::Nesetorder(Value("ADRDREF"));
    zem::MskAliasAdd(Value(kBrowse), Value("OP"), Value(9));
    zem::MskAliasAdd(Value(kBrowse), Value("AD"), Value(27));
    int added = 0, boxes = 0;
    const zem::MessageBoxFn before = zem::setMessageBoxFn([&boxes](const zem::MessageBox&) {
        ++boxes;
        return 1;
    });
    for (auto _ : state) {
        // As the hand-over does: the set tables stay open for the run.
        tr::CollectionRun run;
        dbe::DbSelectArea("OP");
        dbe::DbGoTop();
        for (int i = 0; i < kItems && !dbe::Eof(); ++i, dbe::DbSkip(1))
            added += tr::ZvSetAusOp(Value(kBrowse), Value());
    }
    zem::setMessageBoxFn(before);
    state.counters["added"] = added;
    state.counters["boxes"] = boxes;
}
// Once: the items go into the set, a second round would find them all there.
BENCHMARK(BM_HandOverOpenItems)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
