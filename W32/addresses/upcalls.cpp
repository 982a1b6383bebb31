/*
 * Defines the two hook objects behind the article calls, each built with its call name and
 * HookSetBy::Business.
 */
#include "W32/addresses/upcalls.h"

namespace w32::addresses::upcalls {

using xb::Value;
using zem::HookSetBy;

LayerHook<Value(const Value&, const Value&, const Value&)> articleRefNr{"WuGetArtikelRefNr", HookSetBy::Business};
LayerHook<Value(const Value&, const Value&)> articleNumberCheck{"WArtnrchk", HookSetBy::Business};

}  // namespace w32::addresses::upcalls
