// The article list "Artikel-Nrn." over 50,000 generated articles on a whole installation, logged in as
// DEMO: opening the list (four tables, window, record mask, first page), each key typed into the
// search field (advice, seek, page redrawn) in article-number order and in description order, a page
// step of a browse whose columns look articles and addresses up, and Enter on a row until the article
// mask shows that article (both pages read, the display blocks run).
// OXA_BENCH_DIR keeps the installation between runs.
#define OXA_NO_GTEST
#include "bench/benchwrite.h"
#include "W32/articles/articlelist.h"
#include "W32/articles/yearend.h"
#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/tableaccess.h"
#include "bench/listsession.h"
#include "platform/dbe/dbe.h"
#include "platform/xbp/appevent.h"

#include <QWidget>

#include <cstdio>
#include <filesystem>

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
            dbe::FieldPut("BESTAND3", Value(double(i % 7)));
            dbe::FieldPut("QUMSJN", Value(double(i % 300)));
            dbe::FieldPut("VERWART", Value(double(i % 250)));
            dbe::FieldPut("EK", Value(double(i % 30) + 0.5));
            char isbn[16];
            std::snprintf(isbn, sizeof isbn, "3-%06u-%02u-X", 100000 + i / 100, i % 100);
            dbe::FieldPut("ISBN", Value(isbn));
        });
    return ready;
}

std::shared_ptr<XbpZemBrowse> browse() { return XbpZemBrowse::of(zem::MskGetTb(Value("560"))); }

// The open list (opened when it is not), in the order described, on its first row; nullptr without it.
std::shared_ptr<XbpZemBrowse> listIn(const char* order)
{
    if (!browse()) {
        w32::articles::Wartikel();
        settle();
    }
    auto b = browse();
    if (!b)
        return nullptr;
    b->TBSetIndex(Value(order), Value(true));
    b->TBGOTop();
    b->refreshAll();
    settle();
    return b;
}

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
    const bool byName = state.range(0) == 1;
    auto b = listIn(byName ? "Bezeichnung" : "Artikelnummer");
    if (!b)
        return state.SkipWithError("no list");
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

// The year-end closing of all articles, asked and answered yes, with both copies of the table (removed
// again between the rounds, so that each round is a first closing of the year).
void BM_YearEndClosing(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no session");
    // The year the run closes today, by the client's business year.
    const int year = w32::articles::yearToClose();
    for (auto _ : state) {
        state.PauseTiming();
        for (bool before : {true, false})
            for (const char* ext : {".DBF", ".FPT"})
                std::filesystem::remove(std::filesystem::path(w32::articles::yearEndCopy(year, before)).replace_extension(ext));
        state.ResumeTiming();
        w32::articles::WartJAbschluss();
        if (!std::filesystem::exists(w32::articles::yearEndCopy(year, false)))
            return state.SkipWithError("no copy after the run");
    }
    state.counters["articles"] = kArticles;
}
BENCHMARK(BM_YearEndClosing)->Unit(benchmark::kMillisecond)->Iterations(3);

// The ISBN-13 of all articles (the list, when open, closes first).
void BM_IsbnRun(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no session");
    for (auto _ : state)
        w32::articles::Trv2007();
    bool converted = zem::NeUse(Value("Wartikel"), Value("BISBN"));
    if (converted) {
        converted = xb::trimBlanks(dbe::FieldGet("ISBN2007").toStr()).size() == 17;
        zem::NeUse(Value(), Value("BISBN"));
    }
    if (!converted)
        state.SkipWithError("nothing converted");
    state.counters["articles"] = kArticles;
}
BENCHMARK(BM_IsbnRun)->Unit(benchmark::kMillisecond)->Iterations(3);

// A browse over 3,000 posted lines whose columns look up the article's description (WuArtBez), the
// supplier's name (WuLiefname) and the customer's name (WuKunName) in the 50,000 articles and the demo
// addresses, as stored column texts name them; made once.
std::shared_ptr<XbpZemBrowse> lookupBrowse()
{
    static std::shared_ptr<XbpZemBrowse> made;
    if (made)
        return made;
    constexpr int kBrowseNr = 2592;  // the article suppliers: supplier rows under slot 54
    const std::string path = zem::GenFname("BenchRow");
    std::filesystem::remove(path);
    if (!dbe::DbCreate(path, dbe::Structure{{"DATAREFNRA", 'C', 10, 0},
                                            {"DATAREFNRL", 'C', 10, 0},
                                            {"DATAREFNRK", 'C', 10, 0}}) ||
        !dbe::DbUseArea(true, "FOXCDX", path, "BENCHROW", true, false))
        return nullptr;
    const char* const suppliers[] = {"0000000105", "0000000106", "0000000110", ""};
    for (uint32_t i = 0; i < 3000; ++i) {
        char article[16], customer[16];
        std::snprintf(article, sizeof article, "%010u", 1000 + (i * 7919) % kArticles);
        std::snprintf(customer, sizeof customer, "%010u", 101 + (i / 3) % 13);
        benchwrite::must(dbe::DbAppend());
        dbe::FieldPut("DATAREFNRA", Value(article));
        dbe::FieldPut("DATAREFNRL", Value(pick(suppliers, i)));
        dbe::FieldPut("DATAREFNRK", Value(customer));
    }
    dbe::DbCommit();
    if (!zem::NeUse(Value("Adressen"), Value("BADR")) || !zem::NeUse(Value("Wartikel"), Value("BART"), Value("G")))
        return nullptr;
    zem::Nesetorder(Value("WADREF"));
    for (auto [alias, slot] : {std::pair{"BENCHROW", zem::slot::WArtlief}, std::pair{"BENCHROW", zem::slot::WhRePos},
                               std::pair{"BART", zem::slot::WArtikel}, std::pair{"BADR", zem::slot::Adressen}})
        zem::MskAliasAdd(Value(kBrowseNr), Value(alias), Value(slot));

    zem::GuiOpen o;
    o.titel = Value("Lieferanten");
    o.disp = Value(true);
    o.profil = Value("2592");
    o.ualias = Value("BENCHROW");
    auto window = zem::GuiStdOPen(o);
    if (!window)
        return nullptr;
    window->cargo = Value::array({Value(1), Value(1), Value("BENCHROW")});
    zem::ZemMskNew(*window);
    zem::TbNewArgs t;
    t.tbProNr = Value(kBrowseNr);
    t.alias = Value("BENCHROW");
    t.rights = Value("KLMNS");
    made = XbpZemBrowse::of(zem::ZemTbNew(*window, t));
    if (!made)
        return nullptr;
    auto def = [](const char* code, const char* heading) { return Value::array({Value(code), Value(""), Value(heading)}); };
    made->TbGenColumns(Value::array({Value::array({def("WuArtBez(2592, ALIAS)", "Bezeichnung"),
                                                   def("WuLiefname(2592)", "Lieferant"),
                                                   def("WuKunName(2592, 'P')", "Kunde")})}),
                       Value(true), Value(false), Value(false));
    made->TBShowAtStart();
    settle();
    return made;
}

// A page step of that browse: down, and back up after 60 pages.
void BM_LookupColumnsPageStep(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no session");
    auto b = lookupBrowse();
    if (!b)
        return state.SkipWithError("no browse");
    int dir = 1, steps = 0;
    for (auto _ : state) {
        dir > 0 ? b->pageDown() : b->pageUp();
        paint(*b);
        if (++steps == 60)
            dir = -dir, steps = 0;
    }
    state.counters["rows"] = b->filledRows();
}
BENCHMARK(BM_LookupColumnsPageStep)->Unit(benchmark::kMillisecond);
// Enter on another row each time until the article mask shows its article number; the mask is hidden
// again between the rounds.
void BM_EnterShowsMask(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no session");
    auto b = listIn("Artikelnummer");
    auto list = zem::XbpZemDialog::of(zem::MskGet(Value("560")));
    if (!b || !list)
        return state.SkipWithError("no list");
    const std::string alias = list->cargo[2].toStr();
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (auto m = zem::XbpZemDialog::of(zem::MskGet(Value("560M"))))
            m->hide();
        dbe::DbSelectArea(std::string_view(alias));
        dbe::DbSkip(++step % 2 ? 37 : -36);
        b->refreshAll();
        settle();
        const std::string wanted = zem::listwin::fieldOf(alias, "ARTNR").toStr();
        state.ResumeTiming();
        b->keyboard(xb::xbe::K_ENTER);
        settle();
        auto m = zem::XbpZemDialog::of(zem::MskGet(Value("560M")));
        auto number = m ? zem::XbpGet::of(Value(zem::listwin::controlOf(*m->drawingArea(), alias + "->ARTNR"))) : nullptr;
        if (!number || !m->isVisible() || number->editBuffer() != wanted)
            return state.SkipWithError("the mask does not show the row");
    }
}
BENCHMARK(BM_EnterShowsMask)->Unit(benchmark::kMillisecond);

}  // namespace
