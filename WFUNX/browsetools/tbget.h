// Reaching a browse by its number, building one in a mask window and the status row's filter field.
#pragma once

#include "platform/value/value.h"

namespace zem {

using xb::Value;

// The browse registered under the number, NIL when none.
Value Tbget(const Value& number);
// The browse of a mask window: arguments 4, 6, 9, 10, 11, 12, 14 … 20 go on to the window's ZemTbNew;
// position, size, picture, resize, buttons and takeover are ignored. NIL for a number of 0 or less.
Value TbObjectDB(xb::Args args);
// The filter dialog of the registered browse of that number, owned by window; nothing when none.
void TbStartFilterStatus(const Value& window, const Value& number);

void registerBrowseToolFunctions();

}  // namespace zem
