// The index subcommands of oxatool dbf (tags, walk, seek, index, reindex) and the tag part of check.
#pragma once

#include <string>

namespace oxatool {

bool isDbfIndexCommand(const std::string& name);
// argv holds the arguments after the subcommand name; returns the exit status.
int dbfIndexCommand(const std::string& name, int argc, char** argv);
// Verifies every tag of the table's index files against the table; prints faults, 0 when none.
int dbfCheckTags(const std::string& file);

}  // namespace oxatool
