// What the sub-lists of an address (bank accounts, invoice and delivery addresses) share: a text argument
// with its default, and the work area of an open list window.
#pragma once

#include "platform/value/value.h"
#include "platform/value/text.h"

#include <string>

namespace w32::addresses::sublist {

// The trimmed text of an argument; fallback for NIL or a blank text.
inline std::string given(const xb::Value& v, const char* fallback)
{
    const std::string s = v.isString() ? xb::trimBlanks(v.asStr()) : std::string();
    return s.empty() ? fallback : s;
}

// The alias of a list window's table, element 3 of its cargo; "" when it carries none.
inline std::string cargoAlias(const xb::Value& cargo)
{
    return cargo.isArray() && cargo.arrayLen() >= 3 ? cargo[2].toStr() : std::string();
}

}  // namespace w32::addresses::sublist
