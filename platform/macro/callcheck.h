// Which functions a stored text calls that this program does not have: a menu offers an entry only when
// what it calls is built.
#pragma once

#include "platform/macro/error.h"

#include <string>
#include <string_view>
#include <vector>

namespace xb {

// The functions a text calls by name that are not registered (upper case, each once, in text order).
// A text that does not compile gives its error and no names.
struct CallCheck {
    std::vector<std::string> unknown;
    ErrorRef error;
};
CallCheck unregisteredCalls(std::string_view text);

}  // namespace xb
