// A stored selection over 100,000 addresses of the repository's address table, opened shared: three
// criteria (a text field, a date field and a registered criterion function) linked by AND, the whole run
// in its job thread from the first record to the task record's end stamp; goal under 5 s. The tables are
// made anew each run (in OXA_BENCH_DIR when set).
#include "bench/benchwrite.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemthread.h"
#include "WFUNX/tasks/taskengine.h"
#include "WFUNX/tasks/zemtasks.h"
#include "WFUNX/testsupport/runtime.h"
#include "bench/benchdir.h"
#include "bench/benchinstall.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

namespace {

using xb::Value;
namespace dbe = xb::dbe;

// Record numbers run from 1 to this count, and the dates, towns and the active flag all derive
// from them, so the matches can be worked out by hand. Berlin needs a multiple of 5, the date a
// remainder of 4 to 7 modulo 8, the flag an even number. In each 40 records only the 20th and 30th
// meet all three, which gives 5,000 of 100,000 if BERLIN matches Berlin regardless of case.
constexpr int kAddresses = 100000;
constexpr const char* kTask = "B000000001";
const char* const kTowns[] = {"Berlin", "Hamburg", "München", "Köln", "Leipzig"};

// Adds one record to a table through the alias FILL and gives the alias back at the end. False
// means the table did not open; a refused append ends the program in must().
bool append(const char* table, const std::vector<std::pair<const char*, Value>>& fields)
{
    if (!zem::NeUse(Value(table), Value("FILL"), Value("D")))
        return false;
    benchwrite::must(dbe::DbAppend());
    for (const auto& [name, v] : fields)
        dbe::FieldPut(name, v);
    zem::NeUse(Value(), Value("FILL"));
    return true;
}

bool installation()
{
    // Built on the first call only; later calls get the same answer, a failure included.
    static const bool ready = [] {
        oxa::test::registerRuntime();
        zem::registerTaskClassFunctions();
        // The registered criterion: every second address is "active".
        xb::registerFunction("BenchAktiv", +[](xb::Args a) {
            // The criterion passes the alias as text, so the area is looked up for each record
            // tested. An unknown alias counts as not active.
            dbe::WorkArea* wa = dbe::areaByAlias(xb::arg(a, 0).toStr());
            return Value(wa && wa->recNo() % 2 == 0);
        });
        const std::filesystem::path root(benchdir::directory("oxa-bench-tasks"));
        // copy_file in benchinstall::make fails on a file that already exists, so both folders
        // must go first. Anything else in a kept OXA_BENCH_DIR stays.
        std::filesystem::remove_all(root / "base");
        std::filesystem::remove_all(root / "install");
        if (!benchinstall::make(root, {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "DATAREF.txt", "TASKS.txt",
                                       "TASKSE.txt", "TASKSR.txt", "MVALUES.txt"},
                                "ADRESSEN", benchinstall::withoutDemoRows("ADRESSEN.txt")))
            return false;
        if (!zem::NeUse(Value("Adressen"), Value("FILL"), Value(), Value(), Value(), Value(true)))
            return false;
        for (int i = 1; i <= kAddresses; ++i) {
            benchwrite::must(dbe::DbAppend());
            char ref[16];
            std::snprintf(ref, sizeof ref, "A%09d", i);
            dbe::FieldPut("DATAREFNR", Value(ref));
            dbe::FieldPut("NAME", Value("Kunde " + std::to_string(i)));
            dbe::FieldPut("ORT", Value(kTowns[i % 5]));
            // Days stay within 1 to 28 and so are valid in every month; record 20 gets 21
            // September 2022.
            dbe::FieldPut("KONTAKT", Value(xb::Date::fromYmd(2018 + i % 8, 1 + i % 12, 1 + i % 28)));
        }
        // append() below uses the alias FILL again.
        zem::NeUse(Value(), Value("FILL"));
        if (!append("TAsks", {{"DATAREFNR", Value(kTask)}, {"MASKE", Value("2000TASK")}, {"BEZEICH", Value("Bench")}}))
            return false;
        // Ort and Aktiv are names the descriptor in BM_TaskRun defines, KONTAKT is the field
        // itself. The last row has no link because no criterion follows it.
        const std::tuple<const char*, const char*, const char*, const char*> rows[] = {
            {"Ort", "=", "BERLIN", "und"}, {"KONTAKT", ">=", "01.01.2022", "und"}, {"Aktiv", "=", "J", ""}};
        for (const auto& [feld, op, wert, logik] : rows)
            if (!append("TAsksE", {{"REFERENZ", Value(kTask)}, {"FELD", Value(feld)}, {"OPERATOR", Value(op)},
                                   {"WERT", Value(wert)}, {"LOGIK", Value(logik)}}))
                return false;
        return true;
    }();
    return ready;
}

void BM_TaskRun(benchmark::State& state)
{
    if (!installation())
        return state.SkipWithError("no installation");
    auto descriptor = zem::newZemTasks();
    descriptor->set("File", Value("Adressen"));
    descriptor->set("TaskArr", Value::array({Value::array({Value("Aktiv"), Value("BenchAktiv(L_Alias)"), Value("L"), Value(1)})}));
    descriptor->set("FieldArr", Value::array({Value::array({Value("Ort"), Value(""), Value("ORT")})}));
    double found = 0;
    for (auto _ : state) {
        auto job = zem::ZemThread::create(Value(kTask));
        job->set(zem::ZT::DataRefnr, Value(kTask));
        job->set(zem::ZT::Titel, Value("Bench"));
        job->set(zem::ZT::TAskObj, Value(xb::ObjectRef(descriptor)));
        job->set(zem::ZT::StartBlock, Value(xb::makeBlock([](xb::Args a) { return xb::callFunction("TbExecuteThread", a); })));
        job->ZemStartThread();
        // Waiting here puts the whole job inside the measured iteration, and the result is read
        // only afterwards.
        job->synchronize();
        const Value r = job->result();
        // -1 tells a run without a result array from one that found nothing.
        found = r.isArray() ? double(r.arrayLen()) : -1;
    }
    state.counters["found"] = found;
}
// The work is done in the job thread, so read the wall time; the CPU column covers only the
// waiting thread.
BENCHMARK(BM_TaskRun)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
