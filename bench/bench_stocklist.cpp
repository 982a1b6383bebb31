// The stock list's fourteen entries of every article of 50,000 generated articles, evaluated as the
// output run evaluates its definition blocks: a year of monthly and yearly statistics rows, free copies,
// two cost rows and two delivery-note lines per article, on a whole installation logged in as DEMO. The
// target: all articles in under 5 seconds. OXA_BENCH_DIR keeps the installation between runs.
#define OXA_NO_GTEST
#include "bench/benchwrite.h"
#include "W32/articles/stocklist.h"
#include "WFUNX/output/llbinding.h"
#include "WFUNX/output/outputdef.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/tableaccess.h"
#include "bench/listsession.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/report/job.h"
#include "platform/value/block.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using xb::Value;
namespace dbe = xb::dbe;

constexpr uint32_t kArticles = 50000;
constexpr int kYear = 2024;

std::string refOf(uint32_t i)
{
    char number[16];
    std::snprintf(number, sizeof number, "%010u", 1000 + i);
    return number;
}

// Appends rows to a table of the client, fill writing each; false when it cannot be opened.
bool fillTable(const char* table, uint32_t rows, const std::function<void(uint32_t)>& fill)
{
    if (!dbe::DbUseArea(true, "FOXCDX", zem::GenFname(table), "FILL", false, false))
        return false;
    for (uint32_t i = 0; i < rows; ++i) {
        benchwrite::must(dbe::DbAppend());
        fill(i);
    }
    dbe::DbCommit();
    dbe::DbCloseArea();
    return true;
}

// The installation with its articles, statistics, costs and delivery notes, made once; the session logged in.
bool session()
{
    static const bool ready = [] {
        if (!listbench::openSession("oxa-bench-stocklist", "Wartikel", "G", kArticles, [](uint32_t i) {
                dbe::FieldPut("DATAREFNR", Value(refOf(i)));
                dbe::FieldPut("ARTNR", Value(std::to_string(20000 + i)));
                dbe::FieldPut("BESTAND", Value(double(i % 500)));
            }))
            return false;
        const std::filesystem::path marker = std::filesystem::path(zem::GenFname("stockbench.ready"));
        if (std::filesystem::exists(marker))
            return true;
        // Per article: twelve months, the year, free copies of the year and of March.
        constexpr uint32_t kSalesRows = 15;
        const bool filled =
            fillTable("WKumsatz", kArticles * kSalesRows,
                      [](uint32_t n) {
                          const uint32_t i = n / kSalesRows, k = n % kSalesRows;
                          char month[3] = "  ";
                          if (k < 12)
                              std::snprintf(month, sizeof month, "%2u", k + 1);
                          dbe::FieldPut("DATAREFNRD", Value(refOf(i)));
                          dbe::FieldPut("ZUSATZ", Value(k < 12 ? "" : k == 12 ? "JAHR" : k == 13 ? "AFJAHR" : "AF"));
                          dbe::FieldPut("MONAT", Value(k == 14 ? " 3" : month));
                          dbe::FieldPut("JAHR", Value(std::to_string(kYear)));
                          dbe::FieldPut("UMSATZ", Value(double(n % 977)));
                          dbe::FieldPut("MENGE", Value(double(n % 37)));
                      }) &&
            fillTable("PKosten", kArticles * 2,
                      [](uint32_t n) {
                          dbe::FieldPut("DATAREFNRA", Value(refOf(n / 2)));
                          dbe::FieldPut("ART", Value(n % 2 ? "S" : "P"));
                          dbe::FieldPut("GESAMT", Value(double(n % 5000)));
                      }) &&
            fillTable("WPosten", kArticles * 2, [](uint32_t n) {
                char number[16];
                std::snprintf(number, sizeof number, "%c%06u", n % 2 ? 'L' : 'R', n / 2 % 999999);
                dbe::FieldPut("DATAREFNRA", Value(refOf(n / 2)));
                dbe::FieldPut("NUMMER", Value(number));
                dbe::FieldPut("MENGE", Value(double(n % 20)));
            });
        if (filled)
            std::ofstream(marker) << "";
        return filled;
    }();
    return ready;
}

// Every article's fourteen entries on one job, in the article table's order.
void BM_StockListEntries(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no session");
    const std::pair<const char*, int> tables[] = {{"WKumsatz", zem::slot::WkUmsatz},
                                                  {"PKosten", zem::slot::PKosten},
                                                  {"WPosten", zem::slot::WPosten}};
    for (const auto& [table, slotNo] : tables) {
        if (!zem::NeUse(Value(table)))
            return state.SkipWithError("a table does not open");
        if (slotNo == zem::slot::WPosten)
            zem::Nesetorder(Value("WPNRART"));
        zem::MskAliasAdd(Value(560.0), Value(dbe::Alias()), Value(double(slotNo)));
    }
    const std::string sales = zem::MskAliasget(Value(560.0), Value(double(zem::slot::WkUmsatz))).toStr();
    if (!zem::NeUse(Value("Wartikel"), Value("BART"), Value("G")))
        return state.SkipWithError("no articles");
    dbe::WorkArea* articles = dbe::areaByAlias("BART");
    zem::ll13ModuleInit();
    const double job = zem::llCall(zem::llRowOf("LlJobOpen"), {}).toNum();
    auto def = zem::ZemOutputDef::create();
    def->set(zem::OD::Job, Value(job));
    def->set(zem::OD::Alias, Value("BART"));
    const Value self(def);
    const Value blocks = w32::articles::stockListBlocks(xb::Date::fromYmd(kYear, 3, 15), sales);
    uint32_t count = 0;
    for (auto _ : state) {
        count = 0;
        for (articles->goTop(); !articles->eof(); articles->skip(1), ++count)
            for (const Value& b : blocks.asArray().items)
                xb::evalBlockWith(b, self);
    }
    state.counters["articles"] = double(count);
    xb::report::jobClose(int(job));
    zem::ll13ModuleExit();
}
BENCHMARK(BM_StockListEntries)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
