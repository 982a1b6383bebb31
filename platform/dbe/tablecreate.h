// Creating table files without the error block (for the engine's own copies and the tools).
#pragma once

#include "platform/dbe/structure.h"
#include "platform/macro/error.h"
#include "platform/value/codepage.h"

#include <string_view>

namespace xb::dbe {

// Creates (or replaces, when no other open holds it) a DBF and, with memo fields, its FPT.
bool createTable(std::string_view file, Structure fields, ErrorRef& err, CodePage cp = CodePage::CP850);

}  // namespace xb::dbe
