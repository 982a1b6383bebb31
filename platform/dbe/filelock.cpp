#include "platform/dbe/filelock.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>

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

uint64_t nowNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// How long a waiting lock keeps asking before it sleeps in the kernel. Header and index locks are
// held for microseconds at a time, by several writers in turn: a sleeping waiter is woken at every
// release together with every other waiter, and each hand-over then costs task switches that take
// longer than the work under the lock. Asking again (giving the processor away in between) gets
// the lock as soon as it is free; one held longer than this still ends in a sleep.
constexpr uint64_t kAskNs = 3000000;

bool setLock(int fd, short type, uint64_t offset, uint64_t len, bool wait)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = off_t(len);
    fl.l_pid = 0;  // required by OFD locks
    int err = setLockOnce(fd, fl, F_OFD_SETLK);
    if (err == 0 || !wait || !heldByAnother(err))
        return err == 0;
    for (const uint64_t until = nowNs() + kAskNs; nowNs() < until;) {
        sched_yield();
        err = setLockOnce(fd, fl, F_OFD_SETLK);
        if (err == 0 || !heldByAnother(err))
            return err == 0;
    }
    return setLockOnce(fd, fl, F_OFD_SETLKW) == 0;
}

}  // namespace

bool lockRange(int fd, uint64_t offset, uint64_t len, bool exclusive, bool wait)
{
    return setLock(fd, exclusive ? F_WRLCK : F_RDLCK, offset, len, wait);
}

void unlockRange(int fd, uint64_t offset, uint64_t len)
{
    setLock(fd, F_UNLCK, offset, len, false);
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
