// What the sub-lists of an address (bank accounts, invoice and delivery addresses, prices …) share: a text
// argument with its default, the work area of an open list window, and fronting the open list.
#pragma once

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/registry/masks.h"
#include "platform/value/text.h"
#include "platform/value/value.h"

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

// Fronts the open list of that mask and shows its browse again, as a second call of a sub-list does;
// false when none is open.
inline bool frontOpen(const std::string& mask)
{
    if (!zem::listwin::showOpen(mask.c_str()))
        return false;
    if (auto b = zem::XbpZemBrowse::of(zem::MskGetTb(xb::Value(mask))))
        b->TBShowAtStart();
    return true;
}

}  // namespace w32::addresses::sublist
