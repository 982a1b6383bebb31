/*
 * Makes an upper-case key, changing just the letters a to z.
 */
#include "platform/macro/names.h"

namespace xb {

std::string upperName(std::string_view name)
{
    std::string k(name);
    for (auto& c : k)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return k;
}

}  // namespace xb
