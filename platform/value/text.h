// Text helpers every layer shares: trimming and ASCII upper case for names, keys and fixed-width fields.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace xb {

// TRIM, LTRIM and ALLTRIM: blanks (not other white space) removed.
inline std::string_view rtrim(std::string_view s)
{
    size_t e = s.find_last_not_of(' ');
    return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

inline std::string_view ltrim(std::string_view s)
{
    size_t b = s.find_first_not_of(' ');
    return b == std::string_view::npos ? std::string_view() : s.substr(b);
}

inline std::string_view alltrim(std::string_view s) { return ltrim(rtrim(s)); }

// ALLTRIM as a text of its own, for callers that store or concatenate the result.
inline std::string trimBlanks(std::string_view s) { return std::string(alltrim(s)); }

// Without white space (blank, tab, CR, LF …) at either end: lines of files, answers of servers.
inline std::string_view trimSpace(std::string_view s)
{
    while (!s.empty() && std::isspace((unsigned char)s.front()))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace((unsigned char)s.back()))
        s.remove_suffix(1);
    return s;
}

// a-z as A-Z, every other byte as it is: names of variables, functions, fields and aliases are ASCII and
// compared without regard to case.
inline std::string upperAscii(std::string_view s)
{
    std::string r(s);
    for (auto& c : r)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return r;
}

}  // namespace xb
