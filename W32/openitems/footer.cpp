/*
 * Shows eight values of a list's current open item in a panel and keeps them in step with the work
 * area. The entry point finds the area by alias, stops early when its record is the one last
 * shown, and otherwise has all texts computed in one go. The first call lays out labels and values
 * and leaves the panel and its state object in the window; later calls find both there and change
 * only captions and one colour. The array position ties the steps together: text i belongs to
 * label i and to display object i.
 */
#include "W32/openitems/footer.h"

#include "W32/openitems/rules.h"
#include "W32/openitems/totals.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/dialog.h"

#include <array>

namespace w32::openitems {

namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
using zem::ZM;

namespace {

constexpr const char* kFont = "8.Helv.normal";
constexpr double kLabelWidth = 125;

// The eight value texts: what each shows at the first build and at every refresh.
struct Shown {
    std::array<std::string, 8> text;
    int restColour = xbe::clr::BLUE;
};

// Indexes 0 to 3 fill the left column from the top, 4 to 7 the right one. The two cases format
// differently: a dunning level of 0 reads "0" at the first build, while the picture "@Z" leaves it
// blank on a refresh.
Shown valuesOf(dbe::WorkArea* wa, const OpAreas& a, bool firstBuild)
{
    Shown s;
    const double restAmount = rest(a);
    const xb::Date due = faellig(a);
    const double gross = opNum(wa, "SUMMEB");
    const xb::Date blocked = opDate(wa, "GESPERRT");
    const int level = mahnStufe(a), days = mahnTage(a);
    s.text[0] = opText(wa, "BEMERKUNG");
    s.text[1] = xb::moneyText(restAmount);
    s.text[2] = xb::dtoc(due);
    s.text[4] = opText(wa, "GESPERRTB");
    if (firstBuild) {
        s.text[3] = xb::xbTransform(Value(gross), "@Z 99,999,999.99");
        s.text[5] = xb::dtoc(blocked);
        s.text[6] = xb::xbStr(double(level), 1, 0);
        s.text[7] = xb::xbStr(double(days), 4, 0);
    } else {
        s.text[3] = xb::moneyText(gross);
        s.text[5] = blocked.empty() ? std::string() : xb::dtoc(blocked);
        s.text[6] = xb::xbTransform(Value(level), "@Z 99,999,999");
        s.text[7] = xb::xbTransform(Value(days), "@Z 99,999,999");
        // Overdue since yesterday or earlier: the rest in the colour of negative numbers.
        s.restColour = !due.empty() && due < opToday() ? xbe::clr::PINK : xbe::clr::BLUE;
    }
    return s;
}

// The panel: a group box over the list's drawing area, two columns of four label and value rows.
std::shared_ptr<zem::XbpZemStatic> buildPanel(zem::XbpZemDialog& d, const Value& mask, ZemWopDebFooter& state,
                                              const Shown& first)
{
    const xbp::PartRef area = d.drawingArea();
    const double width = area ? area->currentSize().w : 600;
    const double height = zem::CalcGrpTxtNewLine(Value(6));
    auto grp = zem::GrpStdOPen(
        {.owner = area ? Value(area) : Value(), .x = Value(0), .y = Value(0), .lx = Value(width), .ly = Value(height),
         .maske = mask});
    grp->Proz_X = Value(100);
    // With a width of 600 half is 295: the right column's labels start at 300 and its values at
    // 429. Each label ends 130 pixels into its column (5 + 125), just where a right-aligned value
    // begins.
    const double half = width / 2 - 5;
    const double step = zem::CalcGrpTxtNewLine(Value(1));
    const double rowH = zem::ZemDef().fs(zem::fs::LabelHeight).toNum();
    const double valueW = 12 * zem::ZemDef().fs(zem::fs::PixelsPerChar).toNum();
    static constexpr std::array<const char*, 8> kLabels{"Bemerkung : ", "Restbetrag : ",  "fällig am : ",
                                                        "RG Betrag : ", ": ",             "gesperrt am : ",
                                                        "Mahnstufe : ", "überfällig : "};
    state.OpDispArr = Value::array();
    for (size_t i = 0; i < kLabels.size(); ++i) {
        const bool right = i >= 4;
        const size_t row = i % 4;
        // y counts from the bottom edge, so row 0 lies highest. For example i = 5 is the right
        // column, row 1: two steps below the top, less the 8 pixels of margin.
        const double y = height - 8 - double(row + 1) * step;
        const double x = right ? half : 0;
        auto label = grp->DispTExt(Value(kLabels[i]), Value::array({Value(x + 5), Value(y)}),
                                   Value::array({Value(kLabelWidth), Value(rowH)}), Value("R"));
        // The first rows take the rest of their column; the others are laid out for 12 characters.
        const double w = row == 0 ? half - kLabelWidth : (right ? valueW : 120);
        // Left-aligned texts keep a few pixels off the label's colon.
        const bool leftAligned = right || row == 0;
        auto value = grp->DispTExt(Value(first.text[i]), Value::array({Value(x + (leftAligned ? 134 : 130)), Value(y)}),
                                   Value::array({Value(w), Value(rowH)}), Value(leftAligned ? "L" : "R"));
        label->setFontCompoundName(kFont);
        value->setFontCompoundName(kFont);
        value->setCaption(Value(first.text[i]));
        // Appended in label order, because the refresh finds each value text by this index.
        state.OpDispArr.asArray().items.push_back(Value(value));
    }
    return grp;
}

}  // namespace

Value WOpdebFooter(const Value& window, const Value& alias, const Value& browse, const Value& mask, const Value& force)
{
    auto d = zem::XbpZemDialog::of(window);
    dbe::WorkArea* wa = alias.isString() ? dbe::areaByAlias(alias.asStr()) : nullptr;
    if (!d || !wa)
        return Value();
    const uint32_t recno = wa->recNo();
    // Stands before the areas are resolved and the rules run, so a call on an unmoved record
    // computes nothing. A member that is not numeric counts as nothing shown yet.
    if (!force.toBool() && d->m(ZM::ZemWindowFooterRec).isNumeric() && d->m(ZM::ZemWindowFooterRec).asNum() == recno)
        return Value();
    const OpAreas a = resolveAreas(browse, alias, Value(), Value());
    Value answer;
    auto state = ZemWopDebFooter::of(d->m(ZM::ZemWindowFooterobj));
    // A refresh needs both the panel and its state; if either is missing, both are made anew and
    // the new panel is answered.
    if (!xbp::partFromValue(d->m(ZM::ZemWindowFooter)) || !state) {
        state = std::make_shared<ZemWopDebFooter>();
        state->OpGesamt = Value(0);
        state->OpGesperrt = Value(0);
        state->OpStufe = Value::array(4);
        state->DataRefNrK = Value("");
        // The window's member keeps the state for the next call; the local pointer ends with this
        // one.
        d->m(ZM::ZemWindowFooterobj) = Value(state);
        answer = Value(buildPanel(*d, mask, *state, valuesOf(wa, a, true)));
        d->m(ZM::ZemWindowFooter) = answer;
    } else {
        const Shown s = valuesOf(wa, a, false);
        // Bounded by both arrays, and an entry that does not resolve to a static text is passed
        // over, so a refresh never writes to a missing control.
        for (size_t i = 0; i < s.text.size() && i < state->OpDispArr.arrayLen(); ++i)
            if (auto text = std::dynamic_pointer_cast<xbp::XbpStatic>(xbp::partFromValue(state->OpDispArr[i]))) {
                text->setCaption(Value(s.text[i]));
                if (i == 1)
                    text->setColorFG(s.restColour);
            }
    }
    // Set after building and refreshing alike. Only the record number is remembered, so a changed
    // field on the same record goes unnoticed unless the caller passes force.
    d->m(ZM::ZemWindowFooterRec) = Value(double(recno));
    state->DataRefNrK = Value(opText(wa, "DATAREFNRK"));
    return answer;
}

void registerOpenItemFooter()
{
    xb::registerFunction("WOpdebFooter", [](xb::Args a) {
        return WOpdebFooter(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2), xb::arg(a, 3), xb::arg(a, 4));
    });
}

}  // namespace w32::openitems
