// Small text helpers shared by the OS and mail layers for texts that come from fixed-width fields.
#pragma once

#include <cctype>
#include <string_view>

namespace xb::os {

// Without white space at both ends.
inline std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && std::isspace((unsigned char)s.front()))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace((unsigned char)s.back()))
        s.remove_suffix(1);
    return s;
}

// prefix in lower case.
inline bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower((unsigned char)s[i]) != prefix[i])
            return false;
    return true;
}

}  // namespace xb::os
