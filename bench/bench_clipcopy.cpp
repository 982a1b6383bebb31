// Copying 10,000 marked records of 10 columns (texts, numbers, dates) to the clipboard with the
// browse's progress bar in its window (goal: under one second), and the text alone without clipboard.
#include "bench/benchwrite.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/shell.h"
#include "WFUNX/shell/zemdef.h"
#include "bench/benchdir.h"
#include "platform/dbe/dbe.h"
#include "platform/tools/tools.h"
#include "platform/value/date.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/stddialogs.h"

#include <benchmark/benchmark.h>

namespace {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;

constexpr uint32_t kRecords = 10000;

// Both benchmarks work on this one pair. The browse is created inside the window's drawing area
// and also gets the window as its DialogObj, so the two are kept together for the whole run.
struct Setup {
    std::shared_ptr<zem::XbpZemDialog> window;
    std::shared_ptr<XbpZemBrowse> browse;
};

// The static is filled on the first call only, whichever benchmark makes it. Both benchmarks call
// this before their timed loop, so creating the table and the window does not count towards the
// figures.
Setup& setup()
{
    static Setup s = [] {
        dbe::dbeSys();
        xb::registerToolsFunctions();
        zem::registerShellFunctions();
        zem::registerBrowseToolFunctions();
        zem::ZemDef().Initclass();
        // Message boxes are answered with 1 straight away, because nobody is there to press a
        // button in a benchmark run.
        zem::setMessageBoxFn([](const zem::MessageBox&) { return 1; });
        const std::string path = benchdir::directory("oxa-bench-clip") + "/orders.dbf";
        dbe::Structure st;
        // The order of the three loops fixes the field positions that the FieldPut calls below
        // rely on: texts are 1 to 4, numbers 5 to 8, dates 9 and 10.
        for (int i = 1; i <= 4; ++i)
            st.push_back({"TEXT" + std::to_string(i), 'C', 20, 0});
        for (int i = 1; i <= 4; ++i)
            st.push_back({"BETRAG" + std::to_string(i), 'N', 12, 2});
        for (int i = 1; i <= 2; ++i)
            st.push_back({"DATUM" + std::to_string(i), 'D', 8, 0});
        dbe::DbCreate(path, st);
        dbe::DbUseArea(true, "FOXCDX", path, "ORDERS", true, false);
        for (uint32_t r = 0; r < kRecords; ++r) {
            benchwrite::must(dbe::DbAppend());
            // Records advance by 7 and columns by 1, so no text occurs twice: record 0 gets
            // "Auftrag 1" to "Auftrag 4", record 1 gets "Auftrag 8" to "Auftrag 11".
            for (int i = 1; i <= 4; ++i)
                dbe::FieldPut(i, Value("Auftrag " + std::to_string(r * 7 + i)));
            // The largest value is 9999 * 13.37 + 8 = 133694.63, well within the 12 places of the
            // field.
            for (int i = 5; i <= 8; ++i)
                dbe::FieldPut(i, Value(double(r) * 13.37 + i));
            // The day stays between 1 and 28, so the date is valid in February too. For r = 40 the
            // month is 1 + 4 and the day 1 + 12, which gives 13 May 2026.
            for (int i = 9; i <= 10; ++i)
                dbe::FieldPut(i, Value(xb::Date::fromYmd(2026, 1 + int(r % 12), 1 + int(r % 28))));
        }
        dbe::DbCommit();
        Setup out;
        out.window = std::make_shared<zem::XbpZemDialog>();
        out.window->configure(nullptr, nullptr, {0, 0}, {820, 640}, {}, true);
        out.window->create();
        out.browse = std::make_shared<XbpZemBrowse>();
        auto& b = *out.browse;
        b.m(TB::TBProNr) = Value(80);
        b.m(TB::TbAlias) = Value("ORDERS");
        b.m(TB::DialogObj) = Value(out.window->self());
        b.configure(out.window->drawingArea(), nullptr, {10, 10}, {780, 580}, {}, true);
        b.create();
        // The field name serves as both the column's code and its heading, with an empty picture
        // between them.
        std::vector<Value> defs;
        for (const auto& f : st)
            defs.push_back(Value::array({Value(f.name), Value(""), Value(f.name)}));
        b.TbGenColumns(Value::array({Value::array(defs)}), Value(true), Value(false), Value(false));
        // Marks are record numbers, which start at 1, whereas the filling loop counts from 0. All
        // 10,000 records end up marked.
        std::vector<Value> marks;
        for (uint32_t r = 1; r <= kRecords; ++r)
            marks.push_back(Value(double(r)));
        b.TBSetMArkArr(Value::array(std::move(marks)));
        return out;
    }();
    return s;
}

void BM_CopyMarkedToClipboard(benchmark::State& state)
{
    auto& b = *setup().browse;
    size_t bytes = 0;
    for (auto _ : state) {
        b.TbCopyAllSimple();
        // Reading the clipboard back only feeds the counter, so the clock stands still meanwhile.
        // The counter shows the size from the last round.
        state.PauseTiming();
        bytes = xb::xbp::XbpClipboard().text().size();
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(bytes);
}
// Wall time decides here, so that waiting outside this thread's processor time counts as well.
BENCHMARK(BM_CopyMarkedToClipboard)->Unit(benchmark::kMillisecond)->UseRealTime();

// Uses the same browse and the same marks as the clipboard benchmark, so the two figures can be
// compared directly.
void BM_CopyTextOnly(benchmark::State& state)
{
    auto& b = *setup().browse;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.copyAllText());
}
BENCHMARK(BM_CopyTextOnly)->Unit(benchmark::kMillisecond);

}  // namespace
