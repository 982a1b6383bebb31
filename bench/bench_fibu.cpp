// The transfer of bookings to the accounting program: 100,000 open bookings of the journal in the range,
// from the lock to Fib0.asc in the target (checked, written under the run number, read back, marked,
// copied). Goal under 10 s. A file holds 99,999 bookings: the last one stays for the next run. The marks
// are undone between iterations, outside the measure. The installation is kept (OXA_BENCH_DIR).
#define OXA_NO_GTEST
#include "bench/benchwrite.h"
#include "W32/transfers/fibu.h"
#include "WFUNX/shell/tableaccess.h"
#include "bench/listsession.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/tools/format.h"
#include "platform/value/date.h"

#include <filesystem>
#include <string>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace tr = w32::transfers;

constexpr uint32_t kBookings = 100000;

bool session()
{
    static const bool ready = [] {
        if (!listbench::openSession("oxa-bench-fibu", "DtvBuch", "M", kBookings, [](uint32_t i) {
                dbe::FieldPut("RECHNR", Value(std::to_string(100000 + i / 2)));
                dbe::FieldPut("RDATE", Value(xb::Date::fromYmd(2026, 3, 1 + int(i % 28))));
                dbe::FieldPut("KONTO", Value(xb::padL(std::to_string(10000 + i % 500), 7)));
                dbe::FieldPut("GKONTO", Value(i % 2 ? "   8300" : "   8400"));
                dbe::FieldPut("ERLOES0", Value(xb::padL(std::to_string(i % 7 ? 1990 + i : -(500 + i)), 12)));
                dbe::FieldPut("KOST1", Value("   0"));
                dbe::FieldPut("BETEXT", Value("Buchhandlung Müller & Söhne"));
                dbe::FieldPut("USTIDNR", Value("123456789"));
                dbe::FieldPut("EGLS", Value("DE"));
            }))
            return false;
        const std::string target = (std::filesystem::path(benchdir::directory("oxa-bench-fibu")) / "ziel").string();
        std::filesystem::create_directories(target);
        // The client's parameter record, as the program keeps it open.
        if (!zem::NeUse(Value("MValues")))
            return false;
        zem::ZemDef().set(zem::ZD::ValAlias, Value(dbe::Alias()));
        dbe::WorkArea* p = dbe::areaByAlias(dbe::Alias());
        if (!p || !zem::NeRLock(Value(p->alias())))
            return false;
        benchwrite::must(p->fieldPut(p->fieldPos("DTVVDATUM"), Value(xb::Date::fromYmd(2026, 3, 1))));
        benchwrite::must(p->fieldPut(p->fieldPos("DTVBDATUM"), Value(xb::Date::fromYmd(2026, 3, 31))));
        benchwrite::must(p->fieldPut(p->fieldPos("DATEVLW"), Value(target)));
        benchwrite::must(zem::NeCommit(Value(p->alias())));
        zem::NeUnlock(Value(p->alias()));
        return true;
    }();
    return ready;
}

void BM_TransferBookings(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no session");
    long long last = 0;
    for (auto _ : state) {
        last = tr::fibuTransfer(false);
        state.PauseTiming();
        // The next iteration finds every booking open again.
        tr::fibuUndo(last);
        state.ResumeTiming();
    }
    state.counters["run"] = double(last);
    if (last <= 0)
        state.SkipWithError("no run");
}
BENCHMARK(BM_TransferBookings)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
