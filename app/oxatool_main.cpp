// oxatool: the administrator's tool for the platform layer.
#include "app/oxatool.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "eval") == 0 && std::strcmp(argv[2], "--base") == 0)
        return oxatool::evalBaseCommand(argc - 3, argv + 3);
    if (argc >= 2 && std::strcmp(argv[1], "init") == 0)
        return oxatool::initCommand(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "eval") == 0)
        return oxatool::evalCommand(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "dbf") == 0)
        return oxatool::dbfCommand(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "functions") == 0)
        return oxatool::functionsCommand(argc - 2, argv + 2);
    std::fprintf(stderr,
                 "usage: oxatool eval [--base DIR] TEXT\n"
                 "       oxatool init DIR          (a new installation)\n"
                 "       oxatool dbf COMMAND ...   (oxatool dbf help)\n"
                 "       oxatool functions         (every function stored texts can call)\n");
    return 2;
}
