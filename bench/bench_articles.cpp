// The article list "Artikel-Nrn." over 50,000 generated articles on a whole installation, logged in as
// DEMO: opening the list (four tables, window, record mask, first page), and each key typed into the
// search field (advice, seek, page redrawn) in article-number order and in description order.
// OXA_BENCH_DIR keeps the installation between runs.
#define OXA_NO_GTEST
#include "W32/articles/articlelist.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "bench/listsession.h"
#include "platform/dbe/dbe.h"

#include <QWidget>

#include <cstdio>

namespace {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;

constexpr uint32_t kArticles = 50000;

const char* const kWords[] = {"Stadt",  "Fluss",   "Garten", "Lausitz", "Kraniche", "Brücke", "Pilze",  "Spreewald",
                              "Sommer", "Görlitz", "Wald",   "Märchen", "Geschichte", "Reise", "Küche", "Gedichte"};

using listbench::paint;
using listbench::pick;
using listbench::settle;

// The installation with its articles, made once; the session logged in.
bool session()
{
    static const bool ready =
        listbench::openSession("oxa-bench-articles", "Wartikel", "G", kArticles, [](uint32_t i) {
            char number[16];
            std::snprintf(number, sizeof number, "%010u", 1000 + i);
            dbe::FieldPut("DATAREFNR", Value(number));
            dbe::FieldPut("ARTNR", Value(std::to_string(20000 + (i * 7919) % kArticles)));
            dbe::FieldPut("ARTBEZ1", Value(std::string(pick(kWords, i)) + " " + pick(kWords, i * 13 + 5) + " " +
                                           std::to_string(i % 997)));
            dbe::FieldPut("MWST", Value(double(i % 3 == 0 ? 1 : 2)));
            dbe::FieldPut("VK_BRUTTO", Value(double(i % 40) + 9.9));
            dbe::FieldPut("BESTAND", Value(double(i % 500)));
        });
    return ready;
}

std::shared_ptr<XbpZemBrowse> browse() { return XbpZemBrowse::of(zem::MskGetTb(Value("560"))); }

void closeList()
{
    if (auto d = zem::XbpZemDialog::of(zem::MskGet(Value("560"))))
        d->callSlot("close", Value(), Value());
    settle();
}

void BM_OpenList(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no session");
    closeList();
    for (auto _ : state) {
        w32::articles::Wartikel();
        auto b = browse();
        if (!b)
            return state.SkipWithError("no list");
        paint(*b);
        state.PauseTiming();
        closeList();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenList)->Unit(benchmark::kMillisecond);

// One key of the text typed into the search field: the field's advice list, the seek, the page redrawn;
// Arg 0 in article-number order ("23456"), Arg 1 in description order ("GARTEN").
void BM_SearchKey(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no session");
    if (!browse()) {
        w32::articles::Wartikel();
        settle();
    }
    auto b = browse();
    if (!b)
        return state.SkipWithError("no list");
    const bool byName = state.range(0) == 1;
    b->TBSetIndex(Value(byName ? "Bezeichnung" : "Artikelnummer"), Value(true));
    b->TBGOTop();
    b->refreshAll();
    settle();
    auto field = std::dynamic_pointer_cast<zem::XbpGetCombobox>(xb::xbp::partFromValue(b->m(TB::TBSearchget)));
    if (!field)
        return state.SkipWithError("no search field");
    field->show();
    const std::string keys = byName ? "GARTEN" : "23456";
    size_t i = 0;
    for (auto _ : state) {
        if (i % keys.size() == 0) {
            state.PauseTiming();
            field->setEditBuffer("");
            state.ResumeTiming();
        }
        field->keyboard(keys[i++ % keys.size()]);
        b->TbSearchGet(Value(field));
        paint(*b);
    }
}
BENCHMARK(BM_SearchKey)->Arg(0)->Arg(1)->ArgName("byDescription")->Unit(benchmark::kMillisecond);

}  // namespace
