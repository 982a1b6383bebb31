// oxatool: the administrator's tool for the platform layer.
#include "app/oxatool.h"

#include <cstdio>
#include <cstring>

// Picks the subcommand from argv[1] and hands the rest to its handler in namespace oxatool, whose
// return value becomes the exit status. Each handler gets argc and argv shifted past the words
// already matched, so its argv[0] is its own first argument and checking the count is left to it.
// Whatever matches no command falls through to the usage text.
int main(int argc, char** argv)
{
    // Tested before plain eval, which matches too and would be handed --base as its first
    // argument. For "oxatool eval --base D T" argc is 5, so the handler gets 2, with D as argv[0]
    // and T as argv[1].
    if (argc >= 3 && std::strcmp(argv[1], "eval") == 0 && std::strcmp(argv[2], "--base") == 0)
        return oxatool::evalBaseCommand(argc - 3, argv + 3);
    if (argc >= 2 && std::strcmp(argv[1], "init") == 0)
        return oxatool::initCommand(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "eval") == 0)
        return oxatool::evalCommand(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "dbf") == 0)
        return oxatool::dbfCommand(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "update") == 0)
        return oxatool::updateCommand(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "passwd") == 0)
        return oxatool::passwdCommand(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "functions") == 0)
        return oxatool::functionsCommand(argc - 2, argv + 2);
    // Asked for, the usage goes to standard output; after a wrong command, to standard error.
    bool asked = argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0);
    std::fprintf(asked ? stdout : stderr,
                 "usage: oxatool eval TEXT              the value of a stored text\n"
                 "       oxatool eval --base DIR TEXT   the same with the installation in DIR loaded; unattended:\n"
                 "                                      messages go to the event log, a question that would\n"
                 "                                      change data is answered \"no\"\n"
                 "       oxatool init DIR               a new installation\n"
                 "       oxatool update DIR             brings the installation in DIR up to the install files\n"
                 "       oxatool passwd DIR USER        sets the user's password (read from standard input)\n"
                 "       oxatool dbf COMMAND ...        inspect and repair tables (oxatool dbf help)\n"
                 "       oxatool functions              every function stored texts can call\n");
    // A script can tell a request for help (0) from a missing or unknown command (2).
    return asked ? 0 : 2;
}
