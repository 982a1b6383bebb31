/*
 * Computes a document line's gross profit and commission, the purchase price they rest on, and the
 * days to a given day of the next month. Profit and commission call each other: the profit may
 * deduct the commission, and the commission may be taken from the profit, which it then requests
 * with complete set to true so that the recursion ends there. They read the current records of the
 * work areas, so line, header and parameter record must be positioned beforehand. The only area
 * moved here is the article area, by the profit.
 */
#include "W32/documents/profit.h"

#include "W32/documents/docfields.h"
#include "WFUNX/registry/aliasslots.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/value/text.h"

#include <algorithm>

namespace w32::documents {

namespace dbe = xb::dbe;
using xb::arg;
using xb::Args;

namespace {

// The article order the line's article number is sought in.
constexpr const char* kArticleTag = "WAAN";

// Fields of an area's current record; a missing area or field reads as 0, empty or false.
double numOf(dbe::WorkArea* wa, const char* field) { return wa ? docfield::getOr(*wa, field, Value()).toNum() : 0; }
std::string textOf(dbe::WorkArea* wa, const char* field)
{
    // Character fields can be padded with blanks, so the text is trimmed before it is compared or
    // tested for empty.
    return wa ? xb::trimBlanks(docfield::getOr(*wa, field, Value()).toStr()) : std::string();
}
bool logicalOf(dbe::WorkArea* wa, const char* field)
{
    return wa && docfield::getOr(*wa, field, Value()).toBool();
}

// Only "J", in either case, switches on; a blank or missing field leaves the switch off.
bool switchOn(const char* field) { return xb::upperAscii(textOf(parameterRecord(), field)) == "J"; }

}  // namespace

double WWAGetEk(const Value& articleAlias)
{
    dbe::WorkArea* article = articleAlias.isNil() ? dbe::current() : areaOf(articleAlias);
    const double second = numOf(article, "EKII");
    return second != 0 ? second : numOf(article, "EK");
}

double WRechGetRoh(const Value& complete, const Value& headerAlias, const Value& browseNr)
{
    dbe::WorkArea* article = slotArea(browseNr, zem::slot::WArtikel);
    dbe::WorkArea* line = slotArea(browseNr, zem::slot::WPosten);
    if (!line || line->eof() || !logicalOf(line, "ROHGEWINN"))
        return 0;
    const Value artNr = docfield::getOr(*line, "ARTNR", Value(std::string()));
    // The seek runs only when the article area stands on another number, which spares it for
    // repeated calls on the same line. The comparison ignores blanks around the number but not
    // case, while the sought key is in upper case.
    if (article && xb::trimBlanks(textOf(article, "ARTNR")) != xb::trimBlanks(artNr.toStr()))
        seekUnderTag(*article, kArticleTag, Value(xb::upperAscii(artNr.toStr())));
    const double amount = numOf(line, "GESAMT");
    const double price = article && !article->eof() ? WWAGetEk(Value(article->alias())) : 0;
    // Returning here also skips the commission, even when profit is shown after commission.
    if (price == 0)
        return amount;
    // With GESAMT 100, a price of 30 and MENGE 2 the profit is 40. At PROZENT 5 the commission is
    // 2 when taken from the profit, leaving 38, or 5 when taken from GESAMT, leaving 35.
    double profit = amount - price * numOf(line, "MENGE");
    if (!complete.toBool() && switchOn("ROHABZPROV"))
        profit -= WRechGetProv(headerAlias, browseNr);
    return profit;
}

double WRechGetProv(const Value& headerAlias, const Value& browseNr)
{
    dbe::WorkArea* header = headerAlias.isNil() ? dbe::current() : areaOf(headerAlias);
    const double percent = numOf(header, "PROZENT");
    if (textOf(header, "VERNR").empty() || percent == 0 || !logicalOf(parameterRecord(), "VERPROV"))
        return 0;
    // Passing true keeps WRechGetRoh from deducting the commission, which would call back into
    // this function without end.
    if (switchOn("VPROVROH"))
        return WRechGetRoh(Value(true), headerAlias, browseNr) / 100 * percent;
    return numOf(slotArea(browseNr, zem::slot::WPosten), "GESAMT") / 100 * percent;
}

int fMonTage(xb::Date date, int day)
{
    day = std::clamp(day, 0, 31);
    if (day == 0 || date.empty())
        return 0;
    // Going to the first of the month before adding one keeps a date such as 31 January from
    // running into a day February lacks.
    const xb::Date first = xb::addMonth(xb::bom(date), 1);
    const xb::Date last = xb::eom(first);
    // From 15 January 2023, day 10 gives 10 February, 26 days; day 30 gives 28 February, 44 days.
    const xb::Date target = day >= 30 || day > last.day() ? last : xb::Date(first.jd + day - 1);
    return target.jd - date.jd;
}

int GetFMonTage(const Value& date, const Value& day)
{
    // A day beyond what an int holds is clamped like any day above 31.
    const double d = std::clamp(day.toNum(), -1.0, 32.0);
    return fMonTage(date.toDate(), int(d));
}

void registerProfitFunctions()
{
    xb::registerFunction("WWAGetEk", [](Args a) { return Value(WWAGetEk(arg(a, 0))); });
    xb::registerFunction("WRechGetRoh", [](Args a) { return Value(WRechGetRoh(arg(a, 0), arg(a, 1), arg(a, 2))); });
    xb::registerFunction("WRechGetProv", [](Args a) { return Value(WRechGetProv(arg(a, 0), arg(a, 1))); });
    xb::registerFunction("GetFMonTage", [](Args a) { return Value(GetFMonTage(arg(a, 0), arg(a, 1))); });
}

}  // namespace w32::documents
