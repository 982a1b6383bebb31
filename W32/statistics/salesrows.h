// The rows of the sales statistics WkUmsatz: one per owner (a customer's or article's DATAREFNR, or one of
// the overall owners "UMS", "MUMS", "CUMS"), kind and period, found by the 26-character key of tag
// WkuKMoJa: owner (10) + kind (10) + month (2, " 1" … "12", never zero-padded) + year (4). A kind holding
// "JAHR" gives a year row (month blank), one holding "GESAMT" a total row (month and year blank), any other
// kind a month row. Every writer and reader builds its keys here.
#pragma once

#include "platform/value/date.h"
#include "platform/value/value.h"

#include <string>
#include <string_view>

namespace xb::dbe {
class WorkArea;
}

namespace w32::statistics {

using xb::Value;

constexpr const char* kSalesTable = "WkUmsatz";
constexpr const char* kSalesTag = "WKUKMOJA";
constexpr const char* kOverallSales = "UMS";      // every posted invoice and credit note
constexpr const char* kOverallLines = "MUMS";     // every posted document line
constexpr const char* kOverallCoupon = "CUMS";    // coupon surcharges (no writer here)

// s padded with blanks or cut to n characters.
std::string padCut(std::string_view s, size_t n);

// The six characters of month and year of a row of kind for date d: month row "mmyyyy" (" 3" for March),
// year row "  yyyy", total row six blanks; an empty date gives six blanks for every kind.
std::string salesPeriod(const xb::Date& d, std::string_view kind);

// The full key of a row: owner and kind padded or cut to 10, then the period.
std::string salesKey(std::string_view owner, std::string_view kind, const xb::Date& d);

// Seeks key (a full key or a leading part of it) in the sales area under tag WkuKMoJa, whatever order the
// caller left controlling (it is given back afterwards). True when found; the area stands on the row.
bool seekSalesRow(xb::dbe::WorkArea& sales, const std::string& key);

// The work area of an alias of the calling thread, nullptr when none is open under it.
xb::dbe::WorkArea* areaOf(const Value& alias);

// Adds amount and quantity to one row of the sales area, appending the row when it is missing. The caller
// holds the table exclusively: nothing is locked or committed. With overall owner given the row belongs to
// it; otherwise to the DATAREFNR of the current record of ownerAlias. The sales area is the one in alias
// slot 26 of browseNr; without one nothing is added and the result is false (never into whatever area
// happens to be selected).
bool WRechkonUmVerb(const Value& date, const Value& amount, const Value& quantity, const Value& ownerAlias,
                    const Value& kind, const Value& browseNr, const Value& display, const Value& overall);

// The month row (mode 1) or year row (mode 2) of kind for date of the current article of artAlias, read
// from the sales area of salesAlias: its Menge with the quantity flag, else its Umsatz; 0 when there is no
// such row, no date or another mode.
double WArtGetUmsBest(const Value& mode, const Value& artAlias, const Value& salesAlias, const Value& date,
                      const Value& kind, const Value& quantity);

void registerSalesRowFunctions();

}  // namespace w32::statistics
