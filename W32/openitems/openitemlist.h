// The list "Forderungen": every open item of the client (table Wopdeb, mask "532", browse 532), or those
// of one customer (mask "536", browse 536) under the address list, following its current address; with
// the customer addresses, the sales and the bank accounts opened beside it, and under the list the footer
// panel of the current item's figures, refreshed as the list moves. Only items entered by hand can be
// deleted. GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace w32::openitems {

using xb::Value;

// Opens the list, or fronts the open one (which keeps its scope). Its arguments are those of the stored
// menu call: the customer's reference (none: the overall list), the address list's browse number (not
// read: the list follows the window of the mask) and mask ("2000"), the customer list's rights key
// ("7020180"), the overall list's rights key ("50007") and the title ("Forderungen"). The customer list
// opens only under an open address list.
void WopDeb(const Value& customerRef = Value(), const Value& parentBrowse = Value(), const Value& parentMask = Value(),
            const Value& customerRights = Value(), const Value& rightsKey = Value(), const Value& title = Value());

// The customer list of the current address of the address list under that browse number (2000), with
// the rights of the menu entry given.
void WOpdKun(const Value& browse = Value(), const Value& rightsKey = Value());

// The posted invoice of the overall list's current item in the archive of all invoices, found by its
// number and date; message 2010 when there is none (an item entered by hand).
void WOpdDispBeleg();

void registerOpenItemList();

}  // namespace w32::openitems
