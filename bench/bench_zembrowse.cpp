// The table browser over a shared DBF of 1,000,000 records: first page, page steps with the scroll-bar
// position in name order and inside a group scope of 500,000 keys, jumps to bottom, 50 % and top, and
// the idle refresh of five browses.
#include "WFUNX/browse/zembrowse.h"
#include "bench/browsetable.h"
#include "bench/browsewindow.h"
#include "platform/value/block.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/guithread.h"

#include <benchmark/benchmark.h>

#include <QWidget>

namespace {

using benchwindow::closeAll;
using benchwindow::dialog;

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
namespace xbp = xb::xbp;

std::shared_ptr<XbpZemBrowse> openBrowse(int number, bool scoped)
{
    auto b = std::make_shared<XbpZemBrowse>();
    b->m(TB::TBProNr) = Value(number);
    b->m(TB::TbAlias) = Value("KUNDEN");
    for (int f = 1; f <= 3; ++f) {
        auto col = std::make_shared<xbp::XbpColumn>();
        col->dataLink = Value(xb::makeBlock([f](xb::Args) {
            auto* wa = xb::dbe::areaByAlias("KUNDEN");
            return wa ? wa->fieldGet(f) : Value();
        }));
        b->addColumn(col);
    }
    b->configure(dialog()->drawingArea(), nullptr, {10, 10}, {780, 580}, {}, true);
    if (scoped) {
        auto* wa = xb::dbe::areaByAlias("KUNDEN");
        auto* l = xb::dbe::OrderLayer::of(*wa);
        l->setFocus(*wa, l->orderByName("GRUPPE"));
        b->TbSetFilter(Value(), Value("A"), Value(), Value(false));
    }
    b->create();
    XbpZemBrowse::Register(b);
    return b;
}

// Creating the browse until its first page is painted.
void BM_FirstPage(benchmark::State& state)
{
    dialog();
    benchtable::open();
    for (auto _ : state) {
        auto b = openBrowse(1, state.range(0) != 0);
        b->dataViewport()->repaint();
        benchmark::DoNotOptimize(b->filledRows());
        state.PauseTiming();
        b->Destroy();
        state.ResumeTiming();
    }
    closeAll();
}
BENCHMARK(BM_FirstPage)->Arg(0)->Arg(1)->ArgName("scoped")->Unit(benchmark::kMillisecond);

// One page step (down, then up at the far end) with the scroll-bar position and the repaint.
void BM_PageStep(benchmark::State& state)
{
    dialog();
    benchtable::open();
    auto b = openBrowse(1, state.range(0) != 0);
    int dir = 1, steps = 0;
    for (auto _ : state) {
        if (dir > 0)
            b->pageDown();
        else
            b->pageUp();
        benchmark::DoNotOptimize(b->scrollPosition());
        b->dataViewport()->repaint();
        if (++steps == 200)
            dir = -dir, steps = 0;
    }
    closeAll();
}
BENCHMARK(BM_PageStep)->Arg(0)->Arg(1)->ArgName("scoped")->Unit(benchmark::kMillisecond);

// Jumps: bottom, 50 %, top.
void BM_Jump(benchmark::State& state)
{
    dialog();
    benchtable::open();
    auto b = openBrowse(1, true);
    const int which = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        if (which == 0)
            b->goTop();
        else
            b->goBottom();
        state.ResumeTiming();
        if (which == 0)
            b->goBottom();
        else if (which == 1)
            b->goPosition(50);
        else
            b->goTop();
        b->dataViewport()->repaint();
        benchmark::DoNotOptimize(b->scrollPosition());
    }
    closeAll();
}
BENCHMARK(BM_Jump)->Arg(0)->Arg(1)->Arg(2)->ArgName("bottom_50_top")->Unit(benchmark::kMillisecond);

// The idle refresh with five open browses (no mask edits pending).
void BM_TbUpdateFive(benchmark::State& state)
{
    dialog();
    benchtable::open();
    for (int i = 1; i <= 5; ++i)
        openBrowse(i, i % 2 == 0);
    for (auto _ : state) {
        XbpZemBrowse::TbUpdate();
        for (const Value& v : XbpZemBrowse::GetTbArr())
            if (auto b = XbpZemBrowse::of(v))
                b->dataViewport()->repaint();
    }
    closeAll();
}
BENCHMARK(BM_TbUpdateFive)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    closeAll();
    return 0;
}
