// Stored selections over the open items: the open block that opens, in the task's own thread, the tables
// the criteria read, and the four criteria a task over "Forderungen" offers (due for dunning, dunning
// level, rest amount, duplicate invoice). They run in the task's worker thread and read only the work areas
// filed under its thread key: the parameter record (slot 3) and the addresses (slot 27) go to the item
// rules as the thread's own aliases, so that no criterion ever reaches a work area of the GUI thread.
#pragma once

#include "platform/value/value.h"

namespace w32::openitems {

// Opens Adressen (order AdrDref, slot 27), Whrepos (11), WkUmsatz (26), Mvalues (3) and Wzlgein (40) for
// the thread key; a table whose file is missing is passed over. NIL.
xb::Value WODSelopen(const xb::Value& threadKey);

// The item under the module alias measured with the thread's parameter record and addresses. Without the
// module alias or the thread's parameter record: "N", 0 and 0. Without the thread's addresses the item is
// judged as that of a customer without direct debit.
std::string WodSelFaellig(const xb::Value& alias, const xb::Value& threadKey);
int WodSelStufe(const xb::Value& alias, const xb::Value& threadKey);
double WodSelRestbetrag(const xb::Value& alias, const xb::Value& threadKey);

// "J" when a second open item carries the item's invoice number (order Wodre), or when the thread's payment
// archive holds a payment of the invoice number and date (order Wzere); else "N". The module alias is left
// on its order and record; without the thread's payment archive only the open items are looked at.
std::string WodSelDoppelt(const xb::Value& alias, const xb::Value& threadKey);

void registerOpenItemCriteria();

}  // namespace w32::openitems
