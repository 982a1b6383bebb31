/*
 * Computes discount, rest, due date and dunning figures from the current records of the item,
 * address and parameter areas. The registered functions call the WOpd functions, which resolve the
 * aliases into an OpAreas and hand it to the rule proper. Most rules hang on sktoOk: amount, rate,
 * days, rest, due date and overdue days ask it, and the dunning level builds on the overdue days.
 * The direct-debit flag is read from the address record, so the address area has to be moved onto
 * the item's customer first.
 */
#include "W32/openitems/rules.h"

#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

#include <atomic>

namespace w32::openitems {

namespace dbe = xb::dbe;
using xb::Args;
using xb::Date;

namespace {

// The day set by setOpToday as a day number, 0 for the workstation's date. It is atomic because
// rules may run in background threads; relaxed access is enough, as no other data is published
// with it.
std::atomic<int32_t> g_today{0};

dbe::WorkArea* areaOf(const Value& alias)
{
    return alias.isString() && !xb::trimBlanks(alias.asStr()).empty() ? dbe::areaByAlias(xb::trimBlanks(alias.asStr()))
                                                                       : nullptr;
}

dbe::WorkArea* registered(const Value& browse, int slot)
{
    return areaOf(zem::MskAliasget(browse, Value(slot)));
}

bool given(const Value& alias) { return alias.isString() && !xb::trimBlanks(alias.asStr()).empty(); }

bool atEnd(const OpAreas& a) { return !a.item || a.item->eof(); }

// Date + days; an empty date stays empty (an item without a date has no periods).
Date plus(Date d, double days) { return d.empty() ? d : Date(d.jd + int32_t(days)); }

bool flagJ(dbe::WorkArea* wa, const char* field) { return opText(wa, field) == "J"; }

// Moves the address work area onto the item's customer unless it stands there.
void positionAddress(const OpAreas& a)
{
    if (!a.address || !a.item)
        return;
    const Value ref = a.item->fieldGet(a.item->fieldPos("DATAREFNRK"));
    const Value here = a.address->fieldGet(a.address->fieldPos("DATAREFNR"));
    // Seeks only when the references differ, which spares a search for consecutive items of one
    // customer. The seek may end at end of file, which directDebit therefore tests.
    if (ref.isString() && !(here.isString() && here.asStr() == ref.asStr()))
        a.address->seek(ref);
}

// Valid only after positionAddress; before that the flag could be another customer's.
bool directDebit(const OpAreas& a) { return a.address && !a.address->eof() && flagJ(a.address, "LS"); }

// The end of the first and second discount periods.
Date end1(const OpAreas& a) { return plus(opDate(a.item, "DATUM"), opNum(a.item, "SKTO1TAGE")); }
Date end2(const OpAreas& a) { return plus(opDate(a.item, "DATUM"), opNum(a.item, "SKTO2TAGE")); }
// The last day still counts: an item of 10 March with 14 days is open up to and including 24
// March. An empty end, from an item without a date, is never open.
bool open(Date end) { return !end.empty() && end >= opToday(); }

}  // namespace

std::string opText(dbe::WorkArea* wa, const char* field)
{
    const int pos = wa ? wa->fieldPos(field) : 0;
    return pos ? xb::trimBlanks(wa->fieldGet(pos).toStr()) : std::string();
}

double opNum(dbe::WorkArea* wa, const char* field)
{
    const int pos = wa ? wa->fieldPos(field) : 0;
    return pos ? wa->fieldGet(pos).toNum() : 0.0;
}

Date opDate(dbe::WorkArea* wa, const char* field)
{
    const int pos = wa ? wa->fieldPos(field) : 0;
    return pos ? wa->fieldGet(pos).toDate() : Date();
}

double cents(double amount) { return xb::xbRound(amount, 2); }

Date opToday()
{
    const int32_t jd = g_today.load(std::memory_order_relaxed);
    return jd ? Date(jd) : Date::today();
}

void setOpToday(Date day) { g_today.store(day.jd, std::memory_order_relaxed); }

OpAreas resolveAreas(const Value& browse, const Value& item, const Value& address, const Value& params)
{
    const Value nr = browse.isNumeric() ? browse : Value(kOpenItemList);
    OpAreas a;
    // A given alias that names no open area leaves the pointer null; it does not fall back on the
    // registered one. The same holds for address and parameters.
    a.item = given(item) ? areaOf(item) : registered(nr, zem::slot::Wopdeb);
    a.address = given(address) ? areaOf(address) : registered(nr, zem::slot::Adressen);
    a.params = given(params) ? areaOf(params) : areaOf(zem::ZemDef().get(zem::ZD::ValAlias));
    return a;
}

// The order of the tests decides. End of file and direct debit answer true before type and dates
// are looked at, so callers that need a real record test atEnd themselves. For other customers a
// credit note gets no discount.
bool sktoOk(const OpAreas& a)
{
    positionAddress(a);
    if (atEnd(a) || directDebit(a))
        return true;
    if (opText(a.item, "TYP") == "G")
        return false;
    // A rate of 0 skips its period; a period ends after its last day.
    if (cents(opNum(a.item, "SKTO1PCT")) != 0 && open(end1(a)))
        return true;
    return cents(opNum(a.item, "SKTO2PCT")) != 0 && open(end2(a));
}

double sktoBetrag(const OpAreas& a)
{
    double result = opNum(a.item, "SUMMEB");
    positionAddress(a);
    if (!atEnd(a) && sktoOk(a)) {
        if (directDebit(a))
            result = opNum(a.item, "BETRAGOSK");
        else if (open(end1(a)))
            result = opNum(a.item, "BETRAGOSK");
        else if (open(end2(a)))
            result = opNum(a.item, "BETRAGOSK2");
    }
    return cents(result);
}

double sktoPct(const OpAreas& a, bool force)
{
    if (sktoOk(a) || force) {
        if (open(end1(a)))
            return opNum(a.item, "SKTO1PCT");
        if (open(end2(a)))
            return opNum(a.item, "SKTO2PCT");
        // Reached when no period is open, as with direct debit or a forced call after both have
        // ended; the first rate then stands.
        return opNum(a.item, "SKTO1PCT");
    }
    return flagJ(a.params, "SKTODISP") ? opNum(a.item, "SKTO1PCT") : 0.0;
}

int sktoTage(const OpAreas& a)
{
    if (sktoOk(a)) {
        if (open(end1(a)))
            return int(opNum(a.item, "SKTO1TAGE"));
        if (open(end2(a)))
            return int(opNum(a.item, "SKTO2TAGE"));
        // Unlike the rate, the days do not fall back on the first period here.
        return 0;
    }
    return flagJ(a.params, "SKTODISP") ? int(opNum(a.item, "SKTO1TAGE")) : 0;
}

// Direct debit always deducts from the discounted amount; for other customers that takes both a
// valid discount and SKTODISPB. With 100.00 gross, 97.00 discounted and 50.00 paid the rest is
// 47.00 or 50.00. An overpaid item gives a negative rest.
double rest(const OpAreas& a)
{
    positionAddress(a);
    const double paid = opNum(a.item, "BEZAHLT");
    if (directDebit(a)) {
        double base = opNum(a.item, "BETRAGOSK");
        // An item without a discounted amount is owed in full.
        if (cents(base) == 0)
            base = opNum(a.item, "SUMMEB");
        return cents(base - paid);
    }
    if (sktoOk(a) && flagJ(a.params, "SKTODISPB"))
        return cents(sktoBetrag(a) - paid);
    return cents(opNum(a.item, "SUMMEB") - paid);
}

// With SKTODISPB the open discount period sets the date, otherwise NETTO does: an item of 1 March
// with 8 discount days and 30 net days falls due on 9 or on 31 March.
Date faellig(const OpAreas& a)
{
    const Date datum = opDate(a.item, "DATUM");
    if (sktoOk(a) && flagJ(a.params, "SKTODISPB"))
        return plus(datum, sktoTage(a));
    return plus(datum, opNum(a.item, "NETTO"));
}

// Counts from the net due date even where faellig shows the discount date. Since sktoOk is true
// for direct debit, those customers have no overdue days and stay at dunning level 0.
int mahnTage(const OpAreas& a)
{
    if (atEnd(a) || sktoOk(a))
        return 0;
    const Date due = plus(opDate(a.item, "DATUM"), opNum(a.item, "NETTO"));
    return due.empty() ? 0 : std::max(0, opToday().jd - due.jd);
}

// With thresholds 7, 14, 21 and 0, day 7 gives level 0, day 8 level 1, day 14 level 2 and day 21
// level 3, which then stays. Without a parameter record the first threshold reads 0 and the level
// is 0.
int mahnStufe(const OpAreas& a)
{
    const int days = mahnTage(a);
    if (atEnd(a) || opText(a.item, "TYP") == "G" || cents(opNum(a.item, "SUMMEB")) < 0)
        return 0;
    const int m1 = int(opNum(a.params, "MAHNTAGE1")), m2 = int(opNum(a.params, "MAHNTAGE2")),
              m3 = int(opNum(a.params, "MAHNTAGE3")), m4 = int(opNum(a.params, "MAHNTAGE4"));
    // The first threshold is exclusive, the later ones inclusive; a threshold of 0 ends the ladder.
    if (m1 == 0 || days <= m1)
        return 0;
    if (m2 == 0 || days < m2)
        return 1;
    if (m3 == 0 || days < m3)
        return 2;
    if (m4 == 0 || days < m4)
        return 3;
    return 4;
}

// Answers the field as stored, untrimmed, whereas flagJ compares the trimmed text.
std::string ls(const OpAreas& a)
{
    positionAddress(a);
    return a.address ? a.address->fieldGet(a.address->fieldPos("LS")).toStr() : std::string();
}

bool WOpdSktoOk(const Value& browse, const Value& item, const Value& address, const Value& params)
{
    return sktoOk(resolveAreas(browse, item, address, params));
}

double WOpdSktoBetrag(const Value& browse, const Value& item, const Value& address, const Value& params)
{
    return sktoBetrag(resolveAreas(browse, item, address, params));
}

double WOpdSktoPct(const Value& browse, const Value& force, const Value& item, const Value& address,
                   const Value& params)
{
    return sktoPct(resolveAreas(browse, item, address, params), force.toBool());
}

int WOpdSktoTage(const Value& browse, const Value& item, const Value& address, const Value& params)
{
    return sktoTage(resolveAreas(browse, item, address, params));
}

double WOpdRest(const Value& browse, const Value& item, const Value& address, const Value& params)
{
    return rest(resolveAreas(browse, item, address, params));
}

Date WOpdFaellig(const Value& browse, const Value& item, const Value& address, const Value& params)
{
    return faellig(resolveAreas(browse, item, address, params));
}

int WOpdMahnTage(const Value& browse, const Value& item, const Value& address, const Value& params)
{
    return mahnTage(resolveAreas(browse, item, address, params));
}

// The second argument is ignored, and parameters come before the address here, so the two change
// places in the call to resolveAreas.
int WOpdMahnStufe(const Value& browse, const Value&, const Value& item, const Value& params, const Value& address)
{
    return mahnStufe(resolveAreas(browse, item, address, params));
}

std::string WOpdLS(const Value& browse, const Value& item, const Value& address, const Value& params)
{
    return ls(resolveAreas(browse, item, address, params));
}

namespace {

const Value& at(Args a, size_t i) { return xb::arg(a, i); }
Value amount(double v) { return Value(v, 12, 2); }

}  // namespace

void registerOpenItemRules()
{
    xb::registerFunction("WOpdSktoOk", [](Args a) { return Value(WOpdSktoOk(at(a, 0), at(a, 1), at(a, 2), at(a, 3))); });
    xb::registerFunction("WOpdSktoBetrag",
                         [](Args a) { return amount(WOpdSktoBetrag(at(a, 0), at(a, 1), at(a, 2), at(a, 3))); });
    // The force flag takes the second place, which moves the aliases back by one.
    xb::registerFunction("WOpdSktoPct", [](Args a) {
        return Value(WOpdSktoPct(at(a, 0), at(a, 1), at(a, 2), at(a, 3), at(a, 4)), 7, 2);
    });
    xb::registerFunction("WOpdSktoTage", [](Args a) { return Value(WOpdSktoTage(at(a, 0), at(a, 1), at(a, 2), at(a, 3))); });
    xb::registerFunction("WOpdRest", [](Args a) { return amount(WOpdRest(at(a, 0), at(a, 1), at(a, 2), at(a, 3))); });
    xb::registerFunction("WOpdFaellig", [](Args a) { return Value(WOpdFaellig(at(a, 0), at(a, 1), at(a, 2), at(a, 3))); });
    xb::registerFunction("WOpdMahnTage", [](Args a) { return Value(WOpdMahnTage(at(a, 0), at(a, 1), at(a, 2), at(a, 3))); });
    xb::registerFunction("WOpdMahnStufe",
                         [](Args a) { return Value(WOpdMahnStufe(at(a, 0), at(a, 1), at(a, 2), at(a, 3), at(a, 4))); });
    xb::registerFunction("WOpdLS", [](Args a) { return Value(WOpdLS(at(a, 0), at(a, 1), at(a, 2), at(a, 3))); });
}

}  // namespace w32::openitems
