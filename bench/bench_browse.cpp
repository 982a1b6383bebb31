// The browse over a large in-memory source: opening with the first page shown, and paging.
#include "platform/xbp/browse.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/functions.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/tests/browsesource.h"

#include <benchmark/benchmark.h>

#include <QWidget>

namespace {

using namespace xb;
using namespace xb::xbp;

std::shared_ptr<XbpDialog> dialog()
{
    static std::shared_ptr<XbpDialog> d = [] {
        ensureGuiApplication();
        registerXbpFunctions();
        auto dlg = std::make_shared<XbpDialog>();
        dlg->configure(appDesktop(), nullptr, {0, 0}, {820, 640}, {}, true);
        dlg->create();
        return dlg;
    }();
    return d;
}

std::shared_ptr<XbpBrowse> openBrowse(test::MemorySource& src)
{
    auto b = std::make_shared<XbpBrowse>();
    src.attach(*b);
    for (int c = 1; c <= 6; ++c)
        b->addColumn(src.column("Spalte " + std::to_string(c), c));
    b->configure(dialog()->drawingArea(), nullptr, {10, 10}, {780, 580}, {}, true);
    b->create();
    return b;
}

// Creating the browse over a million rows until its first page is painted.
void BM_BrowseOpenFirstPage(benchmark::State& state)
{
    test::MemorySource src(1000000);
    for (auto _ : state) {
        src.cur = 0;
        auto b = openBrowse(src);
        b->dataViewport()->repaint();
        benchmark::DoNotOptimize(b->filledRows());
        state.PauseTiming();
        b->destroy();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BrowseOpenFirstPage)->Unit(benchmark::kMillisecond);

// One page step (alternately down and up through a million rows), with its repaint.
void BM_BrowsePageStep(benchmark::State& state)
{
    test::MemorySource src(1000000);
    auto b = openBrowse(src);
    int i = 0;
    for (auto _ : state) {
        if ((i++ / 1000) % 2 == 0)
            b->pageDown();
        else
            b->pageUp();
        b->dataViewport()->repaint();
    }
    state.counters["rows"] = b->rowCount();
    b->destroy();
}
BENCHMARK(BM_BrowsePageStep)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
