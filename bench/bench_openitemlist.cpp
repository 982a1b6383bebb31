// The list "Forderungen" over 100,000 open items of 1,000 customers on a whole installation, logged in as
// DEMO: opening the list (its six tables, the window with footer and payment mask, the first page; goal
// under 1 s), and one step down the list with the payment mask open, the footer and the mask showing the
// next item's figures and customer, list and mask painted (goal under 20 ms; 1,000 steps measured); the
// same steps with the payment archive of 50,000 payments open beside the list, following each item to its
// first payment (half the items have payments), list and archive painted (goal under 20 ms per step).
// OXA_BENCH_DIR keeps the installation between runs.
#define OXA_NO_GTEST
#include "bench/benchwrite.h"
#include "W32/openitems/openitemlist.h"
#include "W32/openitems/paymentarchive.h"
#include "W32/openitems/rules.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "bench/listsession.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "WFUNX/shell/genfname.h"
#include "platform/xbp/appevent.h"

#include <QWidget>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

using xb::Value;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
using listbench::paint;
using listbench::settle;

constexpr uint32_t kItems = 100000;
constexpr uint32_t kCustomers = 1000;  // item i belongs to customer i % kCustomers
constexpr int kSteps = 1000;
constexpr uint32_t kPayments = 50000;  // payment j belongs to item 2 * j

bool session()
{
    static const bool ready = listbench::openSession("oxa-bench-openitems-archive", "Wopdeb", "M", kItems, [](uint32_t i) {
        char ref[16], number[12];
        std::snprintf(ref, sizeof ref, "%010u", 101 + i % kCustomers);
        std::snprintf(number, sizeof number, "%06u", 200000 + i);
        dbe::FieldPut("DATAREFNR", Value(std::to_string(1000000000u + i)));
        dbe::FieldPut("TYP", Value("R"));
        dbe::FieldPut("RECHNUNG", Value(number));
        dbe::FieldPut("DATUM", Value(xb::Date::fromYmd(2026, 1 + int(i % 12), 1 + int(i % 28))));
        dbe::FieldPut("KUNR", Value(std::to_string(10000 + i % kCustomers)));
        dbe::FieldPut("DATAREFNRK", Value(ref));
        dbe::FieldPut("SUMME", Value(100.0 + i % 900));
        dbe::FieldPut("SUMMEB", Value(107.0 + i % 900));
        dbe::FieldPut("BEZAHLT", Value(double(i % 5 == 0 ? 50 : 0)));
        dbe::FieldPut("NETTO", Value(30.0));
        dbe::FieldPut("SKTO1TAGE", Value(14.0));
        dbe::FieldPut("SKTO1PCT", Value(2.0));
        dbe::FieldPut("BETRAGOSK", Value(104.86 + i % 900));
        dbe::FieldPut("DATAREFNRR", Value(std::to_string(2000000000u + i)));
    }, [] {
        if (!dbe::DbUseArea(true, "FOXCDX", zem::GenFname("WZlgEin", Value("M"), Value("D")), "FILLZE", false, false))
            return false;
        for (uint32_t j = 0; j < kPayments; ++j) {
            char number[12];
            std::snprintf(number, sizeof number, "%06u", 200000 + 2 * j);
            benchwrite::must(dbe::DbAppend());
            dbe::FieldPut("DATAREFNR", Value(std::to_string(3000000000u + j)));
            dbe::FieldPut("RECHNUNG", Value(number));
            dbe::FieldPut("DATUM", Value(xb::Date::fromYmd(2026, 1 + int(j % 12), 15)));
            dbe::FieldPut("SUMMEB", Value(50.0 + j % 100));
            dbe::FieldPut("DATAREFNRR", Value(std::to_string(2000000000u + 2 * j)));
        }
        dbe::DbCommit();
        dbe::DbCloseArea();
        return true;
    });
    return ready;
}

std::shared_ptr<XbpZemBrowse> listBrowse() { return XbpZemBrowse::of(zem::MskGetTb(Value("532"))); }

void BM_OpenList(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no session");
    for (auto _ : state) {
        w32::openitems::WopDeb();
        settle();
        auto b = listBrowse();
        if (!b)
            return state.SkipWithError("no list");
        paint(*b);
        state.PauseTiming();
        if (auto list = zem::XbpZemDialog::of(zem::MskGet(Value("532"))))
            list->callSlot("close");
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenList)->Unit(benchmark::kMillisecond);

// kSteps steps down the list, each painted with the window beside it (paintBeside); ms per step counted.
void measureSteps(benchmark::State& state, XbpZemBrowse& b, const std::function<void()>& paintBeside)
{
    int steps = 0;
    double ms = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSteps; ++i) {
            b.keyboard(xb::xbe::K_DOWN);
            settle();
            paint(b);
            paintBeside();
        }
        steps += kSteps;
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        b.TBGOTop();
        settle();
        state.ResumeTiming();
    }
    state.counters["ms_per_step"] = steps ? ms / steps : 0;
}

double rowsOf(XbpZemBrowse& b)
{
    dbe::WorkArea* wa = dbe::areaByAlias(b.alias());
    return wa ? double(wa->lastRec()) : 0;
}

// The list opened on the session; nullptr (the bench skipped) when it is not there.
std::shared_ptr<XbpZemBrowse> openedList(benchmark::State& state)
{
    if (!session()) {
        state.SkipWithError("no session");
        return nullptr;
    }
    w32::openitems::WopDeb();
    settle();
    auto b = listBrowse();
    if (!b)
        state.SkipWithError("no list");
    return b;
}

void BM_StepWithPaymentMask(benchmark::State& state)
{
    auto b = openedList(state);
    if (!b)
        return;
    b->keyboard(xb::xbe::K_ENTER);
    settle();
    auto mask = zem::XbpZemDialog::of(zem::MskGet(Value("532M")));
    if (!mask || !mask->isVisible())
        return state.SkipWithError("no payment mask");
    measureSteps(state, *b, [&] { mask->widget()->repaint(); });
    state.counters["items"] = rowsOf(*b);
}
BENCHMARK(BM_StepWithPaymentMask)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StepWithPaymentArchive(benchmark::State& state)
{
    auto b = openedList(state);
    if (!b)
        return;
    w32::openitems::WopDZeH();
    settle();
    auto archive = XbpZemBrowse::of(zem::MskGetTb(Value("538")));
    if (!archive)
        return state.SkipWithError("no payment archive");
    measureSteps(state, *b, [&] { paint(*archive); });
    state.counters["payments"] = rowsOf(*archive);
}
BENCHMARK(BM_StepWithPaymentArchive)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
