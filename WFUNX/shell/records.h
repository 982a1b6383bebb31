// Appending, deleting and copying records with audit stamps and the record identity DATAREFNR.
//
// DATAREFNR (character 10, zero-filled digits) is drawn on append from the one record of the counter
// table DataRef (data directory, numeric field DataRefNr = the last number given) under its record lock,
// so it is unique over all tables, clients, processes and threads. When the counter cannot be locked
// within a bounded wait the append fails and writes nothing: there is no makeshift identity.
//
// All three functions leave the caller's selected work area selected.
#pragma once

#include "platform/value/value.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace xb::dbe {
class WorkArea;
}

namespace zem {

using xb::Value;

// Stamps CHANGEUSER/CHANGEDATE/CHANGETIME of the current record when the table has CHANGEUSER (the user,
// today, the time as hh:mm:ss); the caller holds the lock and commits. A refused value is raised.
void StampChange(xb::dbe::WorkArea& wa);

// The change history (Dbchange) entry of an appended ("N", "angelegt") or deleted ("L", "gelöscht")
// record, written for the table of alias. Nothing is written until the history module installs its writer.
using DbHistoryWriter = std::function<void(const std::string& alias, const std::string& action,
                                           const std::string& text)>;
void setMskDbHistorie(DbHistoryWriter writer);
void MskDbHistorie(const std::string& alias, const std::string& action, const std::string& text);

// How long an append waits for the counter's lock before it gives up (default 10 seconds).
void setDataRefWait(std::chrono::milliseconds wait);

// The counter record of DataRef, opened shared by the calling thread; locked for the time of one draw
// (the bounded wait above). Closed again when the object goes.
class DataRefCounter {
public:
    DataRefCounter() = default;
    DataRefCounter(const DataRefCounter&) = delete;
    DataRefCounter& operator=(const DataRefCounter&) = delete;
    ~DataRefCounter();
    bool open();
    [[nodiscard]] bool lock();
    void unlock();
    // Adds 1 to the counter and writes it to disk (the lock held); the number, nullopt when not written.
    [[nodiscard]] std::optional<long long> draw();
    // The identity as stored: ten digits with leading zeros.
    static std::string text(long long n);

private:
    bool open_ = false;
};

// Appends a blank record to each listed table (retry budget as the lock functions, pausing half a second),
// stamps NEWUSER/NEWDATUM/NEWZEIT when the table has NEWUSER, and gives it a DATAREFNR when the table has
// that field and dataRef is not .F. The new record stays locked; the caller fills it, commits and unlocks.
// Result of the last entry: false when the append was refused (no message) or no identity could be drawn
// (message 2059 unless mess is .F.; nothing is appended). history .T. writes the history entry.
[[nodiscard]] bool NeAppend(const Value& aliases = Value(), const Value& mess = Value(), const Value& delay = Value(),
              const Value& history = Value(), const Value& dataRef = Value());

// The deleted-records archive of a table: the file of the same name in the folder "DELETED" beside it,
// whichever directory kind the table belongs to.
std::string deletedArchivePath(const std::string& tablePath);

// The current record as a question names it: the values of the fields of its table's controlling key
// (else of its first), quoted and joined by " / ", else "Nr. " and its record number; empty at end of file.
std::string recordNaming(const std::string& alias);

// Deletes the current record of each listed table: asks (mess NIL/.T.: message 115, a number: that
// message, .F.: neither asks nor reports; the question's &MSG& names the first table's record), locks them all (message 105 on failure). When file is given
// and the deletion history is on, copies each record into its table's deleted archive with
// DELETUSER/DELETDATE/DELETTIME and its DATAREFNR first; when a copy cannot be made (archive missing,
// locked past the wait, damaged) nothing is deleted: message 106 with the reason (unless mess is .F.)
// and an event-log line. Then writes the history entries, marks the records deleted and moves to the
// next record (skip .F. or none left: the first). Commits and unlocks the list; false when it was not
// confirmed, not locked, not archived or not committed.
[[nodiscard]] bool NeDelete(const Value& aliases = Value(), const Value& mess = Value(), const Value& skip = Value(),
              const Value& delay = Value(), const Value& file = Value(), const Value& historie = Value());

// How a row taken back reaches the file.
enum class TakeBack {
    Commit,  // committed at once (inside a SyncBatch its flush to disk is left to the batch)
    Write,   // written only: the caller commits its run of rows once
};

// Takes back the current record of wa, a row the caller began and could not finish: marks it deleted and
// writes it as `how` says, without an archive copy or a history row. The caller's locks stay as they are;
// a row whose lock the caller no longer holds is locked for this (within the retry budget) and let go
// again. A row that cannot be taken back is named in one event-log row (table, record number, cause) and
// nothing is shown: the failure that made the caller give the row up has been reported. True when taken
// back.
bool takeBackRow(xb::dbe::WorkArea& wa, TakeBack how = TakeBack::Commit);

// Copies the same-named fields of the source's current record into the target's record buffer, except
// DATAREFNR, the NEW/CHANGE stamps, C_UPDATE, C_NEW and the names of noCopy (one name or an array).
// Target NIL: the selected area. With rec: copies record rec of the source (NIL: the selected area) onto
// the source's current record, which stays current. Neither locks nor commits. A value the target field
// refuses is raised through the error block; the result is then false.
[[nodiscard]] bool CopyRec(const Value& source = Value(), const Value& noCopy = Value(), const Value& rec = Value(),
             const Value& target = Value());

// The fields CopyRec copies from source into target, as (source, target) field positions: worked out
// once for a run of copies between the same two areas. noCopy as for CopyRec.
using CopyMap = std::vector<std::pair<int, int>>;
CopyMap CopyRecMap(xb::dbe::WorkArea& source, xb::dbe::WorkArea& target, const Value& noCopy = Value());
// CopyRec by such a map from source's current record into target's buffer (two different areas).
[[nodiscard]] bool CopyRec(xb::dbe::WorkArea& source, xb::dbe::WorkArea& target, const CopyMap& map);

void registerRecordFunctions();

}  // namespace zem
