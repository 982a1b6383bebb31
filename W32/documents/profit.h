// Gross profit and commission of a document line, the purchase price of an article and the days to a day
// of the following month. They keep no state, never write and report nothing; stored texts (browse columns,
// selection criteria) call them by name.
//
// The browse number names the tables: slot 7 the line table, slot 8 the article table. The parameter
// record (the application context's ValAlias) gives the switches: ROHABZPROV "J" shows profit after
// commission, VERPROV .T. computes commission at all, VPROVROH "J" takes commission from the profit
// before commission instead of the line amount. A table, field or switch that is missing counts as 0,
// empty or off.
#pragma once

#include "platform/value/date.h"
#include "platform/value/value.h"

namespace w32::documents {

using xb::Value;

// The purchase price of the article the alias stands on (NIL: the current work area): EKII, or EK when
// EKII is 0; 0 for no article.
double WWAGetEk(const Value& articleAlias = Value());

// The gross profit of the current line of the browse's line table: 0 when its ROHGEWINN is false; else
// GESAMT - purchase price x MENGE of its article (the article area is moved onto it), less the line's
// commission when complete is false and profit is shown after commission; the whole GESAMT when the
// article has no purchase price or is not found. Not rounded.
double WRechGetRoh(const Value& complete, const Value& headerAlias, const Value& browseNr);

// The commission on the current line: PROZENT percent of the header (NIL: the current work area) on the
// profit before commission or on GESAMT; 0 without representative (VERNR), percent or VERPROV. Not rounded.
double WRechGetProv(const Value& headerAlias, const Value& browseNr);

// Days from date to day `day` of the following month; 0 for day 0 or an empty date. The month's last day
// stands for 30, 31 and any day the month lacks; a day above 31 counts as 31, one below 0 as 0.
int fMonTage(xb::Date date, int day);
int GetFMonTage(const Value& date, const Value& day);

void registerProfitFunctions();

}  // namespace w32::documents
