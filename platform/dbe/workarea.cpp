#include "platform/dbe/workarea.h"
#include "platform/dbe/filterplan.h"

#include "platform/dbe/changes.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/dbffile.h"
#include "platform/dbe/enginenote.h"
#include "platform/dbe/fieldcodec.h"
#include "platform/dbe/filelock.h"
#include "platform/dbe/memofile.h"
#include "platform/dbe/session.h"
#include "platform/dbe/tablefiles.h"

#include "platform/value/block.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <unistd.h>

namespace xb::dbe {

WorkArea::WorkArea() = default;

WorkArea::~WorkArea()
{
    if (dbf_) {
        flush();
        writeHeader();
        // A commit left to a batch is kept before the file goes.
        SyncBatch::forget(this);
        // Keys changed in place end on the disk with their records, else the next open rebuilds the index.
        if (index_ && index_->changingInPlace()) {
            // The memos first: a record on the disk never points past its memo file.
            const bool ok = (!memo_ || memo_->syncWritten()) && dbf_->sync() && index_->endInPlace(*this);
            tableHanded_ = tableHanded_ && !ok;
            if (!ok)
                engineNote(dbf_->path() + ": the table and its index could not be forced to the disk at the close");
        }
        dropLocks();
    }
    if (index_) {
        index_->dropAppendLock();
        index_->close();
    }
}

std::unique_ptr<WorkArea> WorkArea::open(const OpenSpec& request, ErrorRef& err, bool* shareFailure)
{
    if (shareFailure)
        *shareFailure = false;
    std::string path = resolveTableFile(request.path);
    // The error names the file itself (its file name): the reason does not repeat it.
    auto error = [&](int gen, const std::string& why) {
        err = makeError(gen, 0, "DbUseArea", why);
        err->subSystem = "DBFDBE";
        err->fileName = path;
        return nullptr;
    };
    std::string why;
    int gen = 0;
    auto dbf = DbfFile::open(path, request.readOnly, why, gen);
    if (!dbf)
        return error(gen, why);
    bool exclusive = !request.shared;
    if (!lockShareMode(dbf->fd(), exclusive)) {
        if (shareFailure)
            *shareFailure = true;
        return error(eg::SHARED, "file is in use by another work area");
    }
    std::unique_ptr<WorkArea> wa(new WorkArea);
    if (dbf->hasMemoFields()) {
        std::string memoPath = memoFileFor(path, false);
        wa->memo_ = MemoFile::open(memoPath, request.readOnly, why);
        if (!wa->memo_)
            return error(eg::OPEN, why);
        if (!lockShareMode(wa->memo_->fd(), exclusive)) {
            if (shareFailure)
                *shareFailure = true;
            return error(eg::SHARED, memoPath + ": file is in use by another work area");
        }
    }
    dbf->setReadAhead(exclusive);
    wa->dbf_ = std::move(dbf);
    wa->blank_ = blankRecord(wa->dbf_->fields(), wa->dbf_->header().recordLen);
    wa->shared_ = request.shared;
    wa->readOnly_ = request.readOnly;
    wa->alias_ = request.alias.empty() ? aliasFromPath(path) : upperAscii(request.alias);
    // A header left behind by a process that died while appending: the file counts.
    wa->dbf_->setCount(std::max(wa->dbf_->count(), wa->dbf_->countFromFile()));
    wa->goTop();
    wa->err_.reset();
    return wa;
}

const std::string& WorkArea::path() const { return dbf_->path(); }
const std::string& WorkArea::memoPath() const
{
    static const std::string none;
    return memo_ ? memo_->path() : none;
}
CodePage WorkArea::codePage() const { return dbf_->codePage(); }
int WorkArea::fieldCount() const { return int(dbf_->fields().size()); }
const FieldDesc& WorkArea::field(int pos) const { return dbf_->fields()[size_t(pos - 1)]; }
const Structure& WorkArea::structure() const { return dbf_->fields(); }
uint32_t WorkArea::headerLength() const { return dbf_->header().headerLen; }
uint32_t WorkArea::recordLength() const { return dbf_->header().recordLen; }

int WorkArea::fieldPos(std::string_view name) const
{
    std::string n = upperAscii(alltrim(name));
    const Structure& fs = dbf_->fields();
    for (size_t i = 0; i < fs.size(); ++i)
        if (fs[i].name == n)
            return int(i + 1);
    return 0;
}

bool WorkArea::fail(int genCode, std::string_view operation, std::string_view description)
{
    err_ = makeError(genCode, 0, operation, description);
    err_->subSystem = "DBFDBE";
    err_->fileName = dbf_ ? dbf_->path() : std::string();
    return false;
}

bool WorkArea::fail(const ErrorRef& e)
{
    err_ = e;
    return false;
}

uint32_t WorkArea::lastRec()
{
    if (shared_)
        dbf_->setCount(std::max(dbf_->count(), dbf_->countFromFile()));
    return dbf_->count();
}

bool WorkArea::deleted() const
{
    // The flag alone is read for a record not read yet: a walk hiding deleted records reads no record.
    if (bool d = false; unread_ && !eof_ && dbf_->deletedAt(recno_, d)) {
        ++flagReads_;
        return d;
    }
    return loadRecord() && !buf_.empty() && buf_[0] == '*';
}

bool WorkArea::unfilled() const
{
    if (eof_ || dirty_ || !loadRecord() || buf_.size() != blank_.size() || buf_.empty() || buf_[0] != '*')
        return false;
    return std::string_view(buf_).substr(1) == std::string_view(blank_).substr(1);
}

bool WorkArea::visible()
{
    if (eof_)
        return false;
    const FilterPlan::Verdict v = plan_ && !dirty_ ? plan_->verdict(recno_) : FilterPlan::Ask;
    if (v == FilterPlan::Fails)
        return false;
    if (deletedHidden() && deleted())
        return false;
    if (v == FilterPlan::Passes || filter_.isNil())
        return true;
    return evalHere(filter_).toBool();
}

FilterPlan* WorkArea::filterPlan()
{
    if (!plan_)
        return nullptr;
    if (!plan_->refresh(*this)) {
        // The orders changed (their numbers mean others now): the plan is made again.
        auto again = FilterPlan::make(*this, filterText_);
        if (again && again->refresh(*this))
            plan_ = std::move(again);
        else if (!again)
            plan_.reset();
    }
    return plan_.get();
}

VisibleCount::VisibleCount() = default;
VisibleCount::~VisibleCount() = default;

uint32_t WorkArea::countVisible()
{
    VisibleCount count;
    return countVisible(count, UINT32_MAX) ? count.counted() : 0;
}

bool WorkArea::countVisible(VisibleCount& c, uint32_t looks)
{
    if (c.done_)
        return true;
    if (c.failed_ || !flush()) {
        c.failed_ = true;
        return false;
    }
    const uint32_t keep = eof_ ? 0 : recno_;
    const bool keepBof = bof_;
    FilterPlan* plan = filterPlan();
    if (!c.begun_) {
        c.begun_ = true;
        c.last_ = lastRec();
        if (index_) {
            auto shown = std::make_unique<RecordSet>(c.last_);
            if (index_->orderRecords(*this, *shown))
                c.shown_ = std::move(shown);
        }
    }
    // Every record the order shows that the sets do not exclude; the block decides the others.
    uint32_t r = c.next_;
    while (r <= c.last_) {
        if (plan && plan->built()) {
            r = plan->nextCandidate(r, c.last_);
            if (r == 0)
                break;
        }
        if (c.shown_) {
            const uint32_t s = c.shown_->nextFrom(r);
            if (s == 0)
                break;
            if (s != r) {
                r = s;
                continue;
            }
        }
        if (looks == 0)
            break;
        --looks;
        readRecord(r);
        c.counted_ += visible() ? 1 : 0;
        ++r;
    }
    c.done_ = looks > 0 || r > c.last_;
    c.next_ = c.done_ ? c.last_ + 1 : r;
    // The order's cursor did not move: the record alone is placed back.
    readRecord(keep);
    bof_ = keepBof;
    return c.done_;
}

void WorkArea::setPhantom()
{
    recno_ = dbf_->count() + 1;
    buf_ = blank_;
    unread_ = false;
    eof_ = true;
    dirty_ = false;
    appended_ = false;
    pendingMemos_.clear();
}

bool WorkArea::readRecord(uint32_t recno)
{
    if (recno > dbf_->count() && shared_)
        lastRec();
    if (recno == 0 || recno > dbf_->count()) {
        setPhantom();
        return true;
    }
    recno_ = recno;
    eof_ = false;
    unread_ = true;
    return true;
}

bool WorkArea::loadRecord() const
{
    if (!unread_)
        return true;
    unread_ = false;
    ++reads_;
    if (dbf_->readRecord(recno_, buf_))
        return true;
    buf_ = blank_;
    return false;
}

WorkArea::Parked WorkArea::park()
{
    Parked p{recno_, bof_, eof_, found_, dirty_, appended_, unread_, std::move(buf_), std::move(pendingMemos_), err_};
    // Nothing is written while parked: the reads in between find no pending record.
    dirty_ = appended_ = false;
    pendingMemos_.clear();
    buf_ = blank_;
    unread_ = false;
    return p;
}

void WorkArea::unpark(Parked p)
{
    recno_ = p.recno;
    bof_ = p.bof;
    eof_ = p.eof;
    found_ = p.found;
    dirty_ = p.dirty;
    appended_ = p.appended;
    unread_ = p.unread;
    buf_ = std::move(p.buf);
    pendingMemos_ = std::move(p.memos);
    err_ = std::move(p.err);
}

bool WorkArea::recordsAt(uint32_t first, uint32_t count, std::string& out)
{
    if (!flush())
        return false;
    out.clear();
    uint32_t last = lastRec();
    if (first < 1 || first > last)
        return true;
    count = std::min(count, last - first + 1);
    return dbf_->readRecords(first, count, out) || fail(eg::READ, "DbGoto", "cannot read the records from " + std::to_string(first));
}

bool WorkArea::goTo(uint32_t recno)
{
    err_.reset();
    if (!flush())
        return false;
    found_ = false;
    bof_ = false;
    bool ok = readRecord(recno);
    if (index_)
        index_->sync(*this, recno_);
    return ok;
}

// Moves from the current record in direction dir (+1/-1) to the next visible one; false when none.
bool WorkArea::stepVisible(long dir)
{
    bool ordered = index_ && index_->hasControllingOrder();
    // A walk that passes over many hidden records in an order reads its index under one lock instead of
    // locking it again at every page it crosses (let go after a few dozen milliseconds, or at once when
    // another station waits for it).
    constexpr int kHoldAfter = 64;
    std::optional<IndexHold> hold;
    for (int passed = 0;; ++passed) {
        if (ordered && passed == kHoldAfter)
            hold.emplace();
        uint32_t next = 0;
        if (ordered) {
            next = dir > 0 ? index_->next(*this) : index_->prev(*this);
        } else if (dir > 0) {
            next = recno_ + 1;
            if (next > dbf_->count() && shared_)
                lastRec();
            if (next > dbf_->count())
                next = 0;
            else if (plan_)
                next = plan_->nextCandidate(next, dbf_->count());
        } else {
            next = recno_ > 1 ? std::min(recno_ - 1, dbf_->count()) : 0;
            if (next && plan_)
                next = plan_->prevCandidate(next);
        }
        if (next == 0)
            return false;
        if (!readRecord(next))
            return false;
        if (visible())
            return true;
    }
}

bool WorkArea::goTop() { return goEnd(true); }

bool WorkArea::goBottom() { return goEnd(false); }

// The first (top) or last visible record of the order; the phantom record with Bof set when none is.
bool WorkArea::goEnd(bool top)
{
    err_.reset();
    if (!flush())
        return false;
    if (shared_)
        lastRec();
    found_ = false;
    bof_ = false;
    filterPlan();
    bool ordered = index_ && index_->hasControllingOrder();
    uint32_t first = ordered ? (top ? index_->top(*this) : index_->bottom(*this))
                             : (top ? (dbf_->count() > 0 ? 1 : 0) : dbf_->count());
    if (first != 0 && readRecord(first) && (visible() || stepVisible(top ? +1 : -1)))
        return true;
    bool ok = err_ == nullptr;
    setPhantom();
    bof_ = true;
    return ok;
}

bool WorkArea::skip(long n)
{
    err_.reset();
    if (n == 0)
        return flush() && refresh();
    if (!flush())
        return false;
    found_ = false;
    bof_ = false;
    filterPlan();
    if (n > 0) {
        for (long i = 0; i < n && !eof_; ++i) {
            if (!stepVisible(+1)) {
                setPhantom();
                if (index_)
                    index_->sync(*this, recno_);
                break;
            }
        }
        return err_ == nullptr;
    }
    for (long i = 0; i < -n; ++i) {
        if (eof_) {
            // From the phantom record one step back is the last visible record.
            goBottom();
            if (eof_) {
                bof_ = true;
                break;
            }
            continue;
        }
        if (!stepVisible(-1)) {
            ErrorRef why = err_;  // a damaged order reports while the area goes on without it
            goTop();
            if (why)
                err_ = why;
            bof_ = true;
            break;
        }
    }
    return err_ == nullptr;
}

bool WorkArea::fieldGet(int pos, Value& out)
{
    if (pos < 1 || pos > fieldCount())
        return fail(eg::ARG, "FieldGet", "no field at position " + std::to_string(pos));
    if (!loadRecord())
        return fail(eg::READ, "FieldGet", "cannot read record " + std::to_string(recno_));
    const FieldDesc& f = field(pos);
    if (isMemoType(f.type))
        return memoGet(pos, out);
    out = decodeField(f, std::string_view(buf_).substr(f.offset, size_t(f.len)), codePage());
    return true;
}

Value WorkArea::fieldGet(int pos)
{
    Value v;
    if (!fieldGet(pos, v))
        return Value();
    return v;
}

bool WorkArea::memoGet(int pos, Value& out)
{
    auto pending = pendingMemos_.find(pos);
    if (pending != pendingMemos_.end()) {
        out = Value::memo(toUtf8(pending->second, codePage()));
        return true;
    }
    const FieldDesc& f = field(pos);
    uint32_t block = memoPointer(std::string_view(buf_).substr(f.offset, size_t(f.len)));
    std::string bytes, why;
    if (block != 0 && !memo_)
        return fail(eg::CORRUPTION, "FieldGet", "memo field " + f.name + " without a memo file");
    if (block != 0 && !memo_->read(block, bytes, why))
        return fail(eg::CORRUPTION, "FieldGet", "record " + std::to_string(recno_) + ", field " + f.name + ": " + why);
    out = Value::memo(toUtf8(bytes, codePage()));
    return true;
}

bool WorkArea::memoPastEnd(int pos)
{
    if (pos < 1 || pos > fieldCount() || !isMemoType(field(pos).type) || !loadRecord() || pendingMemos_.count(pos))
        return false;
    const FieldDesc& f = field(pos);
    const uint32_t block = memoPointer(std::string_view(buf_).substr(f.offset, size_t(f.len)));
    return block != 0 && memo_ && memo_->pastEnd(block);
}

Value WorkArea::blankValue(int pos) const
{
    const FieldDesc& f = field(pos);
    if (isMemoType(f.type))
        return Value::memo(std::string());
    std::string blank = blankRecord({f}, uint32_t(f.offset + size_t(f.len)));
    return decodeField(f, std::string_view(blank).substr(f.offset, size_t(f.len)), codePage());
}

bool WorkArea::isLocked(uint32_t recno) const
{
    return !shared_ || flocked_ || std::find(locks_.begin(), locks_.end(), recno) != locks_.end();
}

std::vector<uint32_t> WorkArea::lockedRecords() const { return locks_; }

bool WorkArea::someoneWantsAlone() const { return dbf_ && lockedElsewhere(dbf_->fd(), kAloneWishOffset); }

bool WorkArea::ensureWritable(std::string_view op)
{
    if (readOnly_)
        return fail(eg::READONLY, op, "table is open read-only");
    if (!isLocked(recno_))
        return fail(eg::UNLOCKED, op, "record " + std::to_string(recno_) + " is not locked");
    if (!dirty_ && index_ && !appended_)
        index_->beforeChange(*this, recno_);
    return true;
}

bool WorkArea::fieldPut(int pos, const Value& v)
{
    err_.reset();
    if (pos < 1 || pos > fieldCount())
        return fail(eg::ARG, "FieldPut", "no field at position " + std::to_string(pos));
    if (eof_)
        return true;  // assignments to the phantom record are dropped, as in the runtime
    if (!loadRecord())
        return fail(eg::READ, "FieldPut", "cannot read record " + std::to_string(recno_));
    const FieldDesc& f = field(pos);
    if (isMemoType(f.type)) {
        if (!v.isString())
            return fail(eg::DATATYPE, "FieldPut", "field " + f.name + " takes text, not " + v.typeName());
        if (!ensureWritable("FieldPut"))
            return false;
        pendingMemos_[pos] = fromUtf8(v.asStr(), codePage(), &lost_);
        dirty_ = true;
        return true;
    }
    // The value is put together apart (on the stack: a stored field length fits one byte) and enters
    // the buffer only when it could be encoded.
    char small[256];
    std::string large;
    char* bytes = small;
    if (f.len > int(sizeof small)) {
        large.resize(size_t(f.len));
        bytes = large.data();
    }
    std::memset(bytes, ' ', size_t(f.len));
    EncodeResult r = encodeField(f, v, codePage(), bytes, &lost_);
    if (r == EncodeResult::TypeMismatch)
        return fail(eg::DATATYPE, "FieldPut",
                    "field " + f.name + " (" + std::string(1, f.type) + ") cannot take a " + v.typeName() + " value");
    if (!ensureWritable("FieldPut"))
        return false;
    std::memcpy(buf_.data() + f.offset, bytes, size_t(f.len));
    dirty_ = true;
    if (r == EncodeResult::TooWide)
        return fail(eg::DATAWIDTH, "FieldPut", "value too wide for field " + f.name);
    return true;
}

namespace {

// Tables with memos this thread handed to flushes of their own (SyncBatch::flushLater) and the flushes.
thread_local std::vector<std::pair<TableId, std::weak_ptr<LaterFlush>>> t_handedMemos;

}  // namespace

void WorkArea::awaitHandedTable()
{
    // A record written while its table's flush runs may reach the disk with it, after the flush's memo
    // turn: its new memos wait until that flush has ended.
    for (auto it = t_handedMemos.begin(); it != t_handedMemos.end();) {
        const std::shared_ptr<LaterFlush> flush = it->second.lock();
        if (flush && it->first == dbf_->id())
            flush->wait();
        if (!flush || it->first == dbf_->id())
            it = t_handedMemos.erase(it);
        else
            ++it;
    }
}

bool WorkArea::writeMemos()
{
    if (!t_handedMemos.empty() && !pendingMemos_.empty())
        awaitHandedTable();
    for (auto& [pos, bytes] : pendingMemos_) {
        const FieldDesc& f = field(pos);
        char* dest = buf_.data() + f.offset;
        uint32_t old = memoPointer(std::string_view(dest, size_t(f.len)));
        uint32_t block = 0;
        std::string why;
        if (!bytes.empty()) {
            if (!memo_)
                return fail(eg::WRITE, "DbCommit", "memo field " + f.name + " without a memo file");
            if (!memo_->write(old, bytes, shared_, block, why))
                return fail(eg::WRITE, "DbCommit", why);
        }
        setMemoPointer(dest, f.len, block);
    }
    pendingMemos_.clear();
    return true;
}

bool WorkArea::flush(const std::string* following)
{
    if (!dirty_)
        return true;
    if (!writeMemos())
        return false;
    // The record and its keys change in one step under the index lock (see IndexLayer).
    if (index_ && !index_->beginRecordWrite(*this))
        return err_ ? false : fail(eg::WRITE, "DbCommit", "cannot lock the index for record " + std::to_string(recno_));
    bool ok = following ? dbf_->writeRecord(recno_, buf_ + *following) : dbf_->writeRecord(recno_, buf_);
    if (!ok) {
        const int saved = errno;
        dbf_->dropPartial(recno_ - 1);
        if (index_)
            index_->endRecordWrite(*this);
        errno = saved;
        return fail(eg::WRITE, "DbCommit", "cannot write record " + std::to_string(recno_) + ": " + std::strerror(errno));
    }
    dirty_ = false;
    unsynced_ = true;
    bool appended = appended_;
    appended_ = false;
    if (!index_) {
        noteTableChange(dbf_->id());
        return true;
    }
    crashPoint("record-written");
    ok = index_->afterWrite(*this, recno_, appended);
    index_->endRecordWrite(*this);
    // Counted once the keys are in place: a list that looks now finds the record where it belongs.
    noteTableChange(dbf_->id());
    // A damaged index reports itself through the area; the record is written all the same.
    if (!ok && !err_)
        return fail(eg::WRITE, "DbCommit", "index update failed for record " + std::to_string(recno_));
    return true;
}

bool WorkArea::append(bool releaseLocks)
{
    err_.reset();
    netErr_ = false;
    if (readOnly_)
        return fail(eg::READONLY, "DbAppend", "table is open read-only");
    std::string blank = blank_;
    uint32_t n = 0;
    if (!shared_) {
        // Nobody else sees the file: the record goes out with its first flush, the count with the
        // header at commit or close.
        if (!flush())
            return false;
        if (releaseLocks)
            dropLocks();
        n = dbf_->count() + 1;
    } else {
        // Without an index layer the previous record is written together with the new one, under the
        // header lock; with one, it is finished first (the index layer takes its own lock then).
        bool joint = dirty_ && !index_;
        if (joint ? !writeMemos() : !flush())
            return false;
        // The blank record and its keys appear in one step under the index lock: a crash in between
        // leaves the index marked, and the next open rebuilds it.
        if (index_ && !index_->beginRecordWrite(*this))
            return err_ ? false : fail(eg::APPENDLOCK, "DbAppend", "cannot lock the index");
        auto endIndex = [&] {
            if (index_)
                index_->endRecordWrite(*this);
        };
        int fd = dbf_->fd();
        // The append lock kept with the index lock since this area's last append: nobody has appended
        // since, and the count it left stands.
        const bool kept = keptCount_ > 0 && index_ && index_->appendLockKept(fd);
        auto releaseHeader = [&] {
            if (kept)
                index_->dropAppendLock();
            else
                unlockRange(fd, kHeaderLockOffset, 1);
            keptCount_ = 0;
        };
        if (!kept && !lockRange(fd, kHeaderLockOffset, 1, true, true)) {
            endIndex();
            netErr_ = true;
            return fail(eg::APPENDLOCK, "DbAppend", "cannot take the append lock");
        }
        // The header may lag behind other processes' appends; the file size does not.
        n = kept ? keptCount_ + 1 : dbf_->countFromFile() + 1;
        if (!flocked_ && !lockRange(fd, recordLockOffset(n), 1, true, false)) {
            releaseHeader();
            endIndex();
            netErr_ = true;
            flush();
            return fail(eg::APPENDLOCK, "DbAppend", "the new record is locked by another work area");
        }
        // On disk the new record stands deleted until its first write fills it (this area's buffer is not
        // deleted): an append killed in between leaves a deleted row, not a blank one that counts.
        std::string unfilled = blank;
        unfilled[0] = '*';
        bool ok = joint && recno_ + 1 == n ? flush(&unfilled) : flush() && dbf_->writeRecord(n, unfilled);
        if (!ok) {
            const int saved = errno;
            dbf_->dropPartial(n - 1);
            if (!flocked_)
                unlockRange(fd, recordLockOffset(n), 1);
            releaseHeader();
            endIndex();
            return err_ ? false
                        : fail(eg::WRITE, "DbAppend", std::string("cannot write the new record: ") + std::strerror(saved));
        }
        // With an index the append lock stays with the index lock (see lockhold.h).
        const bool keep = index_ && index_->keepAppendLock(fd);
        if (kept && !keep)
            index_->dropAppendLock();
        keptCount_ = keep ? n : 0;
        if (releaseLocks && !flocked_) {
            // Records 1..n-1 and the header lie in one range just above the new record's lock (the
            // header's byte left out when it is kept; a length of 0 would reach to the end).
            if (!keep)
                unlockRange(fd, recordLockOffset(n - 1), uint64_t(n));
            else if (n > 1)
                unlockRange(fd, recordLockOffset(n - 1), uint64_t(n - 1));
            locks_.clear();
        } else if (!keep) {
            unlockRange(fd, kHeaderLockOffset, 1);
        }
        if (!flocked_)
            locks_.push_back(n);
    }
    headerStale_ = true;
    dbf_->setCount(n);
    recno_ = n;
    buf_ = std::move(blank);
    unread_ = false;
    eof_ = bof_ = found_ = false;
    pendingMemos_.clear();
    if (shared_ && index_) {
        // Others see the blank record at once: its keys go into the index with it, so that a crash
        // before the values are written leaves no record the index lacks. The write-back then moves
        // the keys from the blank values to the new ones.
        const bool keyed = index_->afterAppend(*this, n);
        crashPoint("append-keys");
        index_->endRecordWrite(*this);
        if (!keyed)
            return err_ ? false : fail(eg::WRITE, "DbAppend", "index update failed for record " + std::to_string(n));
        appended_ = false;
    } else {
        appended_ = true;  // the index layer hears of the record when it is written
    }
    dirty_ = true;
    return true;
}

bool WorkArea::writeHeader()
{
    if (!headerStale_ || readOnly_)
        return true;
    bool ok = true;
    if (shared_) {
        int fd = dbf_->fd();
        // A kept append lock goes first: the unlock below would end it behind the index layer's back.
        if (index_)
            index_->dropAppendLock();
        keptCount_ = 0;
        if (!lockRange(fd, kHeaderLockOffset, 1, true, true))
            return fail(eg::APPENDLOCK, "DbCommit", "cannot take the header lock");
        ok = dbf_->writeCount(dbf_->countFromFile(), false);
        unlockRange(fd, kHeaderLockOffset, 1);
    } else {
        ok = dbf_->writeCount(dbf_->count(), true);
    }
    headerStale_ = !ok;
    return ok || fail(eg::WRITE, "DbCommit", "cannot write the header");
}

bool WorkArea::setDeletionFlag(char flag, std::string_view op)
{
    err_.reset();
    if (eof_)
        return true;
    if (!loadRecord())
        return fail(eg::READ, op, "cannot read record " + std::to_string(recno_));
    if (!ensureWritable(op))
        return false;
    buf_[0] = flag;
    dirty_ = true;
    return true;
}

bool WorkArea::deleteRecord() { return setDeletionFlag('*', "DbDelete"); }
bool WorkArea::recall() { return setDeletionFlag(' ', "DbRecall"); }

bool WorkArea::commit() { return commitWritten(false); }

bool WorkArea::commitAhead() { return commitWritten(true); }

bool WorkArea::commitWritten(bool ahead)
{
    err_.reset();
    if (!flush() || !writeHeader())
        return false;
    // The records are written: a time that could not be set only delays other stations' notice of them
    // until their next key.
    if (!dbf_->touchChanged())
        engineNote(dbf_->path() + ": the file's time could not be set after a change: " + std::strerror(errno));
    return !unsynced_ || SyncBatch::defer(this, ahead) || syncFile();
}

bool WorkArea::commitDurable()
{
    if (!commit())
        return false;
    SyncBatch::forget(this);
    return !unsynced_ || syncFile();
}

bool WorkArea::syncNow()
{
    err_.reset();
    if (!flush())
        return false;
    unsynced_ = true;
    // Memos another open wrote are not marked in this one's.
    if (memo_)
        memo_->owe();
    return syncFile();
}

bool WorkArea::handOverFiles(std::vector<HandedFile>& memos, std::vector<HandedFile>& tables,
                             std::vector<HandedFile>& indexes)
{
    if (memo_ && !memo_->handOver(memos))
        return fail(eg::WRITE, "DbCommit", "cannot flush the memo file to disk: " + std::string(std::strerror(errno)));
    if (unsynced_ && !dbf_->handOver(tables))
        return fail(eg::WRITE, "DbCommit", "cannot flush the table to disk: " + std::string(std::strerror(errno)));
    if (index_ && !index_->handOverFiles(*this, indexes))
        return false;
    tableHanded_ = tableHanded_ || unsynced_;
    unsynced_ = false;
    indexOwed_ = false;
    return true;
}

bool WorkArea::syncFile()
{
    // The memos before the records that point to them, the index files after the table (all that is
    // owed when the table went ahead).
    if (memo_ && !memo_->syncWritten())
        return fail(eg::WRITE, "DbCommit", "cannot flush the memo file to disk: " + std::string(std::strerror(errno)));
    // (A table whose last flush was left to a later one is flushed again: keys changed in place end with
    // the index's sync only when their records are on the disk.)
    if ((unsynced_ || tableHanded_) && !dbf_->sync())
        return fail(eg::WRITE, "DbCommit", "cannot flush the table to disk");
    tableHanded_ = false;
    // The index files after the table: a power cut between the two leaves an index that lacks keys of
    // the last records, never keys of records the table lost (keys changed in place are marked).
    if (index_ && !index_->syncFiles(*this))
        return false;
    unsynced_ = false;
    indexOwed_ = false;
    return true;
}

namespace {

// Plain thread-locals: the areas a thread's session closes at its exit may still ask for the batch.
thread_local int t_batchDepth = 0;
thread_local std::vector<WorkArea*>* t_pending = nullptr;
// The first t_ahead of t_pending were committed ahead of the rest.
thread_local size_t t_ahead = 0;

}  // namespace

SyncBatch::SyncBatch()
{
    if (t_batchDepth++ == 0)
        t_pending = new std::vector<WorkArea*>;
}

SyncBatch::~SyncBatch()
{
    if (--t_batchDepth > 0)
        return;
    flush();
    delete std::exchange(t_pending, nullptr);
}

bool SyncBatch::flush()
{
    // The index pages a hold keeps are written first: each index is synced after its table.
    bool ok = IndexHold::release();
    if (!t_pending)
        return ok;
    t_ahead = 0;
    for (WorkArea* wa : std::exchange(*t_pending, {}))
        ok = (!wa->owesSync() || wa->syncFile()) && ok;
    return ok;
}

bool SyncBatch::flushRecords()
{
    if (!t_pending)
        return true;
    // The memo files in a turn before the tables': a record on the disk never points past its memo file.
    std::vector<std::vector<HandedFile>> turns(2);
    // What was handed over and did not reach the disk is owed again: the next flush takes it.
    const auto oweMemos = [] {
        for (WorkArea* wa : *t_pending)
            if (wa->unsynced_ && wa->memo_)
                wa->memo_->owe();
    };
    for (WorkArea* wa : *t_pending) {
        if (!wa->unsynced_)
            continue;
        if ((wa->memo_ && !wa->memo_->handOver(turns[0])) || !wa->dbf_->handOver(turns[1])) {
            const int why = errno;
            for (const auto& turn : turns)
                for (const HandedFile& f : turn)
                    ::close(f.fd);
            oweMemos();
            return wa->fail(eg::WRITE, "DbCommit", "cannot flush to disk: " + std::string(std::strerror(why)));
        }
    }
    LaterFlush now;
    now.run(std::move(turns));
    if (!now.wait()) {
        oweMemos();
        if (!t_pending->empty())
            t_pending->front()->fail(eg::WRITE, "DbCommit", "cannot flush to disk: " + now.error_);
        return false;
    }
    for (WorkArea* wa : *t_pending)
        if (wa->unsynced_) {
            wa->unsynced_ = false;
            wa->tableHanded_ = false;
            wa->indexOwed_ = wa->index_ != nullptr;
        }
    return true;
}

std::shared_ptr<LaterFlush> SyncBatch::flushLater()
{
    std::shared_ptr<LaterFlush> later(new LaterFlush);
    std::vector<std::vector<HandedFile>> turns(3);
    bool ok = IndexHold::release();
    if (!ok)
        later->error_ = "index files kept by a hold could not be written";
    if (t_pending) {
        t_ahead = 0;
        for (WorkArea* wa : std::exchange(*t_pending, {})) {
            if (wa->unsynced_ && wa->memo_)
                t_handedMemos.emplace_back(wa->dbf_->id(), later);
            if (wa->owesSync() && !wa->handOverFiles(turns[0], turns[1], turns[2]) && ok) {
                ok = false;
                later->error_ = wa->lastError() ? wa->lastError()->description : "cannot flush a file to disk";
            }
        }
    }
    const bool any = !turns[0].empty() || !turns[1].empty() || !turns[2].empty();
    if (!ok || !any) {
        for (const auto& turn : turns)
            for (const HandedFile& f : turn)
                ::close(f.fd);
        later->ok_ = ok;
        later->ended_ = true;
        return later;
    }
    later->thread_ = std::thread(&LaterFlush::run, later.get(), std::move(turns));
    return later;
}

void LaterFlush::run(std::vector<std::vector<HandedFile>> turns)
{
    std::mutex done;
    for (const auto& turn : turns) {
        // The files of a turn at once: the file system joins their flushes. Each turn ends before the next
        // begins (a file a test wants last waits for the others of its turn).
        std::vector<size_t> first, last;
        for (size_t i = 0; i < turn.size(); ++i)
            (syncLast(turn[i].path) ? last : first).push_back(i);
        for (const std::vector<size_t>* group : {&first, &last}) {
            if (group->empty() || !ok_)
                continue;
            // Told in the order the files reached the disk.
            const auto one = [&](size_t i) {
                const int failed = ::fdatasync(turn[i].fd) == 0 ? 0 : errno;
                const std::lock_guard<std::mutex> lock(done);
                if (failed != 0 && ok_) {
                    ok_ = false;
                    error_ = turn[i].path + ": " + std::strerror(failed);
                } else if (failed == 0) {
                    synced_.push_back(turn[i].path);
                }
            };
            std::vector<std::thread> beside;
            for (size_t k = 1; k < group->size(); ++k)
                beside.emplace_back(one, (*group)[k]);
            one(group->front());
            for (std::thread& t : beside)
                t.join();
        }
    }
    for (const auto& turn : turns)
        for (const HandedFile& f : turn)
            ::close(f.fd);
    ended_.store(true, std::memory_order_release);
}

bool LaterFlush::ready() const { return ended_.load(std::memory_order_acquire); }

bool LaterFlush::wait()
{
    if (thread_.joinable())
        thread_.join();
    // Told here, on the thread that goes on from the flush.
    for (const std::string& path : std::exchange(synced_, {}))
        fileSynced(path);
    return ok_;
}

LaterFlush::~LaterFlush() { wait(); }

bool SyncBatch::defer(WorkArea* wa, bool ahead)
{
    if (!t_pending)
        return false;
    const auto it = std::find(t_pending->begin(), t_pending->end(), wa);
    const size_t at = size_t(it - t_pending->begin());
    if (at < t_ahead || (it != t_pending->end() && !ahead))
        return true;
    if (it != t_pending->end())
        t_pending->erase(it);
    if (ahead)
        t_pending->insert(t_pending->begin() + std::ptrdiff_t(t_ahead++), wa);
    else
        t_pending->push_back(wa);
    return true;
}

void SyncBatch::forget(WorkArea* wa)
{
    if (!t_pending)
        return;
    const auto it = std::find(t_pending->begin(), t_pending->end(), wa);
    if (it == t_pending->end())
        return;
    if (size_t(it - t_pending->begin()) < t_ahead)
        --t_ahead;
    t_pending->erase(it);
    if (wa->owesSync())
        wa->syncFile();
}

bool WorkArea::rollback()
{
    if (appended_) {
        // The record exists in the file already; it stays, blank, and is still announced when written.
        buf_ = blank_;
        unread_ = false;
        pendingMemos_.clear();
        return true;
    }
    dirty_ = false;
    pendingMemos_.clear();
    return readRecord(recno_);
}

bool WorkArea::refresh()
{
    if (!eof_)
        return rollback();
    return true;
}

bool WorkArea::lockRecordRaw(uint32_t recno)
{
    if (!shared_ || flocked_ || isLocked(recno))
        return true;
    if (!lockRange(dbf_->fd(), recordLockOffset(recno), 1, !readOnly_, false))
        return fail(eg::LOCK, "DbRLock", "record " + std::to_string(recno) + " is locked by another work area");
    locks_.push_back(recno);
    return true;
}

void WorkArea::dropLocks()
{
    if (!shared_)
        return;
    for (uint32_t r : locks_)
        unlockRange(dbf_->fd(), recordLockOffset(r), 1);
    locks_.clear();
    if (flocked_)
        unlockRange(dbf_->fd(), kFileLockOffset, kFileLockLength);
    flocked_ = false;
}

bool WorkArea::rlock()
{
    err_.reset();
    if (!flush())
        return false;
    dropLocks();
    if (eof_)
        return true;
    if (!lockRecordRaw(recno_))
        return false;
    return refresh();  // another process may have written the record before we got the lock
}

bool WorkArea::lockRecord(uint32_t recno)
{
    err_.reset();
    if (recno == 0 || recno > lastRec())
        return fail(eg::ARG, "DbRLock", "no record " + std::to_string(recno));
    if (recno == recno_ && !flush())
        return false;
    if (!lockRecordRaw(recno))
        return false;
    return recno == recno_ ? refresh() : true;
}

bool WorkArea::flock()
{
    err_.reset();
    if (!flush())
        return false;
    dropLocks();
    if (!shared_)
        return true;
    if (!lockRange(dbf_->fd(), kFileLockOffset, kFileLockLength, !readOnly_, false))
        return fail(eg::LOCK, "FLock", "the table is locked by another work area");
    flocked_ = true;
    lastRec();
    return refresh();
}

bool WorkArea::unlock()
{
    // The header count is written at commit and close, not at every unlock: in a shared table every
    // reader counts by the file size, and an exclusive one has no other reader (an open after a crash
    // counts by the file size as well).
    bool ok = flush();
    dropLocks();
    return ok;
}

bool WorkArea::unlockRecord(uint32_t recno)
{
    bool ok = recno != recno_ || flush();
    auto it = std::find(locks_.begin(), locks_.end(), recno);
    if (shared_ && it != locks_.end()) {
        unlockRange(dbf_->fd(), recordLockOffset(recno), 1);
        locks_.erase(it);
    }
    return ok;
}

namespace {

// The block says it is this text: "{|| text}" or the text itself, blanks aside.
bool blockIsText(const Value& block, std::string_view text)
{
    if (!block.isBlock() || text.empty())
        return false;
    auto squeeze = [](std::string_view s) {
        std::string out;
        for (char c : s)
            if (c != ' ' && c != '\t')
                out += c;
        if (out.size() > 4 && out.compare(0, 3, "{||") == 0 && out.back() == '}')
            out = out.substr(3, out.size() - 4);
        return out;
    };
    return squeeze(block.asBlock()->text()) == squeeze(text);
}

}  // namespace

void WorkArea::setFilter(Value block, std::string text)
{
    plan_.reset();
    filter_ = std::move(block);
    filterText_ = std::move(text);
    if (blockIsText(filter_, filterText_))
        plan_ = FilterPlan::make(*this, filterText_);
}

void WorkArea::clearFilter()
{
    plan_.reset();
    filter_ = Value();
    filterText_.clear();
}

Value WorkArea::evalHere(const Value& block)
{
    if (area_ == 0)
        return evalBlock(block);
    detail::SelectGuard guard(area_);
    return evalBlock(block);
}

bool WorkArea::zap()
{
    err_.reset();
    if (readOnly_ || shared_)
        return fail(readOnly_ ? eg::READONLY : eg::SHARED, "__dbZap", "the table must be open exclusively");
    dirty_ = false;
    pendingMemos_.clear();
    // The index files marked first, on the disk before the table is cut: a crash until the emptied files
    // are in place leaves them marked, and the next open rebuilds them from what the table holds.
    if (index_ && !index_->markForRebuild(*this))
        return false;
    crashPoint("zap-marked");
    // The table cut and on the disk before the memo file is replaced: a power cut never leaves records
    // pointing into an emptied memo file.
    if (!dbf_->truncateRecords(0) || (memo_ && !dbf_->sync()))
        return fail(eg::WRITE, "__dbZap", "cannot truncate the table: " + std::string(std::strerror(errno)));
    std::string why;
    if (memo_ && !memo_->reset(why))
        return fail(eg::WRITE, "__dbZap", "cannot empty the memo file: " + why);
    setPhantom();
    bof_ = true;
    noteTableChange(dbf_->id());
    if (index_ && !index_->rebuildAll(*this))
        return fail(eg::WRITE, "__dbZap", "index rebuild failed");
    // The emptied table reaches the disk as a commit does (now, or with the batch): rows written after
    // it elsewhere must not outlive a crash that brings back the rows it removed.
    unsynced_ = true;
    return SyncBatch::defer(this) || syncFile();
}

void WorkArea::setIndexLayer(std::unique_ptr<IndexLayer> layer)
{
    if (index_)
        index_->close();
    index_ = std::move(layer);
}

bool WorkArea::structuralIndexFlag() const { return (dbf_->header().flags & 0x01) != 0; }

bool WorkArea::setStructuralIndexFlag(bool on)
{
    if (readOnly_)
        return fail(eg::READONLY, "setStructuralIndexFlag", "table is open read-only");
    unsigned char f = dbf_->header().flags;
    f = on ? (f | 0x01) : (f & ~0x01);
    if (f == dbf_->header().flags)
        return true;
    return dbf_->writeFlags(f) || fail(eg::WRITE, "setStructuralIndexFlag", "cannot write the header");
}

bool WorkArea::lockIndexFile(int fd, bool exclusive) { return lockRange(fd, kHeaderLockOffset, 1, exclusive, true); }

void WorkArea::unlockIndexFile(int fd) { unlockRange(fd, kHeaderLockOffset, 1); }

bool WorkArea::seek(const Value& key, bool soft, bool last)
{
    err_.reset();
    if (!index_ || !index_->hasControllingOrder())
        return fail(eg::NOORDER, "DbSeek", "no controlling order");
    if (!flush())
        return false;
    bof_ = false;
    filterPlan();
    bool found = false;
    uint32_t r = index_->seek(*this, key, soft, last, found);
    if (r == 0 || !readRecord(r)) {
        setPhantom();
        found_ = false;
        return err_ == nullptr;
    }
    if (visible()) {
        found_ = found;
        return true;
    }
    // The record found is hidden: the matches run from the first to the last key equal to the seek
    // value; a visible one among them is still a hit, anything after it is not.
    uint32_t boundary = 0;
    if (found) {
        bool f2 = false;
        boundary = index_->seek(*this, key, false, !last, f2);
        index_->seek(*this, key, false, last, f2);
    }
    bool reached = !found;
    for (;;) {
        if (!reached && recno_ == boundary)
            reached = true;
        uint32_t next = last ? index_->prev(*this) : index_->next(*this);
        if (next == 0 || !readRecord(next)) {
            setPhantom();
            found_ = false;
            return true;
        }
        bool inMatches = !reached;
        if (visible()) {
            found_ = inMatches;
            if (!inMatches && !soft)
                setPhantom();
            return true;
        }
    }
}

}  // namespace xb::dbe
