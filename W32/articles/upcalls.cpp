/*
 * Gives the two declared hooks their one definition, each tied to a function name and marked as
 * set by the business layer.
 */
#include "W32/articles/upcalls.h"

namespace w32::articles::upcalls {

using zem::HookSetBy;

LayerHook<double(const Value&, const Value&, const Value&, const Value&, const Value&, const Value&)> articleSales{
    "WArtGetUmsBest", HookSetBy::Business};
LayerHook<void(const Value&, const Value&, const Value&, const Value&, const Value&, const Value&, const Value&)>
    articleList{"WlArtikel", HookSetBy::Business};

}  // namespace w32::articles::upcalls
