#include "app/oxatool.h"

#include <cstdio>

namespace oxatool {

int dbfCommand(int, char**)
{
    std::fputs("oxatool dbf: not available in this build\n", stderr);
    return 2;
}

}  // namespace oxatool
