// The OK button of the open items' entry dialogs: the check mark at the top left of the drawing area, kept
// there (and the dialog's groups re-placed) when the window is resized. GUI thread only.
#pragma once

#include "platform/xbp/controls.h"

#include <functional>
#include <memory>

namespace zem {
class XbpZemDialog;
}

namespace w32::openitems {

// Adds the button to the dialog; a click (or Space on it) runs action.
std::shared_ptr<xb::xbp::XbpPushButton> addOkButton(const std::shared_ptr<zem::XbpZemDialog>& d,
                                                    std::function<void()> action);

}  // namespace w32::openitems
