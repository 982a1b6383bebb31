// Locks on table, memo and index files. Byte-range locks are open-file-description locks
// (F_OFD_SETLK): unlike classic POSIX locks they belong to one open of the file, so threads of one
// process exclude each other like processes do, and closing one descriptor drops only its own locks.
// Offsets follow the FoxPro convention for tables with a structural index, used always so that
// processes that differ in their open indexes still see each other's locks.
#pragma once

#include <cstdint>
#include <string>

namespace xb::dbe {

// Header / append lock of a DBF, and the index lock of a CDX.
constexpr uint64_t kHeaderLockOffset = 0x7FFFFFFE;
// Record n is locked at kHeaderLockOffset - n.
constexpr uint64_t recordLockOffset(uint32_t recno) { return kHeaderLockOffset - recno; }
// FLOCK: one lock over the whole record range below the header lock.
constexpr uint64_t kFileLockLength = 0x07FFFFFF;
constexpr uint64_t kFileLockOffset = kHeaderLockOffset - kFileLockLength;
// Memo file allocation lock.
constexpr uint64_t kMemoLockOffset = 0;
// A station that wants a table alone and finds it open elsewhere says so with a read lock here on the
// table file while it tries again; a station that keeps the table open only for a next use of its own
// (a lingering table) closes it when it sees that.
constexpr uint64_t kAloneWishOffset = kHeaderLockOffset + 1;
// On an index file: a read lock for each open whose keys changed in place are not all on the disk yet
// with their records (see CdxFile::beginInPlace).
constexpr uint64_t kInPlaceLockOffset = kHeaderLockOffset - 2;

// Takes a read (shared) or write (exclusive) lock on [offset, offset+len); waits when wait is true
// (asking again, at first at once, then after ever longer naps, in the end asleep until the lock is
// released). False when another open description holds a conflicting lock and wait is false (or on
// a system error).
bool lockRange(int fd, uint64_t offset, uint64_t len, bool exclusive, bool wait);
// Waits for the lock asleep in the kernel after a short ask: for a lock whose holder lets it go when it
// sees a waiter (the index lock, see lockhold.h), where the release is worth waking for.
bool lockRangeAsleep(int fd, uint64_t offset, uint64_t len, bool exclusive);
void unlockRange(int fd, uint64_t offset, uint64_t len);

// Another open description holds a lock on fd's file that conflicts with a write lock on [offset, offset+1).
bool lockedElsewhere(int fd, uint64_t offset);

// While it lives, this station says that it wants the table file at path alone (kAloneWishOffset).
class AloneWish {
public:
    explicit AloneWish(const std::string& path);
    ~AloneWish();
    AloneWish(const AloneWish&) = delete;
    AloneWish& operator=(const AloneWish&) = delete;

private:
    int fd_ = -1;
};

// The share mode of an open: exclusive opens exclude every other open of the file, shared opens
// exclude only exclusive ones. Never waits.
bool lockShareMode(int fd, bool exclusive);

// The monotonic clock in nanoseconds (the lock waits and kept locks measure with it).
uint64_t monotonicNs();

}  // namespace xb::dbe
