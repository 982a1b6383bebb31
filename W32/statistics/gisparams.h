// The GIS parameters: the classes of the postcode-area maps (GisPara, configuration directory), one row
// per class in the list "GIS Parameter" (mask and browse 204), edited in its cells.
#pragma once

#include "platform/value/value.h"

namespace w32::statistics {

using xb::Value;

constexpr int kGisBrowse = 204;

// Opens the list under the rights of the menu entry of that number, or brings the open one to the front.
void WGisDisppara(const Value& menuNumber = Value());

void registerGisParamFunctions();

}  // namespace w32::statistics
