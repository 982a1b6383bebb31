// The user's screen font: kept in the user's ParamUsr record, applied to the root window at the login,
// and the source of the line height and character width every mask layout uses.
#pragma once

#include "platform/value/value.h"

namespace zem {

using xb::Value;

// The default font of the context (a font object, NIL while none was set); a font given replaces it.
Value Deffont(const Value& font = Value());

// Applies the user's stored font (when FamilyName is set) to the root window and makes it the default
// font; then measures the text box of "0" in the root window's current font and sets FontH, FontB and
// FS elements 3, 14, 1 (FontH) and 27 (FontB). Without ParamUsr the current font is still measured.
void UtGetFont();

// Lets the user choose a font in the font dialog, preset with the root window's font. A choice becomes
// the default font at once and is stored in the user's record (not its width class) under the record
// lock, with message 2015; a cancel clears the stored font. Also reads the telephone settings.
void UtSelFont();

// Clears the stored font of the user (message 2015); the current default font stays.
void UtresetFont();

void registerFontFunctions();

}  // namespace zem
