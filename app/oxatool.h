// Subcommands of oxatool; each returns the process exit status (0 success, 1 failure, 2 bad arguments).
#pragma once

namespace oxatool {

int evalCommand(int argc, char** argv);
int dbfCommand(int argc, char** argv);
int initCommand(int argc, char** argv);
int updateCommand(int argc, char** argv);
int evalBaseCommand(int argc, char** argv);
int functionsCommand(int argc, char** argv);
int passwdCommand(int argc, char** argv);

}  // namespace oxatool
