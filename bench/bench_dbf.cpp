// Table engine: append, goto and sequential skip over 1,000,000 records, shared and exclusive.
#include "bench/benchwrite.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/testsupport/tempdir.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

using namespace xb;
using namespace xb::dbe;

namespace {

constexpr int kRecords = 1000000;

// The static directory is made on the first call and kept, so every call names the same file and
// the benchmarks can share the table.
std::string scratchTable()
{
    static const oxa::test::TempDir dir("oxa-bench-dbf");  // removed when the program ends
    return dir.file("bench.dbf");
}

// The benchmarks address fields by position, counted from 1: fieldPut(2, ...) writes KUNR.
// Changing the order here means changing those numbers.
const Structure kFields = {{"NAME", 'C', 30, 0}, {"KUNR", 'N', 8, 0}, {"BETRAG", 'N', 12, 2}, {"DATUM", 'D', 8, 0}};

std::unique_ptr<WorkArea> openBench(bool shared)
{
    ErrorRef err;
    return WorkArea::open({scratchTable(), "", shared, false}, err);
}

// Appends kRecords records with every field assigned.
void BM_Append(benchmark::State& state)
{
    bool shared = state.range(0) != 0;
    for (auto _ : state) {
        // The table is created anew and opened outside the timing, so each pass appends to an
        // empty file.
        state.PauseTiming();
        DbCreate(scratchTable(), kFields);
        auto wa = openBench(shared);
        state.ResumeTiming();
        for (int i = 0; i < kRecords; ++i) {
            benchwrite::must(wa->append());
            benchwrite::must(wa->fieldPut(1, Value("Kunde")));
            benchwrite::must(wa->fieldPut(2, Value(i)));
            benchwrite::must(wa->fieldPut(3, Value(i * 0.01)));
            // The dates repeat every 1,000 records: record index 1,234 gets day number 2460234.
            benchwrite::must(wa->fieldPut(4, Value(Date(2460000 + i % 1000))));
        }
        // Unlock and commit lie inside the timed part, so writing out what is still pending counts
        // as part of appending.
        wa->unlock();
        benchwrite::must(wa->commit());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The table of the append benchmark, built once when needed.
void ensureTable()
{
    // A table with exactly kRecords records is taken as it is; otherwise it is rebuilt with KUNR
    // alone, the only field the reading benchmarks use.
    auto wa = openBench(true);
    if (wa && wa->lastRec() == uint32_t(kRecords))
        return;
    // Closes the work area before the same file is created again.
    wa.reset();
    DbCreate(scratchTable(), kFields);
    wa = openBench(false);
    for (int i = 0; i < kRecords; ++i) {
        benchwrite::must(wa->append());
        benchwrite::must(wa->fieldPut(2, Value(i)));
    }
}

void BM_Goto(benchmark::State& state)
{
    ensureTable();
    auto wa = openBench(state.range(0) != 0);
    // The fixed seed gives the shared and the exclusive run the same sequence of records. The
    // range 1 to kRecords includes both ends, so each pick is an existing record.
    std::mt19937 rng(7);
    std::uniform_int_distribution<uint32_t> pick(1, kRecords);
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) {
            wa->goTo(pick(rng));
            sum += wa->fieldGet(2).asNum();
        }
    }
    // Keeps the compiler from dropping the reads, whose sum is not used otherwise.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Skip(benchmark::State& state)
{
    ensureTable();
    auto wa = openBench(state.range(0) != 0);
    double sum = 0;
    for (auto _ : state) {
        // No order is set, so the walk follows the record numbers up to the end of the file.
        for (wa->goTop(); !wa->eof(); wa->skip(1))
            sum += wa->fieldGet(2).asNum();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

}  // namespace

// Argument: 1 = shared, 0 = exclusive.
BENCHMARK(BM_Append)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Goto)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Skip)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

// Written out instead of BENCHMARK_MAIN so that the scratch directory can be removed after the
// last benchmark.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove_all(std::filesystem::path(scratchTable()).parent_path());
    return 0;
}
