#include "platform/dbe/filelock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace xb::dbe {

namespace {

bool setLock(int fd, short type, uint64_t offset, uint64_t len, bool wait)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = off_t(len);
    fl.l_pid = 0;  // required by OFD locks
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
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
