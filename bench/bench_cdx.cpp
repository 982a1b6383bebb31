// The CDX engine on 1,000,000 records with a character and a numeric tag: appending in shared mode with
// both tags maintained, random exact seeks, a full walk in index order, and a reindex.
#include "bench/benchwrite.h"
#include "bench/benchdir.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/tools/tools.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

using namespace xb;
using namespace xb::dbe;

namespace {

// OXA_BENCH_RECORDS overrides the table size for a quick run.
const uint32_t kRecords = getenv("OXA_BENCH_RECORDS") ? uint32_t(std::atol(getenv("OXA_BENCH_RECORDS"))) : 1000000;

std::string tablePath()
{
    // OXA_BENCH_DIR keeps the table between runs (the walk, seek and reindex runs then reuse it).
    return benchdir::directory("oxa-bench-cdx") + "/big.dbf";
}

std::string nameOf(uint32_t i)
{
    static const char* stems[] = {"Müller", "Maier", "Schröder", "Öztürk", "Zimmermann", "Bauer", "Straßer"};
    return std::string(stems[i % 7]) + std::to_string((i * 2654435761u) % 1000003u);
}

void setUp()
{
    static bool done = [] {
        dbeSys();
        registerToolsFunctions();
        return true;
    }();
    (void)done;
}

OrderLayer& orders() { return OrderLayer::ensure(*current()); }

bool g_built = false;

void buildTable(benchmark::State* state)
{
    setUp();
    DbCloseAll();
    std::filesystem::remove(tablePath());
    std::filesystem::remove(std::filesystem::path(tablePath()).replace_extension(".cdx"));
    DbCreate(tablePath(), Structure{{"NAME", 'C', 20, 0}, {"NUM", 'N', 10, 0}});
    DbUseArea(true, "FOXCDX", tablePath(), "BIG", false, false);
    for (auto [tag, key] : {std::pair{"NAME", "NAME"}, std::pair{"NUM", "NUM"}}) {
        OrderCreateSpec request;
        request.tag = tag;
        request.keyText = key;
        orders().create(*current(), request);
    }
    DbCloseAll();
    DbUseArea(true, "FOXCDX", tablePath(), "BIG", true, false);
    if (state)
        state->ResumeTiming();
    for (uint32_t i = 0; i < kRecords; ++i) {
        benchwrite::must(DbAppend());
        FieldPut(1, Value(nameOf(i)));
        FieldPut(2, Value(double((i * 7919u) % 5000011u)));
        DbUnlock();
    }
    if (state)
        state->PauseTiming();
    DbCloseAll();
    g_built = true;
}

void openBig(bool shared)
{
    setUp();
    if (!g_built && !(getenv("OXA_BENCH_DIR") && std::filesystem::exists(tablePath())))
        buildTable(nullptr);
    DbCloseAll();
    DbUseArea(true, "FOXCDX", tablePath(), "BIG", shared, false);
}

void BM_AppendShared(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        buildTable(&state);
        state.ResumeTiming();
    }
    state.counters["records"] = kRecords;
}
BENCHMARK(BM_AppendShared)->Iterations(1)->Unit(benchmark::kMillisecond);

// Argument: 0 = exclusive open (the figures of the targets), 1 = shared, as the program opens tables
// (every seek and step then takes the index lock).
void BM_RandomExactSeeks(benchmark::State& state)
{
    openBig(state.range(0) != 0);
    std::vector<Value> keys;
    std::mt19937 rng(3);
    for (int i = 0; i < 100000; ++i)
        keys.emplace_back(double((uint32_t(rng() % kRecords) * 7919u) % 5000011u));
    OrderLayer& l = orders();
    l.setFocus(*current(), l.orderByName("NUM"));
    uint32_t found = 0;
    for (auto _ : state)
        for (const Value& k : keys)
            found += DbSeek(k);
    state.counters["found"] = found;
    DbCloseAll();
}
BENCHMARK(BM_RandomExactSeeks)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WalkInIndexOrder(benchmark::State& state)
{
    openBig(state.range(0) != 0);
    OrderLayer& l = orders();
    l.setFocus(*current(), l.orderByName("NAME"));
    uint32_t n = 0;
    for (auto _ : state)
        for (DbGoTop(); !Eof(); DbSkip(1))
            ++n;
    state.counters["records"] = n;
    DbCloseAll();
}
BENCHMARK(BM_WalkInIndexOrder)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Reindex(benchmark::State& state)
{
    openBig(false);
    for (auto _ : state)
        orders().rebuild(*current());
    DbCloseAll();
}
BENCHMARK(BM_Reindex)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    DbCloseAll();
    return 0;
}
