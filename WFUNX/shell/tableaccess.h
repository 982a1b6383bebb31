// Shared-mode table access of the calling thread: open and close, order, record and file locks,
// unlock and commit. Sharing conflicts are retried within a budget; callers see true or false and,
// where asked, a numbered message.
//
// Alias lists: the lock, unlock, commit, append and delete functions take NIL (the selected work
// area), one alias, or an array of aliases, handled in order. Empty entries are skipped and count for
// nothing: the result is that of the named entries, and a list without one fails. An alias that names
// no open work area fails its entry at once. The retry budget (delay) is that of tableopen.h.
#pragma once

#include "WFUNX/shell/msgnumbers.h"
#include "WFUNX/shell/tableopen.h"
#include "platform/value/value.h"

#include <string>
#include <vector>

namespace zem {

using xb::Value;

// The non-empty entries of an alias list (NIL: the selected area's alias, none when it is unused).
std::vector<std::string> aliasList(const Value& aliases);

// Opens a table in a new work area, which stays selected; with file NIL closes the work area of alias
// (the selection stays) and returns false. A table already open in this thread gets a further work area
// under the next free alias ("MVALUES_2"), which the caller reads with Alias(); an alias that names
// another open table is refused with message 10. sub: directory kind ("M"); fType: extension kind; dbe:
// engine name ("ODBCDBE" takes the name as it is). A table named without ".dbf" gets its index file
// attached when one exists. A run-time error ends the open with message 10; a sharing failure is retried.
bool NeUse(const Value& file = Value(), const Value& alias = Value(), const Value& sub = Value(),
           const Value& fType = Value(), const Value& delay = Value(), const Value& exclusive = Value(),
           const Value& readOnly = Value(), const Value& dbe = Value());

// Whether the thread's last open failed (for any reason) or its last open or append met a sharing
// conflict (NetErr); reports message 93 when set, unless mess is .F.
bool NeUseError(const Value& mess = Value());

// Locks the current record of every listed area, in order, with one budget for the whole call. Locks the
// areas held before stay held, also when the call fails; a failure gives back exactly the locks this call
// took and shows message 102 unless mess is .F.
[[nodiscard]] bool NeRLock(const Value& aliases = Value(), const Value& mess = Value(), const Value& delay = Value());

// As NeRLock with file locks (message 99). A file lock replaces the area's record locks; when the call
// fails those record locks are taken again.
[[nodiscard]] bool NeFLock(const Value& aliases = Value(), const Value& mess = Value(), const Value& delay = Value());

// Writes pending buffers and releases every lock of the listed areas.
void NeUnlock(const Value& aliases = Value());

// Writes the listed areas' buffers to disk. A failed write keeps the unwritten edits in the buffer, the
// other entries are still committed, and the result is false.
[[nodiscard]] bool NeCommit(const Value& aliases = Value());
// NeCommit where the caller has nothing to undo (a setting, a profile, a log row): a failed write
// leaves an event-log line naming what was not stored and why; the answer as NeCommit's.
bool NeCommitOrLog(const Value& aliases, const std::string& what);

// Sets the controlling order of the selected area and returns the previous one; without an order shows
// message 2062 and returns NIL.
Value Nesetorder(const Value& order = Value(), const Value& bag = Value());

// Registers the table access and record functions for stored texts.
void registerTableAccessFunctions();

}  // namespace zem
