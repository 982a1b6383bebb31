// Drawing the next customer number ("Kunden-Nr. vergeben") among 30,000 customers numbered 10000 to
// 39999 and one whose number begins with a letter ("X0001", the highest key of the order): the count
// falls back to 10000 and steps over the held numbers by the order. Target under 100 ms per draw
// (append an address, draw its number, under the drawing lock). Then a new author of the group "AUTOR"
// (" Neuer Eintrag " of the customer groups) whose last number lags behind 5,000 authors numbered from
// 50004 (imported, or typed by hand): the held numbers are passed over. Target under 100 ms as well.
// OXA_BENCH_DIR keeps the installation.
#define OXA_NO_GTEST
#include "bench/benchwrite.h"
#include "W32/addresses/addressutils.h"
#include "W32/addresses/customergroups.h"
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
constexpr uint32_t kAuthors = 5000;

bool session()
{
    static const bool ready =
        listbench::openSession("oxa-bench-numbers", "Adressen", "M", kCustomers + 1 + kAuthors, [](uint32_t i) {
            char ref[16];
            std::snprintf(ref, sizeof ref, "%010u", 700000 + i);
            dbe::FieldPut("DATAREFNR", Value(ref));
            if (i > kCustomers) {
                dbe::FieldPut("FLAGAUTOR", Value("J"));
                dbe::FieldPut("ANR", Value(std::to_string(50004 + i - kCustomers - 1)));
                dbe::FieldPut("NAME", Value("Autor " + std::to_string(i)));
                return;
            }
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

void BM_NewAuthorBehindHeldNumbers(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no installation");
    if (!zem::NeUse(Value("Adressen"), Value("B_ADR")) || !zem::NeUse(Value("Kdgrp"), Value("B_GRP")))
        return state.SkipWithError("no tables");
    dbe::DbSelectArea("B_GRP");
    if (!dbe::DbSeek(Value("AUTOR")))
        return state.SkipWithError("no author group");
    for (auto _ : state) {
        state.PauseTiming();
        // The group's last number put back behind the run each time.
        if (!zem::NeRLock(Value("B_GRP")))
            return state.SkipWithError("no group lock");
        dbe::FieldPut("LETZTE", Value(50003.0));
        benchwrite::must(zem::NeCommit(Value("B_GRP")));
        zem::NeUnlock(Value("B_GRP"));
        state.ResumeTiming();
        if (w32::addresses::createAddressInGroup("B_GRP", "B_ADR") != w32::addresses::GroupCreation::Created)
            return state.SkipWithError("no author created");
    }
    zem::NeUse(Value(), Value("B_GRP"));
    zem::NeUse(Value(), Value("B_ADR"));
}
BENCHMARK(BM_NewAuthorBehindHeldNumbers)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
