// A customer's article history open beside the address list on a whole installation, logged in as DEMO:
// 10,000 customers, 1,000,000 archived history lines (100 each, every fifth a credit note). Each step moves
// the address list one row on, as the arrow key does: the history re-scoped to the next customer, its
// title set, its page redrawn. Goal under 30 ms per step. OXA_BENCH_DIR keeps the installation between runs.
#define OXA_NO_GTEST
#include "bench/benchwrite.h"
#include "W32/statistics/articlehistory.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "bench/listsession.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/macro.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using xb::Value;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
using listbench::paint;
using listbench::settle;

constexpr uint32_t kCustomers = 10000;
constexpr uint32_t kLines = 1000000;  // line l belongs to customer l % kCustomers

std::string customerRef(uint32_t c)
{
    char ref[16];
    std::snprintf(ref, sizeof ref, "B%09u", c);
    return ref;
}
std::string digits(uint32_t n, int width)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*u", width, n);
    return text;
}

// The history lines, made once beside the addresses the session made.
bool fillLines()
{
    const std::filesystem::path marker = std::filesystem::path(benchdir::directory("oxa-bench-articlehistory")) / "lines";
    if (std::filesystem::exists(marker))
        return true;
    if (!dbe::DbUseArea(true, "FOXCDX", zem::GenFname("WhRePos", Value(), Value("D")), "FILL", false, false))
        return false;
    static const char* const articles[] = {"1001", "1002", "1003", "1005", "1008", "1012", "1014", "1021"};
    for (uint32_t l = 0; l < kLines; ++l) {
        const uint32_t document = l / 10;
        benchwrite::must(dbe::DbAppend());
        dbe::FieldPut("NUMMER", Value("R" + digits(document % 1000000, 6)));
        dbe::FieldPut("LPOSITION", Value(double(l % 10 + 1)));
        dbe::FieldPut("RVERWEIS", Value(digits(document % 1000000, 6) + "2026031" + std::to_string(l % 9)));
        dbe::FieldPut("DATAREFNRK", Value(customerRef(l % kCustomers)));
        dbe::FieldPut("DATAREFNRA", Value("0000000" + std::to_string(201 + l % 8)));
        dbe::FieldPut("ARTNR", Value(articles[l % 8]));
        dbe::FieldPut("MENGE", Value(double(1 + l % 7)));
        dbe::FieldPut("GUTSCHRIFT", Value(l % 5 == 0));
        dbe::FieldPut("VK", Value(20.56));
        dbe::FieldPut("GESAMT", Value(20.56 * (1 + l % 7)));
        dbe::FieldPut("AHISTORIE", Value("J"));
    }
    dbe::DbCommit();
    dbe::DbCloseArea();
    std::ofstream(marker) << "";
    return true;
}

std::string addressAlias;

// The installation, the address list on its first customer and the history open beside it.
bool session()
{
    static const bool ready = [] {
        if (!listbench::openSession(
                "oxa-bench-articlehistory", "Adressen", "M", kCustomers,
                [](uint32_t c) {
                    dbe::FieldPut("DATAREFNR", Value(customerRef(c)));
                    dbe::FieldPut("KUNR", Value(digits(20000 + c % 80000, 5)));
                    dbe::FieldPut("NAME", Value("Buchhandlung " + std::to_string(c)));
                    dbe::FieldPut("ORT", Value("Görlitz"));
                },
                fillLines))
            return false;
        xb::macroEval("Adressen()");
        settle();
        auto addresses = zem::XbpZemDialog::of(zem::MskGet(Value("2000")));
        if (!addresses)
            return false;
        addressAlias = addresses->cargo[2].toStr();
        w32::statistics::WkunArtH();
        settle();
        return zem::MskGet(Value("2000_ARTIKEL_H")).isObject();
    }();
    return ready;
}

void BM_AddressListStepsWithTheHistoryOpen(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no session");
    auto history = XbpZemBrowse::of(zem::MskGetTb(Value("2000_ARTIKEL_H")));
    auto list = XbpZemBrowse::of(zem::MskGetTb(Value("2000")));
    if (!history || !list)
        return state.SkipWithError("no history");
    list->TBGOTop();
    settle();
    int64_t rows = 0;
    for (auto _ : state) {
        if (list->TBSKIPPER(1) != 1) {
            state.PauseTiming();
            list->TBGOTop();
            settle();
            state.ResumeTiming();
        }
        zem::MskDisp(Value("2000"));
        history->forceStable();
        paint(*list);
        paint(*history);
        rows += history->filledRows();
    }
    state.counters["history rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AddressListStepsWithTheHistoryOpen)->Unit(benchmark::kMillisecond);

}  // namespace
