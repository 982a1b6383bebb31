// Names of variables, functions, fields, aliases and members are compared without regard to case;
// they are ASCII, so an ASCII upper case is their key.
#pragma once

#include <string>
#include <string_view>

namespace xb {

std::string upperName(std::string_view name);

}  // namespace xb
