// The rows of the sales statistics WkUmsatz (keys and periods: W32/documents/salesrow.h, where posting
// adds to them): the adder of the rebuild and the readers of a row. The owners are a customer's or
// article's DATAREFNR or one of the overall owners "UMS", "MUMS", "CUMS".
#pragma once

#include "W32/documents/docfields.h"
#include "W32/documents/salesrow.h"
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
using w32::documents::kSalesTag;
using w32::documents::kOverallSales;
using w32::documents::kOverallLines;
constexpr const char* kOverallCoupon = "CUMS";    // coupon surcharges (no writer here)

// The row keys are the document engine's, where posting writes the rows.
using w32::documents::padCut;
using w32::documents::salesKey;
using w32::documents::salesPeriod;
using w32::documents::seekSalesRow;
using w32::documents::areaOf;

// Adds amount and quantity to one row of the sales area, appending the row when it is missing. The caller
// holds the table exclusively: nothing is locked or committed. With overall owner given the row belongs to
// it; otherwise to the DATAREFNR of the current record of ownerAlias. The sales area is the one in alias
// slot 26 of browseNr; without one nothing is added and the result is false (never into whatever area
// happens to be selected).
[[nodiscard]] bool WRechkonUmVerb(const Value& date, const Value& amount, const Value& quantity,
                                  const Value& ownerAlias, const Value& kind, const Value& browseNr,
                                  const Value& display, const Value& overall);

// The month row (mode 1) or year row (mode 2) of kind for date of the current article of artAlias, read
// from the sales area of salesAlias: its Menge with the quantity flag, else its Umsatz; 0 when there is no
// such row, no date or another mode.
double WArtGetUmsBest(const Value& mode, const Value& artAlias, const Value& salesAlias, const Value& date,
                      const Value& kind, const Value& quantity);

void registerSalesRowFunctions();

}  // namespace w32::statistics
