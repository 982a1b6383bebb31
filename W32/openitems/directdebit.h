// The marked items of the list "Forderungen" into the open direct-debit payment set: one order per
// customer, one detail per item, each through the payment transfers' ZvSetAusOp (called by name). Only
// items with a rest above 0 that are neither credit notes nor blocked, of customers paying by direct
// debit, are handed over; the others are named in the run's last box (2507), in place of the box that all
// went through (2509). An item whose customer is
// missing stops the run with a history entry and leaves the marks. The items themselves are not changed.
// GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace w32::openitems {

using xb::Value;

namespace msg {
constexpr int HandOverAsk = 2508;      // hand the marked items to the payment set?
constexpr int HandOverDone = 2509;     // every item went through
constexpr int NothingMarked = 2506;    // no item is marked: nothing was handed over
constexpr int ItemsPassedOver = 2507;  // these marked items were not handed over (with the list)
}  // namespace msg

// WOpdExp(browse number, default 532).
void WOpdExp(const Value& browse = Value());

void registerDirectDebit();

}  // namespace w32::openitems
