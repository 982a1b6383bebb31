// The standard column profiles of a new installation: table TbProfil written from a readable file of
// column definitions by browse number (format in install/README.md).
#pragma once

#include <string>

namespace zem {

// Writes TbProfil of the installation in the context from the file: record n = browse number n, records
// without a block empty. False with the reason (file line and text) when a line cannot be read or the
// table cannot be written.
bool installColumnProfiles(const std::string& file, std::string* error);

}  // namespace zem
