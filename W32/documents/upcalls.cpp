/*
 * Defines the hook objects through which the documents call services of the layers above them.
 * Each joins a call signature to the name of its service and is marked as set by the business
 * layer, so this code needs no include of those layers.
 */
#include "W32/documents/upcalls.h"

namespace w32::documents::upcalls {

using zem::HookSetBy;

// The signatures must match the extern declarations in the header exactly; change both together.
LayerHook<Value(const Value&, const Value&)> openItemTotals{"WOpdCalc", HookSetBy::Business};
LayerHook<Value()> newFooterHolder{"ZemWopDebFooter", HookSetBy::Business};
LayerHook<double(const Value&, const Value&, const Value&, const Value&, const Value&)> debtorAccount{
    "WuKunKonto", HookSetBy::Business};
LayerHook<bool(const std::string&, double, double, const std::array<double, 3>&, const std::string&)> addOpenItem{
    "WOpdAddBeleg", HookSetBy::Business};
LayerHook<Value(const Value&, const Value&, const Value&, const Value&)> customerSales{"AdrGetUmsatz",
                                                                                       HookSetBy::Business};
LayerHook<void(bool)> directDebitRun{"ZvSetRun", HookSetBy::Business};
LayerHook<bool(const Value&, const Value&, const Value&, const Value&, const Value&, const Value&, const Value&)>
    addDirectDebit{"ZvSetAusOp", HookSetBy::Business};
LayerHook<std::string(const std::string&, const std::string&)> debitWaiting{"ZvDebitWaiting", HookSetBy::Business};

}  // namespace w32::documents::upcalls
