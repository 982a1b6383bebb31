// Marks over the million-record customer table: mark all in natural order and over the group scope of
// 500,000 keys (with the longest pause of the GUI thread's event loop meanwhile), toggling one mark among
// 1,000,000, a page step of the marks window over 1,000,000 marks and of the table browser with 100,000
// marks and a marked column, and sorting 100,000 marks by a number.
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/arraybrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/shell.h"
#include "WFUNX/shell/zemdef.h"
#include "bench/browsetable.h"
#include "bench/markspair.h"
#include "platform/dbe/dbe.h"
#include "platform/value/block.h"
#include "platform/xbp/dialog.h"

#include <benchmark/benchmark.h>

#include <QWidget>

#include <chrono>
#include <filesystem>
#include <optional>

namespace {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
using Clock = std::chrono::steady_clock;

constexpr int kNr = 77;
using markspair::close;
using markspair::numbers;
using markspair::Pair;

Pair open(bool scoped, bool markedColumn = false) { return markspair::open(kNr, "BM", scoped, markedColumn); }

// Mark all until its result is applied; the counter gui_ms is the longest the event loop was away.
void BM_MarkAll(benchmark::State& state)
{
    Pair p = open(state.range(0) != 0);
    double longest = 0, apply = 0;
    size_t marked = 0;
    auto ms = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    for (auto _ : state) {
        p.table->tbMArkAll();
        auto last = Clock::now();
        // The loop runs until the result is applied; the pass that applies it is counted apart. A job
        // that ended with nothing marked is an error, not a reason to wait for ever.
        std::optional<Clock::time_point> ended;
        while (p.table->m(TB::MArkArrTb).arrayLen() == 0) {
            if (!ended && zem::ZemDef().GetPointer(Value("ALLBM")) == 0)
                ended = Clock::now();
            if (ended && ms(*ended, Clock::now()) > 2000) {
                state.SkipWithError("mark all ended without marks");
                close(p);
                return;
            }
            zem::ZemAppEvent(Value(0.2));
            const auto now = Clock::now();
            if (p.table->m(TB::MArkArrTb).arrayLen() == 0)
                longest = std::max(longest, ms(last, now));
            else
                apply = std::max(apply, ms(last, now));
            last = now;
        }
        while (zem::ZemDef().GetPointer(Value("ALLBM")) != 0)
            zem::ZemAppEvent(Value(0.2));
        marked = p.table->m(TB::MArkArrTb).arrayLen();
        state.PauseTiming();
        p.table->TbArrdelete();
        state.ResumeTiming();
    }
    state.counters["marks"] = double(marked);
    state.counters["gui_ms"] = longest;
    state.counters["apply_ms"] = apply;
    close(p);
}
BENCHMARK(BM_MarkAll)->Arg(0)->Arg(1)->ArgName("scope")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same loop for one second without a job: the pauses the machine itself makes.
void BM_IdleLoop(benchmark::State& state)
{
    Pair p = open(false);
    double longest = 0;
    for (auto _ : state) {
        auto last = Clock::now();
        const auto end = last + std::chrono::seconds(1);
        while (last < end) {
            zem::ZemAppEvent(Value(0.2));
            const auto now = Clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        }
    }
    state.counters["gui_ms"] = longest;
    close(p);
}
BENCHMARK(BM_IdleLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

// Toggling a record marked in the middle of 1,000,000 marks: off, then on again (two toggles).
void BM_ToggleOneAmongAMillion(benchmark::State& state)
{
    Pair p = open(false);
    p.table->TBSetMArkArr(numbers(benchtable::records()));
    auto* wa = dbe::areaByAlias("KUNDEN");
    uint32_t rec = benchtable::records() / 2;
    for (auto _ : state) {
        wa->goTo(rec);
        p.table->TBAaddRec(Value(p.marks->self()), Value(false), Value(true), Value(false));
        p.table->TBAaddRec(Value(p.marks->self()), Value(false), Value(true), Value(false));
        rec = rec % 999983 + 7;
    }
    state.counters["per_toggle_us"] =
        benchmark::Counter(double(state.iterations()) * 2, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    close(p);
}
BENCHMARK(BM_ToggleOneAmongAMillion)->Unit(benchmark::kMicrosecond);

// A page step of the marks window over 1,000,000 marks, down and up by turns, painted.
void BM_MarksWindowPageStep(benchmark::State& state)
{
    Pair p = open(false);
    p.table->TBSetMArkArr(numbers(benchtable::records(), 7919));
    p.marks->refreshAll();
    p.marks->forceStable();
    bool down = true;
    for (auto _ : state) {
        down ? p.marks->pageDown() : p.marks->pageUp();
        p.marks->dataViewport()->repaint();
        down = !down;
    }
    close(p);
}
BENCHMARK(BM_MarksWindowPageStep)->Unit(benchmark::kMicrosecond);

// A page step of the table browser with 100,000 marks (or none), the marked column and the marked-row colour.
void BM_TablePageStepWithMarks(benchmark::State& state)
{
    Pair p = open(false, true);
    p.table->TBSetMArkArr(state.range(0) ? numbers(uint32_t(state.range(0)), 10) : Value::array());
    p.table->refreshAll();
    p.table->forceStable();
    bool down = true;
    for (auto _ : state) {
        down ? p.table->pageDown() : p.table->pageUp();
        p.table->dataViewport()->repaint();
        down = !down;
    }
    close(p);
}
BENCHMARK(BM_TablePageStepWithMarks)->Arg(0)->Arg(100000)->ArgName("marks")->Unit(benchmark::kMicrosecond);

// Sorting 100,000 marks by a number (a heading double click in the marks window).
void BM_SortMarksByNumber(benchmark::State& state)
{
    Pair p = open(false);
    for (auto _ : state) {
        state.PauseTiming();
        p.table->TBSetMArkArr(numbers(100000, 9));
        state.ResumeTiming();
        zem::TbGenArrIndex(Value(kNr), Value("MARKS"), Value("LEN(TRIM(MARKS->NAME)) + RECNO() / 10000000"));
    }
    close(p);
}
BENCHMARK(BM_SortMarksByNumber)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
