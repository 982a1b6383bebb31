/*
 * Defines the hooks through which mask windows call upward, each pairing a registered name with
 * the layer that sets it: the framework, or the business library for the address actions.
 */
#include "WFUNX/mask/upcalls.h"

namespace zem::upcalls {

LayerHook<xb::Value(XbpZemDialog&, xb::Args)> zemTbNew{"ZemTbNew", HookSetBy::Framework};
LayerHook<void(const xb::Value&, const xb::Value&)> tbStartFilterStatus{"TbStartFilterStatus", HookSetBy::Framework};
LayerHook<xb::Value(const xb::Value&, int)> tbActKey{"TbActKey", HookSetBy::Framework};
LayerHook<bool(const xb::Value&)> newRecordLeft{"TbDropUntouchedNew", HookSetBy::Framework};
LayerHook<void(const xb::Value&)> recordSaved{"TbKeepNew", HookSetBy::Framework};
LayerHook<void(const xb::Value&)> addressActions{"AkShowAction", HookSetBy::Business};

}  // namespace zem::upcalls
