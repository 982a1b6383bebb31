// Address actions: named lists of addresses (table AdAktion, shared by all clients) into which the marks of
// the address list are saved and from which they are taken back ("Adress-Aktionen", mask "201", browse 201,
// its record mask "201M"). GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace w32::addresses {

using xb::Value;

namespace msg {
constexpr int OverwriteAction = 200;  // the action already holds a list: overwrite it?
constexpr int MarksSaved = 201;       // the marks were saved into the action
constexpr int NoAction = 203;         // no action to save into
}  // namespace msg

// Opens the actions list for the browse of a list (the address list), owned by its window, or fronts the
// open one. Nothing without the browse's window.
void AkShowAction(const Value& browse);
// The record mask of an action: the list window, its browse, the mask name, the AdAktion alias (NIL: the
// selected area) and the rights letters.
void AKShowM(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& rights);
// Saves the marks of the browse numbered marked into the current action of the browse numbered actions:
// the count, today as the day of saving and the list (the addresses' DATAREFNRs for the address list, so
// that the list means the same addresses in any client and after a pack; record numbers otherwise).
void ADSaveMark(const Value& actions, const Value& marked);

// The three by name.
void registerAddressActions();

}  // namespace w32::addresses
