/*
 * Gives the two hooks their single definition, each bound to its registered name as
 * HookSetBy::Business.
 */
#include "WFUNX/browsetools/upcalls.h"

namespace zem::upcalls {

LayerHook<void(const xb::Value&, const xb::Value&)> startWord{"AdrStartWord", HookSetBy::Business};
LayerHook<bool(const xb::Value&, const xb::Value&)> wordDataFile{"AdrWordDataFile", HookSetBy::Business};

}  // namespace zem::upcalls
