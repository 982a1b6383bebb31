// The lists of receivables: the invoice archive (WlRechH, form group "1551"), the payments (WlZe, "1552")
// and the open items (WlOpdeb, "1553", printed from the list "Forderungen"). Each prints one row per record
// of its table through WlOpdebSFunc, with the customer's name, debtor account and direct-debit flag, and
// for open items the due date, rest, days overdue and dunning level.
#pragma once

#include "WFUNX/output/outputdef.h"

namespace w32::lists {

using xb::Value;

// The lists' own browse numbers (alias registry keys).
constexpr int kInvoiceArchiveList = 1551;
constexpr int kPaymentsList = 1552;
constexpr int kOpenItemsList = 1553;

// Entries: the form choice of the list's group.
void WlRechH();
void WlZe();
void WlOpdeb();

// Set-up routines with the values of the print block: profile, designer, project file, form title.
void WlRechHFunc(const Value& profile, const Value& designer, const Value& file, const Value& text);
void WlZEFunc(const Value& profile, const Value& designer, const Value& file, const Value& text);
void WlWODFunc(const Value& profile, const Value& designer, const Value& file, const Value& text);

// The invoice archive's date range as a scope of the walked work area: when it is in order "WHRDAT" and
// the first date criterion is set, the top scope is the lower bound (as date, month or year, whichever a
// record starts with) and the bottom scope the upper bound; the engine still checks every record.
void WlRecHCheckIndex(const zem::ZemOutputDefRef& def);

// One row of a receivables list; the last answer of LlPrintFields.
int WlOpdebSFunc(const zem::ZemOutputDefRef& def, const std::string& mainAlias, const std::string& addressAlias,
                 int browse);

void registerReceivablesLists();

}  // namespace w32::lists
