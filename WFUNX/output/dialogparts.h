// What the modal dialogs of the report output share: reading the arrays of stored texts, telling a part of
// the dialog from others, and the hook through which a dialog shows itself to tests. GUI thread only.
#pragma once

#include "platform/value/value.h"
#include "platform/xbp/part.h"

#include <string>
#include <utility>
#include <vector>

namespace xb::xbp {
class XbpDialog;
}

namespace zem::dialogparts {

// Ends a dialog: no longer modal, the focus back where it was before, its mask out of the registry and
// the window gone.
void endDialog(xb::xbp::XbpDialog& d, const xb::Value& mask, const xb::xbp::PartRef& previousFocus);

constexpr int kEnter = 13;
constexpr int kEsc = 27;
constexpr int kOkBitmap = 13;        // the OK button's picture: the green check mark
constexpr int kButtonBelowTop = 25;  // the OK button's distance from the drawing area's top edge

inline std::string textOf(const xb::Value& v) { return v.isString() ? v.asStr() : std::string(); }

inline const std::vector<xb::Value>& itemsOf(const xb::Value& list)
{
    static const std::vector<xb::Value> none;
    return list.isArray() ? list.asArray().items : none;
}

// Element i (0-based) of an array, NIL when it has none.
inline xb::Value element(const xb::Value& list, size_t i)
{
    const auto& items = itemsOf(list);
    return i < items.size() ? items[i] : xb::Value();
}

// Whether the control lies in the window (or is the window itself).
inline bool inWindow(xb::xbp::PartRef p, const xb::xbp::PartRef& window)
{
    for (; p; p = p->parent())
        if (p == window)
            return true;
    return false;
}

// Installs a hook in its slot and returns the one before.
template <typename Hook>
Hook swapHook(Hook& slot, Hook hook)
{
    Hook before = std::move(slot);
    slot = std::move(hook);
    return before;
}

}  // namespace zem::dialogparts
