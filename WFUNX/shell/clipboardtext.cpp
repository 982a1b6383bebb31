/*
 * Replaces the system clipboard's content with one text; when the clipboard can't be opened, the
 * user gets a message instead.
 */
#include "WFUNX/shell/clipboardtext.h"

#include "WFUNX/shell/messages.h"
#include "platform/xbp/stddialogs.h"

namespace zem {

bool ZemClipboardPut(const std::string& text)
{
    xb::xbp::XbpClipboard clip;
    if (!clip.open()) {
        Mess(xb::Value(msg::ClipboardFailed));
        return false;
    }
    clip.clear();
    clip.setText(text);
    clip.close();
    return true;
}

}  // namespace zem
