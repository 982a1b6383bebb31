// The subscription billing run over a large subscription table: 10,000 subscriptions of the calendar 1014
// among 30,000 of 8,000 subscribers, a third of the calendar's paid by another customer, on a whole
// installation logged in as DEMO, while another workstation holds the tables the run reads open (shared);
// target under 20 s for the run (one pass over every subscription, a work invoice per billed address, the
// lines merged, a recipient text per subscription paid by another, the run journal written per
// subscription). Each round empties the work tables and bills again.
#define OXA_NO_GTEST
#include "bench/benchwrite.h"
#include "W32/subscriptions/billing.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "bench/listsession.h"
#include "bench/otherstation.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/dbffile.h"
#include "platform/dbe/workarea.h"

#include <cstdio>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace sub = w32::subscriptions;

constexpr uint32_t kAddresses = 8000;
constexpr uint32_t kSubscriptions = 30000;  // every third one of the calendar

std::string ref(uint32_t n)
{
    char s[16];
    std::snprintf(s, sizeof s, "%010u", n);
    return s;
}
std::string kunr(uint32_t address) { return std::to_string(20000 + address); }

void put(dbe::WorkArea& wa, const char* field, const Value& v) { benchwrite::must(wa.fieldPut(wa.fieldPos(field), v)); }

// Subscription j belongs to address j % 8,000; of the calendar's, every third is paid by the next address.
bool fillSubscriptions()
{
    if (!zem::NeUse(Value("Abo"), Value("B_FILL"), Value("G"), Value(), Value(), Value(true)))
        return false;
    dbe::WorkArea* wa = dbe::current();
    benchwrite::must(wa->zap());
    for (uint32_t j = 0; j < kSubscriptions && wa->append(); ++j) {
        const uint32_t address = j % kAddresses;
        const bool calendar = j % 3 == 0;
        put(*wa, "DATAREFNR", Value(ref(900000 + j)));
        put(*wa, "DATAREFNRK", Value(ref(700000 + address)));
        put(*wa, "KUNR", Value(kunr(address)));
        put(*wa, "ARTNR", Value(calendar ? "1014" : j % 3 == 1 ? "1001" : "1008"));
        put(*wa, "DATAREFNRA", Value(calendar ? "0000000207" : j % 3 == 1 ? "0000000201" : "0000000205"));
        put(*wa, "MENGE", Value(double(1 + j % 3)));
        if (calendar && (j / 3) % 3 == 0)
            put(*wa, "RKUNR", Value(kunr((address + 1) % kAddresses)));
        put(*wa, "IBESTELL", Value("Abo " + std::to_string(j)));
        put(*wa, "IDATUM", Value(xb::Date::fromYmd(2025, 11, 1)));
        put(*wa, "ABDATUM", Value(xb::Date::fromYmd(2026, 1, 1)));
        put(*wa, "BELIEF", Value("J"));
        put(*wa, "VERSART", Value("POST"));
    }
    benchwrite::must(wa->commit());
    zem::NeUse(Value(), Value("B_FILL"));
    return true;
}

bool session()
{
    static const bool ready = listbench::openSession(
        "oxa-bench-abolauf", "Adressen", "M", kAddresses,
        [](uint32_t i) {
            dbe::FieldPut("DATAREFNR", Value(ref(700000 + i)));
            dbe::FieldPut("KUNR", Value(kunr(i)));
            dbe::FieldPut("NAME", Value("Abonnent " + std::to_string(i)));
            dbe::FieldPut("VORNAME", Value("Erika"));
            dbe::FieldPut("PLZ", Value("02826"));
            dbe::FieldPut("ORT", Value("Görlitz"));
            dbe::FieldPut("RG", Value("J"));
        },
        [] { return true; });
    return ready && fillSubscriptions();
}

void BM_BillingRun(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no installation");
    zem::NeUse(Value("MValues"), Value("B_VALUES"));
    zem::ZemDef().set(zem::ZD::ValAlias, Value("B_VALUES"));
    // Another workstation reads the same subscriptions, addresses, articles and parameters meanwhile.
    benchstation::OtherStation other({"Abo", "Adressen", "WArtikel", "WArtPrGr", "MValues"});
    sub::BillingCounts n;
    bool completed = false;
    const uint64_t syncs = dbe::tableFileSyncs();
    for (auto _ : state)
        n = sub::runBilling({.article = "1014", .customer = "", .day = xb::Date::today(), .user = "DEMO"}, &completed);
    if (!completed)
        state.SkipWithError("the run did not complete");
    state.counters["invoices"] = n.invoices;
    state.counters["errors"] = n.errors;
    state.counters["articles"] = n.articles;
    state.counters["flushes/round"] = double(dbe::tableFileSyncs() - syncs) / double(state.iterations());
}
BENCHMARK(BM_BillingRun)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
