#include "platform/dbe/filelock.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <unistd.h>

namespace xb::dbe {

namespace {

// 0, or the error of the lock call (EINTR retried).
int setLockOnce(int fd, struct flock& fl, int cmd)
{
    for (;;) {
        if (fcntl(fd, cmd, &fl) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

bool heldByAnother(int err) { return err == EAGAIN || err == EACCES; }

struct flock rangeOf(short type, uint64_t offset, uint64_t len)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = off_t(len);
    fl.l_pid = 0;  // required by OFD locks
    return fl;
}

// How a waiting lock waits. Header and index locks are held for microseconds at a time, often by
// several writers in turn. A waiter asleep in the kernel is woken at every release together with
// every other waiter, and the holder pays for the wake-ups: each hand-over costs task switches that
// take longer than the work under the lock. A waiter that keeps asking keeps a processor busy, and
// its lock calls queue with the holder's in the kernel.
// So a waiter asks again for a short while (giving the processor away in between): that gets a lock
// held for one change. Then it naps between asks, each nap twice the last up to kLongestNapNs:
// nobody is woken at a release, and a holder with more to write goes on at full speed, with the
// pages it keeps still current. A writer that appends without pause leaves the lock free for
// moments between its records: among four such writers nearly every wait ended within a tenth of a
// second. A lock held longer than kNapsNs (a reindex, a pack) is waited for asleep in the kernel.
constexpr uint64_t kAskNs = 20000;
constexpr uint64_t kFirstNapNs = 50000;
constexpr uint64_t kLongestNapNs = 2000000;
constexpr uint64_t kNapsNs = 500000000;

// A lock whose holder lets it go for a waiter that says it waits (see lockhold.h): after the short
// ask the waiter sleeps in the kernel, which wakes it at the release.
bool setLockAsleep(int fd, short type, uint64_t offset, uint64_t len)
{
    struct flock fl = rangeOf(type, offset, len);
    int err = 0;
    for (const uint64_t until = monotonicNs() + kAskNs; monotonicNs() < until;) {
        err = setLockOnce(fd, fl, F_OFD_SETLK);
        if (err == 0 || !heldByAnother(err))
            return err == 0;
        sched_yield();
    }
    return setLockOnce(fd, fl, F_OFD_SETLKW) == 0;
}

bool setLock(int fd, short type, uint64_t offset, uint64_t len, bool wait)
{
    struct flock fl = rangeOf(type, offset, len);
    int err = setLockOnce(fd, fl, F_OFD_SETLK);
    if (err == 0 || !wait || !heldByAnother(err))
        return err == 0;
    for (const uint64_t until = monotonicNs() + kAskNs; monotonicNs() < until;) {
        sched_yield();
        err = setLockOnce(fd, fl, F_OFD_SETLK);
        if (err == 0 || !heldByAnother(err))
            return err == 0;
    }
    uint64_t nap = kFirstNapNs;
    for (const uint64_t until = monotonicNs() + kNapsNs; monotonicNs() < until; nap = std::min(2 * nap, kLongestNapNs)) {
        const timespec pause {0, long(nap)};
        nanosleep(&pause, nullptr);
        err = setLockOnce(fd, fl, F_OFD_SETLK);
        if (err == 0 || !heldByAnother(err))
            return err == 0;
    }
    return setLockOnce(fd, fl, F_OFD_SETLKW) == 0;
}

}  // namespace

uint64_t monotonicNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

bool lockRange(int fd, uint64_t offset, uint64_t len, bool exclusive, bool wait)
{
    return setLock(fd, exclusive ? F_WRLCK : F_RDLCK, offset, len, wait);
}

bool lockRangeAsleep(int fd, uint64_t offset, uint64_t len, bool exclusive)
{
    return setLockAsleep(fd, exclusive ? F_WRLCK : F_RDLCK, offset, len);
}

void unlockRange(int fd, uint64_t offset, uint64_t len)
{
    setLock(fd, F_UNLCK, offset, len, false);
}

bool lockedElsewhere(int fd, uint64_t offset)
{
    struct flock fl = rangeOf(F_WRLCK, offset, 1);
    return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

AloneWish::AloneWish(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
{
    if (fd_ >= 0 && !lockRange(fd_, kAloneWishOffset, 1, false, false)) {
        ::close(fd_);
        fd_ = -1;
    }
}

AloneWish::~AloneWish()
{
    // Its own open of the file: closing it drops only its own lock.
    if (fd_ >= 0)
        ::close(fd_);
}

bool lockShareMode(int fd, bool exclusive)
{
    // flock() locks belong to the open file description as well, so they separate threads too.
    for (;;) {
        if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

}  // namespace xb::dbe
