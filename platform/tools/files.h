// File names as the program sees them: installations come from a file system that ignored case, so an
// existing file is found whatever the case of its name.
#pragma once

#include <string>

namespace xb {

// The path of an existing file or directory as it is spelled on disk: the exact name when it exists,
// else each level is looked up in its directory ignoring case (German umlauts included). Levels that do
// not exist are kept as given, so the result also names a new file inside existing, differently spelled
// directories. Backslashes are taken as separators. With several case variants the exact one wins,
// else the first in byte order.
std::string resolvePath(const std::string& path);
// The same telling whether the result names an existing file or directory (one stat when the name
// exists as given).
std::string resolvePath(const std::string& path, bool& found);

// True when a file (with directories true, also a directory) exists under the name, ignoring case. The
// last level may hold the wildcards * and ?.
bool fileExists(const std::string& pathOrPattern, bool directories = false);

}  // namespace xb
