// The services the documents take from the subsystems above them (open items 14, statistics 17, payment
// transfers 19), each set at start by w32::connectBusiness (see WFUNX/shell/layerhook.h). The open items
// take the payment transfers' from here too. A stored text still calls these by name.
#pragma once

#include "WFUNX/shell/layerhook.h"
#include "platform/value/value.h"

#include <array>
#include <string>

namespace w32::documents::upcalls {

using xb::Value;
using zem::LayerHook;

// The customer's open items totalled: an object with OpGesamt, OpStufe … (open items: WOpdCalc).
extern LayerHook<Value(const Value& ref, const Value& browse)> openItemTotals;
// A new holder of the footer's values, as the open items' totals give them (open items:
// ZemWopDebFooter():new()).
extern LayerHook<Value()> newFooterHolder;
// The customer's debtor account (open items: WuKunKonto).
extern LayerHook<double(const Value& ref, const Value& browse, const Value& params, const Value& address,
                        const Value& item)>
    debtorAccount;
// The open item of the archived header standing in headerAlias into the items of itemAlias, with the
// document's net and gross sums and its gross amounts under VAT rate 1, rate 2 and without VAT (open items:
// WOpdAddBeleg); false when nothing could be written.
extern LayerHook<bool(const std::string& headerAlias, double summe, double summeB,
                      const std::array<double, 3>& gross, const std::string& itemAlias)>
    addOpenItem;
// {amount, quantity} of a customer's total or year row of the sales (statistics: AdrGetUmsatz).
extern LayerHook<Value(const Value& ref, const Value& browseNr, const Value& kind, const Value& year)> customerSales;
// Begins (true) or ends a run of direct debits, the set tables kept open between them (payment transfers:
// ZvSetRun).
extern LayerHook<void(bool begin)> directDebitRun;
// One receivable into the open direct-debit set (payment transfers: ZvSetAusOp).
extern LayerHook<bool(const Value& browse, const Value& progress, const Value& invoiceFlag, const Value& amount,
                      const Value& creditFlag, const Value& purpose, const Value& quiet)>
    addDirectDebit;
// The number of an open direct-debit set (its bank file not yet written) that holds the customer's document,
// "" when none (payment transfers: ZvDebitWaiting).
extern LayerHook<std::string(const std::string& customerRef, const std::string& number)> debitWaiting;

}  // namespace w32::documents::upcalls
