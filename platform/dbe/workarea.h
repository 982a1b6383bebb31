// A work area: one open of a DBF table (with its FPT memo file) and the cursor on it. Work areas
// belong to the thread that opened them; the same table may be open in many areas and threads.
//
// Failures are results: a method returns false (or an empty value) and lastError() tells why.
// Nothing here raises through the error block; the Xbase functions of dbe.h do that.
#pragma once

#include "platform/dbe/indexlayer.h"
#include "platform/dbe/structure.h"
#include "platform/macro/error.h"
#include "platform/value/codepage.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace xb::dbe {

class DbfFile;
class FilterPlan;
class MemoFile;
class RecordSet;

// A count of the records an area shows, taken in steps (WorkArea::countVisible(VisibleCount&, looks)): a
// list counts a large table between the clerk's keys. Records appended after its first step are not in it.
class VisibleCount {
public:
    VisibleCount();
    ~VisibleCount();
    VisibleCount(const VisibleCount&) = delete;
    VisibleCount& operator=(const VisibleCount&) = delete;
    bool done() const { return done_; }
    // A pending record could not be written before a step (the area's lastError tells why).
    bool failed() const { return failed_; }
    // The records counted so far (all of them once done).
    uint32_t counted() const { return counted_; }

private:
    friend class WorkArea;
    bool begun_ = false;
    bool done_ = false;
    bool failed_ = false;
    uint32_t next_ = 1;
    uint32_t last_ = 0;
    uint32_t counted_ = 0;
    // The records the controlling order shows (FOR condition, scope) when that is not every record.
    std::unique_ptr<RecordSet> shown_;
};

struct OpenSpec {
    std::string path;    // resolved case-insensitively when no file has this exact name
    std::string alias;   // empty: derived from the file name
    bool shared = true;  // false: exclusive
    bool readOnly = false;
};

class WorkArea {
public:
    // Opens a table. On failure returns nullptr with err set; shareFailure tells that another open
    // holds the file exclusively (or this exclusive open met another open): the NetErr() case.
    static std::unique_ptr<WorkArea> open(const OpenSpec& request, ErrorRef& err, bool* shareFailure = nullptr);
    ~WorkArea();  // writes a pending buffer, releases locks, closes the index layer and the files
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;

    // --- Identity -----------------------------------------------------------------------------------
    // The area number in its thread (0 while the area is not registered with a thread).
    int area() const { return area_; }
    void setArea(int n) { area_ = n; }
    const std::string& alias() const { return alias_; }
    void setAlias(std::string a) { alias_ = std::move(a); }
    // The DBF file as opened (after case-insensitive resolution) and its memo file ("" when none).
    const std::string& path() const;
    const std::string& memoPath() const;
    CodePage codePage() const;
    bool shared() const { return shared_; }
    bool exclusive() const { return !shared_; }
    bool readOnly() const { return readOnly_; }

    // --- Structure ----------------------------------------------------------------------------------
    int fieldCount() const;
    // Field pos is 1-based; the caller checks 1 <= pos <= fieldCount().
    const FieldDesc& field(int pos) const;
    // 1-based position of a field name (case-insensitive), 0 when there is none.
    int fieldPos(std::string_view name) const;
    const Structure& structure() const;
    uint32_t headerLength() const;
    uint32_t recordLength() const;

    // --- Position -----------------------------------------------------------------------------------
    // A goto past the end or 0 lands on the phantom record LastRec()+1 (Eof, blank fields).
    uint32_t recNo() const { return recno_; }
    // Records in the table, deleted included; a shared table re-reads the count from the file.
    uint32_t lastRec();
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    bool found() const { return found_; }
    void setFound(bool f) { found_ = f; }
    // Navigation writes a pending buffer first. top/bottom/skip follow the controlling order when the
    // index layer has one, and pass over records hidden by the deleted setting or the filter.
    bool goTo(uint32_t recno);
    bool goTop();
    bool goBottom();
    bool skip(long n = 1);
    bool deleted() const;
    // The record stands as an append not filled yet: deleted and blank on disk, as a shared append leaves
    // it until its first write (another open's append under way, or one that ended before its values).
    bool unfilled() const;
    // The current record passes the deleted setting and the filter.
    bool visible();

    // --- Fields -------------------------------------------------------------------------------------
    // Values of the current record (of the buffer when it was changed). Character values are UTF-8,
    // padded to the field's width; numbers carry the field's width and decimals.
    bool fieldGet(int pos, Value& out);
    Value fieldGet(int pos);  // NIL on error
    // Assigns into the record buffer; written at the next move, commit or unlock. Needs a lock on
    // the record (or the file) in a shared table. Text the code page lacks becomes "?" and is counted
    // in lostCharacters(); a number too wide is stored as asterisks and fails with a DATAWIDTH error.
    [[nodiscard]] bool fieldPut(int pos, const Value& v);
    // The value a field has on a blank (newly appended) record.
    Value blankValue(int pos) const;
    // The memo field's pointer lies past the end of the memo file: the record reached the disk and its
    // memo did not (the system's own write-back may take a record first). False for an empty memo.
    bool memoPastEnd(int pos);
    // The raw bytes of the current record in the table's code page (deletion flag first).
    std::string_view recordBytes() const
    {
        loadRecord();
        return buf_;
    }
    size_t lostCharacters() const { return lost_; }
    // The stored bytes of count consecutive records from first, without moving the cursor (a pending
    // buffer is written first). Fewer at the end of the table; false when the read fails.
    bool recordsAt(uint32_t first, uint32_t count, std::string& out);

    // --- Records ------------------------------------------------------------------------------------
    // Appends a blank record under the header lock and leaves it locked and current; releaseLocks
    // first drops the locks held. Fails (netError) when the new record cannot be locked.
    [[nodiscard]] bool append(bool releaseLocks = true);
    [[nodiscard]] bool deleteRecord();
    [[nodiscard]] bool recall();
    // Writes a pending buffer and flushes the file to disk; inside a SyncBatch the flush is left to the
    // batch.
    [[nodiscard]] bool commit();
    // A commit whose flush is not left to a batch: for what must be on disk before anything written
    // after it (a drawn number before the rows that carry it).
    [[nodiscard]] bool commitDurable();
    // Forces the table, its memos and the index pages this open wrote to the disk, written by this
    // open or not: what another station's process left in the system's cache reaches the disk before
    // anything that says it is complete.
    [[nodiscard]] bool syncNow();
    // A commit whose flush, inside a SyncBatch, goes before those of plain commits (kept in the order of
    // such commits): what the batch's later writes rely on reaches the disk first, also when a batch
    // spans many documents. Outside a batch as commit().
    [[nodiscard]] bool commitAhead();
    // Writes a pending buffer (record and keys) and keeps its locks; the header and the flush to disk wait
    // for a later commit of the table (a run of rows committed once).
    [[nodiscard]] bool writeCurrent() { return flush(); }
    // Drops unwritten changes of the buffer / re-reads the current record from the file.
    bool rollback();
    bool refresh();

    // --- Locks --------------------------------------------------------------------------------------
    // RLOCK: releases every lock, then locks the current record.
    [[nodiscard]] bool rlock();
    // Adds a record to the locks held (DbRLock(n)).
    [[nodiscard]] bool lockRecord(uint32_t recno);
    [[nodiscard]] bool flock();
    // Writes a pending buffer, then releases every lock / one record lock.
    bool unlock();
    bool unlockRecord(uint32_t recno);
    bool isLocked(uint32_t recno) const;
    bool fileLocked() const { return flocked_; }
    // Another station tries to open the table exclusively and says so (AloneWish).
    bool someoneWantsAlone() const;
    std::vector<uint32_t> lockedRecords() const;
    // The last open or append failed for a sharing reason.
    bool netError() const { return netErr_; }

    // --- Filter and evaluation ----------------------------------------------------------------------
    // A block whose own text is the filter text is answered from the index tags as far as its terms
    // allow (see FilterPlan): records the tags exclude are passed over without being read.
    void setFilter(Value block, std::string text);
    void clearFilter();
    const std::string& filterText() const { return filterText_; }
    bool hasFilter() const { return !filter_.isNil(); }
    const Value& filterBlock() const { return filter_; }
    // The plan answering the filter from the tags (nullptr when the filter is not answered so),
    // built anew when an index file changed since it was built.
    FilterPlan* filterPlan();
    // The number of records the area shows (deleted setting, filter, and the controlling order's FOR
    // and scope); the position stays. A filter answered from the tags reads its candidates only.
    uint32_t countVisible();
    // The same count in steps: goes on from where count stands, looking at no more than `looks` records;
    // true once it is complete. The position stays. A pending buffer that cannot be written fails the count
    // (count.failed(), lastError() tells why).
    bool countVisible(VisibleCount& count, uint32_t looks);
    // Records read from the table since the open (a walk that decides from the tags reads none).
    uint64_t recordsRead() const { return reads_; }
    // Deletion flags read alone since the open (a walk hiding deleted records reads them, not the records).
    uint64_t flagsRead() const { return flagReads_; }
    // Evaluates a block with this area selected in its thread (fields without alias are this area's);
    // the previous selection is restored. Call it on the thread that owns the area.
    Value evalHere(const Value& block);

    // --- Maintenance (exclusive open) ---------------------------------------------------------------
    // Removes every record (and every memo).
    [[nodiscard]] bool zap();
    // Removes deleted records and the memos nobody points to; the old files stay intact until the new
    // ones are complete.
    [[nodiscard]] bool pack();

    // --- Index layer seam ---------------------------------------------------------------------------
    // Installed by the index layer (structural CDX found, or an index added); nullptr removes it.
    void setIndexLayer(std::unique_ptr<IndexLayer> layer);
    IndexLayer* indexLayer() const { return index_.get(); }
    // The header flag "has a structural index" (byte 28, bit 0); written at once (not read-only).
    bool structuralIndexFlag() const;
    [[nodiscard]] bool setStructuralIndexFlag(bool on);
    // The index lock on an index file's descriptor (kHeaderLockOffset), shared for reading and
    // exclusive for updates; waits. Each lock is released by unlockIndexFile.
    bool lockIndexFile(int fd, bool exclusive);
    void unlockIndexFile(int fd);
    // DbSeek through the controlling order: positions (Eof when not found and not soft), sets Found().
    bool seek(const Value& key, bool soft = false, bool last = false);

    // The area's place and unwritten record, set aside while the index layer reads other records
    // through the area (an index rebuilt in the middle of a step), and put back as they were.
    struct Parked {
        uint32_t recno = 0;
        bool bof = false, eof = true, found = false, dirty = false, appended = false, unread = false;
        std::string buf;
        std::map<int, std::string> memos;
        ErrorRef err;
    };
    Parked park();
    void unpark(Parked p);
    // The index layer reports a failure found while it served a call of this area.
    void reportError(const ErrorRef& e) { err_ = e; }
    // The reason of the last failure (nullptr after a success of open/append/fieldPut …).
    const ErrorRef& lastError() const { return err_; }

private:
    WorkArea();
    bool fail(int genCode, std::string_view operation, std::string_view description);
    bool fail(const ErrorRef& e);
    // Writes a pending buffer; following: the bytes of the next record, written in the same call.
    bool flush(const std::string* following = nullptr);
    bool writeHeader();
    bool readRecord(uint32_t recno);
    // Reads the current record into buf_ when it has not been read yet (a blank buffer when the read
    // fails, and false).
    bool loadRecord() const;
    void setPhantom();
    bool ensureWritable(std::string_view op);
    bool setDeletionFlag(char flag, std::string_view op);
    bool stepVisible(long dir);
    bool goEnd(bool top);
    bool memoGet(int pos, Value& out);
    bool writeMemos();
    // Waits for a flush of its own (SyncBatch::flushLater) that this thread handed the table to.
    void awaitHandedTable();
    void dropLocks();
    bool lockRecordRaw(uint32_t recno);
    bool syncFile();
    // syncFile() left to a later flush: descriptors of the memo file, the table and its index files added
    // to the lists of their turn.
    bool handOverFiles(std::vector<HandedFile>& memos, std::vector<HandedFile>& tables,
                       std::vector<HandedFile>& indexes);
    // commit(), its flush left to a batch ahead of plain commits or not.
    bool commitWritten(bool ahead);
    friend class SyncBatch;

    std::unique_ptr<DbfFile> dbf_;
    std::unique_ptr<MemoFile> memo_;
    std::unique_ptr<IndexLayer> index_;
    int area_ = 0;
    std::string alias_;
    bool shared_ = true;
    bool readOnly_ = false;

    uint32_t recno_ = 0;
    bool bof_ = false;
    bool eof_ = true;
    bool found_ = false;
    bool netErr_ = false;
    mutable std::string buf_;  // current record, code-page bytes
    // buf_ does not hold the current record yet: it is read when first needed, so that a walk that
    // asks nothing of its records reads none of them.
    mutable bool unread_ = false;
    std::string blank_;    // a new record
    bool dirty_ = false;   // buf_ differs from the file
    bool appended_ = false;  // buf_ is a newly appended record not yet announced to the index layer
    bool unsynced_ = false;     // records written since the file was last flushed to disk
    bool indexOwed_ = false;    // the table is flushed, the index pages of its records are not yet
    bool tableHanded_ = false;  // the table's flush was left to a later one (not known on the disk)
    bool owesSync() const { return unsynced_ || indexOwed_; }
    bool headerStale_ = false;  // records were appended since the header count was last written
    uint32_t keptCount_ = 0;    // the record count this area left when its append lock was kept
    std::map<int, std::string> pendingMemos_;  // field pos -> new memo bytes, written with the record
    size_t lost_ = 0;

    std::vector<uint32_t> locks_;
    bool flocked_ = false;

    Value filter_;
    std::string filterText_;
    std::unique_ptr<FilterPlan> plan_;
    mutable uint64_t reads_ = 0;
    mutable uint64_t flagReads_ = 0;
    ErrorRef err_;
};

// A flush left to a thread of its own (SyncBatch::flushLater): the caller goes on while the files reach the
// disk, and asks before it writes what may reach the disk only after them.
class LaterFlush {
public:
    ~LaterFlush();
    LaterFlush(const LaterFlush&) = delete;
    LaterFlush& operator=(const LaterFlush&) = delete;
    // The flush has ended (wait() then returns at once).
    bool ready() const;
    // Waits for its end; true when every file reached the disk.
    bool wait();
    // Why it failed: the file and the system's reason.
    const std::string& error() const { return error_; }

private:
    LaterFlush() = default;
    friend class SyncBatch;
    void run(std::vector<std::vector<HandedFile>> turns);
    std::thread thread_;
    std::atomic<bool> ended_{false};
    bool ok_ = true;
    std::string error_;
    std::vector<std::string> synced_;  // the files on disk, in their order
};

// Commits on this thread inside a batch write their records at once but leave flushing the files to disk
// to the batch: one flush per file at its end instead of one per commit. A sequence whose earlier writes
// must be on disk before a later one calls flush() between them. Batches nest; the outermost flushes.
// A work area closed inside the batch flushes its own file first.
class SyncBatch {
public:
    SyncBatch();
    ~SyncBatch();
    SyncBatch(const SyncBatch&) = delete;
    SyncBatch& operator=(const SyncBatch&) = delete;
    // Flushes the files the commits of this thread's batch left; false when one could not be flushed
    // (that area's lastError() tells why).
    static bool flush();
    // The same flush done by a thread of its own, beside what the caller does next: the memo files, then
    // the tables, then their index files, each turn's files at once. What the batch's commits wrote is
    // handed over at the call (index pages a hold keeps are written first); a file that cannot be handed
    // over makes the flush fail at once.
    static std::shared_ptr<LaterFlush> flushLater();
    // The memo files and tables of the batch's commits flushed now: the memo files at once, then the
    // tables at once (a record on the disk never points past its memo file), their index files left to
    // the batch's next flush (an index that lacks the last keys of its table is rebuilt when the table is
    // next opened).
    static bool flushRecords();

private:
    static bool defer(WorkArea* wa, bool ahead = false);
    static void forget(WorkArea* wa);
    friend class WorkArea;
};

// Index pages written once per batch of changes. While a hold lives on a thread, the outermost unlock
// of an index file keeps the lock and leaves the changed pages in memory: a run of record writes to a
// table writes its index pages once, when the hold lets the file go, and reads lock once. (A kept read
// lock is let go before the open writes.) It lets go
//  - at its end, and at release() (SyncBatch::flush releases first: the index follows its table to disk);
//  - a file kept for held::kMaxHoldNs, or that another station waits for (looked at every kLookEveryNs);
//  - every file before the thread waits for another index lock, and other opens of a file this thread
//    locks, so that a hold never waits while it keeps others waiting.
// Until then the file's write mark stays set: a process that ends inside a hold leaves the index marked,
// and the next open (or lock) rebuilds it. Holds nest; the outermost lets go.
class IndexHold {
public:
    IndexHold();
    ~IndexHold();
    IndexHold(const IndexHold&) = delete;
    IndexHold& operator=(const IndexHold&) = delete;
    // Lets go every file the thread's hold keeps; false when one of them could not be written, now or
    // when it was let go earlier in the hold (its index is then marked, and rebuilt when next locked).
    static bool release();
};

}  // namespace xb::dbe
