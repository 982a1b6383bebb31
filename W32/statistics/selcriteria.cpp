/*
 * Computes the values by which selections test one customer, address or article record. Each
 * criterion gets the alias of the record under test and a thread key, takes the tables it needs
 * from that thread's slots, and walks the rows belonging to the record. Sales criteria also read
 * the period from the condition object and add matching rows to its CompareUmsatzobj, from which
 * the result is then read. That object serves one record after another, and the previous year's
 * figures stay in it beside the returned value. A missing record, table or period gives a neutral
 * result: 0, "N", blanks or an empty date. Walks move the record position of the thread's tables,
 * and several rely on an order that was set beforehand.
 */
#include "W32/statistics/selcriteria.h"

#include "W32/addresses/references.h"
#include "W32/openitems/rules.h"
#include "W32/openitems/totals.h"
#include "W32/statistics/selopen.h"
#include "WFUNX/output/selindex.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/codetables.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/tasks/selections.h"
#include "WFUNX/tasks/zemtasks.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

#include <algorithm>
#include <cstdio>

namespace w32::statistics {

namespace dbe = xb::dbe;
namespace slot = zem::slot;
using xb::arg;
using xb::Args;
using xb::Date;
using refs::areaOf;
using refs::fieldText;
using refs::seekHere;

namespace {

// The result of the state criteria when no state is found: blanks, not NIL, so that it compares as
// text.
const std::string kNoState(50, ' ');
// The blank ZUSATZ of a plain sales row. It is ten wide like the kinds "GESAMT    " and "MPGESAMT
// " used in WaGesamtUms, because it is part of an exact key comparison.
const std::string kBlankKind(10, ' ');

std::string trimmed(dbe::WorkArea& wa, std::string_view name) { return xb::trimBlanks(fieldText(wa, name)); }

double number(dbe::WorkArea& wa, std::string_view name)
{
    // A field the table does not have counts as 0 instead of stopping the selection.
    const int pos = wa.fieldPos(name);
    return pos > 0 ? wa.fieldGet(pos).toNum() : 0.0;
}

// A logical argument; NIL (or anything else) counts as the default.
bool flag(const Value& v, bool otherwise = false) { return v.isLogical() ? v.asBool() : otherwise; }

// Gives nullptr for NIL and for objects of another class, so callers need one test for both.
zem::MemberHolder* holderOf(const Value& v)
{
    return v.isObject() ? dynamic_cast<zem::MemberHolder*>(v.asObject().get()) : nullptr;
}

// The condition's sales figures, nullptr without them.
zem::ZemTbSelUmsatz* salesOf(const Value& condition)
{
    // The pointer belongs to the condition object and is not to be kept beyond it.
    zem::MemberHolder* c = holderOf(condition);
    const Value s = c ? c->get("CompareUmsatzobj") : Value();
    return s.isObject() ? dynamic_cast<zem::ZemTbSelUmsatz*>(s.asObject().get()) : nullptr;
}

// Without a sales object each figure reads as 0, which makes a criterion that depends on it return
// 0.
double figure(zem::ZemTbSelUmsatz* sales, const char* name) { return sales ? sales->get(name).toNum() : 0.0; }

void countUp(zem::ZemTbSelUmsatz* sales, const char* name)
{
    if (sales)
        sales->set(name, Value(sales->get(name).toNum() + 1));
}

// The record under test: its area when it stands on a record.
dbe::WorkArea* recordOf(const Value& alias)
{
    // The end-of-file test matters: fields read there would be blanks and could match rows written
    // without a reference.
    dbe::WorkArea* wa = areaOf(alias);
    return wa && !wa->eof() ? wa : nullptr;
}

// The customer under test: the record, when it has a customer number and a reference.
dbe::WorkArea* customerOf(const Value& alias, const Value& threadKey)
{
    // The reference is the key under which the customer's rows are sought. A blank one would lead
    // to rows that belong to nobody, so the record is refused here once for the callers.
    dbe::WorkArea* wa = threadKey.isNil() ? nullptr : recordOf(alias);
    if (!wa || trimmed(*wa, "KUNR").empty() || trimmed(*wa, "DATAREFNR").empty())
        return nullptr;
    return wa;
}

// The internal criteria of the condition for the record of the other table found by key.
bool passesInternal(const Value& condition, const std::string& key, const Value& threadKey)
{
    // A condition that is no member holder has no internal criteria and lets the record pass.
    zem::MemberHolder* c = holderOf(condition);
    return !c || zem::AnalyseInternalBlocks(*c, Value(key), threadKey);
}

// The period of the condition: false when either bound is NIL.
bool periodOf(const Value& condition, Date& from, Date& to)
{
    zem::MemberHolder* c = holderOf(condition);
    if (!c)
        return false;
    // NIL and an empty date differ: NIL means that no period was set and the criterion returns its
    // neutral value, while an empty date passes and is treated as an open bound. On false, from
    // and to stay as they were.
    const Value von = c->get("Von"), bis = c->get("Bis");
    if (von.isNil() || bis.isNil())
        return false;
    from = von.toDate();
    to = bis.toDate();
    return true;
}

// An empty date stays empty, so an open bound is also open in the previous year. 1 March 2024
// becomes 1 March 2023.
Date yearEarlier(Date d) { return d.empty() ? d : xb::addMonth(d, -12); }

// Lands on the first row of the run prefix + date (as eight digits), or failing that of prefix + year and
// month, prefix + year, prefix alone: only to save reading, the walk after it tests every date.
bool position(dbe::WorkArea& wa, const std::string& prefix, Date start)
{
    // For 15 March 2024 the seeks are prefix + "20240315", + "202403", + "2024" and the prefix
    // alone. The coarser hits can lie before the start date, which is why the callers test dates
    // themselves. It needs a controlling order whose key is the prefix followed by the date.
    const std::string day = start.empty() ? std::string(8, ' ') : start.toDtos();
    for (size_t n : {8u, 6u, 4u, 0u})
        if (seekHere(wa, prefix + day.substr(0, n)))
            return true;
    // Not even the bare prefix was found, so there are no rows for this owner and the callers skip
    // the walk.
    return false;
}

// The posting date an archived line carries in characters 7 to 14 of its reference; the empty date when
// they hold none.
Date postingDate(dbe::WorkArea& lines)
{
    const std::string r = fieldText(lines, "RVERWEIS");
    // In "A0000120240315" the first six characters are skipped and "20240315" gives 15 March 2024.
    // A shorter reference counts as undated.
    return r.size() >= 14 ? Date::fromDtos(std::string_view(r).substr(6, 8)) : Date();
}

// A dated line within from..to, an empty bound open (a line without a valid date is in no period).
bool linedIn(Date posted, Date from, Date to)
{
    return !posted.empty() && zem::PrCompDat(Value(posted), Value(from), Value(to));
}

// The controlling order of an area, given back at the end of the scope.
class OrderKept {
public:
    // Notes the order in force when the object is created, so it must stand before the focusTag
    // call it is to undo. The area has to outlive it. The record position is not kept.
    explicit OrderKept(dbe::WorkArea& wa) : wa_(wa), orders_(dbe::OrderLayer::of(wa))
    {
        focus_ = orders_ ? orders_->focus() : 0;
    }
    ~OrderKept()
    {
        // Sets the order back only when it has changed. An area without an order layer is left
        // alone.
        if (orders_ && orders_->focus() != focus_)
            orders_->setFocus(wa_, focus_);
    }

private:
    dbe::WorkArea& wa_;
    dbe::OrderLayer* orders_;
    int focus_;
};

// Walks the customer's headers from the positioned one while they are the customer's.
template <class F>
void walkHeaders(dbe::WorkArea& headers, const std::string& ref, Date start, F&& each)
{
    // Sets no order itself: the headers must already be ordered by customer reference and then
    // date. The walk runs to the customer's last header and does not stop at the end of the
    // period, so the callback has to test the date.
    if (!position(headers, ref, start))
        return;
    for (; !headers.eof() && fieldText(headers, "DATAREFNRK") == ref; headers.skip(1))
        each();
}

// The splits of a comma list, trimmed; one empty value for an empty text.
std::vector<std::string> commaList(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    // The test includes the end of the text, so an empty text takes one turn and ends there. "a,
    // ,b" gives "a" and "b", as blank parts are dropped.
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string part = xb::trimBlanks(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!part.empty())
            out.push_back(part);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // The one empty value lets AkIsArtNr seek with the customer's key alone, which finds a history
    // line of whatever article.
    if (out.empty())
        out.emplace_back();
    return out;
}

// The open-item areas of the thread: items (slot 9), the parameter record (slot 3).
struct OpenItemAreas {
    dbe::WorkArea* items = nullptr;
    dbe::WorkArea* params = nullptr;
    // Both areas are needed for the dunning level and the totals, so the pair counts as present
    // only when neither is missing.
    explicit operator bool() const { return items && params; }
};

OpenItemAreas openItemAreas(const Value& threadKey)
{
    return {threadArea(threadKey, slot::Wopdeb), threadArea(threadKey, slot::MValues)};
}

// "J" when an item of the customer (not blocked, with skipBlocked) has reached a dunning level.
Value dunned(const Value& alias, const Value& threadKey, bool skipBlocked)
{
    dbe::WorkArea* customer = customerOf(alias, threadKey);
    const OpenItemAreas op = openItemAreas(threadKey);
    if (!customer || !op)
        return Value("N");
    // With skipBlocked, a blocked customer or one with a dunning stop is answered before the items
    // are read at all.
    if (skipBlocked && (trimmed(*customer, "GESPERRTF") == "J" || trimmed(*customer, "MAHNSPERRE") == "J"))
        return Value("N");
    const std::string ref = fieldText(*customer, "DATAREFNR");
    const Value items(op.items->alias()), params(op.params->alias()), address(customer->alias());
    // Relies on the items' controlling order starting with the customer reference; the walk ends
    // at the first item of another customer.
    if (!seekHere(*op.items, ref))
        return Value("N");
    for (; !op.items->eof() && fieldText(*op.items, "DATAREFNRK") == ref; op.items->skip(1)) {
        if (skipBlocked && trimmed(*op.items, "GESPERRTF") == "J")
            continue;
        // The first item with a level above 0 settles the answer, so the rest are not read.
        if (openitems::WOpdMahnStufe(Value(), Value(), items, params, address) > 0)
            return Value("J");
    }
    return Value("N");
}

// The state lookup: postcode → state number (PLZEX) → state (BLAND).
Value stateOf(dbe::WorkArea& address, dbe::WorkArea* states, dbe::WorkArea* postcodes, bool asNumber)
{
    if (!states || !postcodes)
        return Value(kNoState);
    // Only the first five characters of the postcode serve as the key, whatever follows them in
    // the field.
    const std::string plz = fieldText(address, "PLZ").substr(0, 5);
    if (!seekHere(*postcodes, plz))
        return Value(kNoState);
    const double id = number(*postcodes, "LANDID");
    char key[16];
    // The state number is sought as two characters with a leading blank: 7 becomes " 7", 12 stays
    // "12". Without the padding the key would not match one-digit numbers.
    std::snprintf(key, sizeof key, "%2d", int(id));
    if (!seekHere(*states, key))
        return Value(kNoState);
    if (asNumber)
        return Value(zem::BtoNull(key, 2));
    return Value(fieldText(*states, "LAND"));
}

// Compares the address's country code through isDomestic with the given parameter record; the
// state tables are consulted for domestic addresses only.
bool domestic(dbe::WorkArea& address, dbe::WorkArea* params)
{
    return zem::isDomestic(fieldText(address, "LCODE"), params);
}

// The lines of the customer's article history (tag WhrpKnAn), each passed to take when it is dated in
// the period or the previous year's period and its article passes.
Value customerLines(const Value& alias, const Value& threadKey, const Value& condition, const Value& quantity,
                    const Value& gross, const Value& count, bool creditOnly)
{
    // Shared by the article and the credit criterion, which differ only in creditOnly. One pass
    // over the customer's lines serves both the period and the same period a year earlier. The
    // current figures are returned, the earlier ones remain in the sales object.
    dbe::WorkArea* customer = customerOf(alias, threadKey);
    if (!customer || condition.isNil())
        return Value(0.0);
    dbe::WorkArea* lines = threadArea(threadKey, slot::WhRePos);
    zem::ZemTbSelUmsatz* sales = salesOf(condition);
    // Done before the first line is added, because the same object is used for one customer after
    // another.
    if (sales)
        sales->init();
    Date from, to;
    if (!periodOf(condition, from, to) || !lines)
        return Value(0.0);
    const Date earlierFrom = yearEarlier(from), earlierTo = yearEarlier(to);
    // Not null here: periodOf has already returned false for a condition without a member holder.
    zem::MemberHolder* c = holderOf(condition);
    // A single article number narrowing the lines, compared without regard to case; an empty one
    // admits every article.
    const std::string parameter = xb::upperUtf8(xb::trimBlanks(c->get("CompareParameter").toStr()));
    // "J" in AHISTORIE followed by the customer reference. The loop compares the same two fields
    // in the same order, so it ends where the history lines of this customer end.
    const std::string key = "J" + fieldText(*customer, "DATAREFNR");
    const Value lineAlias(lines->alias());
    const bool isGross = flag(gross);
    // If the tag cannot be set, no line is read and the figures stay as init left them; walking in
    // another order would end too early.
    if (focusTag(*lines, "WhrpKnAn") && seekHere(*lines, key)) {
        for (; !lines->eof() && fieldText(*lines, "AHISTORIE") + fieldText(*lines, "DATAREFNRK") == key;
             lines->skip(1)) {
            const std::string article = fieldText(*lines, "DATAREFNRA");
            if (xb::trimBlanks(article).empty())
                continue;
            // A reference starting with X marks a cancelled line. The two tests below drop such
            // lines in either mode; the ordinary mode keeps credit lines, the credit mode keeps
            // nothing else.
            const bool cancelled = fieldText(*lines, "RVERWEIS").starts_with('X');
            if (!creditOnly && cancelled)
                continue;
            if (!parameter.empty() && parameter != xb::upperUtf8(trimmed(*lines, "ARTNR")))
                continue;
            if (creditOnly && (!lines->fieldGet(lines->fieldPos("GUTSCHRIFT")).toBool() || cancelled))
                continue;
            // The internal criteria are applied to the line's article, found by its reference, not
            // to the customer.
            if (!passesInternal(condition, article, threadKey))
                continue;
            const Date posted = postingDate(*lines);
            if (linedIn(posted, from, to)) {
                countUp(sales, "Anzahl");
                if (sales)
                    sales->UmsRHPAssign(lineAlias, Value(false), Value(isGross));
            }
            // Not an else: with a period longer than a year the two ranges overlap. For January
            // 2023 to June 2024, a line of 15 March 2023 lies in the period and also in January
            // 2022 to June 2023, and is counted in both.
            if (linedIn(posted, earlierFrom, earlierTo)) {
                countUp(sales, "Anzahl_vorjahr");
                if (sales)
                    sales->UmsRHPAssign(lineAlias, Value(true), Value(isGross));
            }
        }
    }
    // The quantity flag takes precedence over the count flag; with neither, the amount is
    // returned.
    if (flag(quantity))
        return Value(figure(sales, "Menge"));
    return Value(figure(sales, flag(count) ? "Anzahl" : "Umsatz"));
}

// The article's history lines (tag Whrpdat, set by the criterion's before block) in the period from..to
// whose customers pass (with internal), added to the sales object.
void articleLines(dbe::WorkArea& lines, const std::string& key, Date from, Date to, const Value& condition,
                  const Value& threadKey, bool internal, bool previousYear, bool gross)
{
    // Called once per period by articleSales, with previousYear choosing which figures of the
    // sales object the lines go to.
    zem::ZemTbSelUmsatz* sales = salesOf(condition);
    if (!position(lines, key, from))
        return;
    const Value lineAlias(lines.alias());
    for (; !lines.eof() && fieldText(lines, "AHISTORIE") + fieldText(lines, "DATAREFNRA") == key; lines.skip(1)) {
        const Date posted = postingDate(lines);
        // The date is tested before the internal criteria, so customers are looked up only for
        // lines that would count.
        if (linedIn(posted, from, to) &&
            (!internal || passesInternal(condition, fieldText(lines, "DATAREFNRK"), threadKey)) && sales)
            sales->UmsRHPAssign(lineAlias, Value(previousYear), Value(gross));
        // The lines are in date order, so nothing after the first later date can belong to the
        // period. An undated line does not end the walk, and an open upper bound lets it run to
        // the article's last line. customerLines cannot stop like this, as its tag sorts by
        // article within the customer.
        if (!posted.empty() && !to.empty() && posted > to)
            break;
    }
}

// Walks the article's history twice, once for the period and once for the year before. internal
// decides whether the buyers must pass the condition's own criteria; the two public variants
// differ in nothing else.
Value articleSales(const Value& alias, const Value& threadKey, const Value& condition, const Value& quantity,
                   const Value& gross, bool internal)
{
    dbe::WorkArea* article = threadKey.isNil() || condition.isNil() ? nullptr : recordOf(alias);
    if (!article || trimmed(*article, "ARTNR").empty())
        return Value(0.0);
    dbe::WorkArea* lines = threadArea(threadKey, slot::WhRePos);
    zem::ZemTbSelUmsatz* sales = salesOf(condition);
    if (sales)
        sales->init();
    Date from, to;
    if (!periodOf(condition, from, to) || !lines)
        return Value(0.0);
    const std::string key = "J" + fieldText(*article, "DATAREFNR");
    articleLines(*lines, key, from, to, condition, threadKey, internal, false, flag(gross));
    // Read between the two walks, so the returned value comes from the lines of the current
    // period.
    const double result = figure(sales, flag(quantity) ? "Menge" : "Umsatz");
    articleLines(*lines, key, yearEarlier(from), yearEarlier(to), condition, threadKey, internal, true, flag(gross));
    return Value(result);
}

}  // namespace

// Returns the date of the customer's latest invoice header, or the empty date when there is none.
// The headers are found by customer number, not by reference as in the other header criteria,
// which need a different order.
Value AklAstsales(const Value& alias, const Value& threadKey)
{
    Date latest;
    dbe::WorkArea* customer = threadKey.isNil() ? nullptr : recordOf(alias);
    dbe::WorkArea* headers = threadArea(threadKey, slot::WhRech);
    if (!customer || !headers)
        return Value(latest);
    // An address without a customer number has no invoices (a blank number would find the headers
    // written without one).
    const std::string kunr = fieldText(*customer, "KUNR");
    if (xb::trimBlanks(kunr).empty())
        return Value(latest);
    // The other header criteria rely on the order they find, so this one puts the order back when
    // it is done.
    OrderKept kept(*headers);
    if (focusTag(*headers, "WhrKnDat") && seekHere(*headers, kunr))
        for (; !headers->eof() && fieldText(*headers, "KUNR") == kunr; headers->skip(1)) {
            const Date d = headers->fieldGet(headers->fieldPos("DATUM")).toDate();
            // Compares each date instead of trusting the last row. The empty start value has to be
            // tested apart, so that the first header's date is taken.
            if (latest.empty() || latest < d)
                latest = d;
        }
    return Value(latest);
}

// Tells whether the customer has bought one of the articles listed in CompareData. The result is
// the article number of the line found, or "" when none is found; the first entry of the list with
// a hit decides.
Value AkIsArtNr(const Value& alias, const Value& threadKey, const Value& condition)
{
    zem::MemberHolder* c = holderOf(condition);
    dbe::WorkArea* customer = threadKey.isNil() || !c ? nullptr : recordOf(alias);
    dbe::WorkArea* lines = threadArea(threadKey, slot::WhRePos);
    if (!customer || !lines || !focusTag(*lines, "WhrpKnAn"))
        return Value("");
    const std::string ref = fieldText(*customer, "DATAREFNR");
    if (xb::trimBlanks(ref).empty())
        return Value("");
    for (const std::string& wanted : commaList(xb::upperUtf8(c->get("CompareData").toStr())))
        if (seekHere(*lines, "J" + ref + wanted))
            return Value(fieldText(*lines, "ARTNR"));
    return Value("");
}

// Sums the customer's open items through WOpdCalc, passing the thread's own areas by alias so that
// it works on those.
Value AkGetWodBetrag(const Value& alias, const Value& threadKey, const Value& total)
{
    dbe::WorkArea* customer = customerOf(alias, threadKey);
    const OpenItemAreas op = openItemAreas(threadKey);
    if (!customer || !op)
        return Value(0.0);
    const auto totals = openitems::WOpdCalc(Value(fieldText(*customer, "DATAREFNR")), Value(), Value(op.items->alias()),
                                            Value(op.params->alias()), Value(customer->alias()));
    // Without the flag the total counts, since the default here is true; false gives the part that
    // is due.
    const Value amount = flag(total, true) ? totals->OpGesamt : totals->OpFaellig;
    return Value(amount.toNum());
}

// Goes by the dunning level reached, not by a due date, and includes blocked customers and items.
Value AkGetWodFaellig(const Value& alias, const Value& threadKey) { return dunned(alias, threadKey, false); }

// The same test, but a block or dunning stop on the customer, or a block on the item, takes it
// out.
Value AkGetWodMahn(const Value& alias, const Value& threadKey) { return dunned(alias, threadKey, true); }

// The state of a domestic address as name or, with asNumber, as two-character number. Foreign
// addresses give blanks.
Value AkSelGetBland(const Value& alias, const Value& threadKey, const Value& asNumber)
{
    dbe::WorkArea* address = threadKey.isNil() ? nullptr : recordOf(alias);
    if (!address)
        return Value(kNoState);
    // The thread's own parameter record (slot 3); without one the application's parameter alias, which in
    // a task thread names the thread's own work area too.
    dbe::WorkArea* params = threadArea(threadKey, slot::MValues);
    if (!params)
        params = areaOf(zem::ZemDef().get(zem::ZD::ValAlias));
    if (!domestic(*address, params))
        return Value(kNoState);
    return stateOf(*address, threadArea(threadKey, slot::Bland), threadArea(threadKey, slot::Plzex), flag(asNumber));
}

// The counterpart for browses: the tables come from the browse's slots instead of a thread's, and
// the result is the state's name, not its number.
Value AkGetBland(const Value& browse, const Value& alias)
{
    dbe::WorkArea* address = browse.isNil() ? nullptr : recordOf(alias);
    if (!address)
        return Value(kNoState);
    if (!domestic(*address, areaOf(zem::ZemDef().get(zem::ZD::ValAlias))))
        return Value(kNoState);
    return stateOf(*address, refs::slotArea(browse, slot::Bland), refs::slotArea(browse, slot::Plzex), false);
}

// Reads a field of the address that the record under test refers to by DATAREFNRK. The value comes
// back in the field's own type; an unknown field or address gives "".
Value AdrSelCharField(const Value& alias, const Value& threadKey, const Value& field)
{
    dbe::WorkArea* addresses = threadArea(threadKey, slot::Adressen);
    dbe::WorkArea* record = recordOf(alias);
    if (!addresses || !record || !field.isString())
        return Value("");
    const std::string ref = fieldText(*record, "DATAREFNRK");
    const std::string name = xb::upperAscii(xb::trimBlanks(field.asStr()));
    if (xb::trimBlanks(ref).empty() || name.empty() || !seekHere(*addresses, ref))
        return Value("");
    const int pos = addresses->fieldPos(name);
    return pos > 0 ? addresses->fieldGet(pos) : Value("");
}

// Adds up the customer's invoice headers rather than their lines. Two walks are made, for the
// period and for the year before, each starting near its own first date. Without a sales object
// there is nowhere to add, so the result is 0.
Value AkGetUmMon(const Value& alias, const Value& threadKey, const Value& condition, const Value& count,
                 const Value& gross)
{
    dbe::WorkArea* customer = condition.isNil() ? nullptr : customerOf(alias, threadKey);
    dbe::WorkArea* headers = threadArea(threadKey, slot::WhRech);
    if (!customer || !headers)
        return Value(0.0);
    zem::ZemTbSelUmsatz* sales = salesOf(condition);
    if (sales)
        sales->init();
    Date from, to;
    if (!periodOf(condition, from, to) || !sales)
        return Value(0.0);
    const std::string ref = fieldText(*customer, "DATAREFNR");
    const Value headerAlias(headers->alias()), isGross(flag(gross));
    walkHeaders(*headers, ref, from, [&] {
        if (zem::ZemCompDat(headers->fieldGet(headers->fieldPos("DATUM")), Value(from), Value(to)))
            sales->UmsRhAssign(headerAlias, Value(false), isGross);
    });
    // Taken before the second walk, which adds the previous year's headers to the same object.
    const double result = figure(sales, flag(count) ? "Menge" : "Umsatz");
    const Date earlierFrom = yearEarlier(from), earlierTo = yearEarlier(to);
    walkHeaders(*headers, ref, earlierFrom, [&] {
        if (zem::ZemCompDat(headers->fieldGet(headers->fieldPos("DATUM")), Value(earlierFrom), Value(earlierTo)))
            sales->UmsRhAssign(headerAlias, Value(true), isGross);
    });
    return Value(result);
}

// Finds the largest single invoice of the period and leaves the headers of type "G" out. With 120,
// 450 and a "G" header of 900 the result is 450. The sales object is reset but gets no figures
// from here.
Value AkGetMaxEumsatz(const Value& alias, const Value& threadKey, const Value& condition, const Value& gross)
{
    dbe::WorkArea* customer = condition.isNil() ? nullptr : customerOf(alias, threadKey);
    dbe::WorkArea* headers = threadArea(threadKey, slot::WhRech);
    if (!customer || !headers)
        return Value(0.0);
    if (zem::ZemTbSelUmsatz* sales = salesOf(condition))
        sales->init();
    Date from, to;
    if (!periodOf(condition, from, to))
        return Value(0.0);
    // Gross is the default here, unlike in the other criteria: NIL selects SUMMEB, and only an
    // explicit false selects SUMME.
    const char* amount = flag(gross, true) ? "SUMMEB" : "SUMME";
    // Starting from 0 means that a period with nothing but negative amounts gives 0.
    double largest = 0;
    walkHeaders(*headers, fieldText(*customer, "DATAREFNR"), from, [&] {
        if (zem::ZemCompDat(headers->fieldGet(headers->fieldPos("DATUM")), Value(from), Value(to)) &&
            xb::upperAscii(trimmed(*headers, "TYP")) != "G")
            largest = std::max(largest, number(*headers, amount));
    });
    return Value(largest);
}

Value AkGetArtUmTag(const Value& alias, const Value& threadKey, const Value& condition, const Value& quantity,
                    const Value& gross, const Value& count)
{
    return customerLines(alias, threadKey, condition, quantity, gross, count, false);
}

Value AkGetGutUmTag(const Value& alias, const Value& threadKey, const Value& condition, const Value& quantity,
                    const Value& gross, const Value& count)
{
    return customerLines(alias, threadKey, condition, quantity, gross, count, true);
}

// Reads the monthly statistics instead of the invoices, so it needs no walk over lines.
// UmsDatAssign gets the period with each row, and the object then holds the figures of both years,
// of which previousYear selects one.
Value AkGetWkMonUm(const Value& alias, const Value& threadKey, const Value& condition, const Value& quantity,
                   const Value& previousYear)
{
    dbe::WorkArea* record = threadKey.isNil() || condition.isNil() ? nullptr : recordOf(alias);
    dbe::WorkArea* stats = threadArea(threadKey, slot::WkUmsatz);
    if (!record || !stats)
        return Value(0.0);
    const std::string ref = fieldText(*record, "DATAREFNR");
    if (xb::trimBlanks(ref).empty())
        return Value(0.0);
    // The blank kind restricts the walk to plain rows; those with a ZUSATZ such as "GESAMT" have
    // another key and end it.
    const std::string key = ref + kBlankKind;
    if (!seekHere(*stats, key))
        return Value(0.0);
    Date from, to;
    zem::ZemTbSelUmsatz* sales = salesOf(condition);
    if (!periodOf(condition, from, to) || !sales)
        return Value(0.0);
    sales->init();
    const Value statsAlias(stats->alias()), von(from), bis(to);
    for (; !stats->eof() && fieldText(*stats, "DATAREFNRD") + fieldText(*stats, "ZUSATZ") == key; stats->skip(1))
        sales->UmsDatAssign(statsAlias, von, bis);
    if (flag(previousYear))
        return Value(figure(sales, flag(quantity) ? "menge_Vorjahr" : "Umsatz_Vorjahr"));
    return Value(figure(sales, flag(quantity) ? "Menge" : "Umsatz"));
}

Value AkGetIncreaseProzMonUm(const Value& alias, const Value& threadKey, const Value& condition,
                             const Value& quantity)
{
    zem::ZemTbSelUmsatz* sales = salesOf(condition);
    if (!sales)
        return Value(0.0);
    // The returned value is dropped; the call is made for what its walk adds to the sales object,
    // which is read next.
    AkGetWkMonUm(alias, threadKey, condition, quantity, Value(false));
    const bool q = flag(quantity);
    const double current = figure(sales, q ? "Menge" : "Umsatz");
    const double earlier = figure(sales, q ? "menge_Vorjahr" : "Umsatz_Vorjahr");
    const double base = earlier / 100;
    // Without sales in the previous year there is no base to divide by, and the result is 0.
    return Value(base != 0 ? (current - earlier) / base : 0.0);
}

// Reads one ready-made total row, so no period is involved and the condition may be NIL. The
// result comes straight from the row; the sales object is filled beside it when there is one.
Value WaGesamtUms(const Value& alias, const Value& threadKey, const Value& condition, const Value& quantity,
                  const Value& online)
{
    dbe::WorkArea* record = threadKey.isNil() ? nullptr : recordOf(alias);
    dbe::WorkArea* stats = threadArea(threadKey, slot::WkUmsatz);
    if (!record || !stats)
        return Value(0.0);
    // Both kinds are padded to ten characters, the width at which the key is stored: "MPGESAMT"
    // takes two blanks and "GESAMT" four.
    const std::string key = fieldText(*record, "DATAREFNR") + (flag(online) ? "MPGESAMT  " : "GESAMT    ");
    zem::ZemTbSelUmsatz* sales = salesOf(condition);
    if (sales)
        sales->init();
    if (!seekHere(*stats, key))
        return Value(0.0);
    if (sales)
        sales->UmsAssign(Value(stats->alias()), Value(false));
    return Value(number(*stats, flag(quantity) ? "MENGE" : "UMSATZ"));
}

// Counts just the lines whose customers pass the condition's internal criteria.
Value WaGetArtUmMon(const Value& alias, const Value& threadKey, const Value& condition, const Value& quantity,
                    const Value& gross)
{
    return articleSales(alias, threadKey, condition, quantity, gross, true);
}

// Counts the article's lines whoever the customer is.
Value WaGetArtUmTagAdr(const Value& alias, const Value& threadKey, const Value& condition, const Value& quantity,
                       const Value& gross)
{
    return articleSales(alias, threadKey, condition, quantity, gross, false);
}

// Binds the criteria to the names that stored selection texts call. The argument positions are
// part of that contract, so a parameter can be added at the end but not in between.
void registerSelectionCriteria()
{
    // Stored texts name them in any case ("AkLastSales").
    xb::registerFunction("AklAstsales", [](Args a) { return AklAstsales(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("AkIsArtNr", [](Args a) { return AkIsArtNr(arg(a, 0), arg(a, 1), arg(a, 2)); });
    xb::registerFunction("AkGetWodBetrag", [](Args a) { return AkGetWodBetrag(arg(a, 0), arg(a, 1), arg(a, 2)); });
    xb::registerFunction("AkGetWodFaellig", [](Args a) { return AkGetWodFaellig(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("AkGetWodMahn", [](Args a) { return AkGetWodMahn(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("AkSelGetBland", [](Args a) { return AkSelGetBland(arg(a, 0), arg(a, 1), arg(a, 2)); });
    xb::registerFunction("AkGetBland", [](Args a) { return AkGetBland(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("AdrSelCharField", [](Args a) { return AdrSelCharField(arg(a, 0), arg(a, 1), arg(a, 2)); });
    xb::registerFunction("AkGetUmMon",
                         [](Args a) { return AkGetUmMon(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4)); });
    xb::registerFunction("AkGetMaxEumsatz",
                         [](Args a) { return AkGetMaxEumsatz(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3)); });
    xb::registerFunction("AkGetArtUmTag", [](Args a) {
        return AkGetArtUmTag(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5));
    });
    xb::registerFunction("AkGetGutUmTag", [](Args a) {
        return AkGetGutUmTag(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5));
    });
    xb::registerFunction("AkGetWkMonUm",
                         [](Args a) { return AkGetWkMonUm(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4)); });
    xb::registerFunction("AkGetIncreaseProzMonUm",
                         [](Args a) { return AkGetIncreaseProzMonUm(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3)); });
    xb::registerFunction("WaGesamtUms",
                         [](Args a) { return WaGesamtUms(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4)); });
    xb::registerFunction("WaGetArtUmMon",
                         [](Args a) { return WaGetArtUmMon(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4)); });
    xb::registerFunction("WaGetArtUmTagAdr",
                         [](Args a) { return WaGetArtUmTagAdr(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4)); });
}

}  // namespace w32::statistics
