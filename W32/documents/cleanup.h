// The clean-up of orphaned document lines: the system task "Fragmente löschen" removes the invoice and
// delivery-note lines whose document no longer exists. Runs in a task thread with work areas of its own,
// or on the GUI thread.
#pragma once

#include "platform/value/value.h"

namespace w32::documents {

using xb::Value;

// Walks the line table and deletes (into its deleted-records archive) every line of kind "R" whose number
// no invoice header holds, and of kind "L" whose number neither a delivery note nor an archived one holds;
// other kinds and freed lines are kept. Its progress window is hidden off the GUI thread. One event-log
// line names how many lines went. False (with an event-log line) when one of its tables cannot be opened;
// else NIL.
Value WaufResReset();

void registerLineCleanup();

}  // namespace w32::documents
