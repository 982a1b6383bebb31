// Orders of a work area: the CDX files (bags) opened with a table, the controlling order, scopes,
// seek, key positions, index creation, reindex and temporary indexes. The work area reaches it through
// the IndexLayer seam; the Xbase functions (OrdSetFocus, DbSeek …) reach it through OrderLayer::of.
//
// Failures are results: a method returns false (or 0) and error() tells why; Xbase functions raise it.
#pragma once

#include "platform/dbe/cdx_file.h"
#include "platform/dbe/indexlayer.h"
#include "platform/macro/error.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace xb::dbe {

class RecordSet;

// One end of a key range: open, or a seek value (a prefix of character keys) that the range starts
// or ends at, included unless strict.
struct KeyBound {
    bool open = true;
    std::string value;
    bool strict = false;
};

// What OrdCreate builds (INDEX ON … TAG … OF … FOR … UNIQUE DESCENDING).
struct OrderCreateSpec {
    std::string bag;       // index file; empty: the table's structural CDX
    std::string tag;       // empty: the bag's base name
    std::string keyText;   // the key expression as stored in the file
    Value keyBlock;        // NIL: compiled from keyText
    std::string forText;   // empty: every record
    Value forBlock;        // NIL: compiled from forText
    bool unique = false;
    bool descending = false;
    // The texts come from a file (a dictionary, an import): compiled with the key functions only.
    bool restricted = false;
    // Only the records of the controlling order within its scope (a browse's temporary sort).
    bool current = false;
    // The file is deleted when the work area closes it.
    bool temporary = false;
    Value progress;            // block evaluated every progressEvery keys with the number of keys so far
    uint32_t progressEvery = 0;
};

// Which end of the controlling order a scope bounds, in presentation order.
enum class ScopeEnd { Top = 0, Bottom = 1 };

class OrderLayer final : public IndexLayer {
public:
    OrderLayer();
    ~OrderLayer() override;

    // The layer installed in a work area, or nullptr; ensure installs an empty one when none is.
    static OrderLayer* of(WorkArea& wa);
    static OrderLayer& ensure(WorkArea& wa);
    // Opens the structural CDX when the table's header says it has one (the open hook of the engine).
    static bool openStructural(WorkArea& wa);

    const ErrorRef& error() const { return err_; }
    // Why the structural index was not opened with the table (repair opens only), else nullptr.
    const ErrorRef& openFailure() const { return openFailure_; }

    // --- Bags and orders ----------------------------------------------------------------------------
    // OrdListAdd: opens an index file (".cdx" added when there is no extension); the first order opened
    // into an area without a controlling order becomes the controlling one.
    bool addBag(WorkArea& wa, const std::string& file);
    // OrdListClear: closes every index file, the structural one included.
    void clearBags();
    // Number of orders, their names (1-based), and lookup by name (optionally within one bag); 0 = none.
    int orderCount() const { return int(orders_.size()); }
    std::string orderName(int n) const;
    int orderByName(std::string_view name, std::string_view bag = {}) const;
    std::string bagName(int n) const;  // file name of the order's bag, without directory
    std::string bagPath(int n) const;  // the same with its directory, as it was opened
    int focus() const { return focus_; }
    // OrdSetFocus: n = 0 chooses the natural order. Positions the cursor on the work area's record.
    bool setFocus(WorkArea& wa, int n);
    std::string keyText(int n) const;
    std::string forText(int n) const;
    bool unique(int n) const;
    KeyType keyType(int n) const;
    // The presentation direction of an order; setting it switches the read direction of the area.
    bool descending(int n) const;
    void setDescending(int n, bool on);

    // --- Creating, destroying, rebuilding ----------------------------------------------------------
    bool create(WorkArea& wa, const OrderCreateSpec& request);
    bool destroy(WorkArea& wa, int n);
    // OrdListRebuild: every open bag is written anew by bulk build (exclusive open only).
    bool rebuild(WorkArea& wa);

    // --- Scope, positions, wildcard search ---------------------------------------------------------
    // A scope bounds the controlling order at one end by a key value (a prefix for character keys);
    // NIL clears it. Returns the previous value.
    Value setScope(ScopeEnd end, const Value& v);
    Value scope(ScopeEnd end) const;
    // Key position of the area's record within order and scope (1-based, 0 when it is not in them),
    // and the number of keys in scope. Deleted records count, as other DBF software counts them.
    uint32_t keyNo(WorkArea& wa);
    uint32_t keyCount(WorkArea& wa);
    // Relative position 0..100 of the record within order and scope, and going to one.
    double position(WorkArea& wa);
    bool gotoPosition(WorkArea& wa, double percent);
    // The same read off the tree's pages instead of counted keys, for a scroll bar: exact at both ends of
    // the scope and among the keys of one page, monotonic, and a few page reads on any table.
    double roughPosition(WorkArea& wa);
    bool roughGotoPosition(WorkArea& wa, double percent);
    // Searches the controlling order for a key matching a pattern with * and ? (trailing blanks of the
    // key ignored): from the top, or after the current record when cont is set; an empty pattern
    // continues with the last one. Moves to the record found; false (and no move) when none matches.
    bool wildSeek(WorkArea& wa, const std::string& pattern, bool cont, bool backward = false);

    // Every tag against the table: each record whose FOR holds appears exactly once, with the key its
    // expression gives now, in order; the tree and page structure are sound. One line per fault.
    bool verify(WorkArea& wa, std::vector<std::string>& faults);
    // The current key of the area's record in the controlling order (NIL when none).
    Value currentKey(WorkArea& wa);

    // --- Filters answered from the tags ------------------------------------------------------------
    // The order can answer filter terms: its keys come from its key text, and it holds an entry for
    // every record (no FOR condition, not unique, not a temporary order).
    bool servesFilter(int n) const;
    size_t keyLen(int n) const;
    // Sets the record numbers of order n's entries whose keys lie between the bounds (compared on
    // each bound's length), read under the index lock. False when the tag cannot be read.
    bool collectRange(WorkArea& wa, int n, const KeyBound& lo, const KeyBound& hi, RecordSet& out);
    // The records the controlling order shows (its FOR condition and scope): false when that is every
    // record (natural order, or an order without FOR and scope), else out holds them.
    bool orderRecords(WorkArea& wa, RecordSet& out) override;
    // Moves whenever a change of one of the index files was finished, by this area or by another.
    uint64_t changeStamp();
    // Moves whenever orders come or go (their numbers then mean other orders).
    uint64_t layoutStamp() const { return layout_; }

    // --- IndexLayer ---------------------------------------------------------------------------------
    void beforeChange(WorkArea& wa, uint32_t recno) override;
    bool afterWrite(WorkArea& wa, uint32_t recno, bool appended) override;
    bool afterAppend(WorkArea& wa, uint32_t recno) override;
    bool beginRecordWrite(WorkArea& wa) override;
    void endRecordWrite(WorkArea& wa) override;
    bool keepAppendLock(int fd) override;
    bool appendLockKept(int fd) override;
    void dropAppendLock() override;
    // The new files are built beside the old ones and each put in place by one rename: a crash or a
    // failure leaves the old index as it was.
    bool markForRebuild(WorkArea& wa) override;
    bool rebuildAll(WorkArea& wa) override;
    bool buildBeside(WorkArea& wa, std::vector<FileMove>& moves) override;
    bool adoptBeside(WorkArea& wa) override;
    void dropBeside() override;
    void close() override;
    bool hasControllingOrder() const override { return focus_ > 0; }
    uint32_t top(WorkArea& wa) override;
    uint32_t bottom(WorkArea& wa) override;
    uint32_t next(WorkArea& wa) override;
    uint32_t prev(WorkArea& wa) override;
    void sync(WorkArea& wa, uint32_t recno) override;
    bool syncFiles(WorkArea& wa) override;
    bool handOverFiles(WorkArea& wa, std::vector<HandedFile>& out) override;
    bool changingInPlace() const override;
    bool endInPlace(WorkArea& wa) override;
    uint32_t seek(WorkArea& wa, const Value& key, bool soft, bool last, bool& found) override;

private:
    struct Bag;
    struct Order;
    struct Beside;
    bool fail(int genCode, std::string_view op, std::string description);
    // The index files this area's changes wrote forced to the disk, or (later) handed to a later flush.
    // letGoHeld: files a hold keeps are let go, so that their changes in place end now (at the close).
    bool syncBags(WorkArea& wa, std::vector<HandedFile>* later, bool letGoHeld = false);
    bool prepareOrder(WorkArea& wa, Bag& bag, CdxTag& tag, Value keyBlock, Value forBlock);
    void reportRefusal(const ErrorRef& e);
    bool evalKey(WorkArea& wa, Order& o, std::string& key, bool& in);
    bool collect(WorkArea& wa, Order& o, bool onlyCurrent, const Value& progress, uint32_t every,
                 std::vector<std::pair<std::string, uint32_t>>& out);
    // The same walk handing each key to sink, so that a caller can keep the keys in a compact form.
    bool collect(WorkArea& wa, Order& o, bool onlyCurrent, const Value& progress, uint32_t every,
                 const std::function<void(const std::string& key, uint32_t recno)>& sink);
    // Keys of every record for several orders in one pass over the table bytes, for the orders whose
    // key a KeyPlan computes and which have no FOR condition; done tells which orders were collected.
    bool collectPlanned(WorkArea& wa, const std::vector<Order*>& orders, std::vector<CdxKeyBlock>& out,
                        std::vector<bool>& done);
    bool lockAll(WorkArea& wa, bool write);
    void unlockAll();
    // The bag's index lock. A lock that finds the file left by a writer that ended inside a change
    // repairs it in place (repairInPlace) before the step goes on.
    [[nodiscard]] bool lockBag(WorkArea& wa, Bag& bag, bool write);
    // The bag's file was left by a writer that ended inside a change: every tag is loaded anew from the
    // table under the write lock (other processes wait meanwhile). False when it cannot be (read-only).
    // At the open the area goes to the top afterwards; in place the area stays where it is, with its
    // unwritten record, and the cursor is put on its record again.
    // trailing: the file is rebuilt because it trailed its table (trailsTable), checked again under the
    // write lock, instead of because it was marked.
    bool repairBag(WorkArea& wa, Bag& bag, bool trailing = false);
    bool repairInPlace(WorkArea& wa, Bag& bag);
    bool rebuildBag(WorkArea& wa, Bag& bag, bool trailing = false);
    // The bag's tags lack the key of the table's last record (as a power cut between the table's sync and
    // its index's leaves them). Read with the bag's lock held.
    bool trailsTable(WorkArea& wa, Bag& bag);
    // An entry of the root page of one of the bag's tags names a record beyond the table's end (as a table
    // emptied or cut behind its index's back leaves them). Read with the bag's lock held.
    bool beyondTable(WorkArea& wa, Bag& bag);
    // Puts the cursor on the entry (key, recno), or between entries where it would be.
    void placeCursor(Order& o, const std::string& key, uint32_t recno, bool in);
    Order* controlling() { return focus_ > 0 ? orders_[size_t(focus_ - 1)].get() : nullptr; }
    bool presentBackward(const Order& o) const;
    bool inScope(Order& o, const CdxCursor& c) const;
    bool scopeFirst(Order& o, CdxCursor& c);
    bool scopeLast(Order& o, CdxCursor& c);
    uint32_t land(WorkArea& wa, Order& o, bool ok);
    // A walk found the bag's file damaged: its orders are given up and the area reports the error.
    bool noteDamage(WorkArea& wa, Bag& bag);
    bool step(Order& o, bool forward);
    // A step answered from the cached leaf without the index lock; false when it needs the lock.
    bool quickStep(Order& o, bool forward, uint32_t& recno);
    Bag* findBag(const std::string& path);
    // structural: path is the table's structural index (else it is found out here).
    Bag* openBag(WorkArea& wa, const std::string& path, bool create, bool temporary, bool structural = false);
    // addBag for a path as it is spelled on disk.
    bool openBags(WorkArea& wa, const std::string& path, bool structural);
    void dropBag(Bag* bag);

    std::vector<std::unique_ptr<Bag>> bags_;
    std::vector<std::unique_ptr<Order>> orders_;
    int focus_ = 0;
    CdxCursor cur_;
    bool between_ = false;  // the record is not in the order; cur_ is the entry after its place
    // A change of focus leaves the cursor to be placed on the area's record when it is first used: a run
    // that switches orders only to seek reads no record for it.
    bool syncOwed_ = false;
    void settle(WorkArea& wa);
    bool building_ = false;
    // Set by prepareOrder when it refused an order from the file (a text beyond the key functions, a key
    // too long): the bag opens without that order.
    bool refused_ = false;
    Value scope_[2];
    std::string scopeKey_[2];
    uint32_t pendingRecno_ = 0;
    std::vector<std::pair<bool, std::string>> pendingOld_;  // per order: in the tag, key
    bool keepWritten_ = false;  // afterWrite leaves the keys it wrote as the pending old ones
    // The records this area appended since its index files last went to the disk, in order: a change of
    // their keys belongs to their append (an index a power cut leaves without them trails the table),
    // not to the records changed in place.
    std::vector<uint32_t> fresh_;
    std::string newKey_;        // afterWrite's, kept so that its buffer is not allocated per record
    std::string wildPattern_;
    ErrorRef err_;
    ErrorRef openFailure_;
    std::vector<std::unique_ptr<Beside>> beside_;
    uint64_t changes_ = 0;  // changes made through this layer (an exclusive file's counter lags)
    uint64_t layout_ = 0;
};

// Repair tools (dump, pack, reindex) open tables on this thread even when their structural index
// cannot be read: the table comes without orders and OrderLayer::openFailure() tells why.
void setRepairOpen(bool on);

// OrdSetFocus(order, bag) on the current work area: the order by name or number (a blank name or 0: the
// natural order); returns the name of the order that had the focus.
Value OrdSetFocus(const Value& which, const Value& bag = Value());

// Registers the order functions by their Xbase names and installs the open hook that opens the
// structural index with its table.
void registerOrderFunctions();

}  // namespace xb::dbe
