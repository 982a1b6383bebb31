// Stored texts are compiled once and evaluated for every record (index keys, column expressions,
// filters): the cost per evaluation is what a browse or a reindex pays per row.
#include "platform/macro/macro.h"
#include "platform/macro/memvar.h"
#include "platform/macro/registry.h"
#include "platform/macro/tests/memory_tables.h"
#include "platform/tools/tools.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kRecords = 1000;

xb::testing::MemoryTables& customers()
{
    static xb::testing::MemoryTables* tables = [] {
        xb::registerToolsFunctions();
        auto* t = new xb::testing::MemoryTables;
        std::vector<std::vector<xb::Value>> rows;
        for (int i = 0; i < kRecords; ++i)
            rows.push_back({xb::Value(double(10000 + i), 5, 0), xb::Value("Buchhandlung Nr " + std::to_string(i))});
        t->open("KUNDEN", {"KUNR", "NAME"}, std::move(rows));
        return t;
    }();
    return *tables;
}

// Evaluates a compiled text once per record, walking the records round.
void evalOverRecords(benchmark::State& state, const char* text)
{
    auto& tables = customers();
    xb::CompileResult c = xb::compileText(text);
    if (!c.ok()) {
        state.SkipWithError(c.error->message().c_str());
        return;
    }
    auto& table = tables.table(tables.current());
    for (auto _ : state) {
        benchmark::DoNotOptimize(xb::evalBlock(c.block));
        table.row = table.row + 1 < table.rows.size() ? table.row + 1 : 0;
    }
}

void BM_IndexKey(benchmark::State& state) { evalOverRecords(state, "UPPER(NAME)+STR(KUNR,5)"); }
BENCHMARK(BM_IndexKey);

void BM_AliasedIndexKey(benchmark::State& state) { evalOverRecords(state, "UPPER(KUNDEN->NAME)+STR(KUNDEN->KUNR,5)"); }
BENCHMARK(BM_AliasedIndexKey);

void BM_Filter(benchmark::State& state) { evalOverRecords(state, "KUNR > 10500 .AND. 'Nr 7' $ NAME"); }
BENCHMARK(BM_Filter);

// The data link of an edit field, read without an argument.
void BM_DataLinkRead(benchmark::State& state)
{
    evalOverRecords(state, "{|L_b| iif( L_B==NIL,KUNDEN->NAME, KUNDEN->NAME:= alltrim(L_b)) }");
}
BENCHMARK(BM_DataLinkRead);

// Field names resolve after the memory variables: visible PRIVATEs make the lookup longer.
void BM_IndexKeyWithPrivates(benchmark::State& state)
{
    xb::PrivateScope scope;
    for (int i = 0; i < 20; ++i)
        scope.declare("V_PRIVATE" + std::to_string(i), xb::Value(i));
    evalOverRecords(state, "UPPER(NAME)+STR(KUNR,5)");
}
BENCHMARK(BM_IndexKeyWithPrivates);

void BM_Compile(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(xb::compileText("{|L_b| iif( L_B==NIL,KUNDEN->NAME, KUNDEN->NAME:= alltrim(L_b)) }"));
}
BENCHMARK(BM_Compile);

// &cExpr in a loop: the macro cache makes the repeat cheap.
void BM_MacroRepeat(benchmark::State& state)
{
    customers();
    xb::PrivateScope scope;
    scope.declare("CEXPR", xb::Value("UPPER(NAME)"));
    xb::CompileResult c = xb::compileText("&CEXPR");
    for (auto _ : state)
        benchmark::DoNotOptimize(xb::evalBlock(c.block));
}
BENCHMARK(BM_MacroRepeat);

}  // namespace

BENCHMARK_MAIN();
