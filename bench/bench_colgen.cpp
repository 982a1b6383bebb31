// Generated browse columns over the million-record customer table: a page step with 15 generated columns,
// colour rules, zebra rows and negative numbers coloured; TbGenColumns for 40 definitions; a font step
// that rebuilds the 15 columns.
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/zemcolors.h"
#include "WFUNX/shell/zemdef.h"
#include "bench/browsetable.h"
#include "bench/browsewindow.h"
#include "platform/xbp/dialog.h"

#include <benchmark/benchmark.h>

#include <QWidget>

namespace {

using benchwindow::closeAll;
using benchwindow::dialog;

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
namespace xbp = xb::xbp;

// Builds one column definition in the order TbGenColumns is given throughout this benchmark: code,
// picture, heading. The picture may be empty.
Value def(const char* code, const char* picture, const char* heading)
{
    return Value::array({Value(code), Value(picture), Value(heading)});
}

// Fifteen columns: plain fields, expressions, a negative number, the marked column.
std::vector<Value> fifteen()
{
    // The Saldo column can take either sign, which gives the colouring of negative numbers
    // something to do: a length of 6 yields 6 * 1.5 - 10 = -1, a length of 7 yields 0.5.
    return {def("NAME", "", "Name"),
            def("GRP", "", "Gruppe"),
            def("ORT", "", "Ort"),
            def("UPPER(KUNDEN->NAME)", "", "Groß"),
            def("LEN(KUNDEN->NAME)", "999", "Länge"),
            def("LEN(KUNDEN->ORT) * 1.5 - 10", "9,999.99", "Saldo"),
            def("RECNO()", "9999999", "Satz"),
            def("SUBSTR(KUNDEN->NAME, 1, 3)", "", "Kürzel"),
            def("KUNDEN->ORT", "", "Ort 2"),
            def("LOWER(KUNDEN->ORT)", "", "ort"),
            def("LEN(KUNDEN->GRP) - 2", "999", "Diff"),
            def("Satz Markiert", "", "Markiert"),
            def("GRP + KUNDEN->ORT", "", "Gruppe/Ort"),
            def("TRIM(KUNDEN->NAME) + '!'", "", "Name!"),
            def("LEN(ALIAS)", "99", "Alias")};
}

// Returns a created browse for which no columns have been generated yet. Callers run
// benchtable::open() first, because the browse is tied to the alias KUNDEN, and then call
// TbGenColumns with their own definitions.
std::shared_ptr<XbpZemBrowse> openBrowse()
{
    // Zebra rows and coloured negative numbers are switched on at each opening, so every benchmark
    // measures with both, whichever one runs first.
    zem::ZemDef().set(zem::ZD::Zebra, Value(true));
    zem::ZemDef().set(zem::ZD::Negativ, Value(true));
    auto b = std::make_shared<XbpZemBrowse>();
    b->m(TB::TBProNr) = Value(1);
    b->m(TB::TbAlias) = Value("KUNDEN");
    // Colour rules of the dictionary on three fields.
    auto rule = [](const char* condition) {
        // All the rules share one colour and differ only in the condition, a text that refers to
        // the field as L_field.
        return Value(xb::ObjectRef(zem::makeZemColors(Value(xb::xbe::clr::rgb(255, 220, 160)), condition)));
    };
    // The third element names the field and the fifth carries its rule. The three fields are the
    // same ones that the first three columns of fifteen() show; the rule for ORT has an empty
    // condition.
    b->m(TB::TbFelder) = Value::array(
        {Value::array({Value("Name"), Value(""), Value("NAME"), Value("Name"), rule("LEFT(L_field, 1) == 'M'")}),
         Value::array({Value("Gruppe"), Value(""), Value("GRP"), Value("Gruppe"), rule("L_field = 'A'")}),
         Value::array({Value("Ort"), Value(""), Value("ORT"), Value("Ort"), rule("")})});
    b->configure(dialog({1000, 640})->drawingArea(), nullptr, {10, 10}, {960, 580}, {}, true);
    b->create();
    XbpZemBrowse::Register(b);
    return b;
}

void BM_PageStepFifteenColumns(benchmark::State& state)
{
    benchtable::open();
    auto b = openBrowse();
    b->TbGenColumns(Value::array({Value::array(fifteen()), Value::array()}), Value(true));
    int dir = 1, steps = 0;
    for (auto _ : state) {
        if (dir > 0)
            b->pageDown();
        else
            b->pageUp();
        // repaint() paints at once, whereas update() would only queue the painting, so the cost of
        // drawing the page falls within the measured round.
        b->dataViewport()->repaint();
        // Rounds 1 to 200 page down, 201 to 400 page up, and so on. The browse thus swings over
        // the same 200 pages however many rounds the library chooses, and does not drift towards
        // the end of the table.
        if (++steps == 200)
            dir = -dir, steps = 0;
    }
    closeAll();
}
BENCHMARK(BM_PageStepFifteenColumns)->Unit(benchmark::kMillisecond);

void BM_GenColumnsForty(benchmark::State& state)
{
    benchtable::open();
    auto b = openBrowse();
    std::vector<Value> forty;
    // The fifteen definitions are repeated until there are forty: 15, then 30, then the first ten
    // once more. The inner check stops the third pass in the middle; without it the list would
    // grow to 45.
    while (forty.size() < 40)
        for (const Value& d : fifteen())
            if (forty.size() < 40)
                forty.push_back(d);
    // Built once outside the loop, so that only generating the columns is timed and not assembling
    // their definitions.
    const Value defs = Value::array({Value::array(forty), Value::array()});
    for (auto _ : state) {
        b->TbGenColumns(defs, Value(true));
        benchmark::DoNotOptimize(b->colCount());
    }
    closeAll();
}
BENCHMARK(BM_GenColumnsForty)->Unit(benchmark::kMillisecond);

void BM_FontStepRebuild(benchmark::State& state)
{
    benchtable::open();
    auto b = openBrowse();
    b->TbGenColumns(Value::array({Value::array(fifteen()), Value::array()}), Value(true));
    bool larger = true;
    // Each round changes the font by one call and repaints at once, so rebuilding and drawing are
    // measured together.
    for (auto _ : state) {
        b->TbSetFontSize(Value(larger));
        b->dataViewport()->repaint();
        // The size is read back from the browse, and the direction turns at 4 and at 1. Otherwise
        // the later rounds would go on asking for a step beyond the end of the range.
        const int size = int(b->m(TB::TbfontSize).toNum());
        if (size == 4 || size == 1)
            larger = !larger;
    }
    closeAll();
}
BENCHMARK(BM_FontStepRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
