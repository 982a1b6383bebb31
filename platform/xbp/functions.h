// Registers the GUI functions stored texts call (AppEvent, PostAppEvent, SetAppFocus, MsgBox, one
// classes XbpDialog() …) with the function registry.
#pragma once

#include "platform/value/value.h"

namespace xb::xbp {

// GraMakeRGBColor({red, green, blue}): the RGB colour value, each part held to 0..255; NIL for anything else.
Value GraMakeRGBColor(const Value& rgb);

// AppMenu(): the menu bar of the thread's application window; NIL when that is no dialog.
Value AppMenu();

void registerXbpFunctions();

}  // namespace xb::xbp
