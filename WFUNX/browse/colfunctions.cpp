/*
 * Supplies the functions that column expressions call to draw cells and to toggle check boxes,
 * finding the browse by its number. A toggle passes through several steps: checkIconClick sets
 * TBCheckBoxSet and g_clicked and evaluates the column's expression, TbCheck_ICON_ inside it sees
 * both and hands the field to TbChangeCheck, which locks, writes and logs. Outside a click
 * g_clicked does not match, so the same expression only reads. registerColumnExpressionFunctions
 * enters the functions under their names and has to run before an expression uses them.
 */
#include "WFUNX/browse/colfunctions.h"

#include "WFUNX/browse/upcalls.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/history.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

#include <unordered_map>

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;

namespace {

// The browse whose check cell is being clicked: only then may the field form of TbCheck_ICON_ toggle.
thread_local const XbpZemBrowse* g_clicked = nullptr;

// Condition texts are compiled once: every visible cell asks again at each paint.
Value conditionBlock(const std::string& text)
{
    // One cache per thread needs no lock. The key is the exact text, so two spellings of one
    // condition are compiled separately.
    thread_local std::unordered_map<std::string, Value> cache;
    if (auto it = cache.find(text); it != cache.end())
        return it->second;
    // The size is checked only on a miss and the whole cache is dropped at once: it can reach 257
    // texts, and the next new one empties it first.
    if (cache.size() > 256)
        cache.clear();
    auto compiled = xb::compileExpression(text, {"L_tbnr", "L_alias"});
    if (!compiled.ok())
        xb::raiseError(compiled.error);
    return cache[text] = compiled.block;
}

// Only trailing blanks are ignored: "J  " is ticked, " J" and "j" are not. NIL and other types
// count as not ticked.
bool ticked(const Value& v) { return v.isLogical() ? v.asBool() : v.isString() && xb::rtrim(v.asStr()) == "J"; }

}  // namespace

Value TbGetErgebnis(const Value& browseNr)
{
    auto b = XbpZemBrowse::find(browseNr);
    return b ? b->TbGetErgebnis() : Value(std::string(10, ' '));
}

std::string TbIsMArked(const Value& browseNr)
{
    auto b = XbpZemBrowse::find(browseNr);
    // An empty mark array is answered here, without the method call for each drawn cell.
    if (!b || !b->m(TB::MArkArrTb).isArray() || b->m(TB::MArkArrTb).arrayLen() == 0)
        return " ";
    Value r;
    return b->callMethod("TbIsRecMArked", {}, r) && r.toBool() ? "J" : " ";
}

int TbCheck_ICON_(const Value& browseNr, const Value& text, const Value& red)
{
    auto b = XbpZemBrowse::find(browseNr);
    if (!b)
        return 0;
    const bool redForm = red.isString() && xb::upperUtf8(xb::alltrim(red.asStr())) == "J";
    const std::string alias = b->alias();
    const std::string code = text.toStr();
    bool on = false;
    if (code.find('(') != std::string::npos) {
        // The two values follow the order of the parameters L_tbnr and L_alias that conditionBlock
        // compiles with.
        on = xb::evalBlockWith(conditionBlock(code), browseNr, Value(alias)).toStr() == "J";
    } else {
        dbe::WorkArea* wa = alias.empty() ? nullptr : dbe::areaByAlias(alias);
        const int pos = wa ? wa->fieldPos(xb::alltrim(code)) : 0;
        if (!pos)
            return 0;
        // The flag is cleared before the toggle, so one click toggles once even if the expression
        // calls this function again.
        if (g_clicked == b.get() && b->m(TB::TBCheckBoxSet).toBool()) {
            b->m(TB::TBCheckBoxSet) = Value(false);
            TbChangeCheck(Value(alias), Value(std::string(xb::alltrim(code))));
        }
        // Read after a possible toggle, so the icon returned shows the new state.
        on = ticked(wa->fieldGet(pos));
    }
    if (!on)
        return checkicon::Empty;
    return redForm ? checkicon::TickedRed : checkicon::Ticked;
}

void TbChangePreCheck(const Value& browseNr)
{
    if (auto b = XbpZemBrowse::find(browseNr))
        b->m(TB::TBCheckBoxSet) = Value(true);
}

void TbChangeCheck(const Value& aliasValue, const Value& fieldValue)
{
    const std::string alias(xb::alltrim(aliasValue.toStr()));
    if (alias.empty())
        return;
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    const int pos = wa ? wa->fieldPos(xb::alltrim(fieldValue.toStr())) : 0;
    // A position other than 0 implies that the area exists, which is why eof() can be asked
    // without a further test.
    if (!pos || wa->eof())
        return;
    if (!NeRLock(Value(alias)))
        return;
    // Read only once the lock is held, so the toggle and the history start from the same old
    // value.
    const Value old = wa->fieldGet(pos);
    const bool logical = wa->field(pos).type == 'L';
    // In a text field "J" becomes "N", and "N", a blank or other text becomes "J".
    const Value fresh = logical ? Value(!old.toBool()) : Value(ticked(old) ? "N" : "J");
    // The commit is tried only after the field took the value. The lock is released on either
    // outcome, and before the history row is written.
    const bool written = wa->fieldPut(pos, fresh) && NeCommitOrLog(Value(alias), "Häkchen nicht gespeichert");
    NeUnlock(Value(alias));
    // The history keeps values as text: a logical field's new value is written as "J" or "N", as its old one.
    if (written)
        MskDbHistorie(Value(alias), Value(hist::Changed), logical ? Value(fresh.asBool() ? "J" : "N") : fresh,
                      Value(wa->field(pos).name), old);
}

void checkIconClick(const Value& browseNr, const Value& expression)
{
    auto b = XbpZemBrowse::find(browseNr);
    if (!b)
        return;
    TbChangePreCheck(browseNr);
    const XbpZemBrowse* before = g_clicked;
    g_clicked = b.get();
    // The destructor puts the earlier browse back even when the expression raises an error, which
    // also keeps nested clicks apart.
    struct Restore {
        const XbpZemBrowse* before;
        ~Restore() { g_clicked = before; }
    } restore{before};
    xb::evalBlock(expression);
    // A condition column leaves nothing pending for the next paint.
    b->m(TB::TBCheckBoxSet) = Value(false);
    if (b->isCreated())
        b->refreshAll();
}

double TbGetUmsatz(const Value& browseNr, const Value& kind, const Value& yearOffset, const Value& percent,
                   const Value& quantity)
{
    auto b = XbpZemBrowse::find(browseNr);
    // A text in this slot is taken as the sales table's alias; without one the figure is 0.
    const Value sales = MskAliasget(browseNr, Value(slot::WkUmsatz));
    if (!b || !sales.isString())
        return 0;
    return upcalls::salesFigure(Value(b->alias()), sales, kind, yearOffset, percent, quantity, browseNr);
}

double TbProzUmsatz(const Value& browseNr, const Value& yearOffset, const Value& quantity)
{
    auto b = XbpZemBrowse::find(browseNr);
    const Value sales = MskAliasget(browseNr, Value(slot::WkUmsatz));
    // Unlike TbGetUmsatz, this also needs the ZemChartGruppe setting to be on, else the result is
    // 0.
    if (!b || !sales.isString() || !ZemDef().getBool(ZD::ZemChartGruppe))
        return 0;
    return upcalls::salesChange(Value(b->alias()), sales, yearOffset, quantity, browseNr);
}

void registerColumnExpressionFunctions()
{
    xb::registerFunction("TbGetErgebnis", [](Args a) { return TbGetErgebnis(arg(a, 0)); });
    xb::registerFunction("TbIsMArked", [](Args a) { return Value(TbIsMArked(arg(a, 0))); });
    xb::registerFunction("TbCheck_ICON_", [](Args a) { return Value(TbCheck_ICON_(arg(a, 0), arg(a, 1), arg(a, 2))); });
    // Functions without a result of their own return an empty Value, as a registered function has
    // to yield one.
    xb::registerFunction("TbChangePreCheck", [](Args a) {
        TbChangePreCheck(arg(a, 0));
        return Value();
    });
    xb::registerFunction("TbChangeCheck", [](Args a) {
        TbChangeCheck(arg(a, 0), arg(a, 1));
        return Value();
    });
    xb::registerFunction("TbGetUmsatz", [](Args a) {
        return Value(TbGetUmsatz(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4)));
    });
    xb::registerFunction("TbProzUmsatz", [](Args a) { return Value(TbProzUmsatz(arg(a, 0), arg(a, 1), arg(a, 2))); });
}

}  // namespace zem
