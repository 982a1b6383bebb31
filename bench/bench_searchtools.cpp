// Keyword search, footer sums and the filter over the million-record customer table: a keyword search
// over three fields, the count footer over the table and over 100,000 marks, the time a stop request
// takes to end a running job, and the first page and a page step with a filter matching about 1 %. The
// counter gui_ms is the longest the GUI thread's event loop was away while a job ran.
#include "WFUNX/browse/filter.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/zemdef.h"
#include "bench/browsetable.h"
#include "bench/markspair.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/xbp/column.h"

#include <benchmark/benchmark.h>

#include <QWidget>

#include <chrono>

namespace {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
using Clock = std::chrono::steady_clock;

constexpr int kNr = 78;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

using markspair::close;
using markspair::Pair;

Pair open() { return markspair::open(kNr, "BS", false); }

// Runs the event loop until the job of that name has ended and its result is applied; the longest pause
// of the loop meanwhile.
double runUntilEnded(const std::string& job)
{
    double longest = 0;
    auto last = Clock::now();
    while (zem::ZemDef().GetPointer(Value(job)) != 0) {
        zem::ZemAppEvent(Value(0.2));
        const auto now = Clock::now();
        longest = std::max(longest, ms(last, now));
        last = now;
    }
    for (int i = 0; i < 3; ++i)
        zem::ZemAppEvent(Value(0.01));
    return longest;
}

void BM_KeywordSearchThreeFields(benchmark::State& state)
{
    Pair p = open();
    const Value fields = Value::array({Value("NAME"), Value("GRP"), Value("ORT")});
    double gui = 0;
    for (auto _ : state) {
        p.table->tbSearchKeyword(fields, Value("MÜLLER12"));
        gui = std::max(gui, runUntilEnded("KEYALLBS"));
    }
    state.counters["hits"] = double(p.table->m(TB::MArkArrTb).arrayLen());
    state.counters["gui_ms"] = gui;
    close(p);
}
BENCHMARK(BM_KeywordSearchThreeFields)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A stop request while the search runs: the time until the job has ended.
void BM_StopRequest(benchmark::State& state)
{
    Pair p = open();
    const Value fields = Value::array({Value("NAME"), Value("GRP"), Value("ORT")});
    double worst = 0;
    for (auto _ : state) {
        p.table->tbSearchKeyword(fields, Value("MÜLLER12"));
        const auto until = Clock::now() + std::chrono::milliseconds(100);
        while (Clock::now() < until)
            zem::ZemAppEvent(Value(0.01));
        const auto asked = Clock::now();
        p.table->tbSearchKeyword(fields, Value("MÜLLER12"));
        while (zem::ZemDef().GetPointer(Value("KEYALLBS")) != 0)
            zem::ZemAppEvent(Value(0.001));
        worst = std::max(worst, ms(asked, Clock::now()));
    }
    state.counters["stop_ms"] = worst;
    close(p);
}
BENCHMARK(BM_StopRequest)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The count footer: over the table (1,000,000) and over 100,000 marks.
void BM_FooterCount(benchmark::State& state)
{
    Pair p = open();
    if (state.range(0)) {
        p.table->TBSetMArkArr(markspair::numbers(100000, 7919));
    }
    auto col = p.table->getColumn(1);
    const Value footer(xb::ObjectRef(col->footing()));
    double gui = 0;
    for (auto _ : state) {
        p.table->TbSumAll(footer, Value(), Value("@Z 9,999,999"), Value(true), Value(false));
        gui = std::max(gui, runUntilEnded("SUM_STDBS"));
    }
    std::string digits;
    for (char c : col->footing()->getCell(1).toStr())
        if (c >= '0' && c <= '9')
            digits += c;
    state.counters["count"] = digits.empty() ? 0 : std::stod(digits);
    state.counters["gui_ms"] = gui;
    close(p);
}
BENCHMARK(BM_FooterCount)->Arg(0)->Arg(1)->ArgName("marks")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A field total over 100,000 marks (the walk to each marked record; NAME is no number and adds 0).
void BM_FooterSumMarks(benchmark::State& state)
{
    Pair p = open();
    p.table->TBSetMArkArr(markspair::numbers(100000, 7919));
    auto col = p.table->getColumn(2);
    const Value footer(xb::ObjectRef(col->footing()));
    for (auto _ : state) {
        p.table->TbSumAll(footer, Value("KUNDEN->NAME"), Value(), Value(true), Value(false));
        runUntilEnded("SUM_KUNDEN->NAMEBS");
    }
    close(p);
}
BENCHMARK(BM_FooterSumMarks)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The filter of the filter dialog, NAME beginning with "MAIER1" (about 1.6 % of the records): setting it
// with the first page, and page steps; in natural order (matches spread over the table) or in the name
// order (the first match behind every "BAUER").
void naturalOrder(bool natural)
{
    if (!natural)
        return;
    auto* wa = dbe::areaByAlias("KUNDEN");
    dbe::OrderLayer::of(*wa)->setFocus(*wa, 0);
}

void BM_FilterFirstPage(benchmark::State& state)
{
    Pair p = open();
    naturalOrder(state.range(0) != 0);
    auto& b = *p.table;
    for (auto _ : state) {
        auto conditions = zem::filterConditions({{"MAIER1", "NAME"}});
        const std::string text = zem::filterText(conditions);
        b.TbSetRealRushMore(zem::filterBlock(std::move(conditions), text), Value(text));
        b.refreshAll();
        b.forceStable();
        b.dataViewport()->repaint();
        state.PauseTiming();
        b.TbClearRushMore();
        state.ResumeTiming();
    }
    close(p);
}
BENCHMARK(BM_FilterFirstPage)->Arg(1)->Arg(0)->ArgName("natural")->Unit(benchmark::kMillisecond);

void BM_FilterPageStep(benchmark::State& state)
{
    Pair p = open();
    naturalOrder(state.range(0) != 0);
    auto& b = *p.table;
    auto conditions = zem::filterConditions({{"MAIER1", "NAME"}});
    const std::string text = zem::filterText(conditions);
    b.TbSetRealRushMore(zem::filterBlock(std::move(conditions), text), Value(text));
    b.refreshAll();
    b.forceStable();
    int dir = 1, steps = 0;
    for (auto _ : state) {
        if (dir > 0)
            b.pageDown();
        else
            b.pageUp();
        b.dataViewport()->repaint();
        if (++steps == 100)
            dir = -dir, steps = 0;
    }
    close(p);
}
BENCHMARK(BM_FilterPageStep)->Arg(1)->Arg(0)->ArgName("natural")->Unit(benchmark::kMillisecond);

}  // namespace
