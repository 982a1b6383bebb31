// The controls' hot paths: a run in a worker counting steps into a shown progress bar (offscreen), the
// GUI thread repainting it meanwhile. Target: 1,000,000 increments in under 20 ms.
// One month step of the calendar (every cell destroyed and made anew) offscreen. Target: under 30 ms.
#include "WFUNX/controls/progressbar.h"
#include "WFUNX/mask/calendar.h"
#include "WFUNX/registry/masks.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/guithread.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <time.h>

namespace {

using namespace xb;
using namespace xb::xbp;

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void BM_ProgressBarMillionIncrementsFromAWorker(benchmark::State& state)
{
    auto d = std::make_shared<XbpDialog>();
    d->configure(appDesktop(), nullptr, {10, 10}, {400, 200});
    d->create();
    auto bar = std::make_shared<zem::ProgressBar>();
    bar->init(d->drawingArea(), d);
    bar->createBar();
    constexpr int kSteps = 1000000;
    double workerCpu = 0;
    for (auto _ : state) {
        bar->setMaximum(Value(kSteps));
        bar->setCurrent(Value(0));
        std::atomic<bool> done{false};
        double seconds = 0;
        double cpuSeconds = 0;
        std::thread worker([&] {
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuSeconds();
            for (int i = 0; i < kSteps; ++i)
                bar->increment();
            cpuSeconds = threadCpuSeconds() - cpuStart;
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            done = true;
        });
        // The GUI thread goes on painting while the worker counts.
        while (!done)
            dispatchPendingEvents();
        worker.join();
        dispatchPendingEvents();
        state.SetIterationTime(seconds);
        workerCpu += cpuSeconds;
    }
    // The worker's own processor time: what the counting costs, apart from waiting on a busy machine.
    state.counters["worker_cpu_ms"] = workerCpu * 1000 / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kSteps);
    bar->destroy();
    d->destroy();
}
BENCHMARK(BM_ProgressBarMillionIncrementsFromAWorker)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CalendarMonthStep(benchmark::State& state)
{
    zem::Pick_A_Date(Value(), Value(false), Value("BENCH"), Value(), Value(), Value(Date::fromYmd(2024, 1, 15)));
    const Value calendar = zem::ZemGetPickdateObj(Value("BENCH"));
    int step = 1;
    for (auto _ : state) {
        zem::DisplayMonth(Value(step), calendar);
        dispatchPendingEvents();
        step = -step;
    }
    zem::ZemPickdateClose(Value("BENCH"));
    dispatchPendingEvents();
}
BENCHMARK(BM_CalendarMonthStep)->Unit(benchmark::kMillisecond);

}  // namespace
