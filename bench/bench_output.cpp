// Report output: one record's report fields defined through the stored-text wrappers, a bare wrapper call,
// and the progress counting per record with and without the progress window, against the per-record budget
// of a list print.
#include "WFUNX/output/llbinding.h"
#include "WFUNX/output/outputdef.h"
#include "WFUNX/output/outputfunctions.h"
#include "WFUNX/output/progresswindow.h"
#include "WFUNX/shell/shell.h"
#include "platform/macro/macro.h"
#include "platform/report/job.h"
#include "platform/tools/tools.h"
#include "platform/value/block.h"
#include "platform/xbp/guithread.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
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

// PrProgress per record: argument 0 counts only (NoDisp), 1 with the window "Ausgabe" open (offscreen).
void BM_Progress(benchmark::State& state)
{
    static Setup setup;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!xb::xbp::ensureGuiApplication()) {
        state.SkipWithError("no GUI platform");
        return;
    }
    zem::ll13ModuleInit();
    const int job = xb::report::jobOpen();
    auto def = zem::ZemOutputDef::create();
    def->set(zem::OD::Job, Value(double(job)));
    def->set(zem::OD::text, Value("Lagerliste"));
    def->set(zem::OD::maximal, Value(1e9));
    def->set(zem::OD::NoDisp, Value(state.range(0) == 0));
    Value window = zem::PrOutDispOpen(def);
    for (auto _ : state)
        def->PrProgress();
    zem::PrOutDispClose(def, window);
    xb::report::jobClose(job);
    zem::ll13ModuleExit();
}
BENCHMARK(BM_Progress)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
