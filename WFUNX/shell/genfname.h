// File names of the system's directory tree: a bare name, a directory kind and an extension kind give the
// full path below the base path (the base path as it is, everything below it in capitals, "/" between).
#pragma once

#include "platform/value/value.h"

#include <string>
#include <string_view>

namespace zem {

// name: file name, with or without extension, may carry a path.
// dirKind: "S" system, "V" templates, "C" configuration, "D" data, "K" graphics, "G" client group, "X" group
//   with a doubled separator, "M" client (default, also for NIL or " "), "A" global, "T" temporary, "B" parent
//   of the base, anything else the base itself; "M\pdf" names a subdirectory of a kind.
// extKind: "B" memo, "C" config, "D" table (default for NIL), "H" help, "I" index, "M" memory, "P" parameter,
//   "R" profile, "T" text; blank or empty: none.
// deleted: the path of the deleted-records archive. language: NIL = the current language code.
// A name or kind that climbs out of its folder (a ".." level), and an absolute path outside the base
// path, are refused: a run-time error, and an empty name when the error is answered with a default.
std::string GenFname(const std::string& name, const xb::Value& dirKind = xb::Value(),
                     const xb::Value& extKind = xb::Value(), bool deleted = false,
                     const xb::Value& language = xb::Value());

// True when a level of the path (separated by "/" or "\") is "..".
bool climbsOut(std::string_view path);
// True for a name that can serve as one folder level: not empty, not "." or "..", no separator.
bool isPlainFolderName(std::string_view name);

// The current language code: a given code is stored trimmed and in capitals; returns the current one.
std::string GenFSprache(const xb::Value& code = xb::Value());

void registerGenFnameFunctions();

}  // namespace zem
