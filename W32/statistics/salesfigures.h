// Single sales figures of one address or article for screens, browse columns and list prints, read from
// finished rows of WkUmsatz (salesrows.h), and a sort text of a number.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace w32::statistics {

using xb::Value;

// {amount, quantity} of a customer's total row (kind "G…") or year row (kind "J…" with a four-digit year),
// read from the sales area in alias slot 26 of browseNr; {0, 0} when there is no such area, no row or no
// lookup (kind "J" without a year, any other kind).
Value AdrGetUmsatz(const Value& dataRefNrK, const Value& browseNr, const Value& kind = Value(),
                   const Value& year = Value());

// The amount (quantity with the flag) of the current record of alias: its total (kind "G…") or its year
// row of the year offset years back from today; with the percent flag its share in percent of the overall
// owner's figure of the same kind ("UMS" for amounts, "MUMS" for quantities). Browse number 1600 reads the
// kinds with the prefix "MP". 0 for users outside the group CHART.
double TrevGetUmsatz(const Value& alias, const Value& salesAlias, const Value& kind = Value(),
                     const Value& offset = Value(), const Value& percent = Value(), const Value& quantity = Value(),
                     const Value& browseNr = Value());

// The change in percent of the record's year figure (offset years back) against the year before: −100
// when it fell to 0, 100 when it rose from 0, 0 when both are 0. 0 for users outside the group CHART.
double TrevProzUmsatz(const Value& alias, const Value& salesAlias, const Value& offset = Value(),
                      const Value& quantity = Value(), const Value& browseNr = Value());

// A text of length + 1 characters whose text order is the numbers' order: "z" + STR(x, length, decimals)
// for x >= 0; for x < 0 a blank + STR(10^(length − decimals − 1) − |x|, …), the complement, so that
// −100 sorts before −5 (negatives beyond the width all sort first, equal).
std::string TrevNSort(const Value& number, const Value& length = Value(), const Value& decimals = Value());

void registerSalesFigureFunctions();

}  // namespace w32::statistics
