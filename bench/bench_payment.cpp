// Payments posted one after another, as the clerk does from "Forderungen": 200 payments, each within the
// cash-discount period and settled with the discount split over two VAT rates (payment archive row,
// three journal lines, the item deleted, the customer's dunning flag and the latest payment date written),
// in a shared installation of 100,000 open items and 50,000 archived payments whose tables a second
// process holds open; goal under 3 ms per posting of a run. The tables are made anew each run (in OXA_BENCH_DIR
// when set).
#include "bench/benchwrite.h"
#include "W32/documents/posting.h"
#include "W32/openitems/openitems.h"
#include "W32/openitems/payment.h"
#include "W32/openitems/rules.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/shell/lingering.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/runtime.h"
#include "bench/benchdir.h"
#include "bench/benchinstall.h"
#include "bench/otherstation.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/dbffile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace doc = w32::documents;
namespace op = w32::openitems;

constexpr int kItems = 100000, kArchived = 50000, kPostings = 200;
constexpr const char* kCustomer = "0000000101";  // the demo customer 10000

bool tables()
{
    static const bool ready = [] {
        oxa::test::registerRuntime();
        op::registerOpenItems();
        zem::registerAliasRegistryFunctions();
        const std::filesystem::path root(benchdir::directory("oxa-bench-payment"));
        std::filesystem::remove_all(root / "base");
        std::filesystem::remove_all(root / "install");
        std::filesystem::create_directories(root / "install" / "dictionary");
        std::ofstream(root / "install" / "dictionary" / "WZLGEIN.txt") << benchinstall::withoutDemoRows("WZLGEIN.txt");
        if (!benchinstall::make(root, {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "DATAREF.txt", "DBCHANGE.txt",
                                       "ADRESSEN.txt", "MVALUES.txt", "WKONTEN.txt", "DTVBUCH.txt", "WVERBLOG.txt",
                                       "ZVEXPCTL.txt", "ZVDETAUF.txt"},
                                "WOPDEB", benchinstall::withoutDemoRows("WOPDEB.txt")))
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
        return fill("Wopdeb", kItems,
                    [](int i) {
                        dbe::FieldPut("DATAREFNR", Value(std::to_string(1000000000 + i)));
                        dbe::FieldPut("TYP", Value("R"));
                        dbe::FieldPut("RECHNUNG", Value(std::to_string(100000 + i)));
                        dbe::FieldPut("DATUM", Value(xb::Date::fromYmd(2026, 12, 1)));
                        dbe::FieldPut("KUNR", Value("10000"));
                        dbe::FieldPut("DATAREFNRK", Value(kCustomer));
                        dbe::FieldPut("DATAREFNRR", Value(std::to_string(2000000000 + i)));
                        dbe::FieldPut("SUMMEB", Value(100.0 + i % 97));
                        dbe::FieldPut("MITMWST", Value("J"));
                        dbe::FieldPut("VERMWST_1", Value(60.0));
                        dbe::FieldPut("VERMWST_2", Value(40.0));
                    }) &&
               fill("WZlgEin", kArchived, [](int i) {
                   dbe::FieldPut("DATAREFNR", Value(std::to_string(3000000000LL + i)));
                   dbe::FieldPut("SUMMEB", Value(50.0));
                   dbe::FieldPut("DATUM", Value(xb::Date::fromYmd(2026, 1 + i % 12, 1)));
                   dbe::FieldPut("RECHNUNG", Value(std::to_string(i)));
                   dbe::FieldPut("DATAREFNRR", Value(std::to_string(2100000000 + i)));
               });
    }();
    return ready;
}

void BM_PostPayments(benchmark::State& state)
{
    if (!tables())
        return state.SkipWithError("no tables");
    benchstation::OtherStation other({"Wopdeb", "WZlgEin", "DtvBuch", "Adressen", "MValues"});
    if (!zem::NeUse(Value("Wopdeb"), Value("OP")) || !zem::NeUse(Value("Adressen"), Value("AD")) ||
        !zem::NeUse(Value("Wkonten"), Value("WK")) || !zem::NeUse(Value("MValues"), Value("PAR")))
        return state.SkipWithError("tables not opened");
    dbe::DbSelectArea("AD");
    zem::Nesetorder(Value("ADRDREF"));
    dbe::DbSelectArea("PAR");
    benchwrite::must(zem::NeRLock(Value("PAR")));
    for (const auto& [name, v] : {std::pair{"ZEDATEV", Value("J")}, {"DATEVAN", Value("J")},
                                  {"SKONTOWA1", Value("8736")}, {"SKONTOWA2", Value("8735")}})
        dbe::FieldPut(name, v);
    zem::NeUnlock(Value("PAR"));
    zem::ZemDef().set(zem::ZD::ValAlias, Value("PAR"));
    zem::MskAliasAdd(Value(op::kOpenItemList), Value("OP"), Value(9));
    zem::MskAliasAdd(Value(op::kOpenItemList), Value("AD"), Value(27));
    zem::MskAliasAdd(Value(op::kOpenItemList), Value("WK"), Value(31));
    // Yes to settling and yes to the discount.
    auto previous = zem::setMessageBoxFn([](const zem::MessageBox&) { return 1; });
    dbe::DbSelectArea("OP");
    dbe::DbGoTop();
    int posted = 0;
    std::optional<op::PaymentRun> run;
    if (state.range(0) == 1)
        run.emplace(kPostings);
    const bool apart = state.range(0) == 2;
    // As in the program: a payment's tables linger for the next one.
    zem::setLingerTime(std::chrono::seconds(60));
    const uint64_t syncs = dbe::tableFileSyncs();
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration between{};
    for (auto _ : state) {
        for (int i = 0; i < kPostings && !dbe::Eof(); ++i) {
            dbe::DbSelectArea("OP");
            const double amount = dbe::FieldGet("SUMMEB").toNum() - 2;
            op::WOpdBuchen(Value(amount), Value(xb::Date::fromYmd(2026, 12, 10)), Value("Bank"), Value("OP"),
                           Value(op::kOpenItemList), Value(), Value("532M"));
            // The settled item is gone; the area stands on the next one.
            ++posted;
            if (apart) {
                // What the event loop does before the clerk's next key: the payment's files reach the disk,
                // its row is marked and the lock goes back. Not the clerk's wait.
                const auto paused = std::chrono::steady_clock::now();
                doc::WVerbSettle();
                between += std::chrono::steady_clock::now() - paused;
            }
        }
    }
    run.reset();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start - between).count();
    zem::closeLingering();
    zem::setLingerTime({});
    zem::setMessageBoxFn(previous);
    for (const char* alias : {"OP", "AD", "WK", "PAR"})
        zem::NeUse(Value(), Value(alias));
    state.counters["postings"] = posted;
    state.counters["ms_per_posting"] = posted ? ms / posted : 0;
    // Table files flushed (their memo and index files besides): the log's, the archive's, the journal's, the item's.
    state.counters["table_flushes_per_posting"] = posted ? double(dbe::tableFileSyncs() - syncs) / posted : 0;
}
// Once: each round deletes the items it settles. 0: each payment alone, as one posted from the list, one
// after the other (its log row flushed before its steps, their files while the next one goes on); 1: the
// payments as one run (PaymentRun); 2: each alone as the clerk posts them, the time the clerk waits for each
// (the previous one's files on disk and the lock given back between them, as the event loop does).
BENCHMARK(BM_PostPayments)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
