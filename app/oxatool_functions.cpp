// oxatool functions: every name a stored text can call, one per line, sorted.
#include "app/oxatool.h"
#include "app/registerall.h"
#include "platform/macro/registry.h"

#include <cstdio>

namespace oxatool {

int functionsCommand(int argc, char**)
{
    if (argc != 0) {
        std::fputs("usage: oxatool functions\n", stderr);
        return 2;
    }
    oxa::registerAllFunctions();
    for (const std::string& name : xb::registeredFunctions())
        std::puts(name.c_str());
    return 0;
}

}  // namespace oxatool
