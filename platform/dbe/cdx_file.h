// A CDX compound index file: 512-byte pages, a tag directory and one compact B-tree per tag.
// Keys cross this interface in their stored form (code-page bytes, or the 8-byte number form); the
// order of entries is (key through the collation, record number). Failures are results: a damaged
// page sets the file's error text and the call returns false or 0.
#pragma once

#include "platform/dbe/cdx_key.h"
#include "platform/dbe/filemap.h"
#include "platform/dbe/fileswap.h"
#include "platform/dbe/pagetable.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace xb::dbe {

class CdxFile;
class CdxTag;
struct CdxNode;
struct CdxSortRuns;
struct CdxSortScratch;

// A place in a tag: the entry it stands on (key in sort form) plus a hint to the leaf that held it.
struct CdxCursor {
    std::string key;
    uint32_t recno = 0;  // 0: on no entry
    uint32_t leaf = 0;
    uint32_t idx = 0;
    uint64_t stamp = 0;
    bool valid() const { return recno != 0; }
};

// Entries for a bulk build in one block: key i (stored form, the tag's key length) at i * keyLen. A block
// a tag has prepared (CdxTag::prepareBlock) holds a bounded number of entries: once it is full they are
// put in order and written to a temporary file as a run, and the bulk build merges the runs. A build
// over a large table then holds a few MB of keys instead of all of them.
struct CdxKeyBlock {
    std::string keys;
    std::vector<uint32_t> recs;
    const CdxTag* sorter = nullptr;  // the tag whose order sorts the runs
    size_t runEntries = SIZE_MAX;
    std::shared_ptr<CdxSortRuns> runs;
    // Appends a key, cut or padded with pad to keyLen.
    void add(std::string_view key, uint32_t recno, size_t keyLen, char pad)
    {
        size_t n = std::min(key.size(), keyLen);
        keys.append(key.data(), n);
        if (n < keyLen)
            keys.append(keyLen - n, pad);
        recs.push_back(recno);
        if (recs.size() >= runEntries)
            spill();
    }
    // Writes the entries held as a run. Without a temporary file they stay here (and the block grows).
    void spill();
};

// The longest key the format holds.
inline constexpr size_t kMaxKeyLen = 240;

struct CdxTagDef {
    std::string name;  // up to 10 characters, stored upper case
    std::string keyExpr;
    std::string forExpr;
    KeyType type = KeyType::Character;
    size_t keyLen = 0;
    bool unique = false;
    bool descending = false;
};

class CdxTag {
public:
    CdxTag(CdxFile& file, uint32_t header, KeyType type);
    ~CdxTag();

    const std::string& name() const { return name_; }
    const std::string& keyExpr() const { return keyExpr_; }
    const std::string& forExpr() const { return forExpr_; }
    size_t keyLen() const { return keyLen_; }
    bool unique() const { return options_ & 0x01; }
    bool descending() const { return descending_; }
    KeyType keyType() const { return type_; }
    // The key type is not stored in the file; the opener sets it from the evaluated key expression.
    void setKeyType(KeyType t);
    uint32_t headerOffset() const { return header_; }
    CdxFile& file() { return file_; }

    // Maintenance; the caller holds the file's write lock. insert on a unique tag keeps the entry that
    // is there and returns false; remove returns false when the entry is not there.
    bool insert(std::string_view key, uint32_t recno);
    bool remove(std::string_view key, uint32_t recno);
    // Replaces the whole tree by the entries, which need not be sorted; leaves are filled completely.
    bool bulkLoad(std::vector<std::pair<std::string, uint32_t>> entries);
    bool bulkLoad(CdxKeyBlock entries);
    // Makes a block hold at most a few MB of entries of this tag's key (see CdxKeyBlock); a tag with the
    // same key type, length and code page loads it.
    void prepareBlock(CdxKeyBlock& block) const;
    static constexpr size_t kSortRunBytes = size_t(4) << 20;

    // Navigation in stored (ascending) order; false (and an invalid cursor) past either end.
    bool first(CdxCursor& c);
    bool last(CdxCursor& c);
    // An entry the root page holds names a record beyond last: the last entry of each subtree below the
    // root (every entry when the root is a leaf). One page, which any seek reads first.
    bool rootNamesBeyond(uint32_t last);
    bool next(CdxCursor& c);
    bool prev(CdxCursor& c);
    // A step to the neighbour within the cursor's leaf when that leaf is cached and unchanged; false
    // (the cursor as it was) when the step needs more.
    bool stepInLeaf(CdxCursor& c, bool forward);
    // The first entry whose first value.size() bytes are >= value (after: > value).
    bool seekFirst(std::string_view value, CdxCursor& c, bool after = false);
    // The first entry >= (key, recno); key in stored form and full length.
    bool seekEntry(std::string_view key, uint32_t recno, CdxCursor& c);
    // The record numbers of the entries from `from` up to, not including, `end` (to the last entry when
    // end is on no entry), handed to sink leaf by leaf: a leaf gives its record numbers without its keys
    // being built. Both cursors come from this lock of the file. False (the file marked damaged) when a
    // leaf cannot be read or the leaf chain does not lead to end.
    bool collectRecords(const CdxCursor& from, const CdxCursor& end,
                        const std::function<void(const uint32_t* recs, size_t n)>& sink);
    // Stored form of the cursor's key.
    std::string keyOf(const CdxCursor& c) const;
    // Compares a stored key's first value.size() bytes with a seek value in the index order.
    int comparePrefix(std::string_view key, std::string_view value) const;
    // The cursor's key begins with the seek value (stored form).
    bool keyBegins(const CdxCursor& c, std::string_view value) const;

    // Position (1-based) of the cursor's entry among all entries, and their number.
    uint32_t keyNo(CdxCursor& c);
    uint32_t keyCount();
    // Pages of the tree (0 when it is damaged).
    uint32_t pageCount();
    // Decoded pages are kept up to about this many bytes per tag; the least recently used ones that
    // hold no unwritten change go first.
    static constexpr size_t kCacheBudget = size_t(2) << 20;
    size_t cacheBytes() const;
    bool gotoKeyNo(uint32_t n, CdxCursor& c);
    // Where the cursor's entry lies in the tag, 0 <= f < 1, read off the path from the root: each page
    // splits its parent's share evenly among its entries. Exact among the entries of one leaf and
    // monotonic; it reads a few pages where keyNo walks every leaf to the left. gotoRelative goes the
    // other way: to the entry whose share holds f.
    double relativePosition(const CdxCursor& c);
    bool gotoRelative(double f, CdxCursor& c);

    // Structural check: ordered entries, interior keys equal to their child's greatest entry, sibling
    // links and page attributes. Appends one line per fault; true when there is none.
    bool verify(std::vector<std::string>& faults);

private:
    friend class CdxFile;
    friend struct CdxKeyBlock;
    friend struct CdxSortScratch;
    struct PathStep {
        CdxNode* node;
        size_t idx;
    };
    bool readHeader();
    void writeHeader(unsigned char* two) const;
    void dropCache();
    void trimCache();
    // Another process changed the file: the root may have moved, and every cached page is checked
    // against the file before its next use.
    void foreignChange();
    // The page as the file holds it now replaces the node when it differs from what was decoded.
    bool recheck(CdxNode& n);
    void keepRaw(CdxNode& n, const unsigned char* page) const;
    CdxNode* node(uint32_t off);
    CdxNode* newNode(uint16_t attr);
    void freeNode(CdxNode* n);
    // Marks a changed node; from: its first entry that changed, tail: how many entries at its end did
    // not change, nor the key before them (both the node's size when only the page header did).
    void touch(CdxNode* n, size_t from = 0, size_t tail = 0);
    bool descend(const std::string& key, uint32_t recno, std::vector<PathStep>& path);
    template <class Pred>
    bool lowerBound(Pred notBefore, CdxCursor& c);
    // lowerBound through the page store; answered false when a page on the way has a decoded node
    // or is not stored (the caller then goes the decoded way).
    template <class Pred>
    bool searchStored(Pred notBefore, CdxCursor& c, bool& answered);
    template <class Pred>
    size_t firstNotBefore(const CdxNode& n, Pred notBefore) const;
    bool settle(CdxNode* leaf, size_t idx, CdxCursor& c);
    bool refind(CdxCursor& c, bool& exact);
    void fixUpward(std::vector<PathStep>& path, size_t level);
    bool splitUpward(std::vector<PathStep>& path);
    void removeFromParent(std::vector<PathStep>& path, size_t level);
    bool flush(std::string& error);
    // Appends the pages of the tree below off; false (the file marked damaged) when a page is reached
    // twice or the tree is too deep.
    bool collectPages(uint32_t off, std::vector<uint32_t>& pages);
    // bulkLoad's phases: the entries put in order, the old tree released, full leaves written (their last
    // entries collected), the interior levels built on them.
    struct BulkItem;
    struct BulkLevel;
    // The entries in order, as items (idx: the entry's place in keys and recs); scratch is a buffer of
    // the same size.
    void sortEntries(const std::string& keys, const std::vector<uint32_t>& recs, std::vector<BulkItem>& items,
                     std::vector<BulkItem>& scratch) const;
    // The block's entries in order as a run of its temporary file (sort form, record number after each
    // key); false (the block as it was) when the file cannot be written. background: a worker thread
    // sorts and writes the run while the block fills again, unless it is still busy with the run before
    // (then the run is sorted here); the first run is written at once, so that a file that cannot be
    // written leaves the entries in memory.
    bool writeRun(CdxKeyBlock& block, bool background = false) const;
    // Puts the keys (stored form) in sort form and order and writes them with their record numbers
    // at offset `at` of the run file fd, or appends them to inMemory.
    bool sortRun(std::string& keys, const std::vector<uint32_t>& recs, int fd, uint64_t at,
                 CdxSortScratch& scratch, std::vector<char>* inMemory = nullptr) const;
    // The runs of the file and the entries of tail (sorted, in the same form) merged into leaves.
    bool mergeRuns(CdxSortRuns& runs, BulkLevel& level, std::vector<char> tail);
    void releaseTree();
    // Full leaves from the entries next(key, recno) hands out in order (key in sort form).
    template <class Next>
    bool writeLeaves(Next next, BulkLevel& level);
    bool buildInterior(BulkLevel level);
    bool verifyNode(uint32_t off, int depth, std::string* maxKey, uint32_t* maxRec,
                    std::vector<std::string>& faults, std::vector<uint32_t>& leaves,
                    std::unordered_set<uint32_t>& seen);
    // A step along the leaf chain must move in the entry order; anything else is a sibling loop.
    bool checkStep(const std::string& fromKey, uint32_t fromRec, CdxCursor& c, bool forward);

    CdxFile& file_;
    uint32_t header_;
    KeyType type_;
    KeyOrder order_;
    std::string name_, keyExpr_, forExpr_;
    uint32_t root_ = 0;
    size_t keyLen_ = 0;
    uint8_t options_ = 0x60;
    bool descending_ = false;
    bool headerDirty_ = false;
    char padSort_ = ' ';
    uint64_t stamp_ = 1;
    PageTable<CdxNode> cache_;
    std::vector<std::unique_ptr<CdxNode>> spare_;  // evicted nodes whose buffers the next reads reuse
    uint64_t useClock_ = 0;
    // The last entries inserted, and whether the entry being inserted follows one of them: runs of
    // ascending inserts end their leaf at the new entry when it splits.
    std::array<std::pair<std::string, uint32_t>, 8> recent_;
    size_t recentNext_ = 0;
    bool runEnd_ = false;
    // The leaf the last insert or removal changed, and the first leaf (where a new record's blank key
    // goes): the next change, and a cursor placed on the entry just written, look there first.
    uint32_t lastLeaf_ = 0;
    uint32_t firstLeaf_ = 0;
    // The leaf and place of the first entry not before (k, recno) (where the entry is, or where an insert
    // puts it), when the leaf that changed last or the first leaf tells it for sure without a descent.
    CdxNode* hintedLeaf(const std::string& k, uint32_t recno, size_t& idx);
    // A descent into path_ to the leaf and place of (k, recno).
    bool descendTo(const std::string& k, uint32_t recno, CdxNode*& leaf, size_t& idx);
    size_t trimAt_ = 256;  // number of cached pages at which the cache is measured again
    std::vector<uint32_t> dirty_;
    // Scratch of insert, remove and flush, kept so that a change of a few entries allocates nothing.
    std::string sortKey_;
    std::string seekKey_;  // seekEntry's, apart: a seek may run inside an insert
    std::vector<PathStep> path_;
    std::vector<unsigned char> run_;
    std::vector<CdxNode*> inRun_;
};

class CdxFile {
public:
    ~CdxFile();
    // Opens an existing file; shared: byte-range locks guard every access, exclusive: none are needed
    // and the open fails when another holds the file. nullptr and an error text on failure.
    static std::unique_ptr<CdxFile> open(const std::string& path, bool exclusive, bool readOnly, CodePage cp,
                                         std::string& error);
    // Creates (or truncates) a file with an empty tag directory; fd: the file already open (taken over).
    static std::unique_ptr<CdxFile> create(const std::string& path, bool exclusive, CodePage cp,
                                           std::string& error, int fd = -1);

    const std::string& path() const { return path_; }
    // The file was moved to path (a rebuilt index put in the place of the old one).
    void renamed(std::string path) { path_ = std::move(path); }
    // Flushes and forces the file to the disk.
    bool sync();
    // Forces the pages this open wrote since its last sync to the disk (nothing when it wrote none):
    // a table's commit takes its index files with it, so that after a power cut no index trails the
    // records committed.
    // later: the flush left to a later one (SyncBatch::flushLater), a descriptor of the file added to it.
    bool syncWritten(std::vector<HandedFile>* later = nullptr);
    // Sets aside room for at least bytes more at the end of the file, so that the pages a change adds
    // cannot fail to be written for want of space. False (nothing written) when the disk is full.
    bool reserve(uint64_t bytes);
    // A writer ended inside a change of this file (its write mark was found): the tags may lack keys
    // or be torn. The file counts as damaged until it is rebuilt: beginRepair (write lock held) empties
    // every tag and frees every page but the headers and the tag directory, the caller loads every tag
    // anew, and endRepair clears the state; the mark goes with the unlock. A lock that finds the mark
    // gone again (another station rebuilt the file meanwhile) clears the state.
    bool interrupted() const { return interrupted_; }
    // Keys changed in place (a record's key replaced or dropped, not one added for a new record): a power
    // cut after the table's sync and before the index's would leave the old keys, which no look at the
    // table's last records finds. Before the first such change of an open, the file header carries a
    // mark (a word in its reserved part) that is forced to the disk, and the open holds a read lock at
    // kInPlaceLockOffset; once its changes and their records are on the disk it lets the lock go, and
    // the last open to do so clears the mark. An open that finds the mark and no such lock finds what a
    // power cut or a process that died left: leftInPlace, and the index is rebuilt.
    // beginInPlace: false (the error set) when the mark cannot be forced to the disk.
    bool beginInPlace();
    // The table's records are on the disk: this open's changes in place end once the file is synced (a
    // file a hold keeps is let go first when letGo, else the changes go on until the next call).
    bool endInPlace(bool letGoHeld);
    bool changingInPlace() const { return inPlace_; }
    // The mark of changes in place is on the file and no open holds the lock of changes under way.
    bool leftInPlace();
    // After the file was rebuilt from its table: the rebuilt pages forced to the disk and a mark no open
    // holds cleared.
    bool settleRepair();
    // The table is about to be emptied or cut (a zap): the write mark is put on the file and forced to the
    // disk, and the file counts as interrupted, so that an open after a crash before the rebuilt file is in
    // its place rebuilds it. False (the error set) when the mark cannot be forced to the disk.
    bool markForRebuild();
    // A file opened read-only is opened for writing (for a repair); false when it cannot be.
    bool makeWritable();
    void beginRepair();
    void endRepair();
    CodePage codePage() const { return cp_; }
    bool readOnly() const { return readOnly_; }
    bool exclusive() const { return exclusive_; }
    const std::string& error() const { return interrupted_ && error_.empty() ? interruptedWhy_ : error_; }
    // A page or link of the file contradicts the structure (a loop, a pointer outside the file, a page
    // that does not decode). The error text begins with "index damaged".
    bool damaged() const { return damaged_ || interrupted_; }
    // More pages than the file holds: the most any walk along links may visit.
    uint32_t pageLimit()
    {
        if (!endKnown_)
            refreshEnd();
        return fileEnd_ / 512 + 2;
    }

    // Tags in creation order (the numbering of orders), and by name (case-insensitive).
    const std::vector<std::unique_ptr<CdxTag>>& tags() const { return tags_; }
    CdxTag* tag(std::string_view name) const;
    // Adds an empty tag (a tag of that name is replaced); the caller holds the write lock.
    CdxTag* addTag(const CdxTagDef& def);
    bool removeTag(std::string_view name);
    // Empties the file to a bare directory (reindex writes every tag anew after this).
    bool truncate();

    // The index lock. Nested calls count; the outermost write unlock writes the changed pages and bumps
    // the change counter (inside an IndexHold: when the hold lets the file go), and every outermost lock
    // drops the page cache when another writer changed the file. Without the lock nothing may be read in
    // shared mode.
    bool lock(bool write);
    bool unlock();
    bool locked() const { return lockDepth_ > 0; }
    // The lock is held once, not inside another lock of this open.
    bool lockedOnce() const { return lockDepth_ == 1; }
    // A lock of another file (a table's append lock on fd at off) kept with this open's index write
    // lock and let go with it (see lockhold.h). Only while this open holds the write lock; false when
    // it cannot keep it (the caller lets it go then). companionHeld: it is held still.
    bool keepCompanion(int fd, uint64_t off);
    bool companionHeld(int fd) const { return companionFd_ >= 0 && companionFd_ == fd; }
    void dropCompanion();
    // No writer has finished a change since this open last held the lock: the decoded pages it keeps
    // are still the file's state, and a step that needs no other page may go without the lock. Reads
    // the change counter and free-list head through the mapping, without a system call.
    bool unchangedSinceLock();
    // The change counter as the file holds it now (the last one seen for an exclusive open).
    uint32_t counterNow();
    // Writes changed pages now.
    bool flush();
    // A read without the lock: when no writer has finished a change since this open last held the
    // lock, reads that the cached pages answer need no lock. Between beginUnlocked and endUnlocked
    // a page the cache does not hold as the file has it now is not read: the call gets no page,
    // and endUnlocked returns false (the read is then repeated under the lock).
    bool beginUnlocked();
    bool endUnlocked();
    // Pages whose decoded form a tag let go are kept as the file holds them, up to this many bytes
    // for the whole file (the pages let go longest ago go first): a page used again is decoded from
    // here instead of read. With the decoded pages of its tags (CdxTag::kCacheBudget each) this is
    // what an open index holds.
    static constexpr size_t kPageStoreBudget = size_t(16) << 20;
    // While other processes change the file at most locks, a stored page is of little use (each is
    // compared with the file before it is used, and the file's pages are at hand in the mapping): the
    // store keeps this much.
    static constexpr size_t kBusyStoreBudget = size_t(4) << 20;
    size_t pageStoreBytes() const { return storeBytes_; }
    // keep false: the store lets every page go and keeps none until it is switched on again (a
    // check that reads each page once).
    void keepPages(bool keep);
    // Every page of the file is a header, a node of one tag, or on the free list, exactly once.
    bool verifyPages(std::vector<std::string>& faults);

private:
    friend class CdxTag;
    friend class IndexHold;
    CdxFile() = default;
    // The outermost unlock itself (lockDepth_ 1): the pages written, the mark cleared, the lock let go or kept.
    bool unlockNow();
    // The write lock kept over by the thread's IndexHold (see workarea.h) is let go now: its pages are
    // written and, when a commit asked for it meanwhile, synced. False (the file marked interrupted,
    // the hold's result false) when they cannot be.
    bool letGo();
    // Lets go the files the thread's hold keeps that have been kept too long or that another station
    // waits for; false when the one given could not be written.
    static bool weighHolds(CdxFile* self);
    // Lets go the files the thread's hold keeps: other opens of the file (dev, ino) or, with every, all.
    static void letGoHeld(const CdxFile* self, bool every);
    bool heldOver_ = false;  // kept by the thread's hold: lockDepth_ 1, the pages not written yet
    bool syncOwed_ = false;  // a commit asked for a sync while the file was kept
    uint64_t holdSince_ = 0;
    bool loadDirectory();
    bool readPage(uint32_t off, unsigned char* buf, size_t len = 512);
    bool writePage(uint32_t off, const unsigned char* buf, size_t len = 512);
    uint32_t allocPage(uint32_t count = 1);
    void freePage(uint32_t off);
    void refreshEnd();
    bool readControl(uint32_t& root, uint32_t& freeHead, uint32_t& counter);
    // The write mark: while a change is under way, a word in the reserved part of the file header
    // says so (other software leaves these bytes as they are). Set at the first write lock, cleared once
    // every page of the change is written (shared: at each unlock; exclusive: at sync and close).
    static constexpr uint32_t kWriteMarkAt = 16;
    static constexpr uint32_t kWriteMark = 0x5752584F;  // "OXRW"
    // The mark of changes in place (see beginInPlace), beside the write mark, clear of the bytes other
    // software puts into the reserved part (Harbour: 16..23).
    static constexpr uint32_t kInPlaceAt = 24;
    static constexpr uint32_t kInPlaceMark = 0x5049584F;  // "OXIP"
    // The word at kInPlaceAt as the file holds it now (0 when it cannot be read).
    uint32_t inPlaceWord();
    // Clears the mark when no other open holds the lock of changes under way (this open's own read lock,
    // if any, turned into the write lock for it and let go).
    void clearInPlace();
    bool setWriteMark(bool on);
    bool startWrite();
    bool endWrite();
    // A write lock this open keeps after its unlock (see lockhold.h): osWrite_ says that the lock it
    // holds, or keeps, is a write lock; heldSince_ when it was taken, lookedAt_ when it last looked
    // for a waiting station; handOver_ that it let the lock go for one and stands back before it
    // takes it again.
    bool mayKeepLock();
    bool osWrite_ = false;
    int companionFd_ = -1;
    uint64_t companionOff_ = 0;
    bool handOver_ = false;
    uint64_t heldSince_ = 0;
    uint64_t lookedAt_ = 0;
    uint64_t dev_ = 0;
    uint64_t ino_ = 0;
    bool markSet_ = false;
    bool written_ = false;      // pages written since the last sync
    bool handed_ = false;       // the last flush was left to a later one (not known on the disk)
    bool inPlace_ = false;      // keys changed in place; the lock at kInPlaceLockOffset held
    bool commitsSync_ = false;  // a commit synced this file: pages are written through the file
    bool interrupted_ = false;
    bool foundMark_ = false;  // interrupted_ was set by another writer's mark (not by a failed flush of ours)
    std::string interruptedWhy_;
    uint64_t reservedTo_ = 0;
    // [0, backedTo_) has its blocks: written through the file, or set aside by reserve.
    uint64_t backedTo_ = 0;
    bool fail(std::string msg);
    bool damage(std::string msg);
    // [off, off + 512) as the file holds it: in the mapping when its chunk is held, else read into buf.
    const unsigned char* pageNow(uint32_t off, unsigned char* buf);
    // The page store (kPageStoreBudget): keepPage takes a page of tag `owner` (its header offset) as
    // the file held it at generation `checked`; takePage hands it back and forgets it.
    void keepPage(uint32_t off, uint32_t owner, const unsigned char* bytes, uint64_t checked);
    bool takePage(uint32_t off, uint32_t owner, std::string& bytes, uint64_t& checked);
    // The stored page as the file holds it now, left in the store (as used last); read from the file
    // into the store when it is not there. nullptr when it cannot be had (or not without the lock).
    const unsigned char* peekPage(uint32_t off, uint32_t owner);
    void dropPage(uint32_t off);
    struct StoredPage {
        std::array<unsigned char, 512> bytes;
        uint64_t checked = 0;
        uint64_t seq = 0;  // 0: the slot is free
        uint32_t off = 0;
        uint32_t owner = 0;
    };
    // A page with its slot, its queue entry and its place in slotOf_.
    static constexpr size_t kStoredPageCost = sizeof(StoredPage) + 24;
    StoredPage* stored(uint32_t off)
    {
        const size_t pn = off / 512;
        return pn < slotOf_.size() && slotOf_[pn] ? &slotAt(slotOf_[pn] - 1) : nullptr;
    }
    // The slots come in chunks as pages are kept: a file opened for a few pages (a posting's tables)
    // allocates a few, not the room of the whole budget. A slot never moves.
    static constexpr uint32_t kSlotChunk = 32;
    StoredPage& slotAt(uint32_t slot) { return chunks_[slot / kSlotChunk][slot % kSlotChunk]; }
    uint32_t addSlot();
    void freeSlot(StoredPage& p);
    void clearStore();
    // Counts the locks that found another process's change; every so many locks the room is shared
    // anew between store and mapping (see kBusyStoreBudget).
    void weighChanges(bool foreign);
    size_t storeSlots_ = kPageStoreBudget / kStoredPageCost;  // 0: nothing is kept
    bool keep_ = true;
    bool busy_ = false;
    uint32_t locksWeighed_ = 0;
    uint32_t foreignLocks_ = 0;
    std::vector<std::unique_ptr<StoredPage[]>> chunks_;
    uint32_t slotCount_ = 0;
    std::vector<uint32_t> freeSlots_;
    std::vector<uint32_t> slotOf_;   // page number -> slot + 1, 0: not stored
    std::deque<std::pair<uint32_t, uint64_t>> storeOrder_;  // slot and seq, oldest first; stale when seq differs
    size_t storeBytes_ = 0;
    uint64_t storeSeq_ = 0;
    bool unlockedRead_ = false;
    bool missed_ = false;

    int fd_ = -1;
    // The control fields are read, and pages written, through a mapping of the file. Its pages are the
    // file's cache, shared with every process: they are not let go (a budget made every page written
    // after a release fault again, and each release flushed the whole mapping).
    FileMap map_{FileMap::kNoBudget};
    std::string path_;
    CodePage cp_ = CodePage::CP850;
    bool readOnly_ = false;
    bool exclusive_ = false;
    std::string error_;
    uint32_t freeHead_ = 0;
    uint32_t counter_ = 0;
    uint32_t fileEnd_ = 0;
    // Counts the changes of other processes seen at a lock (shared opens): cached pages of an older
    // generation are compared with the file before use.
    uint64_t generation_ = 0;
    bool controlDirty_ = false;
    bool endKnown_ = false;
    bool damaged_ = false;
    int lockDepth_ = 0;
    bool lockWrite_ = false;
    std::unique_ptr<CdxTag> dir_;
    std::vector<std::unique_ptr<CdxTag>> tags_;
};

}  // namespace xb::dbe
