// The lists of the purchase side: the goods receipts (WlWein, form group "581" for all rows; with a
// receipt number "582", the note of that receipt in two copies with its number, warehouses, date and
// supplier as page variables), the supplier invoices (WlEinRechH, "2550"), the payables (WlEinRechOP,
// "2550_OP") and the outgoing payments (WlEinRechZE, "2550_ZE"). Every row carries the supplier's name
// (the row's remark when the supplier has none or is not found) and number; a goods receipt also the
// article's number, designation, unit and price. Each run opens its tables and closes them again.
//
// GUI thread only.
#pragma once

#include "WFUNX/output/outputdef.h"

#include <string>

namespace w32::lists {

using xb::Value;
using zem::ZemOutputDefRef;

// The lists' own browse numbers.
constexpr int kReceiptsList = 1551;
constexpr int kPurchaseList = 2550;

// Entries: the form choice of the list's group; WlWein with a receipt number (NIL counts as empty).
void WlWein(const Value& receipt = Value());
void WlEinRechH();
void WlEinRechOP();
void WlEinRechZE();

// Set-up routines: profile, designer flag, project base name, form description (and for the receipts the
// form-choice object, not used, and the receipt number).
void WlWEINFunc(const Value& profile, const Value& designer, const Value& projectFile, const Value& title,
                const Value& object, const Value& receipt);
void WlEinRechHFunc(const Value& profile, const Value& designer, const Value& projectFile, const Value& title);
void WlEinRechOPFunc(const Value& profile, const Value& designer, const Value& projectFile, const Value& title);
void WlEinRechZeFunc(const Value& profile, const Value& designer, const Value& projectFile, const Value& title);

// One row of the main work area: skipped (0) when a receipt number is given and the row belongs to
// another receipt; else the last answer of the row print. articleAlias empty: no article fields.
int WlOpKredFunc(const ZemOutputDefRef& def, const std::string& mainAlias, const std::string& supplierAlias,
                 const std::string& articleAlias, int browse, const std::string& receipt);

void registerPurchaseLists();

}  // namespace w32::lists
