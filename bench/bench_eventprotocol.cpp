// The event protocol "Ereignisprotokoll" over 500,000 entries of the four kinds on a whole installation,
// logged in as DEMO: opening the list until its first page is drawn, and the kind filter switched to the
// programs' entries ("P ") until the list shows its first filtered page. Target: each under 0.3 s.
// OXA_BENCH_DIR keeps the installation between runs.
#define OXA_NO_GTEST
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/tasks/eventprotocol.h"
#include "bench/listsession.h"
#include "platform/dbe/dbe.h"
#include "platform/xbp/controls.h"

namespace {

using xb::Value;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;

constexpr uint32_t kEntries = 500000;

using listbench::paint;
using listbench::settle;

bool session()
{
    static const bool ready = listbench::openSession("oxa-bench-eventprotocol", "RunError", "C", kEntries, [](uint32_t i) {
        static const char* kinds[] = {"D ", "  ", "P ", "MP", "  ", "D "};
        dbe::FieldPut("USER", Value("DEMO/bench"));
        dbe::FieldPut("FEHLERDAT", Value(xb::Date(xb::Date::fromYmd(2020, 1, 1).jd + i / 400)));
        char time[16];
        std::snprintf(time, sizeof time, "%02u:%02u:%02u", (i / 3600) % 24, (i / 60) % 60, i % 60);
        dbe::FieldPut("FEHLERTIME", Value(time));
        dbe::FieldPut("DURCHF", Value("Eintrag " + std::to_string(i)));
        dbe::FieldPut("ART", Value(listbench::pick(kinds, i)));
    });
    return ready;
}

std::shared_ptr<XbpZemBrowse> browse() { return XbpZemBrowse::of(zem::MskGetTb(Value(zem::kEventProtocolList))); }

void closeList()
{
    if (auto d = zem::XbpZemDialog::of(zem::MskGet(Value(zem::kEventProtocolList))))
        d->callSlot("close", Value(), Value());
    settle();
}

void BM_OpenList(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no session");
    closeList();
    for (auto _ : state) {
        zem::ZemSysEp();
        auto b = browse();
        if (!b)
            return state.SkipWithError("no list");
        paint(*b);
        state.PauseTiming();
        closeList();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenList)->Unit(benchmark::kMillisecond);

// The box "Programmme : " ticked: the order by kind, the filter, the first page drawn; then unticked.
void BM_FilterPrograms(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no session");
    if (!browse())
        zem::ZemSysEp();
    settle();
    auto b = browse();
    auto list = zem::MskGet(Value(zem::kEventProtocolList));
    if (!b)
        return state.SkipWithError("no list");
    zem::ZemSysEpFilter(list, Value(zem::kEventProtocolList));
    settle();
    // The dialog's fourth box.
    std::vector<std::shared_ptr<zem::XbpchkBox>> boxes;
    std::function<void(xb::xbp::XbpPart&)> walk = [&](xb::xbp::XbpPart& p) {
        for (const auto& c : p.childList()) {
            if (auto box = std::dynamic_pointer_cast<zem::XbpchkBox>(c))
                boxes.push_back(box);
            walk(*c);
        }
    };
    if (auto f = zem::XbpZemDialog::of(zem::MskGet(Value(std::string(zem::kEventProtocolList) + "FIL"))))
        walk(*f->drawingArea());
    if (boxes.size() != 4)
        return state.SkipWithError("no filter dialog");
    std::sort(boxes.begin(), boxes.end(), [](const auto& a, const auto& c) { return a->currentPos().y > c->currentPos().y; });
    const Value alias(xb::trimBlanks(b->alias()));
    for (auto _ : state) {
        boxes[3]->setData(Value(true));
        zem::ZemSysSwitchFilter(Value(b->self()), alias, list);
        paint(*b);
        state.PauseTiming();
        boxes[3]->setData(Value(false));
        zem::ZemSysSwitchFilter(Value(b->self()), alias, list);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FilterPrograms)->Unit(benchmark::kMillisecond);

}  // namespace
