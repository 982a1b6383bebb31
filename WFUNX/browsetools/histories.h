// The change-history window of a list's current record ("Tracking", browse 150) and the deletion
// history of a list's table ("Löschhistorie", browse 151) with the restore of an archived record.
// GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace zem {

using xb::Value;

namespace histwin {
constexpr int TrackBrowse = 150;
constexpr int DeletedBrowse = 151;
constexpr const char* TrackSuffix = "150";
constexpr const char* DeletedSuffix = "151";
constexpr int RestoreBitmap = 38;
}  // namespace histwin

namespace msg {
constexpr int NoRecordToTrack = 2063;    // the list stands on no record
constexpr int RestoreQuestion = 2064;    // "Soll der gelöschte Datensatz wiederhergestellt werden?"
constexpr int RestoreDuplicate = 2067;   // the table holds the archived reference number already
constexpr int ArchiveRowLocked = 2078;   // the archive row is locked at another workstation
constexpr int ArchiveRowKept = 2079;     // restored, but the archive row could not be deleted
constexpr int NoDeletedRecords = 2460;   // the table has no deletion archive yet: nothing was deleted
}  // namespace msg

// The deletion archive of a table file: beside the table when the name carries its folder, else in the
// client's "deleted" folder (where the delete puts a copy of each record). Empty without a name.
std::string deletedArchivePath(const Value& table);

// Opens (or brings to the front) the history of the current record of parentAlias as mask
// ZemMaske(parentWindow) + "150", following that record through a display block on parentMask.
void TbTrackobj(const Value& parentAlias, const Value& parentWindow, const Value& parentMask,
                const Value& parentBrowse = Value());
// Opens (or shows) the deletion archive of table as mask ZemMaske(parentWindow) + "151" with the button
// "wiederherstellen"; nothing without a table name. A table without an archive file has an empty
// history: message 2460 says so and no window opens.
void TbDelhistorieobj(const Value& parentAlias, const Value& parentWindow, const Value& parentMask,
                      const Value& parentBrowse, const Value& table);
// Puts the archive's current record back into parentAlias under its old DATAREFNR, writes the history
// row "R" "Wiederhergestellt" and deletes the archive row. Asks first; refuses while the archive row is
// locked elsewhere or the table holds the number already.
void TbDelRecallhistorie(const Value& archiveBrowse, const Value& archiveAlias, const Value& parentBrowse,
                         const Value& parentAlias);

void registerHistoryWindowFunctions();

}  // namespace zem
