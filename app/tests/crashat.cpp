// Linked into the test build of oxatool only: at the step named in OXA_CRASH_AT the process stops with
// SIGKILL, as a crash there would, so that tests can show what such a crash leaves. "step#n" stops at
// the n-th time the step is passed (a step the engine names the same for every table). At the step named
// in OXA_STOP_AT it stops itself (SIGSTOP) once: another station stands there while the test does a step
// of its own, then lets it go on (SIGCONT).
#include "platform/dbe/fileswap.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

void stopAt(const char* step)
{
    static bool paused = false;
    if (const char* pause = std::getenv("OXA_STOP_AT"); pause && !paused && std::strcmp(pause, step) == 0) {
        paused = true;
        std::raise(SIGSTOP);
    }
    static int passed = 0;
    const char* at = std::getenv("OXA_CRASH_AT");
    if (!at)
        return;
    const char* hash = std::strchr(at, '#');
    if (!hash) {
        if (std::strcmp(at, step) == 0)
            std::raise(SIGKILL);
        return;
    }
    if (std::string_view(at, size_t(hash - at)) == step && ++passed == std::atoi(hash + 1))
        std::raise(SIGKILL);
}

[[maybe_unused]] const bool installed = [] {
    xb::dbe::setCrashHook(&stopAt);
    return true;
}();

}  // namespace
