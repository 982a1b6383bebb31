#include "app/oxatool.h"
#include "app/oxatool_dbf_index.h"

#include <cstdio>

namespace oxatool {

int dbfCommand(int argc, char** argv)
{
    if (argc >= 1 && isDbfIndexCommand(argv[0]))
        return dbfIndexCommand(argv[0], argc - 1, argv + 1);
    std::fputs("oxatool dbf: not available in this build\n", stderr);
    return 2;
}

}  // namespace oxatool
