#include "app/oxatool.h"

#include <cstdio>

namespace oxatool {

int evalCommand(int, char**)
{
    std::fputs("oxatool eval: not available in this build\n", stderr);
    return 2;
}

}  // namespace oxatool
