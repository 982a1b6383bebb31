// Registers the GUI functions stored texts call (AppEvent, PostAppEvent, SetAppFocus, MsgBox, one
// classes XbpDialog() …) with the function registry.
#pragma once

namespace xb::xbp {

void registerXbpFunctions();

}  // namespace xb::xbp
