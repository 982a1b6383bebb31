// The index subcommands of oxatool dbf (tags, walk, seek, index, reindex) and the tag part of check.
#pragma once

#include <string>

namespace oxatool {

// The retry budget of a table's open (tableopen.h): tries every 5 ms for about two seconds, so that a station
// that keeps the table lingering lets it go also on a busy machine (it looks several times a second).
constexpr double kAloneTries = 200;

// argv holds the arguments after the subcommand name; each returns the exit status.
int dbfTags(int argc, char** argv);
int dbfWalk(int argc, char** argv);
int dbfSeek(int argc, char** argv);
int dbfIndex(int argc, char** argv);
int dbfReindex(int argc, char** argv);
// Verifies every tag of the table's index files against the table; prints faults, 0 when none.
int dbfCheckTags(const std::string& file);

}  // namespace oxatool
