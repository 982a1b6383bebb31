/*
 * Sums sales figures from table rows, tests dates against periods and seeks records, for callers
 * that reach these functions by name. The adders and the month test find their work area through
 * areaNamed, read the row it stands on through fieldOf and leave the record alone. SeekIt is the
 * one that moves a record, and it puts back the selected area and any index files it replaced. The
 * sales object holds its running sums itself, so a caller calls one adder per row and init before
 * a new sum.
 */
#include "WFUNX/tasks/selections.h"

#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableopen.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace zem {

namespace dbe = xb::dbe;
using xb::arg;
using xb::Args;

namespace {

// Anything but a text, and a blank text, means the current area. The result can be null, so users
// of the pointer test it first.
dbe::WorkArea* areaNamed(const Value& alias)
{
    if (!alias.isString())
        return dbe::current();
    const std::string name = xb::upperAscii(xb::alltrim(alias.asStr()));
    return name.empty() ? dbe::current() : dbe::areaByAlias(name);
}

// A null area and an unknown field both give NIL, which spares the adders a check of their own.
Value fieldOf(dbe::WorkArea* wa, const char* name)
{
    const int pos = wa ? wa->fieldPos(name) : 0;
    return pos > 0 ? wa->fieldGet(pos) : Value();
}

bool flag(const Value& v)
{
    if (v.isLogical())
        return v.asBool();
    // A flag stored as a letter, as some archive tables keep them.
    const std::string t = xb::upperAscii(xb::alltrim(v.toStr()));
    // Only logicals and texts can be true; a number, even 1, counts as false.
    return v.isString() && (t == "J" || t == "T" || t == "Y");
}

// A number of a text field, only when it is all digits (blanks around it allowed).
int digits(const Value& v)
{
    if (v.isNumeric())
        return int(v.asNum());
    const std::string t = xb::trimBlanks(v.toStr());
    // Four digits are enough for a year and keep stoi within the range of int. The 0 returned
    // otherwise is neither a valid month nor a valid year to WLFUmCompDat.
    if (t.empty() || t.size() > 4 || !std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); }))
        return 0;
    return std::stoi(t);
}

}  // namespace

std::shared_ptr<MemberHolder> newZemTbSpecialCol()
{
    return std::make_shared<MemberHolder>("ZemTbSpecialCol", std::vector<const char*>{"activate", "Feld", "Color"});
}

ZemTbSelUmsatz::ZemTbSelUmsatz()
    : MemberHolder("ZemTbSelUmsatz",
                   {"Umsatz", "Menge", "Umsatz_Vorjahr", "menge_Vorjahr", "Anzahl", "Anzahl_vorjahr"})
{
    init();
}

// Runs in the constructor, so that the sums start as numbers, and again by name when an object is
// used for a new sum.
void ZemTbSelUmsatz::init()
{
    for (const char* n : {"Umsatz", "Menge", "Umsatz_Vorjahr", "menge_Vorjahr", "Anzahl", "Anzahl_vorjahr"})
        set(n, Value(0.0));
}

void ZemTbSelUmsatz::add(bool prevYear, double amount, double quantity)
{
    const char* a = prevYear ? "Umsatz_Vorjahr" : "Umsatz";
    const char* q = prevYear ? "menge_Vorjahr" : "Menge";
    set(a, Value(get(a).toNum() + amount));
    set(q, Value(get(q).toNum() + quantity));
}

void ZemTbSelUmsatz::UmsAssign(const Value& alias, const Value& prevYear)
{
    dbe::WorkArea* wa = areaNamed(alias);
    add(flag(prevYear), fieldOf(wa, "UMSATZ").toNum(), fieldOf(wa, "MENGE").toNum());
}

void ZemTbSelUmsatz::UmsRhAssign(const Value& alias, const Value& prevYear, const Value& gross)
{
    dbe::WorkArea* wa = areaNamed(alias);
    const double amount = fieldOf(wa, flag(gross) ? "SUMMEB" : "SUMME").toNum();
    const bool credit = xb::upperAscii(xb::trimBlanks(fieldOf(wa, "TYP").toStr())) == "G";
    // The quantity pair counts documents here: an invoice of 100 and a credit note stored as 30
    // leave the amount 70 and the quantity 0.
    add(flag(prevYear), credit ? -amount : amount, credit ? -1 : 1);
}

void ZemTbSelUmsatz::UmsDatAssign(const Value& alias, const Value& from, const Value& to)
{
    dbe::WorkArea* wa = areaNamed(alias);
    // For an area that was found, its own alias makes the period tests read the same row as the
    // figures.
    const Value area = Value(wa ? wa->alias() : std::string());
    const double amount = fieldOf(wa, "UMSATZ").toNum(), quantity = fieldOf(wa, "MENGE").toNum();
    if (WLFUmCompDat(from, to, area))
        add(false, amount, quantity);
    // The second test is no alternative to the first. For January 2022 to December 2023 a row of
    // June 2022 lies in that period and also in the earlier one, January 2021 to December 2022,
    // and is added to both pairs.
    const Value earlierFrom(xb::addMonth(from.toDate(), -12)), earlierTo(xb::addMonth(to.toDate(), -12));
    if (WLFUmCompDat(earlierFrom, earlierTo, area))
        add(true, amount, quantity);
}

void ZemTbSelUmsatz::UmsRHPAssign(const Value& alias, const Value& prevYear, const Value& gross)
{
    dbe::WorkArea* wa = areaNamed(alias);
    const double amount = fieldOf(wa, flag(gross) ? "GESAMTB" : "GESAMT").toNum();
    const double quantity = fieldOf(wa, "MENGE").toNum();
    // Only the quantity changes sign: a credit line stored with amount -30 and quantity 2 adds -30
    // and -2.
    add(flag(prevYear), amount, flag(fieldOf(wa, "GUTSCHRIFT")) ? -quantity : quantity);
}

// Names match in any case. An unknown name returns false and leaves result untouched.
bool ZemTbSelUmsatz::callMethod(std::string_view name, Args a, Value& result)
{
    const std::string n = xb::upperAscii(name);
    if (n == "INIT")
        init();
    else if (n == "UMSASSIGN")
        UmsAssign(arg(a, 0), arg(a, 1));
    else if (n == "UMSRHASSIGN")
        UmsRhAssign(arg(a, 0), arg(a, 1), arg(a, 2));
    else if (n == "UMSDATASSIGN")
        UmsDatAssign(arg(a, 0), arg(a, 1), arg(a, 2));
    else if (n == "UMSRHPASSIGN")
        UmsRHPAssign(arg(a, 0), arg(a, 1), arg(a, 2));
    else
        return false;
    // Handing back the object itself lets a stored text chain one adder call to the next.
    result = Value(shared_from_this());
    return true;
}

std::shared_ptr<ZemTbSelUmsatz> newZemTbSelUmsatz() { return std::make_shared<ZemTbSelUmsatz>(); }

namespace {

// The index files and controlling order of an area, put back when the seek is over (also when opening
// the given index raised an error).
class IndexListKept {
public:
    explicit IndexListKept(dbe::WorkArea& wa) : wa_(wa)
    {
        if (dbe::OrderLayer* l = dbe::OrderLayer::of(wa)) {
            // Several orders can come from one index file, so each path is kept once, in the order
            // of first appearance.
            for (int i = 1; i <= l->orderCount(); ++i)
                if (std::find(bags_.begin(), bags_.end(), l->bagPath(i)) == bags_.end())
                    bags_.push_back(l->bagPath(i));
            // The controlling order is remembered by name and file, not by number, because its
            // number belongs to the list that is about to be replaced.
            if (l->focus()) {
                focus_ = l->orderName(l->focus());
                focusBag_ = l->bagName(l->focus());
            }
        }
    }
    ~IndexListKept()
    {
        // The record is noted before the files are exchanged and set again last, so that the one
        // SeekIt settled on stays current whatever reopening the indexes does to the position.
        const uint32_t recno = wa_.recNo();
        dbe::OrderLayer& l = dbe::OrderLayer::ensure(wa_);
        l.clearBags();
        for (const std::string& bag : bags_)
            l.addBag(wa_, bag);
        l.setFocus(wa_, focus_.empty() ? 0 : l.orderByName(focus_, focusBag_));
        wa_.goTo(recno);
    }

private:
    dbe::WorkArea& wa_;
    std::vector<std::string> bags_;
    std::string focus_, focusBag_;
};

// Selects an area for the time of a call.
class AreaSelected {
public:
    explicit AreaSelected(dbe::WorkArea& wa) : previous_(dbe::Select()) { dbe::DbSelectArea(wa.alias()); }
    ~AreaSelected() { dbe::DbSelectArea(previous_); }

private:
    int previous_;
};

}  // namespace

bool SeekIt(const Value& key, const Value& alias, const Value& message, const Value& oldRecord, const Value& index,
            const Value& emptyAllowed)
{
    // An empty key is answered before any area is touched: no seek, no message, and the record
    // stays.
    if (xb::isEmptyValue(key))
        return flag(emptyAllowed);
    dbe::WorkArea* wa = areaNamed(alias);
    if (!wa)
        return false;
    // The index call and the seek name no area and act on the selected one. This object is
    // declared before the index keeper and so destroyed after it: the old index files come back
    // while the area is still selected.
    AreaSelected selected(*wa);
    std::optional<IndexListKept> kept;
    if (!xb::isEmptyValue(index)) {
        kept.emplace(*wa);
        NeSetindex(index);
    }
    const uint32_t recno = wa->recNo();
    const bool found = dbe::DbSeek(key);
    // With oldRecord the call only tells whether the key exists: it still returns true for a hit,
    // though the record is back where it was.
    if (!found || flag(oldRecord))
        wa->goTo(recno);
    if (!found && !xb::isEmptyValue(message))
        Mess(message);
    return found;
}

bool ZemCompDat(const Value& date, const Value& from, const Value& to)
{
    const xb::Date d = date.toDate(), lower = from.toDate(), upper = to.toDate();
    // Unlike in WLFUmCompDat, an empty lower bound fails the test instead of leaving the period
    // open. Both bounds belong to the period.
    if (d.empty() || lower.empty() || lower > d)
        return false;
    return upper.empty() || upper >= d;
}

Value ZemSelGetField(const Value& alias, const Value& field)
{
    // A blank alias gives NIL here and does not fall back to the current area, as areaNamed would.
    if (!alias.isString() || !field.isString() || xb::trimBlanks(alias.asStr()).empty())
        return Value();
    dbe::WorkArea* wa = dbe::areaByAlias(xb::upperAscii(xb::alltrim(alias.asStr())));
    const std::string name = xb::upperAscii(xb::alltrim(field.asStr()));
    return name.empty() ? Value() : fieldOf(wa, name.c_str());
}

bool WLFUmCompDat(const Value& from, const Value& to, const Value& alias)
{
    dbe::WorkArea* wa = areaNamed(alias);
    // The month as the statistics store it (" 3") or zero-padded ("03"); no month or year gives no date.
    const int month = digits(fieldOf(wa, "MONAT")), year = digits(fieldOf(wa, "JAHR"));
    xb::Date row;
    // The last day stands for the whole month: February 2024 becomes 29 February, so a period from
    // 15 February takes the month in, while one ending on 28 February leaves it out.
    if (month >= 1 && month <= 12 && year >= 1)
        row = xb::Date::fromYmd(year, month, xb::daysInMonth(year, month));
    const xb::Date lower = from.toDate(), upper = to.toDate();
    // The empty date lies before every date.
    if (!lower.empty() && row.jd < lower.jd)
        return false;
    // A row without a valid month gets this far only when the lower bound is empty, and then it
    // passes.
    return upper.empty() || row.jd <= upper.jd;
}

void registerSelectionFunctions()
{
    // Both class values are static: they are made once, and each call by name hands out the same
    // one, even after a repeated registration.
    static const Value special = taskClass("ZemTbSpecialCol", [] { return newZemTbSpecialCol(); });
    static const Value sales = taskClass("ZemTbSelUmsatz", [] { return newZemTbSelUmsatz(); });
    xb::registerFunction("ZemTbSpecialCol", [](Args) { return special; });
    xb::registerFunction("ZemTbSelUmsatz", [](Args) { return sales; });
    xb::registerFunction("SeekIt", [](Args a) {
        return Value(SeekIt(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5)));
    });
    xb::registerFunction("ZemCompDat", [](Args a) { return Value(ZemCompDat(arg(a, 0), arg(a, 1), arg(a, 2))); });
    xb::registerFunction("ZemSelGetField", [](Args a) { return ZemSelGetField(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("WLFUmCompDat", [](Args a) { return Value(WLFUmCompDat(arg(a, 0), arg(a, 1), arg(a, 2))); });
}

}  // namespace zem
