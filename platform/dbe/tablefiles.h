// File names of tables: default extension, case-insensitive lookup, the memo file beside a table,
// the alias a file name gives.
#pragma once

#include "platform/value/text.h"

#include <string>
#include <string_view>

namespace xb::dbe {

// The DBF a name means: ".dbf" added when the name has no extension, then resolved case-insensitively.
std::string resolveTableFile(std::string_view name);
// The memo file of a table: an existing one is found case-insensitively; a new one (forCreate) takes
// the case of the table's extension (".DBF" -> ".FPT").
std::string memoFileFor(const std::string& dbfPath, bool forCreate);
// "DATA/M0001/adressen.dbf" -> "ADRESSEN".
std::string aliasFromPath(std::string_view path);

}  // namespace xb::dbe
