// The customer groups "Kundengruppen" (mask and browse 2610, table Kdgrp): one row per group with its code,
// its range of numbers and the last number given, edited in the list's cells, and the creation of a new
// address with the next number of the group of the current row. The address list's "Neu" opens it.
// GUI thread only; the numbering itself (createAddressInGroup) touches no window.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace w32::addresses {

using xb::Value;

constexpr int kGroupNumberRefused = 2681;  // no free number is left in the group's range

// Opens the list under the rights of that menu number (NIL: "7020103"), or fronts the open one.
void WEnterKgruppen(const Value& rightsKey = Value());

// The list's button " Neuer Eintrag ": creates an address in the group of the current row of groupAlias
// in the open address list, closes the group window and leaves the address list on the new address.
// Nothing happens without the address list or a current row, or while the group row is locked
// elsewhere; numbers other addresses hold are passed over; when none is left in the group's range or
// below 100,000 the creation is refused (message 2681) and the window stays open. Always true.
bool WEnterUeKgruppen(const Value& window, const Value& groupAlias);

// How a creation ended.
enum class GroupCreation {
    Created,       // the address was appended and numbered, the group's last number raised
    Locked,        // the group row (or the parameter record) could not be locked: nothing changed
    Refused,       // the number was refused (message 2681): nothing changed
    NotAppended,   // the address could not be appended: nothing changed
    NoGroup,       // no current group row
};

// The numbering of WEnterUeKgruppen without windows: under the group row's lock, appends an address to
// addressAlias with the default terms, the group's code and its next free number after Letzte (Kunr,
// FlagKunde and Fibu under the customer numbers' drawing lock, or Anr and FlagAutor for a code beginning
// with "AUTOR"), sets the group's Letzte to it and commits both.
// The new address stays current; the group row is unlocked on every way out.
GroupCreation createAddressInGroup(const std::string& groupAlias, const std::string& addressAlias);

// Registers WEnterKgruppen and WEnterUeKgruppen by name.
void registerCustomerGroups();

}  // namespace w32::addresses
