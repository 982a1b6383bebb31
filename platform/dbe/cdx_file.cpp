// The CDX file: pages, the control fields of the file header, the tag directory, page allocation with
// the free list, and the index lock with its change counter.
#include "platform/dbe/cdx_file.h"
#include "platform/dbe/cdx_node.h"
#include "platform/dbe/enginenote.h"
#include "platform/dbe/fileio.h"
#include "platform/dbe/fileswap.h"
#include "platform/dbe/filelock.h"
#include "platform/dbe/lockhold.h"
#include "platform/dbe/workarea.h"
#include "platform/value/text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <linux/falloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xb::dbe {

namespace {

std::string dirKey(std::string_view name)
{
    std::string k = xb::upperAscii(name.substr(0, 10));
    k.resize(10, ' ');
    return k;
}

// The thread's IndexHold: its depth, the files it keeps (plain: files closed at the thread's exit may
// still look), and whether one could not be written when it was let go.
thread_local int t_holdDepth = 0;
thread_local std::vector<CdxFile*>* t_held = nullptr;
thread_local bool t_holdFailed = false;

}  // namespace

CdxFile::~CdxFile()
{
    if (fd_ >= 0) {
        if (heldOver_) {
            lockDepth_ = 1;  // a change under way ends with the file
            if (!letGo())
                engineNote(error());
        } else if (lockDepth_ > 0) {
            lockDepth_ = 1;
            unlockNow();
        }
        if (markSet_ && flush())
            endWrite();
        held::forget(this, true);
        ::close(fd_);
    }
}

bool CdxFile::fail(std::string msg)
{
    error_ = path_ + ": " + std::move(msg);
    return false;
}

bool CdxFile::damage(std::string msg)
{
    damaged_ = true;
    return fail("index damaged: " + std::move(msg));
}

bool CdxFile::readPage(uint32_t off, unsigned char* buf, size_t len)
{
    // Whole pages are decoded once into the node cache: a read costs less than touching a page of
    // the mapping for the first time. The control fields, read at every lock, come from the mapping.
    if (len < kCdxPageSize && map_.covers(uint64_t(off) + len)) {
        map_.use(off, len);
        std::memcpy(buf, map_.data() + off, len);
        return true;
    }
    ssize_t got = pread(fd_, buf, len, off);
    if (got != ssize_t(len))
        return fail("cannot read " + std::to_string(len) + " bytes at offset " + std::to_string(off) +
                    (got < 0 ? std::string(": ") + std::strerror(errno) : std::string(" (beyond the end)")));
    return true;
}

bool CdxFile::writePage(uint32_t off, const unsigned char* buf, size_t len)
{
    if (readOnly_)
        return fail("opened read-only");
    // The write mark alone needs no flush: a session that changed no key (a record written with its keys
    // as they were) leaves the pages as the last flush left them, and a mark that a power cut keeps
    // only makes the next open rebuild the index.
    if (!(off == kWriteMarkAt && len == 4))
        written_ = true;
    const uint64_t end = uint64_t(off) + len;
    // A page whose blocks exist (written through the file before, or set aside by reserve) is changed in
    // the mapping, unless this open's commits sync the file: each sync write-protects every page changed
    // in the mapping again, which costs more than the writes it saves. Any other page is written through
    // the file: a page the file system has no block for
    // (a hole, or past the end) would fault through the mapping when the disk is full. A short write is
    // continued, so that a full disk or a size limit reports its own error.
    if (end <= backedTo_ && !commitsSync_ && map_.writable() && map_.reach(end)) {
        map_.use(off, len);
        std::memcpy(map_.data() + off, buf, len);
    } else {
        if (!writeAt(fd_, reinterpret_cast<const char*>(buf), len, off))
            return fail("write failed at offset " + std::to_string(off) + ": " + std::strerror(errno));
        map_.grown(end);
        if (off <= backedTo_)
            backedTo_ = std::max(backedTo_, end);
    }
    fileEnd_ = std::max<uint32_t>(fileEnd_, uint32_t(off + ((len + kCdxPageSize - 1) / kCdxPageSize) * kCdxPageSize));
    return true;
}

bool CdxFile::readControl(uint32_t& root, uint32_t& freeHead, uint32_t& counter)
{
    unsigned char h[kWriteMarkAt + 4];
    if (!readPage(0, h, sizeof h))
        return false;
    root = getLE32(h);
    freeHead = getLE32(h + 4);
    if (freeHead == kCdxNone)
        freeHead = 0;
    counter = getBE32(h + 8);
    // The lock is ours: a mark found now was left by a writer that ended inside its change. A mark we
    // found before and that is gone now was cleared by the station that rebuilt the index meanwhile.
    const bool mark = getLE32(h + kWriteMarkAt) == kWriteMark;
    if (mark && !markSet_ && !interrupted_) {
        interrupted_ = true;
        foundMark_ = true;
        interruptedWhy_ = path_ + ": index damaged: a change was interrupted (a process ended while writing); "
                                  "the index is rebuilt when the table is next opened, or by a reindex";
    } else if (!mark && foundMark_ && interrupted_) {
        interrupted_ = false;
        foundMark_ = false;
    }
    return true;
}

bool CdxFile::setWriteMark(bool on)
{
    unsigned char m[4];
    putLE32(m, on ? kWriteMark : 0);
    if (!writePage(kWriteMarkAt, m, sizeof m))
        return false;
    markSet_ = on;
    return true;
}

bool CdxFile::startWrite()
{
    // A write session is marked in the file until its last page is written; an interrupted session's
    // mark stays until the index is rebuilt.
    if (markSet_ || interrupted_ || fileEnd_ < kWriteMarkAt + 4)
        return true;
    return setWriteMark(true);
}

bool CdxFile::endWrite()
{
    return !markSet_ || interrupted_ || setWriteMark(false);
}

uint32_t CdxFile::inPlaceWord()
{
    unsigned char m[4];
    return readAt(fd_, reinterpret_cast<char*>(m), sizeof m, kInPlaceAt) == sizeof m ? getLE32(m) : 0;
}

bool CdxFile::beginInPlace()
{
    if (inPlace_)
        return true;
    if (readOnly_)
        return fail("opened read-only");
    // Waits only for an open that clears the mark at this moment (it holds the write lock for no longer).
    if (!lockRange(fd_, kInPlaceLockOffset, 1, false, true))
        return fail(std::string("cannot take the lock of changes in place: ") + std::strerror(errno));
    inPlace_ = true;
    // On the disk before the record whose key changes can be: written through the file and forced now.
    unsigned char m[4];
    putLE32(m, kInPlaceMark);
    if (!writeAt(fd_, reinterpret_cast<const char*>(m), sizeof m, kInPlaceAt) || !syncData(fd_, path_))
        return fail(std::string("cannot mark a change in place: ") + std::strerror(errno));
    return true;
}

bool CdxFile::markForRebuild()
{
    if (readOnly_)
        return fail("opened read-only");
    unsigned char m[4];
    putLE32(m, kWriteMark);
    if (!writeAt(fd_, reinterpret_cast<const char*>(m), sizeof m, kWriteMarkAt) || !syncData(fd_, path_))
        return fail(std::string("cannot mark the index for its rebuild: ") + std::strerror(errno));
    // Left for the rebuild to replace: nothing of this open clears the mark again.
    interrupted_ = true;
    foundMark_ = false;
    interruptedWhy_ = path_ + ": index damaged: its table was being emptied; the index is rebuilt when the table "
                              "is next opened, or by a reindex";
    return true;
}

bool CdxFile::endInPlace(bool letGoHeld)
{
    if (!inPlace_)
        return true;
    if (heldOver_ && letGoHeld && lockDepth_ == 1 && !letGo())
        return false;
    // Inside a change, or kept by a hold: the keys are not all written yet.
    if (lockDepth_ > 0)
        return true;
    if ((written_ || handed_) && !sync())
        return false;
    inPlace_ = false;
    clearInPlace();
    unlockRange(fd_, kInPlaceLockOffset, 1);
    return true;
}

void CdxFile::clearInPlace()
{
    if (readOnly_ || !lockRange(fd_, kInPlaceLockOffset, 1, true, false))
        return;
    if (inPlaceWord() == kInPlaceMark) {
        // Not forced: a mark that a power cut keeps only makes the next open rebuild the index.
        const unsigned char zero[4] = {0, 0, 0, 0};
        if (!writeAt(fd_, reinterpret_cast<const char*>(zero), sizeof zero, kInPlaceAt))
            engineNote(path_ + ": the mark of changes in place could not be cleared: " + std::strerror(errno) +
                       "; the index is rebuilt when the table is next opened");
    }
    unlockRange(fd_, kInPlaceLockOffset, 1);
}

bool CdxFile::leftInPlace()
{
    return !inPlace_ && inPlaceWord() == kInPlaceMark && !lockedElsewhere(fd_, kInPlaceLockOffset);
}

bool CdxFile::settleRepair()
{
    if (inPlace_ || inPlaceWord() != kInPlaceMark || lockedElsewhere(fd_, kInPlaceLockOffset))
        return true;
    if (!sync())
        return false;
    clearInPlace();
    return true;
}

bool CdxFile::reserve(uint64_t bytes)
{
    // Blocks beyond the end are set aside without growing the file: the pages written into them later
    // cannot fail for want of space, so a change either fails before anything is written or completes.
    if (!endKnown_)
        refreshEnd();
    const uint64_t from = fileEnd_;
    if (from + bytes <= reservedTo_)
        return true;
    const uint64_t len = bytes + (uint64_t(64) << 10);
    if (fallocate(fd_, FALLOC_FL_KEEP_SIZE, off_t(from), off_t(len)) != 0) {
        if (errno == EOPNOTSUPP || errno == ENOSYS)
            return true;  // the file system cannot set blocks aside: writes report a full disk themselves
        return fail(std::string("no room for the index: ") + std::strerror(errno));
    }
    reservedTo_ = from + len;
    // Below the end every page was written or lies in room a writer set aside before it wrote.
    backedTo_ = std::max(backedTo_, reservedTo_);
    return true;
}

bool CdxFile::makeWritable()
{
    if (!readOnly_)
        return true;
    if (lockDepth_ > 0)
        return fail("internal: the index is made writable while locked");
    held::forget(this, true);
    // The same descriptor number comes to stand for a writable open of the file (no lock is held on the
    // old one now; the share lock is taken on the new one first).
    int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return fail(std::string("cannot open for the repair: ") + std::strerror(errno));
    if (flock(fd, (exclusive_ ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 || ::dup2(fd, fd_) < 0) {
        ::close(fd);
        return fail("cannot open for the repair: in use");
    }
    ::close(fd);
    readOnly_ = false;
    return true;
}

void CdxFile::beginRepair()
{
    // Every tag forgets its tree, and every page that is neither a header nor part of the tag directory
    // goes on a new free list; the caller then loads each tag anew.
    for (auto& t : tags_) {
        t->dropCache();
        t->root_ = 0;
    }
    clearStore();
    refreshEnd();
    std::vector<uint32_t> keep = {0, 512};
    dir_->collectPages(dir_->root_, keep);
    for (auto& t : tags_)
        keep.insert(keep.end(), {t->header_, t->header_ + 512});
    std::sort(keep.begin(), keep.end());
    freeHead_ = 0;
    for (uint32_t off = fileEnd_; off >= 1024 + kCdxPageSize;) {
        off -= kCdxPageSize;
        if (!std::binary_search(keep.begin(), keep.end(), off))
            freePage(off);
    }
    controlDirty_ = true;
}

void CdxFile::endRepair()
{
    interrupted_ = false;
    foundMark_ = false;
    damaged_ = false;
    error_.clear();
    markSet_ = true;  // the mark left behind goes once the rebuilt tags are written
}

uint32_t CdxFile::allocPage(uint32_t count)
{
    // The end is asked for once per lock: another process may have grown the file and put pages of
    // its new end on the free list since we last knew it.
    if (!endKnown_)
        refreshEnd();
    if (count == 1 && freeHead_ != 0) {
        uint32_t off = freeHead_;
        unsigned char next[4];
        if (off % kCdxPageSize || off < 1024 || off >= fileEnd_ || !readPage(off, next, 4)) {
            fail("free page list damaged at " + std::to_string(off));
            freeHead_ = 0;  // abandon the chain rather than hand out a live page
        } else {
            freeHead_ = getLE32(next) == kCdxNone ? 0 : getLE32(next);
            controlDirty_ = true;
            return off;
        }
    }
    uint32_t off = fileEnd_;
    fileEnd_ += count * uint32_t(kCdxPageSize);
    return off;
}

void CdxFile::refreshEnd()
{
    struct stat st {};
    if (fstat(fd_, &st) == 0)
        fileEnd_ = std::max(fileEnd_, uint32_t(st.st_size));
    endKnown_ = true;
}

void CdxFile::freeSlot(StoredPage& p)
{
    uint32_t& slot = slotOf_[p.off / kCdxPageSize];
    freeSlots_.push_back(slot - 1);
    slot = 0;
    p.seq = 0;
    storeBytes_ -= kStoredPageCost;
}

uint32_t CdxFile::addSlot()
{
    if (slotCount_ % kSlotChunk == 0)
        chunks_.push_back(std::make_unique<StoredPage[]>(kSlotChunk));
    return slotCount_++;
}

void CdxFile::keepPage(uint32_t off, uint32_t owner, const unsigned char* bytes, uint64_t checked)
{
    const size_t kSlots = storeSlots_;
    if (kSlots == 0)
        return;
    StoredPage* p = stored(off);
    if (!p) {
        // A full store lets the page it was given longest ago go.
        while (slotCount_ - freeSlots_.size() >= kSlots && !storeOrder_.empty()) {
            auto [slot, seq] = storeOrder_.front();
            storeOrder_.pop_front();
            if (slotAt(slot).seq == seq)
                freeSlot(slotAt(slot));
        }
        uint32_t slot;
        if (!freeSlots_.empty()) {
            slot = freeSlots_.back();
            freeSlots_.pop_back();
        } else {
            slot = addSlot();
        }
        p = &slotAt(slot);
        const size_t pn = off / kCdxPageSize;
        if (pn >= slotOf_.size())
            slotOf_.resize(std::max(pn + 1, slotOf_.size() * 5 / 4), 0);
        slotOf_[pn] = slot + 1;
        p->off = off;
        storeBytes_ += kStoredPageCost;
    }
    std::memcpy(p->bytes.data(), bytes, kCdxPageSize);
    p->checked = checked;
    p->owner = owner;
    p->seq = ++storeSeq_;
    storeOrder_.emplace_back(slotOf_[off / kCdxPageSize] - 1, p->seq);
    // Pages used again leave their old queue entries behind: the queue is cleared of them now and then.
    if (storeOrder_.size() > 4 * kSlots + 1024) {
        std::deque<std::pair<uint32_t, uint64_t>> live;
        for (auto& e : storeOrder_)
            if (slotAt(e.first).seq == e.second)
                live.push_back(e);
        storeOrder_.swap(live);
    }
}

void CdxFile::keepPages(bool keep)
{
    keep_ = keep;
    storeSlots_ = keep ? (busy_ ? kBusyStoreBudget : kPageStoreBudget) / kStoredPageCost : 0;
    if (!keep)
        clearStore();
}

void CdxFile::clearStore()
{
    // Released, not only emptied.
    std::vector<std::unique_ptr<StoredPage[]>>().swap(chunks_);
    slotCount_ = 0;
    freeSlots_ = {};
    slotOf_ = {};
    storeOrder_ = {};
    storeBytes_ = 0;
}

void CdxFile::weighChanges(bool foreign)
{
    foreignLocks_ += foreign ? 1 : 0;
    if (++locksWeighed_ < 1024)
        return;
    // Busy from half of the locks on, quiet again below an eighth: no back and forth at the border.
    const bool busy = busy_ ? foreignLocks_ * 8 > locksWeighed_ : foreignLocks_ * 2 > locksWeighed_;
    locksWeighed_ = foreignLocks_ = 0;
    if (busy == busy_)
        return;
    busy_ = busy;
    // Nothing handed out of the store is in use at an outermost lock.
    clearStore();
    keepPages(keep_);
}

bool CdxFile::takePage(uint32_t off, uint32_t owner, std::string& bytes, uint64_t& checked)
{
    StoredPage* p = stored(off);
    if (!p)
        return false;
    const bool mine = p->owner == owner;
    if (mine) {
        bytes.assign(reinterpret_cast<const char*>(p->bytes.data()), kCdxPageSize);
        checked = p->checked;
    }
    freeSlot(*p);
    return mine;
}

const unsigned char* CdxFile::peekPage(uint32_t off, uint32_t owner)
{
    StoredPage* p = stored(off);
    if (p && p->owner != owner) {
        freeSlot(*p);
        p = nullptr;
    }
    if (p && p->checked != generation_) {
        // Kept before another process's change: the file decides.
        unsigned char buf[kCdxPageSize];
        const unsigned char* now = unlockedRead_ ? nullptr : pageNow(off, buf);
        if (!now)
            return nullptr;
        std::memcpy(p->bytes.data(), now, kCdxPageSize);
        p->checked = generation_;
    }
    if (!p) {
        unsigned char buf[kCdxPageSize];
        if (unlockedRead_ || off % kCdxPageSize || off < 1024 || !readPage(off, buf))
            return nullptr;
        keepPage(off, owner, buf, generation_);
        p = stored(off);
    } else {
        // A page used again goes to the back of the queue, unless it is near the back already.
        if (p->seq + storeSlots_ / 4 < storeSeq_) {
            p->seq = ++storeSeq_;
            storeOrder_.emplace_back(slotOf_[off / kCdxPageSize] - 1, p->seq);
        }
    }
    return p ? p->bytes.data() : nullptr;
}

void CdxFile::dropPage(uint32_t off)
{
    if (StoredPage* p = stored(off))
        freeSlot(*p);
}

bool CdxFile::beginUnlocked()
{
    if (exclusive_ || lockDepth_ > 0 || !unchangedSinceLock())
        return false;
    unlockedRead_ = true;
    missed_ = false;
    return true;
}

bool CdxFile::endUnlocked()
{
    unlockedRead_ = false;
    return !missed_;
}

void CdxFile::freePage(uint32_t off)
{
    dropPage(off);
    unsigned char page[kCdxPageSize] = {};
    putLE32(page, freeHead_);
    writePage(off, page);
    freeHead_ = off;
    controlDirty_ = true;
}

const unsigned char* CdxFile::pageNow(uint32_t off, unsigned char* buf)
{
    // Only a chunk the mapping holds already is read through it: with several writers every lock
    // compares pages all over the file, and faulting their chunks in costs more than a read each.
    if (map_.resident(off, kCdxPageSize) && map_.covered(uint64_t(off) + kCdxPageSize))
        return reinterpret_cast<const unsigned char*>(map_.data()) + off;
    return readPage(off, buf) ? buf : nullptr;
}

std::unique_ptr<CdxFile> CdxFile::open(const std::string& path, bool exclusive, bool readOnly, CodePage cp,
                                       std::string& error)
{
    std::unique_ptr<CdxFile> f(new CdxFile());
    f->path_ = path;
    f->cp_ = cp;
    f->readOnly_ = readOnly;
    f->exclusive_ = exclusive;
    f->fd_ = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (f->fd_ < 0) {
        error = path + ": cannot open: " + std::strerror(errno);
        return nullptr;
    }
    if (flock(f->fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        error = path + ": in use by another " + std::string(exclusive ? "user" : "exclusive user");
        return nullptr;
    }
    struct stat st {};
    fstat(f->fd_, &st);
    if (st.st_size < off_t(3 * kCdxPageSize) || st.st_size % off_t(kCdxPageSize)) {
        error = path + ": not a compound index (size " + std::to_string(st.st_size) + ")";
        return nullptr;
    }
    f->fileEnd_ = uint32_t(st.st_size);
    f->backedTo_ = uint64_t(st.st_size);
    f->dev_ = uint64_t(st.st_dev);
    f->ino_ = uint64_t(st.st_ino);
    f->map_.mapLater(f->fd_);
    // An exclusive open reads the control fields only here: its locks never look at the file.
    uint32_t root = 0;
    if ((exclusive && !f->readControl(root, f->freeHead_, f->counter_)) || !f->lock(false) || !f->loadDirectory()) {
        error = f->error_;
        return nullptr;
    }
    f->unlock();
    return f;
}

std::unique_ptr<CdxFile> CdxFile::create(const std::string& path, bool exclusive, CodePage cp, std::string& error,
                                         int fd)
{
    std::unique_ptr<CdxFile> f(new CdxFile());
    f->path_ = path;
    f->cp_ = cp;
    f->exclusive_ = exclusive;
    f->fd_ = fd >= 0 ? fd : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (f->fd_ < 0) {
        error = path + ": cannot create: " + std::strerror(errno);
        return nullptr;
    }
    // The file is emptied: nobody else may hold it open (their mapping would lose its pages).
    if (flock(f->fd_, LOCK_EX | LOCK_NB) != 0 || (!exclusive && flock(f->fd_, LOCK_SH | LOCK_NB) != 0)) {
        error = path + ": in use by another user";
        return nullptr;
    }
    struct stat st {};
    if (fstat(f->fd_, &st) == 0) {
        f->dev_ = uint64_t(st.st_dev);
        f->ino_ = uint64_t(st.st_ino);
    }
    f->map_.map(f->fd_);
    if (!f->lock(true) || !f->truncate()) {
        error = f->error_;
        return nullptr;
    }
    if (!f->unlock()) {
        error = f->error_;
        return nullptr;
    }
    return f;
}

bool CdxFile::truncate()
{
    if (readOnly_)
        return fail("opened read-only");
    // Nothing of the mapping lies inside the file any more; writes grow it again.
    map_.truncated();
    if (ftruncate(fd_, 0) != 0)
        return fail(std::string("cannot truncate: ") + std::strerror(errno));
    tags_.clear();
    // A new file: whatever the old one's mark said is gone with it.
    interrupted_ = false;
    foundMark_ = false;
    damaged_ = false;
    chunks_.clear();
    slotCount_ = 0;
    freeSlots_.clear();
    slotOf_.clear();
    storeOrder_.clear();
    storeBytes_ = 0;
    fileEnd_ = 0;
    backedTo_ = 0;
    reservedTo_ = 0;
    freeHead_ = 0;
    dir_ = std::make_unique<CdxTag>(*this, 0, KeyType::Character);
    dir_->root_ = 1024;
    dir_->keyLen_ = 10;
    dir_->options_ = 0xE0;
    unsigned char h[1024];
    dir_->writeHeader(h);
    putBE32(h + 8, ++counter_);
    if (!writePage(0, h, sizeof h))
        return false;
    CdxNode root;
    root.off = 1024;
    root.attr = kAttrRoot | kAttrLeaf;
    unsigned char page[kCdxPageSize];
    encodeNode(root, 10, ' ', dir_->order_, page);
    controlDirty_ = true;
    return writePage(1024, page);
}

bool CdxFile::loadDirectory()
{
    dir_ = std::make_unique<CdxTag>(*this, 0, KeyType::Character);
    if (!dir_->readHeader())
        return false;
    if (dir_->keyLen_ != 10)
        return damage("tag directory has key length " + std::to_string(dir_->keyLen_));
    tags_.clear();
    CdxCursor c;
    std::set<uint32_t> seen;
    for (bool ok = dir_->first(c); ok; ok = dir_->next(c)) {
        if (!seen.insert(c.recno).second || c.recno % kCdxPageSize || c.recno < 1024 || c.recno + 1024 > fileEnd_)
            return damage("tag directory points outside the file");
        auto t = std::make_unique<CdxTag>(*this, c.recno, KeyType::Character);
        if (!t->readHeader())
            return false;
        t->name_ = std::string(xb::rtrim(dir_->keyOf(c)));
        tags_.push_back(std::move(t));
    }
    if (!error_.empty())
        return false;
    // Orders are numbered in creation order, which is the order of their headers in the file.
    std::sort(tags_.begin(), tags_.end(),
              [](const auto& a, const auto& b) { return a->headerOffset() < b->headerOffset(); });
    return true;
}

CdxTag* CdxFile::tag(std::string_view name) const
{
    std::string k = dirKey(name);
    for (auto& t : tags_)
        if (dirKey(t->name()) == k)
            return t.get();
    return nullptr;
}

CdxTag* CdxFile::addTag(const CdxTagDef& def)
{
    if (def.name.empty() || def.name.size() > 10) {
        fail("tag name must have 1 to 10 characters: \"" + def.name + "\"");
        return nullptr;
    }
    if (def.keyLen < 1 || def.keyLen > 240) {
        fail("key length " + std::to_string(def.keyLen) + " of tag " + def.name + " is not within 1..240");
        return nullptr;
    }
    if (def.keyExpr.size() + def.forExpr.size() + 2 > 512) {
        fail("key and FOR expressions of tag " + def.name + " are too long");
        return nullptr;
    }
    if (tag(def.name) && !removeTag(def.name))
        return nullptr;
    uint32_t header = allocPage(2);
    auto t = std::make_unique<CdxTag>(*this, header, def.type);
    t->name_ = std::string(xb::rtrim(dirKey(def.name)));
    t->keyExpr_ = def.keyExpr;
    t->forExpr_ = def.forExpr;
    t->keyLen_ = def.keyLen;
    t->options_ = uint8_t(0x60 | (def.unique ? 0x01 : 0) | (def.forExpr.empty() ? 0 : 0x08));
    t->descending_ = def.descending;
    CdxNode* root = t->newNode(kAttrRoot | kAttrLeaf);
    if (!root)
        return nullptr;
    t->root_ = root->off;
    unsigned char h[1024];
    t->writeHeader(h);
    if (!writePage(header, h, sizeof h) || !dir_->insert(dirKey(def.name), header))
        return nullptr;
    tags_.push_back(std::move(t));
    return tags_.back().get();
}

bool CdxFile::removeTag(std::string_view name)
{
    auto it = std::find_if(tags_.begin(), tags_.end(), [&](const auto& t) { return dirKey(t->name()) == dirKey(name); });
    if (it == tags_.end())
        return fail("no tag " + std::string(name));
    CdxTag& t = **it;
    // Pages of a damaged tree are left where they are rather than freed twice.
    std::vector<uint32_t> pages;
    if (t.collectPages(t.root_, pages))
        for (uint32_t off : pages)
            freePage(off);
    freePage(t.header_ + uint32_t(kCdxPageSize));
    freePage(t.header_);
    if (!dir_->remove(dirKey(name), t.header_))
        return fail("tag " + std::string(name) + " missing from the directory");
    tags_.erase(it);
    return true;
}

bool CdxFile::lock(bool write)
{
    if (write && readOnly_)
        return fail("opened read-only");
    // A read lock a hold keeps is not raised to a write lock (two stations raising theirs would wait for
    // each other): it is let go, and the write lock taken as at any outermost lock.
    if (write && !lockWrite_ && heldOver_ && lockDepth_ == 1)
        letGo();
    if (lockDepth_ > 0) {
        if (write && !lockWrite_) {
            if (!exclusive_ && !osWrite_) {
                if (!lockRange(fd_, kHeaderLockOffset, 1, true, true))
                    return fail(std::string("index lock failed: ") + std::strerror(errno));
                osWrite_ = true;
                heldSince_ = monotonicNs();
            }
            lockWrite_ = true;
            if (!startWrite()) {
                lockWrite_ = false;
                return false;
            }
        }
        ++lockDepth_;
        return true;
    }
    if (exclusive_) {
        lockDepth_ = 1;
        lockWrite_ = write;
        if (write && !startWrite()) {
            lockDepth_ = 0;
            lockWrite_ = false;
            return false;
        }
        return true;
    }
    // Another open of the file that this thread's hold keeps would make us wait for ourselves.
    if (t_held && !t_held->empty())
        letGoHeld(this, false);
    // A write lock kept since our own last change: nobody else can have changed the file meanwhile.
    if (held::resume(this)) {
        // The companion lock, when there is one, went nowhere either.
        lockDepth_ = 1;
        lockWrite_ = write;
        if (write && !startWrite()) {
            unlock();
            return false;
        }
        return true;
    }
    // Let go meanwhile (when it was kept): the companion lock went with it.
    companionFd_ = -1;
    if (handOver_) {
        handOver_ = false;
        held::standBack(fd_);
    }
    // Before it waits, the thread lets go what its hold keeps: two holds never wait for each other.
    if (!held::acquire(this, fd_, dev_, ino_, write, [] { letGoHeld(nullptr, true); }))
        return fail(std::string("index lock failed: ") + std::strerror(errno));
    osWrite_ = write;
    heldSince_ = lookedAt_ = monotonicNs();
    lockDepth_ = 1;
    lockWrite_ = write;
    if (fileEnd_ == 0)
        refreshEnd();
    uint32_t root = 0, freeHead = 0, counter = 0;
    if (fileEnd_ > 0 && !readControl(root, freeHead, counter)) {
        unlock();
        return false;
    }
    // Another process changed the file since we cached it: every cached page may be stale.
    const bool foreign = dir_ && (counter != counter_ || freeHead != freeHead_);
    if (foreign) {
        ++generation_;
        dir_->foreignChange();
        for (auto& t : tags_)
            t->foreignChange();
    }
    // The file size matters only when a page is added at the end (allocPage and reserve ask for it
    // then). Pages are added only by a writer, and a writer moves the change counter: while the counter
    // stands, the end known from our own last lock is still the end.
    if (foreign || !dir_)
        endKnown_ = false;
    weighChanges(foreign);
    counter_ = counter;
    freeHead_ = freeHead;
    if (write && !startWrite()) {
        unlock();
        return false;
    }
    return true;
}

bool CdxFile::unchangedSinceLock()
{
    if (exclusive_ || lockDepth_ > 0)
        return true;
    if (!dir_ || !map_.reach(kWriteMarkAt + 4))
        return false;
    // A writer writes its pages before it bumps the counter: an old counter means nothing the cached
    // pages show has been replaced yet. A writer inside a change (its mark set) may keep its pages over
    // a run of records (IndexHold) whose rows others already see: the read waits for its lock.
    map_.use(0, kWriteMarkAt + 4);
    const auto* h = reinterpret_cast<const unsigned char*>(map_.data());
    uint32_t freeHead = getLE32(h + 4);
    if (freeHead == kCdxNone)
        freeHead = 0;
    return getBE32(h + 8) == counter_ && freeHead == freeHead_ && getLE32(h + kWriteMarkAt) != kWriteMark;
}

uint32_t CdxFile::counterNow()
{
    if (exclusive_ || lockDepth_ > 0 || !dir_)
        return counter_;
    unsigned char h[12];
    if (map_.reach(12)) {
        map_.use(0, 12);
        std::memcpy(h, map_.data(), 12);
    } else if (!readPage(0, h, sizeof h)) {
        return counter_ + 1;  // unreadable: taken as changed
    }
    return getBE32(h + 8);
}

bool CdxFile::flush()
{
    bool changed = controlDirty_;
    std::string err;
    for (auto* t : {dir_.get()}) {
        changed |= !t->dirty_.empty() || t->headerDirty_;
        if (!t->flush(err))
            return fail(err.empty() ? error_ : err);
    }
    for (auto& t : tags_) {
        changed |= !t->dirty_.empty() || t->headerDirty_;
        if (!t->flush(err))
            return fail(err.empty() ? error_ : err);
    }
    if (!changed)
        return true;
    // The tags' pages are written, the change counter not yet.
    crashPoint("index-pages");
    unsigned char h[12];
    putLE32(h, dir_->root_);
    putLE32(h + 4, freeHead_);
    putBE32(h + 8, ++counter_);
    controlDirty_ = false;
    return writePage(0, h, sizeof h);
}

bool CdxFile::sync()
{
    if (!flush() || (lockDepth_ == 0 && !endWrite()))
        return false;
    if (!syncData(fd_, path_))
        return fail(std::string("cannot sync: ") + std::strerror(errno));
    written_ = false;
    handed_ = false;
    return true;
}

bool CdxFile::syncWritten(std::vector<HandedFile>* later)
{
    // Inside a lock the change is not complete yet: the sync after it takes it. Outside one nothing
    // waits to be flushed, and an exclusive open ends its write session (its mark goes with the sync).
    if (!written_)
        return true;
    if (lockDepth_ > 0) {
        // Kept by a hold: synced when the hold lets it go.
        syncOwed_ = syncOwed_ || heldOver_;
        return true;
    }
    commitsSync_ = true;
    if (!later)
        return sync();
    // Left to a later flush: the pages written and the write session ended now.
    if (!flush() || !endWrite())
        return false;
    if (!dbe::handOver(fd_, path_, *later))
        return fail(std::string("cannot sync: ") + std::strerror(errno));
    written_ = false;
    handed_ = true;
    return true;
}

bool CdxFile::unlock()
{
    if (lockDepth_ == 0)
        return true;
    if (--lockDepth_ > 0)
        return lockDepth_ > 1 || !heldOver_ || weighHolds(this);
    // Inside a hold the lock stays: a write session's pages are written when the hold lets the file go,
    // and reads take no lock again meanwhile.
    if (t_holdDepth > 0 && !interrupted_ && !damaged_ && (lockWrite_ || !exclusive_)) {
        lockDepth_ = 1;
        if (!heldOver_) {
            heldOver_ = true;
            holdSince_ = monotonicNs();
            t_held->push_back(this);
        }
        return weighHolds(this);
    }
    lockDepth_ = 1;
    return unlockNow();
}

bool CdxFile::unlockNow()
{
    lockDepth_ = 0;
    bool ok = !lockWrite_ || flush();
    // A change written in part: the mark stays, and the file counts as damaged until it is rebuilt.
    if (!ok && lockWrite_ && !interrupted_) {
        interrupted_ = true;
        interruptedWhy_ = error_;
    }
    // A shared write session ends with its mark (an exclusive open keeps it until it closes or syncs:
    // nobody else looks meanwhile). A failed flush keeps it: the next open rebuilds.
    if (ok && !exclusive_)
        ok = endWrite();
    lockWrite_ = false;
    if (!exclusive_) {
        if (osWrite_ && ok && !interrupted_ && mayKeepLock()) {
            held::keep(this, fd_, dev_, ino_, companionFd_, companionOff_);
        } else {
            held::forget(this, false);
            unlockRange(fd_, kHeaderLockOffset, 1);
            osWrite_ = false;
            if (companionFd_ >= 0)
                unlockRange(companionFd_, companionOff_, 1);
            companionFd_ = -1;
        }
    }
    return ok;
}

bool CdxFile::keepCompanion(int fd, uint64_t off)
{
    if (exclusive_ || lockDepth_ == 0 || !osWrite_ || (companionFd_ >= 0 && (companionFd_ != fd || companionOff_ != off)))
        return false;
    companionFd_ = fd;
    companionOff_ = off;
    return true;
}

void CdxFile::dropCompanion()
{
    if (companionFd_ < 0)
        return;
    if (lockDepth_ > 0)
        unlockRange(companionFd_, companionOff_, 1);
    else
        held::dropCompanion(this);  // kept: the registry may have let it go already
    companionFd_ = -1;
}

bool CdxFile::mayKeepLock()
{
    const uint64_t now = monotonicNs();
    if (now - heldSince_ > held::kMaxHoldNs) {
        handOver_ = true;
        return false;
    }
    if (now - lookedAt_ < held::kLookEveryNs)
        return true;
    lookedAt_ = now;
    if (!held::someoneWaits(fd_))
        return true;
    handOver_ = true;
    return false;
}

bool CdxFile::letGo()
{
    heldOver_ = false;
    if (t_held)
        std::erase(*t_held, this);
    bool ok = lockDepth_ != 1 || unlockNow();
    if (ok && syncOwed_) {
        syncOwed_ = false;
        ok = syncWritten();
    }
    if (!ok)
        t_holdFailed = true;
    return ok;
}

bool CdxFile::weighHolds(CdxFile* self)
{
    bool ok = true;
    if (!t_held)
        return ok;
    const uint64_t now = monotonicNs();
    for (size_t i = 0; i < t_held->size();) {
        CdxFile* f = (*t_held)[i];
        bool go = f->lockDepth_ == 1 && now - f->holdSince_ > held::kMaxHoldNs;
        if (!go && f->lockDepth_ == 1 && !f->exclusive_ && now - f->lookedAt_ >= held::kLookEveryNs) {
            f->lookedAt_ = now;
            go = held::someoneWaits(f->fd_);
        }
        if (!go) {
            ++i;
            continue;
        }
        // The unlock then looks for the waiter again and hands the lock over instead of keeping it.
        f->lookedAt_ = 0;
        if (!f->letGo() && f == self)
            ok = false;
    }
    return ok;
}

void CdxFile::letGoHeld(const CdxFile* self, bool every)
{
    if (!t_held)
        return;
    for (size_t i = 0; i < t_held->size();) {
        CdxFile* f = (*t_held)[i];
        if (f != self && f->lockDepth_ == 1 && (every || (f->dev_ == self->dev_ && f->ino_ == self->ino_)))
            f->letGo();  // a failure is the hold's result
        else
            ++i;
    }
}

IndexHold::IndexHold()
{
    if (t_holdDepth++ == 0) {
        t_held = new std::vector<CdxFile*>;
        t_holdFailed = false;
    }
}

IndexHold::~IndexHold()
{
    if (t_holdDepth > 1) {
        --t_holdDepth;
        return;
    }
    if (!release())
        engineNote("an index kept over a run of changes could not be written when it was let go");
    // A file locked by a change under way still: its own last unlock lets it go.
    for (CdxFile* f : *t_held) {
        f->heldOver_ = false;
        --f->lockDepth_;
    }
    t_holdDepth = 0;
    delete std::exchange(t_held, nullptr);
}

bool IndexHold::release()
{
    if (!t_held)
        return true;
    CdxFile::letGoHeld(nullptr, true);
    // A file still locked by a change under way stays (its own unlock writes it).
    return !std::exchange(t_holdFailed, false);
}

bool CdxFile::verifyPages(std::vector<std::string>& faults)
{
    const size_t before = faults.size();
    refreshEnd();
    std::vector<uint32_t> pages = {0, 512};
    if (!dir_->collectPages(dir_->root_, pages))
        faults.push_back(error_);
    for (auto& t : tags_) {
        pages.push_back(t->header_);
        pages.push_back(t->header_ + 512);
        if (!t->collectPages(t->root_, pages))
            faults.push_back(error_);
    }
    for (uint32_t off = freeHead_, n = 0; off != 0 && off != kCdxNone && n <= fileEnd_ / 512; ++n) {
        pages.push_back(off);
        unsigned char next[4];
        if (off % 512 || off >= fileEnd_ || !readPage(off, next, 4)) {
            faults.push_back("free list leaves the file at " + std::to_string(off));
            break;
        }
        off = getLE32(next);
    }
    std::sort(pages.begin(), pages.end());
    for (size_t i = 1; i < pages.size(); ++i)
        if (pages[i] == pages[i - 1])
            faults.push_back("page " + std::to_string(pages[i]) + " is used twice");
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    if (pages.size() != fileEnd_ / 512)
        faults.push_back(std::to_string(fileEnd_ / 512 - std::min<size_t>(pages.size(), fileEnd_ / 512)) +
                         " pages belong to no tag and are not free");
    return faults.size() == before;
}

}  // namespace xb::dbe
