// The bank accounts of an address: the list "Bankverbindung" (the parent's mask + "_BANK", browse 400) of the
// accounts in Abanken of the current address of an open list, following that list, with its record mask
// beside it (+ "M"). When the bank-code table banken is there, leaving the bank code fills the bank's
// name. GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace w32::addresses {

using xb::Value;

// Opens the accounts of the current address of the list parentMask (NIL: "2000"), with the rights of the
// menu number rightsKey (NIL: "7020101"), or fronts the open list. Nothing opens without the parent list
// or when Abanken cannot be opened. A new account starts with the address's name in its designations,
// its addition in the second payment-transfer line and "J" for the data-medium exchange.
void WEnterBank(const Value& parentMask = Value(), const Value& rightsKey = Value());

// The record mask of the list window list (browse, its mask name, the alias of Abanken, NIL: the selected
// one, rights letters): IBAN and BIC only when the table has a field BIC; with bankAlias (the open
// banken) the bank code's valid block is the look-up. The focus starts on the account number.
void WEnterbankM(const Value& list, const Value& browse, const Value& mask, const Value& alias,
                 const Value& rights, const Value& bankAlias = Value());

// The valid block of the bank code: a code that banken holds whole puts its bank's name into the bank-name
// field and marks it changed, so that the save writes it; a shorter or unknown code changes nothing.
// Always true: the look-up never holds the focus.
bool Wenterbankue(const Value& codeField, const Value& nameField, const Value& bankAlias);

// Registers the three by name.
void registerBankConnections();

}  // namespace w32::addresses
