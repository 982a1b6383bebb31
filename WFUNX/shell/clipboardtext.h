// Text for the system clipboard, with the one message every copy shows when the clipboard cannot be
// opened (msg::ClipboardFailed; the success message 2070 is the caller's own).
#pragma once

#include <string>

namespace zem {

// Opens the clipboard, clears it, gives it text and closes it; false after message ClipboardFailed when it
// cannot be opened (the clipboard is then left as it was).
bool ZemClipboardPut(const std::string& text);

}  // namespace zem
