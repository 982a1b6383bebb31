// NeAppend on a shared table with a structural index: every append takes the append lock, draws its
// DATAREFNR from the DataRef counter (open, lock, add, commit, close) and updates two index tags.
// One batch is kBatch appends in each of N processes at once; items per second is the total throughput.
#include "bench/benchwrite.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/testsupport/tempdir.h"
#include "platform/tools/tools.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace dbe = xb::dbe;
using xb::Value;
using zem::GenFname;

constexpr int kBatch = 200;

// A new installation in base with an empty Orders table (tags on DATAREFNR and NR) and the counter at 0.
void prepare(const std::filesystem::path& base)
{
    xb::registerToolsFunctions();
    dbe::dbeSys();
    dbe::registerOrderFunctions();
    zem::registerTableAccessFunctions();
    zem::ZemDef().Initclass();
    zem::ZemDef().set(zem::ZD::PAth, base.string());
    zem::ZemDef().set(zem::ZD::User, "BENCH");
    std::string orders = GenFname("Orders", Value("M"));
    std::string counter = GenFname("DataRef", Value("D"));
    std::filesystem::create_directories(std::filesystem::path(orders).parent_path());
    dbe::DbCreate(counter, {{"DATAREFNR", 'N', 10, 0}});
    dbe::DbCreate(orders, {{"NR", 'N', 8, 0},
                           {"KUNDE", 'C', 30, 0},
                           {"DATAREFNR", 'C', 10, 0},
                           {"NEWUSER", 'C', 25, 0},
                           {"NEWDATUM", 'D', 8, 0},
                           {"NEWZEIT", 'C', 8, 0}});
    zem::NeUse(Value(counter), Value("C"), Value(), Value(), Value(), Value(true));
    benchwrite::must(dbe::DbAppend());
    dbe::FieldPut("DATAREFNR", Value(0));
    zem::NeUse(Value(), Value("C"));
    zem::NeUse(Value("Orders"), Value("O"), Value(), Value(), Value(), Value(true));
    dbe::WorkArea& wa = *dbe::areaByAlias("O");
    for (auto [tag, key] : {std::pair{"REF", "DATAREFNR"}, std::pair{"NR", "STR(NR,8)"}}) {
        dbe::OrderCreateSpec orderDef;
        orderDef.tag = tag;
        orderDef.keyText = key;
        dbe::OrderLayer::ensure(wa).create(wa, orderDef);
    }
    zem::NeUse(Value(), Value("O"));
}

bool appendBatch(int first)
{
    if (!zem::NeUse(Value("Orders"), Value("O")))
        return false;
    bool ok = true;
    for (int i = 0; i < kBatch && ok; ++i) {
        ok = zem::NeAppend(Value("O"), Value(false), Value(0));
        dbe::FieldPut("NR", Value(first + i));
        dbe::FieldPut("KUNDE", Value("Buchhandlung am Markt"));
        benchwrite::must(zem::NeCommit(Value("O")));
        zem::NeUnlock(Value("O"));
    }
    zem::NeUse(Value(), Value("O"));
    return ok;
}

void BM_NeAppend(benchmark::State& state)
{
    const int processes = int(state.range(0));
    oxa::test::TempDir base("oxa-bench-access");
    prepare(base.path());
    int round = 0;
    for (auto _ : state) {
        std::vector<pid_t> children;
        for (int p = 0; p < processes; ++p) {
            pid_t pid = fork();
            if (pid == 0)
                _exit(appendBatch((round * processes + p) * kBatch) ? 0 : 1);
            children.push_back(pid);
        }
        for (pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                state.SkipWithError("an append failed");
        }
        ++round;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * processes * kBatch);
}
BENCHMARK(BM_NeAppend)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
