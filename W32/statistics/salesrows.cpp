/*
 * Adds sales to the statistics rows and reads single article figures back from them. A row is
 * found by owner, kind and period; WRechkonUmVerb creates it when the seek fails and then adds to
 * its amount and quantity, while WArtGetUmsBest only reads. Both leave the statistics area where
 * the seek put it.
 */
#include "W32/statistics/salesrows.h"

#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/records.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/value/text.h"

#include <cstdio>

namespace w32::statistics {

namespace dbe = xb::dbe;
using xb::Args;
using xb::arg;

namespace {

// A field the table does not have reads as empty text, and in numberOf as 0, instead of being
// fetched by an invalid position.
std::string fieldText(dbe::WorkArea& wa, const char* name)
{
    const int pos = wa.fieldPos(name);
    return pos > 0 ? wa.fieldGet(pos).toStr() : std::string();
}

double numberOf(dbe::WorkArea& wa, const char* name)
{
    const int pos = wa.fieldPos(name);
    return pos > 0 ? wa.fieldGet(pos).toNum() : 0;
}

}  // namespace

bool WRechkonUmVerb(const Value& date, const Value& amount, const Value& quantity, const Value& ownerAlias,
                    const Value& kind, const Value& browseNr, const Value& /*display*/, const Value& overall)
{
    dbe::WorkArea* sales = areaOf(zem::MskAliasget(browseNr, Value(zem::slot::WkUmsatz)));
    if (!sales)
        return false;
    std::string owner;
    // A given overall owner takes precedence, and ownerAlias is then not looked at; otherwise the
    // owner area must stand on a record.
    if (overall.isString() && !overall.asStr().empty()) {
        owner = overall.asStr();
    } else {
        dbe::WorkArea* o = areaOf(ownerAlias);
        if (!o || o->eof())
            return false;
        owner = fieldText(*o, "DATAREFNR");
    }
    const std::string k = kind.toStr();
    const std::string key = salesKey(owner, k, date.toDate());
    // After a successful seek the area stands on the existing row, after append on the new one, so
    // the addition at the end serves both cases.
    if (!seekSalesRow(*sales, key)) {
        if (!sales->append())
            return false;
        // Behind the 20 characters of owner and kind come two of month and then the year: " 32024"
        // is split into " 3" and "2024".
        const std::string o10 = padCut(owner, 10), period = key.substr(20);
        if (!zem::putFields(*sales, {{"DATAREFNRD", Value(o10)},
                                     {"ZUSATZ", Value(k)},
                                     {"MONAT", Value(period.substr(0, 2))},
                                     {"JAHR", Value(period.substr(2))}})) {
            // A row without its key would never be found again.
            sales->rollback();
            zem::takeBackRow(*sales, zem::TakeBack::Write);
            return false;
        }
    }
    // Amount and quantity together or neither.
    return zem::putFields(*sales, {{"UMSATZ", Value(numberOf(*sales, "UMSATZ") + amount.toNum())},
                                   {"MENGE", Value(numberOf(*sales, "MENGE") + quantity.toNum())}});
}

double WArtGetUmsBest(const Value& mode, const Value& artAlias, const Value& salesAlias, const Value& date,
                      const Value& kind, const Value& quantity)
{
    // Mode 1 reads a month row, mode 2 a year row; any other mode gives 0, as do a missing area,
    // an article area at end of file and an empty date.
    const int m = int(mode.toNum());
    dbe::WorkArea* art = areaOf(artAlias);
    dbe::WorkArea* sales = areaOf(salesAlias);
    const xb::Date d = date.toDate();
    if ((m != 1 && m != 2) || !art || !sales || art->eof() || d.empty())
        return 0;
    char period[16];
    // The month is padded with a blank, not a zero, and a year row has two blanks in its place:
    // March 2024 is " 32024", the year "  2024". Both are 6 characters, so the key always has 26.
    if (m == 1)
        std::snprintf(period, sizeof period, "%2d%04d", d.month(), d.year());
    else
        std::snprintf(period, sizeof period, "  %04d", d.year());
    const std::string key = padCut(fieldText(*art, "DATAREFNR"), 10) + padCut(kind.toStr(), 10) + period;
    if (!seekSalesRow(*sales, key))
        return 0;
    return sales->fieldGet(sales->fieldPos(quantity.toBool() ? "MENGE" : "UMSATZ")).toNum();
}

void registerSalesRowFunctions()
{
    xb::registerFunction("WRechkonUmVerb", [](Args a) {
        return Value(WRechkonUmVerb(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6),
                                    arg(a, 7)));
    });
    xb::registerFunction("WArtGetUmsBest", [](Args a) {
        return Value(WArtGetUmsBest(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5)));
    });
}

}  // namespace w32::statistics
