// The progress window of long runs: a small window with a title and one detail line, modal within the
// application while it is open. ZemDispMess opens it and returns the detail line, the handle callers keep;
// ZemDispDetails changes the line (at most ten repaints a second, the last text always shown);
// ZemDispMessClose closes it. Any thread may call them; the window's widgets live on the GUI thread.
#pragma once

#include "platform/value/value.h"

namespace zem {

using xb::Value;

// Opens the window over owner (NIL: the calling thread's application window) with the title text; a hidden
// window is made but never shown. Returns the detail line (an XbpZemStatic whose RootObject is the window).
Value ZemDispMess(const Value& text = Value(), const Value& owner = Value(), const Value& hidden = Value());
// Shows the trimmed text + " ..." on the detail line.
void ZemDispDetails(const Value& text, const Value& line);
// Closes and destroys the window of the detail line; nothing for a line without one.
void ZemDispMessClose(const Value& line);

void registerDispMessFunctions();

}  // namespace zem
