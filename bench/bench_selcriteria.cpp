// A stored selection over 100,000 customers with the two sales criteria of the address list that read the
// invoice archive and the sales statistics: "Kunden Umsatz Betrag (Tag)" (AkGetUmMon over 300,000 archived
// headers) and "Kunden Umsatz Betrag (Monat)" (AkGetWkMonUm over 1,000,000 statistics rows), the tables
// opened by the address open step in the job thread. Beside it, in the same run and over the same
// addresses, the plain task of bench_tasks (a text field, a date field and a registered function): the
// sales task's goal is at most four times that one. The tables are made anew each run (in OXA_BENCH_DIR).
#include "bench/benchwrite.h"
#include "W32/statistics/selcriteria.h"
#include "W32/statistics/selopen.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemthread.h"
#include "WFUNX/tasks/taskengine.h"
#include "WFUNX/tasks/zemtasks.h"
#include "WFUNX/testsupport/runtime.h"
#include "bench/benchdir.h"
#include "bench/benchinstall.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

namespace {

using xb::Value;
namespace dbe = xb::dbe;

constexpr int kAddresses = 100000;
// The row functions in installation() split a row index by this count and treat k = 0, 1 and 2
// differently, so another value also needs new rules there.
constexpr int kHeadersPer = 3;      // 300,000 archived headers
// Tied to the month rows below: k 0 to 4 is the first year and 5 to 9 the second, five months
// each.
constexpr int kMonthRowsPer = 10;   // 1,000,000 statistics rows
// The two keys tie a head row in TAsks (DATAREFNR) to its condition rows in TAsksE (REFERENZ), and
// run() hands the same key to the job.
constexpr const char* kPlainTask = "B000000001";
constexpr const char* kSalesTask = "B000000002";
const char* const kTowns[] = {"Berlin", "Hamburg", "München", "Köln", "Leipzig"};

// Gives the ten-character key that joins addresses, invoice headers and month rows: ref(1) is
// "A000000001". All three fills must use it with the same one-based customer number.
std::string ref(int i)
{
    char b[16];
    std::snprintf(b, sizeof b, "A%09d", i);
    return b;
}

// Opens the table, adds one row and closes it again, so the alias FILL is free for the next call.
// Suited to the few task rows; fill() keeps its table open for bulk data.
bool append(const char* table, const std::vector<std::pair<const char*, Value>>& fields)
{
    if (!zem::NeUse(Value(table), Value("FILL"), Value("D")))
        return false;
    benchwrite::must(dbe::DbAppend());
    for (const auto& [name, v] : fields)
        dbe::FieldPut(name, v);
    zem::NeUse(Value(), Value("FILL"));
    return true;
}

// Fills a client table opened exclusively: n rows, row(i) putting the fields of row i.
template <class F>
bool fill(const char* table, int n, F&& row)
{
    if (!zem::NeUse(Value(table), Value("FILL"), Value(), Value(), Value(), Value(true)))
        return false;
    for (int i = 0; i < n; ++i) {
        benchwrite::must(dbe::DbAppend());
        row(i);
    }
    zem::NeUse(Value(), Value("FILL"));
    return true;
}

// Both benchmarks call this, but the static initialiser runs once per process; later calls get the
// stored answer, a failure included.
bool installation()
{
    static const bool ready = [] {
        oxa::test::registerRuntime();
        zem::registerTaskClassFunctions();
        w32::statistics::registerSelectionOpenFunctions();
        w32::statistics::registerSelectionCriteria();
        // The plain task calls this by name from its expression text. It is true for even record
        // numbers, half the table, and false when the alias is not open.
        xb::registerFunction("BenchAktiv", +[](xb::Args a) {
            dbe::WorkArea* wa = dbe::areaByAlias(xb::arg(a, 0).toStr());
            return Value(wa && wa->recNo() % 2 == 0);
        });
        const std::filesystem::path root(benchdir::directory("oxa-bench-selcriteria"));
        // Old tables must go first, otherwise the fills would add to the rows of an earlier run.
        std::filesystem::remove_all(root / "base");
        std::filesystem::remove_all(root / "install");
        if (!benchinstall::make(root, {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "DATAREF.txt", "TASKS.txt",
                                       "TASKSE.txt", "TASKSR.txt", "MVALUES.txt", "WHRECH.txt", "WKUMSATZ.txt"},
                                "ADRESSEN", benchinstall::withoutDemoRows("ADRESSEN.txt")))
            return false;
        // The fills are chained with &&, so the first table that can't be opened ends the setup.
        const bool filled =
            fill("Adressen", kAddresses,
                 [](int i) {
                     dbe::FieldPut("DATAREFNR", Value(ref(i + 1)));
                     // Numbers stay in 10000 to 99999 and so repeat: address 90,001 gets 10000
                     // again. Only DATAREFNR is unique per address.
                     dbe::FieldPut("KUNR", Value(std::to_string(10000 + i % 90000)));
                     dbe::FieldPut("NAME", Value("Kunde " + std::to_string(i + 1)));
                     dbe::FieldPut("ORT", Value(kTowns[(i + 1) % 5]));
                     dbe::FieldPut("KONTAKT", Value(xb::Date::fromYmd(2018 + (i + 1) % 8, 1 + (i + 1) % 12, 1 + (i + 1) % 28)));
                 }) &&
            // Three invoices per customer: two in 2024, one in 2023.
            fill("WhRech", kAddresses * kHeadersPer,
                 [](int i) {
                     // Row 7 gives a = 2 and k = 1: the second invoice of customer 3, dated 10
                     // March 2023 with SUMME 20. The 2024 invoices are k = 0 (10) and k = 2 (30,
                     // type "G").
                     const int a = i / kHeadersPer, k = i % kHeadersPer;
                     dbe::FieldPut("DATAREFNRK", Value(ref(a + 1)));
                     dbe::FieldPut("KUNR", Value(std::to_string(10000 + a % 90000)));
                     dbe::FieldPut("TYP", Value(k == 2 ? "G" : "R"));
                     dbe::FieldPut("DATUM", Value(xb::Date::fromYmd(k == 1 ? 2023 : 2024, 1 + a % 12, 1 + k * 9)));
                     dbe::FieldPut("SUMME", Value(10.0 * (k + 1)));
                     dbe::FieldPut("SUMMEB", Value(10.7 * (k + 1)));
                 }) &&
            // Ten month rows per customer: January to May of 2023 and 2024.
            fill("WkUmsatz", kAddresses * kMonthRowsPer, [](int i) {
                // Row 17 gives a = 1 and k = 7: customer 2, month " 3" of 2024, UMSATZ 8.
                const int a = i / kMonthRowsPer, k = i % kMonthRowsPer;
                // Two characters and the terminator; "%2d" pads the months with a blank, not a
                // zero.
                char month[3];
                std::snprintf(month, sizeof month, "%2d", 1 + k % 5);
                dbe::FieldPut("DATAREFNRD", Value(ref(a + 1)));
                dbe::FieldPut("MONAT", Value(month));
                dbe::FieldPut("JAHR", Value(k < 5 ? "2023" : "2024"));
                dbe::FieldPut("UMSATZ", Value(double(k + 1)));
                dbe::FieldPut("MENGE", Value(1.0));
            });
        if (!filled)
            return false;
        if (!append("TAsks", {{"DATAREFNR", Value(kPlainTask)}, {"MASKE", Value("2000TASK")}, {"BEZEICH", Value("Bench")}}) ||
            !append("TAsks", {{"DATAREFNR", Value(kSalesTask)}, {"MASKE", Value("2000TASK")}, {"BEZEICH", Value("Umsatz")}}))
            return false;
        // LOGIK joins a condition to the next one and is empty on the last. For address n, the
        // date condition needs n % 8 from 4 to 7 (years 2022 to 2025); an even record number
        // leaves 4 and 6, a quarter of the table.
        const std::tuple<const char*, const char*, const char*, const char*> rows[] = {
            {"Ort", "=", "BERLIN", "und"}, {"KONTAKT", ">=", "01.01.2022", "und"}, {"Aktiv", "=", "J", ""}};
        for (const auto& [feld, op, wert, logik] : rows)
            if (!append("TAsksE", {{"REFERENZ", Value(kPlainTask)}, {"FELD", Value(feld)}, {"OPERATOR", Value(op)},
                                   {"WERT", Value(wert)}, {"LOGIK", Value(logik)}}))
                return false;
        // Every customer has five month rows in this range, with UMSATZ 6 to 10, together 40. The
        // 2024 invoices fall into it only for customers whose month is January to June.
        const Value from(xb::Date::fromYmd(2024, 1, 1)), to(xb::Date::fromYmd(2024, 6, 30));
        return append("TAsksE", {{"REFERENZ", Value(kSalesTask)}, {"FELD", Value("Kunden Umsatz Betrag (Tag)")},
                                 {"OPERATOR", Value(">")}, {"WERT", Value("15")}, {"LOGIK", Value("und")},
                                 {"VON", from}, {"BIS", to}}) &&
               append("TAsksE", {{"REFERENZ", Value(kSalesTask)}, {"FELD", Value("Kunden Umsatz Betrag (Monat)")},
                                 {"OPERATOR", Value(">")}, {"WERT", Value("0")}, {"ERGEBNIS", Value("J")},
                                 {"VON", from}, {"BIS", to}});
    }();
    return ready;
}

// Runs one stored task in its own job thread and waits for it. The result is the number of entries
// in the returned array, or -1 when the job returned no array.
double run(const char* task, const std::shared_ptr<zem::MemberHolder>& descriptor)
{
    auto job = zem::ZemThread::create(Value(task));
    job->set(zem::ZT::DataRefnr, Value(task));
    job->set(zem::ZT::Titel, Value("Bench"));
    job->set(zem::ZT::TAskObj, Value(xb::ObjectRef(descriptor)));
    // The thread's arguments are passed on unchanged to TbExecuteThread, which is looked up by
    // name when the block runs.
    job->set(zem::ZT::StartBlock, Value(xb::makeBlock([](xb::Args a) { return xb::callFunction("TbExecuteThread", a); })));
    job->ZemStartThread();
    // The result is read only after this wait, once the job is through.
    job->synchronize();
    const Value r = job->result();
    return r.isArray() ? double(r.arrayLen()) : -1;
}

void BM_PlainTask(benchmark::State& state)
{
    // The tables are built ahead of the timing loop, so their cost is not in the measured time.
    if (!installation())
        return state.SkipWithError("no installation");
    auto descriptor = zem::newZemTasks();
    descriptor->set("File", Value("Adressen"));
    // The first element is the name a condition row uses in FELD: "Aktiv" leads to the expression,
    // "Ort" below to the field ORT. KONTAKT is in neither list and is the field's own name.
    descriptor->set("TaskArr", Value::array({Value::array({Value("Aktiv"), Value("BenchAktiv(L_Alias)"), Value("L"), Value(1)})}));
    descriptor->set("FieldArr", Value::array({Value::array({Value("Ort"), Value(""), Value("ORT")})}));
    double found = 0;
    for (auto _ : state)
        found = run(kPlainTask, descriptor);
    // Holds the count of the last iteration; -1 here means the task gave no array.
    state.counters["found"] = found;
}
// The work happens in the job thread, so wall time is the figure to compare; the library's CPU
// time covers the benchmark's own thread.
BENCHMARK(BM_PlainTask)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SalesCriteriaTask(benchmark::State& state)
{
    if (!installation())
        return state.SkipWithError("no installation");
    auto descriptor = zem::newZemTasks();
    descriptor->set("File", Value("Adressen"));
    // The open step is compiled from text, so AdrSelopen has to be registered before the job runs
    // it; installation() has done that by now.
    descriptor->set("Dbopen", xb::compileText("{|L_Key| AdrSelopen(L_Key)}").block);
    // These names must match the FELD texts of the sales task's rows in TAsksE character for
    // character.
    descriptor->set("TaskArr",
                    Value::array({Value::array({Value("Kunden Umsatz Betrag (Tag)"),
                                                Value("AkGetUmMon(L_Alias, L_RefNr, L_Selobj)"), Value("N"), Value(12)}),
                                  Value::array({Value("Kunden Umsatz Betrag (Monat)"),
                                                Value("AkGetWkMonUm(L_Alias, L_RefNr, L_Selobj)"), Value("N"), Value(12)})}));
    double found = 0;
    for (auto _ : state)
        found = run(kSalesTask, descriptor);
    state.counters["found"] = found;
}
// Benchmarks run in the order of registration, so the plain task is measured first. Either can be
// run alone, since each calls installation() itself.
BENCHMARK(BM_SalesCriteriaTask)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
