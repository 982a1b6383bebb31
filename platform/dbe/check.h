// Consistency check of a table and its memo file without changing either.
#pragma once

#include <string>
#include <vector>

namespace xb::dbe {

// Every inconsistency found, one line each (empty when the table is sound). Opens the files read-only
// and shared; a table it cannot parse gives the reason as the only line.
std::vector<std::string> checkTable(const std::string& path);

}  // namespace xb::dbe
