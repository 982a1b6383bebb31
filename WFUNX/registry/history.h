// The change history: one row of the client's table Dbchange per changed field, new, deleted or restored
// record and per event of a batch run. The change-tracking window lists a record's rows by DataRefNr.
#pragma once

#include "platform/value/value.h"

namespace zem {

using xb::Value;

namespace msg {
constexpr int HistoryNotWritten = 2056;  // a run-time error while the row was written
}  // namespace msg

// Kinds of rows (field Aktion).
namespace hist {
constexpr const char* Changed = "K";      // a field was changed: text = new value, field, old value
constexpr const char* Created = "N";      // "angelegt"
constexpr const char* Deleted = "L";      // "gelöscht"
constexpr const char* Restored = "R";     // "Wiederhergestellt"
constexpr const char* Document = "D";     // print and dunning runs, customer-price checks
constexpr const char* Payment = "A";      // a payment or transfer step failed or was undone
constexpr const char* TaskFailed = "F";   // a task did not run
constexpr const char* Generated = "Ü";    // a document generated from another
constexpr const char* MarksSaved = " ";   // the marks of a browse were saved
}  // namespace hist

// Writes one row into Dbchange: dbname = table, Datum, Zeit (hh:mm:ss), User, Station, Aktion = kind,
// Changes = text, Original = old value as text (Str of a number, DtoC of a date, "J"/"N" of a logical),
// Feld = field, and DataRefNr of the current record of table when its work area has a text DATAREFNR.
// NIL text, field and old value count as "". Nothing is written while the context's DoDbhistorie is
// false, or when text is not text. Dbchange is opened (under a private alias) and closed on every call;
// the caller's selected work area stays selected. A run-time error after the append removes the begun
// row (deleted, unlocked, table closed) and shows message 2056; the caller goes on.
void MskDbHistorie(const Value& table, const Value& kind, const Value& text, const Value& field = Value(),
                   const Value& oldValue = Value());

// While one lives on the thread, a row MskDbHistorie writes into the change history a DataRefHold keeps
// open is written at once (its answer looked at as before) but not committed: the table's header and file
// time are written once, by commit() or at the batch's end, not once per row. A commit that fails shows
// message 2056 and answers false. Batches nest; the outermost commits.
class HistoryBatch {
public:
    HistoryBatch();
    ~HistoryBatch();
    HistoryBatch(const HistoryBatch&) = delete;
    HistoryBatch& operator=(const HistoryBatch&) = delete;
    // Commits the rows written since the last commit; true when there were none.
    static bool commit();
};

// Registers MskDbHistorie for stored texts and installs it as the writer of NeAppend and NeDelete.
void registerHistoryFunctions();

}  // namespace zem
