// Function keys bound per user to the entries of a mask's own menu: "Shortcut anlegen" starts a binding,
// the next key press chooses the key, the next choice in that mask's menu stores the pair {order number,
// key code} in the user's profile record of the mask (UserDef.Shortcut) and closes the mask; the menu
// built at the next opening shows the key and the key runs the entry.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace zem {

namespace msg {
constexpr int ShortcutStored = 79;    // the key is bound; the mask closes
constexpr int ShortcutRefused = 80;   // the key cannot be bound
constexpr int DeleteShortcuts = 81;   // delete the mask's keys?
constexpr int ShortcutsDeleted = 82;
}  // namespace msg

// The name of a key of the table of allowed keys ("F3", "STRG+F10", "ALT+F12"); empty for other codes.
std::string MngetRealShortcut(int key);
// Keys the program already uses (F1, F10, Alt+F3, Alt+F4): shown by name, never bound.
bool shortcutReserved(int key);

// Starts a binding for the mask window and waits, one event at a time, for the key. Esc cancels; a key
// not in the table, or a reserved one, shows message 80 and cancels. The wait also ends when the binding
// ended meanwhile (a menu choice, the mask closed).
void MnMakeShortcut(const xb::Value& window);
// First step of every action of a mask menu: completes a pending binding with a key (message 79, the
// pair stored, the mask closed); a pending binding without a key ends and stores nothing.
void MnRegShortcut(const std::string& ordNr, const std::string& mask);
// Stores {ordNr, the chosen key} when save and both are there, and ends the binding.
void MnSaveShortcut(bool save = true, const xb::Value& ordNr = xb::Value(), const std::string& mask = "");

// The mask's list of pairs {order number, key code} with pair put in: it replaces the order number of
// the pair with the same key code, or is appended. So a key has one entry, an entry may have many keys.
xb::Value updateShortcutList(const xb::Value& list, const xb::Value& pair);

void registerShortcutFunctions();

}  // namespace zem
