// The services the controls take from the layers above them, each set at start by the layer that gives it
// (see WFUNX/shell/layerhook.h). A stored text still calls these by their registered names.
#pragma once

#include "WFUNX/shell/layerhook.h"
#include "platform/value/value.h"

namespace zem::upcalls {

// The key code of a text shortcut's key name ("F5", "STRG+G"), NIL when it names none (parameters:
// TxtHetShortCutId).
extern LayerHook<xb::Value(const xb::Value& keyName)> shortcutKey;

}  // namespace zem::upcalls
