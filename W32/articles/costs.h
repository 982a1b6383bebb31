// The production costs of an article, table PKosten tied to the article by its identity: its pressings
// (kind "P", "Pressungen", browse 2500) and its production costs (kind "S", "Kosten", browse 2501), each
// in a window beside the article list that shows the rows of the list's current article of its kind and
// follows the list, its title naming the article. Production-cost rows have a record mask with up to
// three voucher PDFs (data/pdf/kosten/<row identity>_<n>.pdf), which a file dropped on the list attaches.
//
// And the production-cost print (profile "560SKOSTEN"): the rows of that window with their suppliers, the
// article and the totals of costs and subsidies. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <functional>

namespace w32::articles {

using xb::Value;

// A supplier number typed into a cost row's supplier field that names no supplier.
constexpr int kUnknownCostSupplier = 2690;

// Opens, or brings to the front with its rows read again, the cost window of one kind for the article
// list's current article. The defaults are the pressings: suffix "PRESS" (mask "560PRESS"), browse 2500,
// title "Pressungen", kind "P", rights of menu entry "5200109". Nothing while the article list is not
// open or the table cannot be opened.
void WArtEnterKOsten(const Value& suffix = Value(), const Value& browse = Value(), const Value& title = Value(),
                     const Value& kind = Value(), const Value& menu = Value());
// The production costs: "SKOSTEN", 2501, "Kosten", "S", "5200130".
void WArtTonKosten();
// The record mask of production-cost rows over alias (NIL: the selected area), the addresses of
// addressAlias beside it: the voucher buttons "Beleg 1" to "Beleg 3" (shown while the voucher exists; a
// click opens it, a right click deletes it after asking), amount, remark, print run, reprint, subsidy,
// invoice date and number, and the supplier, which has the focus first (a number no supplier carries is
// refused with message 2690).
void WarTEnterSKostm(const Value& window, const Value& browse, const Value& mask, const Value& alias,
                     const Value& holder, const Value& file, const Value& rights, const Value& addressAlias);

// The form choice of profile "560SKOSTEN" for the production-cost window; message 2688 while it is not
// open.
void WartKOstenPr();
// The print over the rows of the window of browseNumber (2501): the variables "Artikel", "Titel", "ISBN",
// "Auflage" of the article list's current article, "Gesamtkosten" (rows whose ZUSCHUSS is not "J") and
// "ZuschussEUR" (rows whose ZUSCHUSS is "J"), and per row the fields "Lieferant_LNR" and "Lieferant_Name".
// designer: NIL is false, a number ends the run at once. Without the window or the article list: message
// 2688 and nothing printed. The window's list stands on its row again afterwards.
void WartkostenPrFunc(const Value& profile, const Value& designer, const Value& projectFile, const Value& text,
                      const Value& formChoice, const Value& browseNumber);
// The two supplier fields of job for the supplier identity ref, sought in addressAlias; both "" when no
// address carries it.
void WKAlAdrsynch(const Value& job, const Value& addressAlias, const Value& ref);

// Called with the run's job after the names are defined, right before the print (tests read them).
using CostPrintHook = std::function<void(int job)>;
CostPrintHook setCostPrintHook(CostPrintHook hook);

// Registers the functions above by name; registerCosts calls registerCostPrint for the print's.
void registerCosts();
void registerCostPrint();

}  // namespace w32::articles
