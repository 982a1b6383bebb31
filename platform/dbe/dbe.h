// The table engine's Xbase interface: the work areas of the calling thread and the functions the
// system's code calls (and stored texts call by name once registerDbeFunctions() has run).
// These functions act on the current area and follow the runtime's conventions: a failure that is an
// error (no table, damaged file, type mismatch) is raised through the error block; a sharing failure of
// open or append only sets NetErr(); lock functions return .F. at once.
#pragma once

#include "platform/dbe/structure.h"
#include "platform/value/value.h"

#include <functional>
#include <string>
#include <string_view>

namespace xb::dbe {

class WorkArea;
class IndexLayer;

// --- Engine set-up (one engine per process) ---------------------------------------------------------
// Registers the functions (the order functions too), installs field access for compiled texts and the
// hook that opens a table's structural index with it, makes "FOXCDX" the default engine.
// Safe to call more than once.
void dbeSys();
void registerDbeFunctions();
// The default engine name; only "FOXCDX" (and "FOXDBE"/"DBFCDX" as aliases of it) exist.
std::string dbeSetDefault(std::string_view name = {});
// Engine settings as dbeInfo(component, item[, value]) keeps them; returns the previous value.
Value dbeInfo(int component, int item, const Value& newValue = Value());

// The global setting "deleted records are invisible" (SET DELETED); returns the previous value.
bool deletedHidden();
bool setDeletedHidden(bool on);

// Called when a lock of the given kind fails in a table access function; returns true to try once more.
// The engine itself never retries: the table access layer installs its retry policy here.
enum class LockKind { Record, File, Append };
using LockRetryHook = std::function<bool(WorkArea& wa, LockKind kind, int attempt)>;
void setLockRetryHook(LockRetryHook hook);
bool retryLock(WorkArea& wa, LockKind kind, int attempt);

// Called after every successful open: the index layer opens the structural index and installs itself
// with WorkArea::setIndexLayer. Returns false (with the area's error raised by the hook) to fail the open.
using IndexOpenHook = bool (*)(WorkArea& wa);
void setIndexOpenHook(IndexOpenHook hook);

// --- Work areas of the calling thread ---------------------------------------------------------------
// The current area's table, or nullptr when the current area is unused.
WorkArea* current();
// The area with this number / alias (case-insensitive), nullptr when unused.
WorkArea* areaAt(int area);
WorkArea* areaByAlias(std::string_view alias);
// The current table, or raises "no table in use" (NOTABLE) through the error block and returns nullptr.
WorkArea* requireCurrent(std::string_view operation);

bool DbUseArea(bool newArea, std::string_view driver, std::string_view file, std::string_view alias = {},
               bool shared = true, bool readOnly = false);
void DbCloseArea();
void DbCloseAll();
// Selects area n (0 = the lowest free area) or the area of an alias; returns the new current number.
int DbSelectArea(int area);
int DbSelectArea(std::string_view alias);
int Select();                        // current area number
int Select(std::string_view alias);  // number of an alias, 0 when unused
std::string Alias(int area = 0);     // "" when unused
bool Used();
bool NetErr();
void setNetErr(bool on);

// --- The current area (each raises NOTABLE when it is unused, except the ones with a harmless answer:
// RecNo/LastRec give 0, Eof/Bof give .T., Deleted/Found give .F.) ----------------------------------
uint32_t RecNo();
uint32_t LastRec();
bool Eof();
bool Bof();
bool Found();
bool Deleted();
int FCount();
int FieldPos(std::string_view name);
std::string FieldName(int pos);
Value FieldGet(int pos);
Value FieldPut(int pos, const Value& v);
Value FieldGet(std::string_view name);
Value FieldPut(std::string_view name, const Value& v);
bool DbGoto(uint32_t recno);
bool DbGoTop();
bool DbGoBottom();
bool DbSkip(long n = 1);
// Seeks in the controlling order and returns Found().
bool DbSeek(const Value& key, bool soft = false, bool last = false);
[[nodiscard]] bool DbAppend(bool releaseLocks = true);
bool DbDelete();
bool DbRecall();
bool DbCommit();
void DbCommitAll();
bool DbUnlock();
void DbUnlockAll();
bool DbRRollback();
bool DbRefresh();
[[nodiscard]] bool RLock();
[[nodiscard]] bool DbRLock(uint32_t recno = 0);
bool DbRUnlock(uint32_t recno = 0);
[[nodiscard]] bool FLock();
bool DbSetFilter(const Value& block, std::string_view text = {});
bool DbClearFilter();
std::string DbFilter();
// DbEval: FOR and WHILE blocks may be NIL; next = 0 means no limit; record > 0 evaluates one record;
// rest starts at the current record instead of the top.
bool DbEval(const Value& block, const Value& forBlock = Value(), const Value& whileBlock = Value(),
            long next = 0, uint32_t record = 0, bool rest = false);
// Array of {name, type, len, dec} arrays.
Value DbStruct();

// --- Creating and maintaining tables ----------------------------------------------------------------
// Creates a DBF (and an FPT when there are memo fields) in code page 850. Fails with a raised error
// on a bad structure or an existing file that cannot be replaced.
bool DbCreate(std::string_view file, const Structure& fields);
// From a Value array of {name, type, len, dec}.
bool DbCreate(std::string_view file, const Value& structArray);
// Structure helpers: checks names, types and lengths; returns false with the reason in *why.
bool validateStructure(Structure& fields, std::string* why);
Structure structureFromArray(const Value& structArray, std::string* why);
bool __dbZap();
bool __dbPack();
// COPY STRUCTURE [FIELDS list] TO file; empty list = all fields.
bool __dbCopyStruct(std::string_view file, const std::vector<std::string>& fields = {});
// COPY STRUCTURE EXTENDED TO file: one record per field (FIELD_NAME, FIELD_TYPE, FIELD_LEN, FIELD_DEC).
bool __dbCopyXStruct(std::string_view file);

// Import and export of the current area.
enum class TextFormat { Table, Delimited, Sdf };
struct TransferSpec {
    std::string file;
    TextFormat format = TextFormat::Table;
    std::vector<std::string> fields;  // empty = all (by name)
    Value forBlock;
    Value whileBlock;
    long next = 0;
    uint32_t record = 0;
    bool rest = false;
    std::string delimiter = "\"";  // DELIMITED WITH: the character quote; "BLANK" separates by one blank
};
// COPY TO: writes the selected records of the current area.
bool __dbCopy(const TransferSpec& request);
// APPEND FROM: appends records of a table (fields matched by name) or of a text file.
bool __dbApp(const TransferSpec& request);

}  // namespace xb::dbe
