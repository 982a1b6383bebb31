// The working client ("Mandant"): chosen automatically, directly when there is only one, or from the list
// mask "060" over table Mandant; loaded into the application context; changed from the menu; and the
// root window's title, which names client, user, workstation address and version.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace zem {

using xb::Value;

namespace msg {
constexpr int ClientChange = 2014;    // UtMandWahl: change the client? all masks close
constexpr int ClientUnusable = 2461;  // the chosen client has no folder or no parameter record
}  // namespace msg

// Chooses the client and loads it into the context, then renews the title (start: SetTitleRootWindow's
// check flag). While the list "060" is open a second call only raises it. An empty client table, or one
// that cannot be opened, leaves the context's client as it was and gives false. A client without its
// folder or parameter record is refused with message 2461 (at Enter the list stays open for another
// choice) and leaves the context's client as it was too.
bool UtMandantWahl(bool start = false);
// Copies the current record of alias (the open Mandant table) into the context; with close the choice
// mask (NIL: the root window) is closed through ZemClose and the root window takes the focus.
void UtGetMandant(const Value& mask, bool close, const std::string& alias);
// The client change of the menu: message 2014, all masks closed, a new choice and title; a new client
// gets its parameter record opened by the main loop.
void UtMandWahl();

// The title from its parts: client, user number, user, the address text (empty: none), whether the
// development marker exists, and the version.
std::string rootWindowTitle(const std::string& client, const std::string& userNr, const std::string& user,
                            const std::string& address, bool development, const std::string& version);
// The title of the context's client and user on this workstation; with check and another window of that
// title, that window comes to the front and this program ends (progend).
void SetTitleRootWindow(bool check = false);

void registerClientChoiceFunctions();

}  // namespace zem
