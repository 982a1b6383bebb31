/*
 * Holds the one instance of the hook upcalls.h declares extern.
 */
#include "WFUNX/controls/upcalls.h"

namespace zem::upcalls {

LayerHook<xb::Value(const xb::Value&)> shortcutKey{"TxtHetShortCutId", HookSetBy::Framework};

}  // namespace zem::upcalls
