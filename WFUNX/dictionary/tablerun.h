// The table run: creates, restructures, packs and reindexes one described table.
//
// Every change is built beside the table first: the records go into work files of the new structure
// (named uniquely per process and call), the dictionary's tags are built into the work files' index, and
// only when all of that is complete are the old files replaced, while the table is still held under the
// exclusive open taken before anything was touched. A failure at any step removes the work files and
// leaves the table, its memo file, its index and its archive exactly as they were.
#pragma once

#include "WFUNX/dictionary/dictionary.h"
#include "WFUNX/dictionary/msgnumbers.h"
#include "platform/value/value.h"

#include <functional>
#include <string>
#include <string_view>

namespace zem {

// Result texts of a table run ("" when nothing went wrong).
namespace runresult {
inline constexpr const char* NoStructure = "Strukturdatei nicht gefunden ";  // + table name
inline constexpr const char* CreateFailed = "Fehler bei der Anlage!";        // + ": reason"
inline constexpr const char* InUse = "in Benutzung";
// Causes of a failed run named after CreateFailed.
inline constexpr const char* DiskFull = "Datenträger voll";
inline constexpr const char* NotWritable = "keine Schreibberechtigung";
}  // namespace runresult

struct TableRunOptions {
    bool pack = true;     // remove records marked deleted
    bool create = false;  // create the table or give it the dictionary's structure first
    xb::Value draw;       // progress text object of the progress window (NIL: none)
    // The update of an installation keeps every record: records marked deleted stay marked, and fields
    // the dictionary no longer lists stay behind the others.
    bool keepEveryRecord = false;
};

// Runs the table described by table; returns the result text. Whatever structure it writes, a value the
// new files cannot hold whole (a text cut, a number too wide or losing decimals, a text that is no
// number, date or logical where the field becomes one) stops the run before anything is replaced: the
// result names the first such value with its record number and field, and how many there were.
std::string runTable(const DictTable& table, const TableRunOptions& options);

// UtHandle(L_Draw, L_file, L_DBFile, L_robj, L_pack, L_Create): the same for the table L_DBFile of the
// dictionary L_file (opened shared in the system directory). L_robj would carry a status-row progress
// bar; no such bar exists yet, so it is not used.
std::string UtHandle(const xb::Value& draw, const std::string& dictFile, const std::string& dbFile,
                     const xb::Value& robj = xb::Value(), bool pack = true, bool create = false);

// A seam for tests: called before each step of the table run with the step's name ("import",
// "archive", "tag", "replace"); returning false makes that step fail. Empty: no hook.
using TableRunStepHook = std::function<bool(std::string_view step)>;
void setTableRunStepHook(TableRunStepHook hook);

// Shows a progress detail in the progress window draw through ZemDispDetails when that is registered.
void dictProgress(const xb::Value& draw, std::string text);

}  // namespace zem
