// Linked into the test build of oxatool only: at the step named in OXA_CRASH_AT the process stops with
// SIGKILL, as a crash there would, so that tests can show what such a crash leaves.
#include "platform/dbe/fileswap.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

void stopAt(const char* step)
{
    const char* at = std::getenv("OXA_CRASH_AT");
    if (at && std::strcmp(at, step) == 0)
        std::raise(SIGKILL);
}

[[maybe_unused]] const bool installed = [] {
    xb::dbe::setCrashHook(&stopAt);
    return true;
}();

}  // namespace
