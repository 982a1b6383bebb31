// The data server: one scheduler cycle over 5,000 system-task records, none of them due, so that every
// record is read and judged (goal under 50 ms); and a signed task request over loopback from its send to
// the start of its task's thread (goal under 100 ms). The tables are made anew each run (in OXA_BENCH_DIR
// when set).
#include "bench/benchwrite.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/shell/zemthread.h"
#include "WFUNX/tasks/dataserver.h"
#include "WFUNX/tasks/serverthread.h"
#include "WFUNX/tasks/zemtasks.h"
#include "WFUNX/testsupport/runtime.h"
#include "bench/benchdir.h"
#include "bench/benchinstall.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
using namespace std::chrono_literals;

// The count the scheduler bench judges in each cycle; each of these rows carries the system task
// mask, while the single request task added after them does not.
constexpr int kSystemTasks = 5000;
constexpr int kAddresses = 1000;
// Ties three things together: the task record, its condition row in TAsksE (REFERENZ) and the
// request that the second bench sends. All must carry the same ten characters.
constexpr const char* kTask = "B000000001";

// Builds the tables and the task definitions on the first call and keeps the result for the whole
// program, so both benchmarks share one installation. A failed build is remembered too: later
// calls return false without trying again.
bool installation()
{
    static const bool ready = [] {
        oxa::test::registerRuntime();
        zem::registerTaskClassFunctions();
        // True for even record numbers, so half of the 1,000 addresses meet the condition: record
        // 1 does not, record 2 does. An unknown alias gives false.
        xb::registerFunction("BenchAktiv", +[](xb::Args a) {
            dbe::WorkArea* wa = dbe::areaByAlias(xb::arg(a, 0).toStr());
            return Value(wa && wa->recNo() % 2 == 0);
        });
        const std::filesystem::path root(benchdir::directory("oxa-bench-dataserver"));
        // Only these two subfolders are cleared, so that rows of an earlier run are not added to;
        // anything else in the directory stays.
        std::filesystem::remove_all(root / "base");
        std::filesystem::remove_all(root / "install");
        if (!benchinstall::make(root, {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "DATAREF.txt", "TASKS.txt",
                                       "TASKSE.txt", "TASKSR.txt", "MVALUES.txt", "USER.txt", "PARAMUSR.txt"},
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
        }
        // Closes the alias, which lets the next table be opened under the same name FILL.
        zem::NeUse(Value(), Value("FILL"));
        if (!zem::NeUse(Value("TAsks"), Value("FILL"), Value("D")))
            return false;
        // Daily tasks that ran today and are next due tomorrow: each is read and judged, none starts.
        const xb::Date today = zem::TaskScheduler::wallClock().today;
        // NDATUM is one day after the date read above, so the rows stay "not due" only while the
        // cycles run on the day the table was filled.
        for (int i = 1; i <= kSystemTasks; ++i) {
            benchwrite::must(dbe::DbAppend());
            char ref[16];
            std::snprintf(ref, sizeof ref, "S%09d", i);
            dbe::FieldPut("DATAREFNR", Value(ref));
            dbe::FieldPut("MASKE", Value(zem::kSystemTaskList));
            dbe::FieldPut("BEZEICH", Value("Systemaufgabe " + std::to_string(i)));
            dbe::FieldPut("FUNKTION", Value("Bench"));
            dbe::FieldPut("JEDENTAG", Value("J"));
            dbe::FieldPut("DATUM", Value(today));
            dbe::FieldPut("NDATUM", Value(xb::Date(today.jd + 1)));
            dbe::FieldPut("NICHTVOR", Value("01:00"));
        }
        benchwrite::must(dbe::DbAppend());
        dbe::FieldPut("DATAREFNR", Value(kTask));
        dbe::FieldPut("MASKE", Value("2000TASK"));
        dbe::FieldPut("BEZEICH", Value("Anfrage"));
        zem::NeUse(Value(), Value("FILL"));
        if (!zem::NeUse(Value("TAsksE"), Value("FILL"), Value("D")))
            return false;
        // The request task's one condition: field "Aktiv" must equal "J". The field name has to
        // match the entry in the descriptor's TaskArr below.
        benchwrite::must(dbe::DbAppend());
        dbe::FieldPut("REFERENZ", Value(kTask));
        dbe::FieldPut("FELD", Value("Aktiv"));
        dbe::FieldPut("OPERATOR", Value("="));
        dbe::FieldPut("WERT", Value("J"));
        zem::NeUse(Value(), Value("FILL"));
        // Pairs the name "Bench", which the system rows carry in FUNKTION, with a block that
        // returns at once.
        zem::ZemDef().set(zem::ZD::SysTAsks,
                          Value::array({Value::array({Value("Bench"), Value(xb::makeBlock([](xb::Args) { return Value(true); }))})}));
        // Describes mask 2000 on the addresses: "Aktiv" is worked out by calling BenchAktiv with
        // the alias. The request names the same mask.
        auto descriptor = zem::newZemTasks();
        descriptor->set("File", Value("Adressen"));
        descriptor->set("MAske", Value("2000"));
        descriptor->set("TaskArr", Value::array({Value::array({Value("Aktiv"), Value("BenchAktiv(L_Alias)"), Value("L"), Value(1)})}));
        descriptor->set("FieldArr", Value::array({Value::array({Value("Name"), Value(""), Value("NAME")})}));
        zem::ZemDef().set(zem::ZD::USrTasks, Value::array({Value(xb::ObjectRef(descriptor))}));
        return true;
    }();
    return ready;
}

// The table is opened once, outside the timed loop. The counter "started" should stay 0; any other
// value means that tasks came due and the time is not that of judging alone.
void BM_SchedulerCycle(benchmark::State& state)
{
    if (!installation())
        return state.SkipWithError("no installation");
    if (!zem::NeUse(Value("TAsks"), Value("DSTASKS"), Value("D")))
        return state.SkipWithError("Tasks not opened");
    zem::TaskScheduler scheduler;
    size_t started = 0;
    for (auto _ : state)
        started += scheduler.cycle("DSTASKS", zem::TaskScheduler::wallClock(), [] { return false; }).size();
    zem::NeUse(Value(), Value("DSTASKS"));
    state.counters["started"] = double(started);
}
BENCHMARK(BM_SchedulerCycle)->Unit(benchmark::kMillisecond);

// Times connecting, sending, closing and waiting until the server's block reports the start.
// Sealing the request and waiting for the old task to end are kept out of the time.
void BM_RequestToStart(benchmark::State& state)
{
    if (!installation())
        return state.SkipWithError("no installation");
    // The server and sealTaskRequest must be given the same secret, or the frame would not pass
    // the signature check.
    const std::string secret(32, 's');
    const int64_t base = int64_t(std::time(nullptr));
    // Both values are shared with the server's callbacks while this thread writes and polls them,
    // hence atomic.
    std::atomic<int64_t> now{base};
    std::atomic<bool> started{false};
    // Port 0 lets the system choose a free port; the client asks for it with server.port() once
    // the server has started.
    zem::ServerThread server({.address = "", .port = 0, .secret = secret});
    // The server reads the bench's own clock, so the stamp in a frame and the server's time agree
    // although the stamps run ahead of real time.
    server.setClock([&] { return now.load(); });
    std::string why;
    if (!server.start(&why))
        return state.SkipWithError(why.c_str());
    // The flag is set only after TbStartSocketTAsk has returned, and only to its result, so a
    // refused start leaves the loop below waiting until its time limit.
    server.setExeBlock([&](const zem::TaskRequest& r, const std::string&, std::string& reason) {
        const bool ok = zem::TbStartSocketTAsk(r.refNr, r.mask, r.user, &reason);
        started = ok;
        return ok;
    });
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        started = false;
        // The first request is stamped base + 1, the second base + 2, and so on, however quickly
        // the iterations follow each other.
        now = base + ++n;  // every request its own stamp: none is a replay
        const std::string frame = zem::sealTaskRequest(zem::taskRequestText("DEMO", "2000", kTask), secret, now.load());
        state.ResumeTiming();
        int error = 0;
        xb::net::TcpConnection c = xb::net::TcpConnection::connect("127.0.0.1", server.port(), 2000ms, error);
        c.sendAll(frame);
        c.close();
        const auto giveUp = std::chrono::steady_clock::now() + 5s;
        // Yields instead of sleeping, since a sleep interval would be added to the measured time.
        // The limit of five seconds keeps a lost request from hanging the bench.
        while (!started && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        if (!started)
            return state.SkipWithError("the request did not start its task");
        // The next iteration starts the same task again, so the job thread must be gone and the
        // task's entry in ZemDef back to 0 first.
        state.PauseTiming();
        zem::waitForJobThreadsGone(30s);
        while (zem::ZemDef().GetPointer(Value(kTask)) != 0)
            std::this_thread::sleep_for(1ms);
        state.ResumeTiming();
    }
    server.stop();
}
// The count is fixed because each iteration has a long untimed part, which the library would
// otherwise repeat many times to fill its minimum time.
BENCHMARK(BM_RequestToStart)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
