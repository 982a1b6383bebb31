// Small text helpers shared by the OS and mail layers for texts that come from fixed-width fields.
#pragma once

#include "platform/value/text.h"

#include <cctype>
#include <string_view>

namespace xb::os {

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
