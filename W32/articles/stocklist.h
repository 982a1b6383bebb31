// The stock list: the article list print (WlArtikel, forms "560_BST") with fourteen entries per article
// beside the list's own: the sales of a chosen month and its year, of the same month and year one year
// earlier and of the current year, free copies, production costs, quantities on delivery notes and the
// chosen date. The date is asked for in the dialog "Bestandsliste für" while the article list waits.
// GUI thread only.
#pragma once

#include "platform/value/date.h"
#include "platform/value/value.h"

#include <functional>
#include <string>
#include <utility>

namespace w32::articles {

using xb::Value;

// The dialog was confirmed with an empty date: it stays open.
constexpr int kStockListNoDate = 2692;

// The stock date (the last day of the entered date's month) and the previous-year date (that date twelve
// months back; 29 February becomes 28 February).
std::pair<xb::Date, xb::Date> stockListDates(xb::Date entered);

// The date dialog, then the stock list through WlArtikel(task, taskMask, NIL, NIL, blocks, "_BST"). True
// when the dialog was confirmed and the list started. A second call while the dialog is open fronts it;
// without the article list message 2688; without WlArtikel an event-log line names it.
bool WlArtQuvel(const Value& task = Value(), const Value& taskMask = Value());
// The fourteen definition blocks for the entered date, each called with the output definition whose
// Alias is the article work area the print walks; the sales are read from salesAlias (the article
// list's statistics).
Value stockListBlocks(xb::Date entered, const std::string& salesAlias);

// The production costs of the current article of articleAlias: GESAMT over its PKosten rows of every
// kind and subsidy flag, in the area filed under slot 30 of browseNumber (NIL: 560); 0 when a work area
// is missing or the article has none.
double WArtGetHk(const Value& articleAlias, const Value& browseNumber = Value());
// The quantity on delivery notes of the current article: MENGE over its WPosten lines of documents "L",
// in the area filed under slot 7 of browseNumber (NIL: 560, order WpNrArt); 0 likewise.
double WArtGetLsMenge(const Value& articleAlias, const Value& browseNumber = Value());

// Called with the dialog once it is shown (tests answer it here).
using StockListDialogHook = std::function<void(const Value& dialog)>;
StockListDialogHook setStockListDialogHook(StockListDialogHook hook);

// Registers WlArtQuvel, WArtGetHk and WArtGetLsMenge by name.
void registerStockList();

}  // namespace w32::articles
