// The services the mask windows take from the browse layers and the business library above them, each set
// at start by the layer that gives it (see WFUNX/shell/layerhook.h). A stored text still calls these by
// their registered names.
#pragma once

#include "WFUNX/shell/layerhook.h"
#include "platform/value/value.h"

namespace zem {
class XbpZemDialog;
}

namespace zem::upcalls {

// The window's list browse, built from the arguments of the window's method ZemTbNew (browse: ZemTbNew).
extern LayerHook<xb::Value(XbpZemDialog& window, xb::Args args)> zemTbNew;
// The filter dialog of the browse registered under number, owned by window (browse tools:
// TbStartFilterStatus).
extern LayerHook<void(const xb::Value& window, const xb::Value& number)> tbStartFilterStatus;
// The action a list browse gives a key, NIL when it has none (browse: the browse's method TbActKey).
extern LayerHook<xb::Value(const xb::Value& browse, int key)> tbActKey;
// A new record the list browse made, its record mask closing or its list closing: taken back when it got no
// input; true when it went (browse: the browse's method TbDropUntouchedNew).
extern LayerHook<bool(const xb::Value& browse)> newRecordLeft;
// The clerk saved the record the list browse's record mask shows: a new record stays, filled by the program
// only too (browse: the browse's method TbKeepNew).
extern LayerHook<void(const xb::Value& browse)> recordSaved;

// Set by the business library, which a framework test program may run without.
// The address actions over the marked addresses of the address list's browse (addresses: AkShowAction);
// unset, the address list offers none.
extern LayerHook<void(const xb::Value& browse)> addressActions;

}  // namespace zem::upcalls
