// A customer's open-item totals (WOpdCalc), as the credit-limit check of a document header asks for them:
// one customer with 2,000 items in a shared Wopdeb of 200,000 items of 100 customers, each item with two
// discount periods, a net term and part payments; goal under 50 ms. The tables are made anew each run
// (in OXA_BENCH_DIR when set).
#include "bench/benchwrite.h"
#include "W32/openitems/openitems.h"
#include "W32/openitems/rules.h"
#include "W32/openitems/totals.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/runtime.h"
#include "bench/benchdir.h"
#include "bench/benchinstall.h"
#include "platform/dbe/dbe.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace op = w32::openitems;

constexpr int kItems = 200000;
constexpr int kCustomers = 100;  // item i belongs to customer i % kCustomers: 2,000 items each
constexpr const char* kCustomer = "0000000101";

// The references of the demo addresses and of customers without an address: 0000000101, 0000000102, ...
std::string customerRef(int i)
{
    char ref[16];
    std::snprintf(ref, sizeof ref, "%010d", 101 + i % kCustomers);
    return ref;
}

// Builds the installation and its items, then opens the three tables shared.
bool tables()
{
    static const bool ready = [] {
        oxa::test::registerRuntime();
        op::registerOpenItems();
        zem::registerAliasRegistryFunctions();
        const std::filesystem::path root(benchdir::directory("oxa-bench-openitems"));
        std::filesystem::remove_all(root / "base");
        std::filesystem::remove_all(root / "install");
        if (!benchinstall::make(root, {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "DATAREF.txt",
                                                "ADRESSEN.txt", "MVALUES.txt"},
                                         "WOPDEB", [] {
                                             std::ifstream in(std::filesystem::path(OXA_SOURCE_DIR) /
                                                              "install/dictionary/WOPDEB.txt");
                                             std::string text, line;
                                             // The table without its demo rows.
                                             while (std::getline(in, line))
                                                 if (!line.starts_with("+"))
                                                     text += line + "\n";
                                             return text;
                                         }()))
            return false;
        {
            if (!zem::NeUse(Value("Wopdeb"), Value("FILL"), Value(), Value(), Value(), Value(true)))
                return false;
            for (int i = 0; i < kItems; ++i) {
                benchwrite::must(dbe::DbAppend());
                const xb::Date datum = xb::Date::fromYmd(2026, 1 + i % 12, 1 + i % 28);
                dbe::FieldPut("DATAREFNR", Value(std::to_string(1000000000 + i)));
                dbe::FieldPut("TYP", Value(i % 50 == 0 ? "G" : "R"));
                dbe::FieldPut("RECHNUNG", Value(std::to_string(100000 + i)));
                dbe::FieldPut("DATUM", Value(datum));
                dbe::FieldPut("DATAREFNRK", Value(customerRef(i)));
                dbe::FieldPut("SUMMEB", Value(100.0 + i % 997));
                dbe::FieldPut("BEZAHLT", Value(double(i % 7)));
                dbe::FieldPut("NETTO", Value(30));
                dbe::FieldPut("SKTO1TAGE", Value(10));
                dbe::FieldPut("SKTO1PCT", Value(2.0));
                dbe::FieldPut("SKTO2TAGE", Value(20));
                dbe::FieldPut("SKTO2PCT", Value(1.0));
                dbe::FieldPut("BETRAGOSK", Value(98.0 + i % 997));
            }
            zem::NeUse(Value(), Value("FILL"));
        }
        if (!zem::NeUse(Value("Wopdeb"), Value("OP")) || !zem::NeUse(Value("Adressen"), Value("AD")) ||
            !zem::NeUse(Value("MValues"), Value("PAR")))
            return false;
        dbe::DbSelectArea("AD");
        zem::Nesetorder(Value("ADRDREF"));
        dbe::DbSelectArea("PAR");
        benchwrite::must(zem::NeRLock(Value("PAR")));
        dbe::FieldPut("MAHNTAGE1", Value(10));
        dbe::FieldPut("MAHNTAGE2", Value(20));
        zem::NeUnlock(Value("PAR"));
        zem::ZemDef().set(zem::ZD::ValAlias, Value("PAR"));
        zem::MskAliasAdd(Value(op::kOpenItemList), Value("OP"), Value(9));
        zem::MskAliasAdd(Value(op::kOpenItemList), Value("AD"), Value(27));
        return true;
    }();
    return ready;
}

void BM_CustomerTotals(benchmark::State& state)
{
    if (!tables())
        return state.SkipWithError("no tables");
    op::setOpToday(xb::Date::fromYmd(2026, 12, 13));
    double total = 0, count = 0;
    for (auto _ : state) {
        auto t = op::WOpdCalc(Value(kCustomer), Value(op::kOpenItemList));
        total = t->OpGesamt.toNum();
        count = t->OpMenge.toNum();
    }
    state.counters["items"] = count;
    state.counters["total"] = total;
}
BENCHMARK(BM_CustomerTotals)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
