// The invoices of a large billing run: 5,000 ticked work invoices of 5,000 subscribers with 10,000 work
// lines (two articles each) and 2,000 recipient texts, made into invoices with their lines on a whole
// installation, logged in as DEMO; goal 0.5 ms an invoice, ms_per_invoice (each invoice numbered under the
// parameter record's lock, noted in its proposal, its header, lines, texts and mark written). Run it on a
// fresh installation (without OXA_BENCH_DIR, or an empty one): a second run finds every proposal made.
#define OXA_NO_GTEST
#include "bench/benchwrite.h"
#include "W32/subscriptions/invoices.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "bench/listsession.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/dbffile.h"
#include "platform/dbe/workarea.h"

#include <chrono>
#include <cstdio>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace sub = w32::subscriptions;

constexpr uint32_t kInvoices = 5000;

std::string six(uint32_t n)
{
    char s[16];
    std::snprintf(s, sizeof s, "%06u", n);
    return s;
}

// The subscribers are addresses 30000 + i, every tenth paying by direct debit with 5 % discount.
bool session()
{
    static const bool ready =
        listbench::openSession("oxa-bench-genrech", "Adressen", "M", kInvoices, [](uint32_t i) {
            char ref[16];
            std::snprintf(ref, sizeof ref, "%010u", 600000 + i);
            dbe::FieldPut("DATAREFNR", Value(ref));
            dbe::FieldPut("KUNR", Value(std::to_string(30000 + i)));
            dbe::FieldPut("NAME", Value("Abonnent " + std::to_string(i)));
            dbe::FieldPut("LS", Value(i % 10 == 0 ? "J" : "N"));
            dbe::FieldPut("ABORABATT", Value(i % 10 == 0 ? 5.0 : 0.0));
        });
    return ready;
}

void fill(const char* table, uint32_t rows, const std::function<void(dbe::WorkArea&, uint32_t)>& row)
{
    zem::NeUse(Value(table), Value("B_FILL"), Value(), Value(), Value(), Value(true));
    dbe::WorkArea* wa = dbe::current();
    if (!wa)
        return;
    benchwrite::must(wa->zap());
    for (uint32_t i = 0; i < rows && wa->append(); ++i)
        row(*wa, i);
    benchwrite::must(wa->commit());
    zem::NeUse(Value(), Value("B_FILL"));
}

void put(dbe::WorkArea& wa, const char* field, const Value& v) { benchwrite::must(wa.fieldPut(wa.fieldPos(field), v)); }

void BM_MakeSubscriptionInvoices(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no installation");
    fill("WAboRech", kInvoices, [](dbe::WorkArea& wa, uint32_t i) {
        char ref[16];
        std::snprintf(ref, sizeof ref, "%010u", 600000 + i);
        put(wa, "RECHNUNG", Value(six(i + 1)));
        put(wa, "KUNR", Value(std::to_string(30000 + i)));
        put(wa, "DATAREFNRK", Value(ref));
        put(wa, "ERSTELLEN", Value("J"));
        put(wa, "RG", Value("J"));
        put(wa, "DATUM", Value(xb::Date::today()));
    });
    fill("WAboPos", 2 * kInvoices, [](dbe::WorkArea& wa, uint32_t i) {
        put(wa, "RECHNUNG", Value(six(i / 2 + 1)));
        put(wa, "ARTNR", Value(i % 2 ? "1014" : "1008"));
        put(wa, "MENGE", Value(double(1 + i % 3)));
        put(wa, "VK", Value(i % 2 ? 12.40 : 22.43));
        put(wa, "IBESTELL", Value("Abo " + std::to_string(i)));
    });
    fill("WAboTPos", kInvoices * 2 / 5, [](dbe::WorkArea& wa, uint32_t i) {
        put(wa, "RECHNUNG", Value(six(i * 5 / 2 + 1)));
        put(wa, "LTEXT0", Value("40000 Empfänger " + std::to_string(i)));
        put(wa, "LTEXT", Value("      Name"));
        put(wa, "LTEXT3", Value("      D 01234 Görlitz"));
        put(wa, "LTEXT2", Value("      Bestell: Menge:   1"));
    });
    zem::NeUse(Value("MValues"), Value("B_VALUES"));
    zem::ZemDef().set(zem::ZD::ValAlias, Value("B_VALUES"));
    sub::GenerationCounts n;
    const uint64_t syncs = dbe::tableFileSyncs();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        n = sub::runGeneration({.day = xb::Date::today(), .user = "DEMO"});
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["ms_per_invoice"] = ms / kInvoices;
    // Table files flushed to disk per invoice: the run's cost on a shared data directory.
    state.counters["flushes/invoice"] = double(dbe::tableFileSyncs() - syncs) / kInvoices;
    state.counters["invoices"] = n.attempted;
    state.counters["errors"] = n.errors;
    state.counters["sum"] = double(n.cents) / 100;
}
// Once: a second round would find every proposal made.
BENCHMARK(BM_MakeSubscriptionInvoices)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
