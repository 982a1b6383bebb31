// Special sales of an article ("Sonderverkäufe", mask "560_AUSV", browse 2622): the sales the royalty
// statement counts apart, with their own price and percentage, edited in the cells of a list that follows
// the article list's current article. GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace zem::listwin {
struct ListWindow;
}

namespace w32::articles {

using xb::Value;

// Opens the special sales of the article list's current article as the list's child window, under the
// rights of menu number rights (NIL: "", no rights), or fronts the open one. Nothing while the article
// list is not open or WaAuSv cannot be opened (NeUse reports it). A new row belongs to the article and
// is dated today.
void WAAuSv(const Value& rights = Value());

// A new row of a list edited in its cells is dated today (DATUM), after the list's own new-row block.
void datedNewRows(zem::listwin::ListWindow& w);

// Registers WAAuSv by name.
void registerSpecialSales();

}  // namespace w32::articles
