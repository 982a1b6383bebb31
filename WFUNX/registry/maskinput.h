// The check of a mask's current control as a save the user asked for, a close or a move in the list runs
// it: a control that fails says why (its message, a tone) and keeps the focus, and nothing is written or
// left. The form controller installs the check. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <functional>

namespace zem {

void setMaskInputCheck(std::function<bool(const xb::Value& window)> fn);
// True when the window's current control passes (or no check is installed, or there is no window).
bool MskInputValid(const xb::Value& window);
// The same for the window of a registered mask; true for an empty name or a mask without a window.
bool MskInputValidOf(const xb::Value& maskName);

}  // namespace zem
