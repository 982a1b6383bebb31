// A task's 100,000 hits taken over into the marks of the list over the million-record customer table, by
// the task list's current record (ERGEBNIS and DATA as array memos): replacing (with the result values) and
// adding to 100,000 marks of which half are hits. Beside it, the check that the stored record numbers still
// hold the hits, and the hits found again by identity after a reorganisation, over a million records with
// an order on DATAREFNR.
#include "bench/benchwrite.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/tasks/resultmarks.h"
#include "bench/benchdir.h"
#include "bench/markspair.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/xbp/eventqueue.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

namespace {

using xb::Value;
using zem::TB;
namespace dbe = xb::dbe;
using markspair::Pair;

constexpr int kNr = 78;
constexpr uint32_t kHits = 100000;

std::string refOf(uint32_t i)
{
    char b[16];
    std::snprintf(b, sizeof b, "%010u", i);
    return b;
}

std::string tasksFile() { return benchdir::directory("oxa-bench-taskmarks") + "/bmtasks.dbf"; }

// The task list of the list "BMT": a window over a one-record task table holding the hits and their values.
void openTaskList()
{
    static const bool made = [] {
        const std::string file = tasksFile();
        std::filesystem::remove(file);
        std::filesystem::remove(std::filesystem::path(file).replace_extension(".fpt"));
        dbe::DbCreate(file, dbe::Structure{{"DATAREFNR", 'C', 10, 0}, {"BEZEICH", 'C', 50, 0},
                                           {"ERGEBNIS", 'M', 10, 0}, {"DATA", 'M', 10, 0}});
        dbe::DbUseArea(true, "FOXCDX", file, "BMTASKS", true, false);
        auto* wa = dbe::areaByAlias("BMTASKS");
        std::vector<Value> hits, values;
        for (uint32_t i = 0; i < kHits; ++i) {
            const uint32_t rec = 1 + i * 10;
            hits.emplace_back(double(rec));
            values.push_back(Value::array({Value(refOf(rec)), Value(double(i % 97))}));
        }
        benchwrite::must(wa->append());
        benchwrite::must(wa->fieldPut(1, Value(refOf(1))));
        benchwrite::must(wa->fieldPut(2, Value("Bench")));
        benchwrite::must(wa->fieldPut(3, Value(zem::AtoMemo(Value::array(std::move(hits))))));
        benchwrite::must(wa->fieldPut(4, Value(zem::AtoMemo(Value::array(std::move(values))))));
        benchwrite::must(wa->commit());
        wa->unlock();
        dbe::DbCloseArea();
        static auto dlg = std::make_shared<zem::XbpZemDialog>();
        dlg->configure(nullptr, nullptr, {0, 0}, {400, 300}, {}, true);
        dlg->create();
        dlg->m(zem::ZM::ZemMaske) = Value("BMTTASK");
        dlg->m(zem::ZM::ObjAlias) = Value("BMTASKS");
        zem::ZemMskNew(*dlg);
        return true;
    }();
    (void)made;
    dbe::DbUseArea(true, "FOXCDX", tasksFile(), "BMTASKS", true, false);
    dbe::DbGoTop();
    dbe::DbSelectArea("KUNDEN");
}

// arg 0: replacing (no marks before); 1: adding to 100,000 marks, every second one a hit.
void BM_TakeOverHits(benchmark::State& state)
{
    Pair p = markspair::open(kNr, "BMT", false);
    openTaskList();
    const bool adding = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        p.table->TBSetMArkArr(adding ? markspair::numbers(kHits, 5) : Value::array());
        state.ResumeTiming();
        zem::TBTakeOverMark(Value("BMT"), Value(kNr));
        // The redisplay the take-over posts belongs to it.
        zem::ZemDispatchPending();
    }
    state.counters["marks"] = double(p.table->m(TB::MArkArrTb).arrayLen());
    markspair::close(p);
}
BENCHMARK(BM_TakeOverHits)->Arg(0)->Arg(1)->ArgName("adding")->Unit(benchmark::kMillisecond)->Iterations(3);

// The million records with their identities and an order on them.
void openIdentities()
{
    static const std::string file = [] {
        const std::string path = benchdir::directory("oxa-bench-taskmarks") + "/refs1m.dbf";
        if (std::filesystem::exists(path)) {
            dbe::DbUseArea(true, "FOXCDX", path, "REFS", true, true);
            const bool ok = dbe::LastRec() == benchtable::records();
            dbe::DbCloseArea();
            if (ok)
                return path;
        }
        std::filesystem::remove(path);
        std::filesystem::remove(std::filesystem::path(path).replace_extension(".cdx"));
        dbe::DbCreate(path, dbe::Structure{{"DATAREFNR", 'C', 10, 0}, {"NAME", 'C', 20, 0}});
        dbe::DbUseArea(true, "FOXCDX", path, "REFS", false, false);
        for (uint32_t i = 1; i <= benchtable::records(); ++i) {
            benchwrite::must(dbe::DbAppend());
            dbe::FieldPut(1, Value(refOf(i)));
        }
        dbe::DbCommit();
        dbe::OrderCreateSpec request;
        request.tag = "REFS";
        request.keyText = "DATAREFNR";
        dbe::OrderLayer::ensure(*dbe::current()).create(*dbe::current(), request);
        dbe::DbCloseArea();
        return path;
    }();
    dbe::DbUseArea(true, "FOXCDX", file, "REFS", true, false);
}

// arg 0: the numbers hold (each one read and compared); 1: every number one off, the hits sought by identity.
void BM_HitsHolding(benchmark::State& state)
{
    openIdentities();
    std::vector<double> records;
    std::vector<std::string> refs;
    for (uint32_t i = 0; i < kHits; ++i) {
        const uint32_t rec = 1 + i * 10;
        records.push_back(double(state.range(0) ? rec + 1 : rec));
        refs.push_back(refOf(rec));
    }
    size_t found = 0;
    for (auto _ : state)
        found = zem::recordsHoldingHits(records, refs, "REFS").size();
    state.counters["found"] = double(found);
    dbe::DbCloseAll();
}
BENCHMARK(BM_HitsHolding)->Arg(0)->Arg(1)->ArgName("moved")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
