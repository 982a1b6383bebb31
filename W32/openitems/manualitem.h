// The open item entered by hand: WOpdNewM appends an item dated today and marked "M" (the only items a
// list may delete) and lets the clerk fill it in the modal dialog "Manueller Eintrag Offene Posten" (mask
// the list's mask + "_NEW") while the list waits. OK writes the entries; Esc and the close box take the
// appended item back, so no empty item is left. A customer number no address has is refused (message
// 2503) and its field keeps the focus. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <functional>
#include <memory>

namespace zem {
class XbpZemDialog;
}

namespace w32::openitems {

using xb::Value;

// The browse number (532) and list mask ("532") of the list the item goes into; nothing happens while
// that list is not open.
void WOpdNewM(const Value& browse = Value(), const Value& mask = Value());

// Runs with the dialog once it is shown, before the clerk's first key (tests answer it from there).
using ManualItemHook = std::function<void(const std::shared_ptr<zem::XbpZemDialog>&)>;
// Installs the hook; returns the one before.
ManualItemHook setManualItemHook(ManualItemHook hook);

void registerManualItem();

}  // namespace w32::openitems
