// The task result column of the table browser: a page step over 200,000 articles with 100,000 results
// of a task taken over (each row's result found by its reference number), against the same step without
// results; and one row's lookup on its own.
#include "bench/benchwrite.h"
#include "WFUNX/browse/colfunctions.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/shell/zemdef.h"
#include "bench/benchdir.h"
#include "bench/browsewindow.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/tools/tools.h"

#include <benchmark/benchmark.h>

#include <QWidget>

#include <cstdio>
#include <filesystem>

namespace {

using benchwindow::closeAll;
using benchwindow::dialog;
using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;

constexpr uint32_t kArticles = 200000;
constexpr uint32_t kResults = 100000;
constexpr int kNr = 88;

std::string refNr(uint32_t i)
{
    char text[16];
    std::snprintf(text, sizeof text, "%010u", i);
    return text;
}

std::string tablePath() { return benchdir::directory("oxa-bench-taskresults") + "/artikel200k.dbf"; }

// The articles (built once, kept with OXA_BENCH_DIR), opened shared under alias ARTIKEL.
void openArticles()
{
    static bool ready = [] {
        dbe::dbeSys();
        xb::registerToolsFunctions();
        if (!std::filesystem::exists(tablePath())) {
            dbe::DbCreate(tablePath(), dbe::Structure{{"DATAREFNR", 'C', 10, 0}, {"NAME", 'C', 20, 0}});
            dbe::DbUseArea(true, "FOXCDX", tablePath(), "ARTIKEL", false, false);
            for (uint32_t i = 1; i <= kArticles; ++i) {
                benchwrite::must(dbe::DbAppend());
                dbe::FieldPut(1, Value(refNr(i)));
                dbe::FieldPut(2, Value("Artikel " + std::to_string(i)));
            }
            dbe::DbCommit();
            dbe::DbCloseArea();
        }
        return true;
    }();
    (void)ready;
    dbe::DbUseArea(true, "FOXCDX", tablePath(), "ARTIKEL", true, false);
}

// Results for every second article, in a scattered order, as a task's run hands them over.
Value results(uint32_t n)
{
    std::vector<Value> pairs;
    pairs.reserve(n);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t i = 1 + (uint64_t(k) * 7919 * 2) % kArticles;
        pairs.push_back(Value::array({Value(refNr(i)), Value(double(k % 977))}));
    }
    return Value::array(std::move(pairs));
}

std::shared_ptr<XbpZemBrowse> openBrowse(uint32_t withResults)
{
    openArticles();
    auto b = std::make_shared<XbpZemBrowse>();
    b->m(TB::TBProNr) = Value(kNr);
    b->m(TB::TbAlias) = Value("ARTIKEL");
    b->m(TB::TbAufgabenTyp) = Value(0);
    b->m(TB::TBErgebnisArr) = withResults ? results(withResults) : Value::array();
    b->configure(dialog()->drawingArea(), nullptr, {10, 10}, {780, 580}, {}, true);
    b->create();
    XbpZemBrowse::Register(b);
    auto def = [](const char* code, const char* heading) { return Value::array({Value(code), Value(""), Value(heading)}); };
    b->TbGenColumns(Value::array({Value::array({def("DATAREFNR", "Referenz"), def("NAME", "Bezeichnung"),
                                                def("Aufgaben Ergebnis", "Ergebnis")}),
                                  Value::array()}),
                    Value(true));
    b->refreshAll();
    b->forceStable();
    return b;
}

void BM_PageStepWithTaskResults(benchmark::State& state)
{
    auto b = openBrowse(uint32_t(state.range(0)));
    int dir = 1, steps = 0;
    for (auto _ : state) {
        dir > 0 ? b->pageDown() : b->pageUp();
        b->dataViewport()->repaint();
        if (++steps == 200)
            dir = -dir, steps = 0;
    }
    closeAll();
}
BENCHMARK(BM_PageStepWithTaskResults)->Arg(0)->Arg(kResults)->ArgName("results")->Unit(benchmark::kMicrosecond);

// One row's result as the column asks for it, over the articles in turn.
void BM_ResultOfOneRow(benchmark::State& state)
{
    auto b = openBrowse(kResults);
    auto* wa = dbe::areaByAlias("ARTIKEL");
    uint32_t rec = 1;
    for (auto _ : state) {
        wa->goTo(rec);
        benchmark::DoNotOptimize(zem::TbGetErgebnis(Value(kNr)));
        rec = rec % kArticles + 1;
    }
    closeAll();
}
BENCHMARK(BM_ResultOfOneRow)->Unit(benchmark::kNanosecond);

}  // namespace
