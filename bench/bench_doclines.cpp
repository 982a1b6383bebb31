// A cell of a document line written back (WposwriteData), as the line editor does for every edited cell:
// the line's totals and the header's total, which is the sum of the document's lines, on a document of
// 500 lines in a shared line table of 200,000 lines (400 documents). Goal under 20 ms a cell. And the
// totals pass of a print or posting over such a document (WpfRech: VAT classes, rows, freight, discounts,
// footer text); goal under 50 ms. The tables are made anew each run (in OXA_BENCH_DIR when set).
#include "bench/benchwrite.h"
#include "W32/documents/doctotals.h"
#include "W32/documents/documents.h"
#include "W32/documents/linepass.h"
#include "W32/documents/lineedits.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/runtime.h"
#include "bench/benchdir.h"
#include "bench/benchinstall.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using xb::Value;
namespace dbe = xb::dbe;

// 400 documents of 500 lines each give the 200,000 records of the line table.
constexpr int kDocuments = 400;
constexpr int kLinesEach = 500;

// Six digits with leading zeros, the width of RECHNUNG: 1 becomes "000001". The line table puts an
// "R" before it, so the key of the first document is "R000001".
std::string number(int d)
{
    char text[8];
    std::snprintf(text, sizeof text, "%06d", d);
    return text;
}

// Runs its build once and leaves the work areas open: H on the first header, P on the first line
// of document 1 in the order WPNRPOS. Both benchmarks start from these positions and must not
// close the areas.
bool tables()
{
    static const bool ready = [] {
        oxa::test::registerRuntime();
        zem::registerAliasRegistryFunctions();
        const std::filesystem::path root(benchdir::directory("oxa-bench-doclines"));
        std::filesystem::remove_all(root / "base");
        std::filesystem::remove_all(root / "install");
        std::ostringstream own;
        // The whole dictionary text of the line table is handed to the installation as its main
        // table.
        own << std::ifstream(std::filesystem::path(OXA_SOURCE_DIR) / "install/dictionary/WPOSTEN.txt").rdbuf();
        if (!benchinstall::make(root, {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "DATAREF.txt", "MVALUES.txt"},
                                "WPOSTEN", own.str()))
            return false;
        // The header table is created directly from this short field list, not from a dictionary
        // file, so a field that the totals code needs has to be added here.
        const dbe::Structure header{{"DATAREFNR", 'C', 10, 0}, {"RECHNUNG", 'C', 6, 0}, {"SUMME", 'N', 12, 2},
                                    {"GEWICHT", 'N', 12, 2},   {"DLAGER", 'N', 1, 0},   {"VERBREF", 'C', 10, 0},
                                    {"MITMWST", 'C', 1, 0},    {"AERLKTO", 'C', 1, 0},  {"VERSANDDM", 'N', 12, 2},
                                    {"SKTO1PCT", 'N', 7, 2},   {"SKTO2PCT", 'N', 7, 2}, {"R_TEXTE", 'M', 10, 0}};
        if (!dbe::DbCreate(zem::GenFname("Wrech"), header))
            return false;
        if (!zem::NeUse(Value("Wrech"), Value("H"), Value(), Value(), Value(), Value(true)))
            return false;
        for (int d = 1; d <= kDocuments; ++d) {
            benchwrite::must(dbe::DbAppend());
            dbe::FieldPut("RECHNUNG", Value(number(d)));
            dbe::FieldPut("MITMWST", Value("J"));
            dbe::FieldPut("VERSANDDM", Value(4.95));
            dbe::FieldPut("SKTO1PCT", Value(2.0));
        }
        zem::NeUse(Value(), Value("H"));
        if (!zem::NeUse(Value("WPosten"), Value("FILL"), Value(), Value(), Value(), Value(true)))
            return false;
        // Documents interleaved, as lines of many documents come in over the day.
        for (int l = 0; l < kLinesEach; ++l)
            for (int d = 1; d <= kDocuments; ++d) {
                // Lines of one document lie 400 records apart: document 1 has records 1, 401, 801
                // and so on. Reading it through the order therefore touches the whole file.
                benchwrite::must(dbe::DbAppend());
                dbe::FieldPut("NUMMER", Value("R" + number(d)));
                dbe::FieldPut("LPOSITION", Value(2000.0 * (l + 1)));
                // Quantities run from 1 to 5 and GESAMT follows them: line index 3 has quantity 4
                // and 39.96. Over 500 lines the quantities add up to 1,500, so a document comes to
                // 14,985.00.
                dbe::FieldPut("MENGE", Value(1 + l % 5));
                dbe::FieldPut("VK", Value(9.99));
                dbe::FieldPut("GESAMT", Value(9.99 * (1 + l % 5)));
                // Seven article numbers, two VAT keys and twelve AKOST values (0 to 11) alternate,
                // so the totals pass has several classes and accounts to gather instead of one.
                dbe::FieldPut("ARTNR", Value("BUCH-" + std::to_string(l % 7)));
                dbe::FieldPut("MWST", Value(1 + l % 2));
                dbe::FieldPut("AKOST", Value(l % 12));
            }
        zem::NeUse(Value(), Value("FILL"));
        if (!zem::NeUse(Value("Wrech"), Value("H")) || !zem::NeUse(Value("WPosten"), Value("P")) ||
            !zem::NeUse(Value("MValues"), Value("PAR")))
            return false;
        zem::ZemDef().set(zem::ZD::ValAlias, Value("PAR"));
        // Binds both areas to mask 551 under their slots; the benchmarks pass the same 551, by
        // which the document code can find header and lines.
        zem::MskAliasAdd(Value(551), Value("H"), Value(zem::slot::Wrech));
        zem::MskAliasAdd(Value(551), Value("P"), Value(zem::slot::WPosten));
        dbe::DbSelectArea("H");
        dbe::DbGoto(1);
        dbe::DbSelectArea("P");
        zem::Nesetorder(Value("WPNRPOS"));
        // The result of the seek is the result of the whole build: without a first line for
        // document 1 neither benchmark runs.
        return dbe::DbSeek(Value("R" + number(1)));
    }();
    return ready;
}

void BM_CellWriteBack(benchmark::State& state)
{
    if (!tables())
        return state.SkipWithError("no tables");
    int i = 0;
    // Each pass writes another quantity as text with a decimal comma: "2,5" first, "9,5" on the
    // eighth pass, "1,5" on the ninth. The value thus differs from the one before, and the totals
    // really change.
    for (auto _ : state)
        w32::documents::WposwriteData(Value("P->MENGE"), Value(std::to_string(1 + ++i % 9) + ",5"), Value("P"),
                                      Value(551));
    // Shows the header's total after the last cell, a quick check that the write reached the
    // header.
    dbe::DbSelectArea("H");
    state.counters["summe"] = dbe::FieldGet("SUMME").toNum();
}
BENCHMARK(BM_CellWriteBack)->Unit(benchmark::kMillisecond);

void BM_TotalsPass(benchmark::State& state)
{
    if (!tables())
        return state.SkipWithError("no tables");
    const std::string key = "R" + number(1);
    // The same key at both ends limits P to the 500 lines of document 1, as a print or posting run
    // would see them.
    dbe::OrderLayer* orders = dbe::OrderLayer::of(*dbe::areaByAlias("P"));
    orders->setScope(dbe::ScopeEnd::Top, Value(key));
    orders->setScope(dbe::ScopeEnd::Bottom, Value(key));
    w32::documents::TotalsRun run;
    for (auto _ : state) {
        // The totals object lives across the iterations, so it is reset before each pass;
        // otherwise the sums of the passes would add up.
        run.totals().resetForDocument();
        w32::documents::WpfRech(Value("R"), Value("P"), Value("H"), Value(), Value(551));
    }
    // Empty values lift the scope again, because P stays open after this benchmark.
    orders->setScope(dbe::ScopeEnd::Top, Value());
    orders->setScope(dbe::ScopeEnd::Bottom, Value());
    // "brutto" and "zeilen" come from the last pass only and should not depend on the number of
    // iterations.
    state.counters["brutto"] = run.totals().num("V_summeB");
    state.counters["zeilen"] = double(run.totals().get("V_KOntoArr").arrayLen());
}
BENCHMARK(BM_TotalsPass)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
