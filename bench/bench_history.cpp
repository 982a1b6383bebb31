// MskDbHistorie into the client's shared Dbchange: every call opens the table, appends under the append
// lock, writes the row, commits, unlocks and closes. One iteration is kCalls calls; with Arg(1) a second
// process appends rows to the same table all the while.
#include "bench/benchwrite.h"
#include "WFUNX/dictionary/dictfunctions.h"
#include "WFUNX/dictionary/installation.h"
#include "WFUNX/registry/history.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/runtime.h"
#include "platform/dbe/dbe.h"
#include "platform/testsupport/tempdir.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using xb::Value;

constexpr int kCalls = 1000;

// A new installation in base.
bool prepare(const std::filesystem::path& base)
{
    oxa::test::registerRuntime();
    zem::registerHistoryFunctions();
    std::string error;
    if (!zem::createInstallation(base.string(), (std::string(OXA_SOURCE_DIR) + "/install").c_str(), &error))
        return false;
    zem::ZemDef().set(zem::ZD::User, "BENCH");
    zem::ZemDef().set(zem::ZD::DoDbhistorie, Value(true));
    return true;
}

// The second process: appends rows until it is stopped.
[[noreturn]] void appendForever()
{
    if (!zem::NeUse(Value("Dbchange"), Value("OTHER")))
        _exit(1);
    for (;;) {
        if (zem::NeAppend(Value("OTHER"), Value(false), Value(), Value(false), Value(false))) {
            xb::dbe::FieldPut("CHANGES", Value("zweiter Prozess"));
            benchwrite::must(zem::NeCommit(Value("OTHER")));
            zem::NeUnlock(Value("OTHER"));
        }
    }
}

void BM_MskDbHistorie(benchmark::State& state)
{
    oxa::test::TempDir base("oxa-bench-history");
    if (!prepare(base.path())) {
        state.SkipWithError("no installation");
        return;
    }
    zem::NeUse(Value("Tasks"), Value("TASKS"), Value("D"));
    pid_t other = 0;
    if (state.range(0) > 0) {
        other = fork();
        if (other == 0)
            appendForever();
    }
    for (auto _ : state)
        for (int i = 0; i < kCalls; ++i)
            zem::MskDbHistorie(Value("TASKS"), Value("K"), Value("neu"), Value("BEZEICH"), Value(12.5));
    if (other > 0) {
        kill(other, SIGTERM);
        waitpid(other, nullptr, 0);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCalls);
    xb::dbe::DbCloseAll();
}
BENCHMARK(BM_MskDbHistorie)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
