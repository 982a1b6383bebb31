// The autostart list: main-menu entries each user has run after every login. The list is edited in the
// main menu itself (MnAutokorr: a new login builds every action entry as a check item; MnAutosave stores
// the checked ones in User.Autostart; MnAutoDel empties it). Entries are {caption, call text}.
#pragma once

#include "platform/value/value.h"

namespace zem {

namespace msg {
constexpr int AutostartEdit = 2017;    // correct the autostart list?
constexpr int AutostartSaved = 2018;
constexpr int AutostartDelete = 2019;  // delete the autostart list?
}  // namespace msg

void MnAutokorr();
void MnAutosave();
// Appends the entries of the checked items below menu, from the last item to the first (submenus
// walked where they stand), to list and returns it.
xb::Value MnCheckItem(const xb::Value& menu, xb::Value list);
void MnAutoDel();

// At login: the user's stored list into the context (AutoArr) and, unless it is being edited, each
// entry run in stored order like a menu choice. A bad or failing entry is reported and skipped; the
// others still run. Returns how many ran without error.
int MnRunAutostart();

void registerAutostartFunctions();

}  // namespace zem
