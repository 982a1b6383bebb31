/*
 * Registers one shared function, which ignores its arguments and returns NIL, under each listed
 * name.
 */
#include "W32/articles/emptyentries.h"

#include "platform/macro/registry.h"

namespace w32::articles {

namespace {
xb::Value nothing(xb::Args) { return xb::Value(); }
}  // namespace

void registerEmptyEntries()
{
    for (const char* name : kEmptyEntries)
        xb::registerFunction(name, &nothing);
}

}  // namespace w32::articles
