// oxatool: the administrator's tool for the platform layer.
#include "app/oxatool.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "eval") == 0)
        return oxatool::evalCommand(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "dbf") == 0)
        return oxatool::dbfCommand(argc - 2, argv + 2);
    std::fprintf(stderr,
                 "usage: oxatool eval TEXT\n"
                 "       oxatool dbf COMMAND ...   (oxatool dbf help)\n");
    return 2;
}
