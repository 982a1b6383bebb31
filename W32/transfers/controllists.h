// The control lists of a payment-transfer set, printed through the list frame for the set current in the
// open set window ("750"): the order list (form group "750", the orders in the set's bank file with their
// customers), one order (form group "750E", the order current in the orders window "750DT") and the
// detail list ("750D", one row per document of each order in the file, the customer on the first row of
// its order). All show the set's totals and control sums. Without the window they need, message 2688
// and nothing is printed. GUI thread only.
#pragma once

#include "WFUNX/output/outputdef.h"

#include <string>

namespace w32::transfers {

using xb::Value;

constexpr int kMsgListWindowMissing = 2688;

// Entries: the form choice of "750" ("750E" with the single flag) and of "750D".
void ZvPrnBeleg(const Value& single = Value());
void ZvPrnBelegDetail();

// Set-up routines with the values of the print block.
void ZVPrnBFunc(const Value& profile, const Value& designer, const Value& file, const Value& text,
                const Value& window = Value(), const Value& single = Value());
void ZVPrnDetailFunc(const Value& profile, const Value& designer, const Value& file, const Value& text);

// Per-record routines: the order's row; the order's document rows (0 for an order without documents).
// The last answer of LlPrintFields.
int ZvPrnIFunc(const zem::ZemOutputDefRef& def, const std::string& orderAlias);
int ZvPrnIDetail(const zem::ZemOutputDefRef& def, const std::string& orderAlias, const std::string& documentAlias);

void registerControlLists();

}  // namespace w32::transfers
