/*
 * Reads single figures from finished statistics rows and turns them into amounts, shares, yearly
 * changes or sortable texts. AdrGetUmsatz builds its key from an owner number passed in.
 * TrevGetUmsatz and TrevProzUmsatz share lookup, which checks the user group, finds both areas and
 * takes the owner from the current record; kindPart then adds the rest of the key. A missing row
 * counts as 0. The seeks move the statistics area and do not put it back.
 */
#include "W32/statistics/salesfigures.h"

#include "W32/statistics/salesrows.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/number15.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace w32::statistics {

namespace dbe = xb::dbe;
using xb::Args;
using xb::arg;
using zem::ZD;

namespace {

constexpr int kMpBrowse = 1600;  // the list whose figures are the "MP" rows

// Whether text begins with letter, as the non-exact comparison of the stored texts tests it.
bool beginsWith(const Value& text, char letter, char fallback)
{
    // The fallback applies only when the value is not a string, such as an omitted argument. An
    // empty string matches no letter.
    const std::string t = text.isString() ? text.asStr() : std::string(1, fallback);
    return !t.empty() && std::toupper(static_cast<unsigned char>(t[0])) == letter;
}

double rowField(dbe::WorkArea& sales, const std::string& key, bool quantity)
{
    if (!seekSalesRow(sales, key))
        return 0;
    return sales.fieldGet(sales.fieldPos(quantity ? "MENGE" : "UMSATZ")).toNum();
}

std::string yearText(int year)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04d", year);
    return buf;
}

// The kind and period part of the key (behind the owner): the total's leading part, or a year row.
std::string kindPart(bool total, const std::string& prefix, int year)
{
    // Neither padded nor followed by a period, so the seek is made with just the leading part of
    // the key, for example "MPGESAMT" behind the owner.
    if (total)
        return prefix + "GESAMT";
    // The kind takes 10 characters and the month two blanks, as a year row has no month: prefix
    // "MP" and 2024 give "MPJAHR      2024".
    return padCut(prefix + "JAHR", 10) + "  " + yearText(year);
}

// At end of file or without the field the owner is ten blanks, which keeps the kind at its place
// in the key.
std::string ownerOf(dbe::WorkArea& wa)
{
    const int pos = wa.fieldPos("DATAREFNR");
    return padCut(pos > 0 && !wa.eof() ? wa.fieldGet(pos).toStr() : std::string(), 10);
}

int thisYear() { return xb::Date::today().year(); }

bool isZero(double v) { return xb::compareNumbers(v, 0) == 0; }

}  // namespace

Value AdrGetUmsatz(const Value& dataRefNrK, const Value& browseNr, const Value& kind, const Value& year)
{
    Value result = Value::array({Value(0.0), Value(0.0)});
    dbe::WorkArea* sales = areaOf(zem::MskAliasget(browseNr, Value(zem::slot::WkUmsatz)));
    if (!sales)
        return result;
    const std::string owner = padCut(dataRefNrK.toStr(), 10);
    // Stays empty for an unknown kind or for "J" without a year; then no seek is made and the
    // zeros are returned.
    std::string key;
    if (beginsWith(kind, 'G', 'G'))
        key = owner + "GESAMT    ";
    else if (beginsWith(kind, 'J', 'G') && year.isString() && !year.asStr().empty())
        key = owner + "JAHR        " + padCut(year.asStr(), 4);
    if (!key.empty() && seekSalesRow(*sales, key)) {
        result[0] = Value(sales->fieldGet(sales->fieldPos("UMSATZ")).toNum());
        result[1] = Value(sales->fieldGet(sales->fieldPos("MENGE")).toNum());
    }
    return result;
}

namespace {

// What both figures read: the sales area, the record's owner key, the kind prefix and the field; nothing
// for users outside the group CHART or without the two areas.
struct Lookup {
    dbe::WorkArea* sales;
    std::string owner, prefix;
    bool quantity;
    double row(const std::string& part) const { return rowField(*sales, owner + part, quantity); }
};

// Gathers what does not change between the rows of one call, so that TrevProzUmsatz can read two
// years with one lookup. An empty result makes both callers return 0.
std::optional<Lookup> lookup(const Value& alias, const Value& salesAlias, const Value& quantity, const Value& browseNr)
{
    if (!zem::ZemDef().getBool(ZD::ZemChartGruppe))
        return std::nullopt;
    dbe::WorkArea* wa = areaOf(alias);
    dbe::WorkArea* sales = areaOf(salesAlias);
    if (!wa || !sales)
        return std::nullopt;
    return Lookup{sales, ownerOf(*wa), browseNr.toNum() == kMpBrowse ? "MP" : "", quantity.toBool()};
}

}  // namespace

double TrevGetUmsatz(const Value& alias, const Value& salesAlias, const Value& kind, const Value& offset,
                     const Value& percent, const Value& quantity, const Value& browseNr)
{
    const auto l = lookup(alias, salesAlias, quantity, browseNr);
    if (!l)
        return 0;
    const std::string part = kindPart(beginsWith(kind, 'G', 'G'), l->prefix, thisYear() - int(offset.toNum()));
    double result = l->row(part);
    // A zero figure is its own share, and leaving it alone also avoids dividing by it below.
    if (percent.toBool() && !isZero(result)) {
        // The same kind and period under the overall owner, so that a year is compared with that
        // year and a total with the total.
        const double total =
            rowField(*l->sales, padCut(l->quantity ? kOverallLines : kOverallSales, 10) + part, l->quantity);
        // A figure of 500 in a total of 2000 gives 100 / 4 = 25. Without an overall row the share
        // is 0.
        result = isZero(total) ? 0 : 100 / (total / result);
    }
    return result;
}

double TrevProzUmsatz(const Value& alias, const Value& salesAlias, const Value& offset, const Value& quantity,
                      const Value& browseNr)
{
    const auto l = lookup(alias, salesAlias, quantity, browseNr);
    if (!l)
        return 0;
    const int year = thisYear() - int(offset.toNum());
    const double current = l->row(kindPart(false, l->prefix, year));
    const double before = l->row(kindPart(false, l->prefix, year - 1));
    // 120 after 100 gives 120 / 1 - 100 = 20. Both figures must differ from zero here; the cases
    // with a zero follow one by one.
    if (!isZero(current) && !isZero(before))
        return current / (before / 100) - 100;
    if (isZero(current) && !isZero(before))
        return -100;
    if (!isZero(current))
        return 100;
    return 0;
}

std::string TrevNSort(const Value& number, const Value& length, const Value& decimals)
{
    // Widths beyond what a double holds sort no better: they are kept within reason.
    const int len = std::clamp(length.isNumeric() ? int(length.asNum()) : 14, 1, 40);
    // At most length - 2 decimals, which leaves room for the point and one digit before it.
    const int dec = std::clamp(decimals.isNumeric() ? int(decimals.asNum()) : 2, 0, std::max(0, len - 2));
    const double x = number.toNum();
    // "z" sorts behind the blank that starts a negative number's text, so all negatives come
    // first.
    if (x >= 0)
        return "z" + xb::xbStr(x, len, dec);
    // With length 14 and 2 decimals room is 10^11: -5 becomes 99999999995.00 and -100 becomes
    // 99999999900.00, so the larger loss sorts first. The max below holds numbers beyond the width
    // at 0.
    const double room = std::pow(10.0, std::max(0, len - (dec > 0 ? dec + 1 : 0)));
    return " " + xb::xbStr(std::max(0.0, room - std::fabs(x)), len, dec);
}

void registerSalesFigureFunctions()
{
    xb::registerFunction("AdrGetUmsatz",
                         [](Args a) { return AdrGetUmsatz(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3)); });
    xb::registerFunction("TrevGetUmsatz", [](Args a) {
        return Value(TrevGetUmsatz(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6)));
    });
    xb::registerFunction("TrevProzUmsatz", [](Args a) {
        return Value(TrevProzUmsatz(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4)));
    });
    xb::registerFunction("TrevNSort", [](Args a) { return Value(TrevNSort(arg(a, 0), arg(a, 1), arg(a, 2))); });
}

}  // namespace w32::statistics
