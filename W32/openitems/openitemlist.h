// The list "Forderungen": every open item of the client (table Wopdeb, mask "532", browse 532) with the
// customer addresses, the sales and the bank accounts opened beside it, and under the list the footer
// panel of the current item's figures, refreshed as the list moves. GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace w32::openitems {

using xb::Value;

// Opens the list, or fronts the open one. Its arguments are those of the stored menu call: the
// customer's reference, the address list's browse number and mask, the customer list's rights key (the
// list of one customer is not there yet: these four are not read), the rights key of the list ("50007"
// when not given) and the title ("Forderungen" when not given).
void WopDeb(const Value& customerRef = Value(), const Value& parentBrowse = Value(), const Value& parentMask = Value(),
            const Value& customerRights = Value(), const Value& rightsKey = Value(), const Value& title = Value());

void registerOpenItemList();

}  // namespace w32::openitems
