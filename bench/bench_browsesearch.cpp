// The browse's search and sorting over a shared table of 1,000,000 books (TITEL C(30), PREIS N(12,2),
// GRP C(2) with group "A" of 10,000 records): a seek in a tag with and without the page redrawn, the
// advice list of one key, a switch between two indexes, and the temporary index by a heading on the
// character and the numeric column over the whole table and inside the scope of group "A".
// OXA_BENCH_DIR keeps the table between runs; OXA_BENCH_RECORDS changes its size.
#include "bench/benchwrite.h"
#include "WFUNX/browse/search.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/tasks/zemtasks.h"
#include "WFUNX/testsupport/runtime.h"
#include "bench/benchdir.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/value/block.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/guithread.h"

#include <benchmark/benchmark.h>

#include <QWidget>

#include <filesystem>

namespace {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;

constexpr uint32_t kGroupA = 10000;

uint32_t records()
{
    return getenv("OXA_BENCH_RECORDS") ? uint32_t(std::atol(getenv("OXA_BENCH_RECORDS"))) : 1000000;
}

std::string titleOf(uint32_t i)
{
    static const char* stems[] = {"Faust", "Effi Briest", "Der Process", "Die Verwandlung", "Schiff", "Zauberberg"};
    return std::string(stems[i % 6]) + " " + std::to_string((i * 2654435761u) % 1000003u);
}

// The table in the client data directory of a context pointing at the bench folder, opened as BUECHER.
void openTable()
{
    static bool ready = [] {
        oxa::test::registerRuntime();
        zem::ZemDef().set(zem::ZD::PAth, Value(benchdir::directory("oxa-bench-search")));
        zem::ZemDef().set(zem::ZD::MAndNr, Value("M0001"));
        zem::ZemDef().set(zem::ZD::UserNr, Value("1"));
        const std::string path = zem::GenFname("BUECHER", Value("M"), Value("D"));
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        bool have = std::filesystem::exists(path);
        if (have) {
            dbe::DbUseArea(true, "FOXCDX", path, "BUECHER", true, true);
            have = dbe::LastRec() == records() && dbe::OrderLayer::of(*dbe::current()) &&
                   dbe::OrderLayer::of(*dbe::current())->orderCount() == 3;
            dbe::DbCloseArea();
        }
        if (have)
            return true;
        std::filesystem::remove(path);
        std::filesystem::remove(zem::GenFname("BUECHER", Value("M"), Value("I")));
        dbe::DbCreate(path, dbe::Structure{{"TITEL", 'C', 30, 0}, {"PREIS", 'N', 12, 2}, {"GRP", 'C', 2, 0}});
        dbe::DbUseArea(true, "FOXCDX", path, "BUECHER", false, false);
        for (uint32_t i = 0; i < records(); ++i) {
            benchwrite::must(dbe::DbAppend());
            dbe::FieldPut(1, Value(titleOf(i)));
            dbe::FieldPut(2, Value(double(int(i % 200001) - 100000) / 4.0));
            dbe::FieldPut(3, Value(i < kGroupA ? "A" : "B"));
        }
        dbe::DbCommit();
        for (auto [tag, key] : {std::pair{"TITEL", "UPPER(TITEL)"}, std::pair{"GRPTIT", "GRP+UPPER(TITEL)"},
                                std::pair{"AKNAME", "UPPER(TITEL)"}}) {
            dbe::OrderCreateSpec request;
            request.tag = tag;
            request.keyText = key;
            dbe::OrderLayer::ensure(*dbe::current()).create(*dbe::current(), request);
        }
        dbe::DbCloseArea();
        return true;
    }();
    (void)ready;
    zem::NeUse(Value("BUECHER"), Value("BUECHER"));
}

struct Window {
    std::shared_ptr<xbp::XbpDialog> dialog;
    std::shared_ptr<XbpZemBrowse> browse;
    std::shared_ptr<zem::XbpGetCombobox> search;
    std::shared_ptr<zem::XbpGetCombobox> index;
    std::shared_ptr<xb::DataObject> window;
};

Value definition(const char* title, const char* tag, const char* field)
{
    auto d = zem::newZemSearch();
    d->set("Bezeichnung", Value(title));
    d->set("Index", Value(tag));
    d->set("FeldName", Value(field));
    d->set("SearchTyp", Value("I"));
    d->set("Funktion", Value(""));
    d->set("SearchAdvice", Value(xb::makeBlock([](xb::Args a) {
        auto* wa = dbe::areaByAlias(a[0].toStr());
        return wa->fieldGet(1);
    })));
    return Value(xb::ObjectRef(d));
}

Window& window()
{
    static Window w = [] {
        xbp::ensureGuiApplication();
        zem::registerBrowseFunctions();
        openTable();
        Window x;
        x.dialog = std::make_shared<xbp::XbpDialog>();
        x.dialog->configure(nullptr, nullptr, {0, 0}, {820, 640}, {}, true);
        x.dialog->create();
        x.window = std::make_shared<xb::DataObject>();
        x.window->setMember("IndexTitle", Value("Titel"));
        x.browse = std::make_shared<XbpZemBrowse>();
        auto& b = *x.browse;
        b.m(TB::TBProNr) = Value(1);
        b.m(TB::TbAlias) = Value("BUECHER");
        b.m(TB::TBSearchFile) = Value("BUECHER");
        b.m(TB::TbFileSub) = Value("M");
        b.m(TB::DialogObj) = Value(xb::ObjectRef(x.window));
        b.m(TB::SearchArr) = Value::array({definition("Titel", "TITEL", "TITEL"), definition("Gruppe", "GRPTIT", "GRP")});
        for (int f = 1; f <= 3; ++f) {
            auto col = std::make_shared<xbp::XbpColumn>();
            col->dataLink = Value(xb::makeBlock([f](xb::Args) { return dbe::areaByAlias("BUECHER")->fieldGet(f); }));
            b.addColumn(col);
        }
        b.configure(x.dialog->drawingArea(), nullptr, {10, 10}, {780, 560}, {}, true);
        b.create();
        XbpZemBrowse::Register(x.browse);
        x.search = std::make_shared<zem::XbpGetCombobox>();
        x.search->configure(x.dialog->drawingArea(), nullptr, {10, 590}, {200, 26}, {}, true);
        x.search->create();
        for (int i = 0; i < 8; ++i)
            x.search->addItem("");
        x.index = std::make_shared<zem::XbpGetCombobox>();
        x.index->configure(x.dialog->drawingArea(), nullptr, {220, 590}, {200, 26}, {}, true);
        x.index->create();
        x.index->setEditBuffer("Titel");
        b.m(TB::TBComboIndex) = Value(xb::ObjectRef(x.index));
        return x;
    }();
    return w;
}

void focusTitle()
{
    auto* wa = dbe::areaByAlias("BUECHER");
    auto* l = dbe::OrderLayer::of(*wa);
    l->setFocus(*wa, l->orderByName("TITEL"));
}

// The seek alone in the tag (what the search does before the browse is refreshed).
void BM_SeekInTag(benchmark::State& state)
{
    window();
    focusTitle();
    const char* texts[] = {"FAUST 1", "ZAUBERBERG 9", "DER PROCESS 42", "SCHIFF 77"};
    size_t i = 0;
    dbe::DbSelectArea("BUECHER");
    for (auto _ : state)
        benchmark::DoNotOptimize(dbe::DbSeek(Value(texts[i++ % 4])));
}
BENCHMARK(BM_SeekInTag)->Unit(benchmark::kMicrosecond);

// A seek of a prefix through the search field (the browse refreshed and stabilised, its scroll-bar
// position included); with redraw the page is painted afterwards.
void BM_Seek(benchmark::State& state)
{
    Window& w = window();
    focusTitle();
    const char* texts[] = {"faust 1", "zauberberg 9", "der process 42", "schiff 77"};
    size_t i = 0;
    for (auto _ : state) {
        w.search->setEditBuffer(texts[i++ % 4]);
        w.browse->TbSearchGet(Value(xb::ObjectRef(w.search)));
        if (state.range(0))
            w.browse->dataViewport()->repaint();
    }
}
BENCHMARK(BM_Seek)->Arg(0)->Arg(1)->ArgName("redraw")->Unit(benchmark::kMicrosecond);

// The advice list of one typed key.
void BM_Advice(benchmark::State& state)
{
    Window& w = window();
    static Value advice = zem::newSeekAdvice(Value("BUECHER"), Value(xb::ObjectRef(w.browse)));
    const char* texts[] = {"fau", "zauberberg 1", "der p", "sch"};
    size_t i = 0;
    for (auto _ : state)
        xb::sendMethod(advice, "Doseek", {Value(texts[i++ % 4]), Value(xb::ObjectRef(w.search))});
}
BENCHMARK(BM_Advice)->Unit(benchmark::kMicrosecond);

// A switch between two indexes with the page redrawn (the own index file re-opened each time).
void BM_IndexSwitch(benchmark::State& state)
{
    Window& w = window();
    int pos = 1;
    for (auto _ : state) {
        pos = 3 - pos;
        w.browse->TbColSetIndex(pos, Value(true));
        w.browse->dataViewport()->repaint();
    }
}
BENCHMARK(BM_IndexSwitch)->Unit(benchmark::kMillisecond);

// The temporary index of a heading: 0 the C(30) title, 1 the N(12,2) price; over the whole table, or in
// the scope of group "A" (10,000 records).
void BM_TempIndex(benchmark::State& state)
{
    Window& w = window();
    const bool numeric = state.range(0) == 1;
    const bool scoped = state.range(1) == 1;
    auto& b = *w.browse;
    b.TbColSetIndex(2, Value(true));
    if (scoped)
        b.TbSetFilter(Value(), Value(xb::makeBlock([](xb::Args) { return Value("A"); })), Value(), Value(false));
    else
        b.TbSetFilter(Value(), Value(), Value(), Value(false));
    b.m(TB::TBFilterSeekBlock) = scoped ? b.m(TB::TBFilterSeekBlock) : Value();
    b.m(TB::TBFilterRootIndex) = scoped ? Value("GRPTIT") : Value();
    const char* key = numeric ? "if((BUECHER->PREIS)<0,\"0\"+str(10000000000+(BUECHER->PREIS),16,4),\"1\"+str(BUECHER->PREIS,16,4))"
                              : "upper(BUECHER->TITEL)";
    for (auto _ : state)
        b.TBgenTempIndex(Value(key), Value(numeric ? "Preis" : "Titel"), Value(numeric ? "N" : "C"));
    b.TbColSetIndex(1, Value(true));
}
BENCHMARK(BM_TempIndex)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->ArgNames({"numeric", "scoped"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (auto& b = window().browse)
        b->Destroy();
    dbe::DbCloseAll();
    return 0;
}
