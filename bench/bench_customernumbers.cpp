// Drawing the next customer number ("Kunden-Nr. vergeben") among 30,000 customers numbered 10000 to
// 39999 and one whose number begins with a letter ("X0001", the highest key of the order): the count
// falls back to 10000 and steps over the held numbers by the order. Target under 100 ms per draw
// (append an address, draw its number, under the drawing lock). OXA_BENCH_DIR keeps the installation.
#define OXA_NO_GTEST
#include "W32/addresses/addressutils.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "bench/listsession.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"

#include <cstdio>

namespace {

using xb::Value;
namespace dbe = xb::dbe;

constexpr uint32_t kCustomers = 30000;

bool session()
{
    static const bool ready =
        listbench::openSession("oxa-bench-kunr", "Adressen", "M", kCustomers + 1, [](uint32_t i) {
            char ref[16];
            std::snprintf(ref, sizeof ref, "%010u", 700000 + i);
            dbe::FieldPut("DATAREFNR", Value(ref));
            dbe::FieldPut("KUNR", Value(i < kCustomers ? std::to_string(10000 + i) : std::string("X0001")));
            dbe::FieldPut("NAME", Value("Kunde " + std::to_string(i)));
        });
    return ready;
}

void BM_DrawCustomerNumber(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no installation");
    if (!zem::NeUse(Value("Adressen"), Value("B_ADR")))
        return state.SkipWithError("no addresses");
    for (auto _ : state) {
        if (!zem::NeAppend(Value("B_ADR")))
            return state.SkipWithError("no append");
        if (!w32::addresses::AdrGetKunr(Value("B_ADR")))
            return state.SkipWithError("no number drawn");
        zem::NeUnlock(Value("B_ADR"));
    }
    zem::NeUse(Value(), Value("B_ADR"));
}
BENCHMARK(BM_DrawCustomerNumber)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
