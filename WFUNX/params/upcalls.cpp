/*
 * Defines the hook once; it carries the name AuKond and is marked as set by the business side.
 */
#include "WFUNX/params/upcalls.h"

namespace zem::upcalls {

using xb::Value;

LayerHook<void(const Value&, const Value&, const Value&, const Value&, const Value&)> conditionsMask{"AuKond",
                                                                                               HookSetBy::Business};

}  // namespace zem::upcalls
