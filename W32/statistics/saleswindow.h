// The monthly sales window: the three fiscal years of the current record of a list mask (or of its marked
// records) month by month, following the list while attached; and the menu functions that open it for
// customers, suppliers and articles. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace w32::statistics {

using xb::Value;

constexpr int kAskMarkedSales = 2642;  // more than 10 marked records: show them all?
// The mask name of the overall totals, which open without a list.
constexpr const char* kTotalsMask = "2555";

// The window's mask name: Maske + "400" + "_M" for quantities + the detach counter + SubMaske.
std::string salesWindowName(const Value& disp);

// Opens the window for the parameter object, or brings an open one of the same name to the front. Nothing
// happens while the list mask named in the object is not open, unless the object names its host area (the
// overall totals): then the window shows that area's current record and follows no list.
void WUUmsatz(const Value& disp);

// Writes the object's computed figures into the window's cells (an array as WUUmsatz builds it), sets the
// title and the record line (the record-text block's value, or the count of the marked records).
void WUUmsatzDisp(const Value& disp, const Value& cells, const Value& recordText, const Value& window);

// The detach counter appended to the names of new windows ("" until the first detach).
std::string salesWindowOffset();

// The menu functions.
void WkunUmDisp(const Value& mask = Value(), const Value& grossProfit = Value());
void WLnrUmDisp();
// Amounts (quantities with the flag; gross profit with the second) of the article list's articles, and of
// their free copies (rows of kind "AF"); nothing while the article list is not open.
void WArtUmDisp(const Value& quantity = Value(), const Value& grossProfit = Value());
void WArtFUmDisp(const Value& quantity = Value(), const Value& grossProfit = Value());

// The overall totals over the parameter record: amounts of "UMS" (gross profit with the third flag), the
// representatives' commission ("WvUmsatz") or, before both, the coupon surcharges ("CUMS"); quantities of
// "MUMS".
void WDispUgesamt(const Value& representatives = Value(), const Value& coupon = Value(),
                  const Value& grossProfit = Value());
void WDispMgesamt();

void registerSalesWindowFunctions();

}  // namespace w32::statistics
