// The footer panel of an open-item list: eight values of the list's current item (remark, rest, due date,
// gross amount, block reason and date, dunning level, days overdue), computed by the open-item rules and
// kept in the window's ZemWindowFooter* members. GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace w32::openitems {

using xb::Value;

// Builds the panel on the first call for the window (and answers it), afterwards refreshes its values and
// answers NIL. Nothing happens while the item work area stands on the record last shown, unless force is
// .T. (a payment posted on that record changes its values without a move).
Value WOpdebFooter(const Value& window, const Value& alias, const Value& browse, const Value& mask,
                   const Value& force = Value());

void registerOpenItemFooter();

}  // namespace w32::openitems
