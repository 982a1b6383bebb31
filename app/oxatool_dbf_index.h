// The index subcommands of oxatool dbf (tags, walk, seek, index, reindex) and the tag part of check.
#pragma once

#include <string>

namespace oxatool {

// The retry budget of a table's open (tableopen.h): a try or two; an exclusive open that meets another station
// then goes on as long as a station that keeps the table lingering needs to let it go.
constexpr double kAloneTries = 1.0;

// argv holds the arguments after the subcommand name; each returns the exit status.
int dbfTags(int argc, char** argv);
int dbfWalk(int argc, char** argv);
int dbfSeek(int argc, char** argv);
int dbfIndex(int argc, char** argv);
int dbfReindex(int argc, char** argv);
// Verifies every tag of the table's index files against the table; prints faults, 0 when none.
int dbfCheckTags(const std::string& file);

}  // namespace oxatool
