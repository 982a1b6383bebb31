// Parts that let the program draw (owner-drawn menu items now, the browse and drawing areas later) hand
// it a presentation space object around a Qt painter. The drawing functions install the factory that
// makes one; without it the program's drawing callbacks receive NIL.
#pragma once

#include "platform/value/value.h"

#include <functional>

class QPainter;

namespace xb::xbp {

// height: the painted area's height, for the bottom-left origin.
using PresSpaceFactory = std::function<Value(QPainter& painter, int height)>;
void setPresSpaceFactory(PresSpaceFactory factory);
Value presSpaceFor(QPainter& painter, int height);

}  // namespace xb::xbp
