// Report output: one record's report fields defined through the stored-text wrappers, and a bare wrapper
// call, against the per-record budget of a list print.
#include "WFUNX/output/llbinding.h"
#include "WFUNX/output/outputfunctions.h"
#include "WFUNX/shell/shell.h"
#include "platform/macro/macro.h"
#include "platform/report/job.h"
#include "platform/tools/tools.h"
#include "platform/value/block.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using xb::Value;

struct Setup {
    Setup()
    {
        xb::registerToolsFunctions();
        zem::registerShellFunctions();
        zem::registerOutputFunctions();
    }
};

void run(benchmark::State& state, const char* text, std::vector<Value> args)
{
    static Setup setup;
    zem::ll13ModuleInit();
    int job = xb::report::jobOpen();
    std::vector<Value> all(1, Value(double(job)));
    all.insert(all.end(), args.begin(), args.end());
    Value block = xb::compileText(text).block;
    for (auto _ : state)
        benchmark::DoNotOptimize(xb::evalBlock(block, xb::Args(all)));
    xb::report::jobClose(job);
    zem::ll13ModuleExit();
}

// Six fields as the list prints define them per record: numbers, a date (three formula calls), texts.
void BM_DefineRecordFields(benchmark::State& state)
{
    run(state,
        "{|j, n, d, t| DefLLField(j, 'Nr', t), DefLLField(j, 'Titel', t), DefLLField(j, 'Autor', t), "
        "DefLLField(j, 'Menge', n), DefLLField(j, 'Preis', n), DefLLField(j, 'Datum', d)}",
        {Value(19.95), Value(xb::Date::fromYmd(2026, 12, 24)), Value("Die Blechtrommel")});
}
BENCHMARK(BM_DefineRecordFields);

void BM_WrapperCall(benchmark::State& state) { run(state, "{|j| LlPrintGetCurrentPage(j)}", {}); }
BENCHMARK(BM_WrapperCall);

}  // namespace

BENCHMARK_MAIN();
