// The result tables of the stored selections. A run fills a work table of its own, made from the template
// TAsksR in the client's directory; at the successful end a complete copy of it takes the place of the
// task's result table "SEL" + DATAREFNR, while the task record is locked, and the record gets its end
// stamp. A reader of the result table sees the old table or the new one, never a half-copied one; a failed
// or aborted run leaves the previous result table.
#pragma once

#include "WFUNX/shell/zemthread.h"

#include <string>

namespace zem {

namespace resultmsg {
constexpr int NoWorkTable = 2111;  // the work table cannot be made from the template
constexpr int NotStored = 2112;    // the result table could not be replaced
constexpr int TaskLocked = 2113;   // the task record stayed locked by another workstation
}  // namespace resultmsg

// The run's work table: "TMP" + user number + DATAREFNR, then the workstation and the process, so that
// one user running the task on two stations, or two programs on one, never share it.
std::string resultWorkName(const Value& refNr);
// The task's result table "SEL" + DATAREFNR.
std::string resultTableName(const Value& refNr);

// Makes the run's work table afresh from the template (table and index), after deleting an old one of
// the same name and those this workstation's ended processes left for the task. Returns the path of its
// table; "" after reporting (message 2111 naming the task's title, an event-log line) when the template
// is missing or cannot be copied.
std::string makeResultWorkTable(const Value& refNr, const Value& title);

// Deletes the work table's files.
void removeResultWorkTable(const std::string& workTable);

// The end of a stored selection on the task record where the work area taskAlias stands (the caller has
// closed the work table). Locks the record (retried within the lock budget); a completed run puts a
// complete copy of the work table in the place of the result table; then the end stamp is written and
// the record unlocked. The work files are deleted in every case. Returns true when the run's end (and for a completed run its result) is stored.
// - record still locked: message 2113 and an event-log line; nothing is written, the result table stays;
// - the copy fails: message 2112 and an event-log line; the record gets the aborted stamp, the result
//   table stays.
bool endStoredSelection(const std::string& taskAlias, const std::string& workTable, const SelectionEnd& end);

}  // namespace zem
