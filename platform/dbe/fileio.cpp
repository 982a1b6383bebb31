/*
 * Wraps the system calls for positioned transfers, file size, new files and flushing. Apart from
 * writeNewFile, which opens and closes its own file, the functions work on the caller's descriptor
 * and leave it open. Failures come back as false or -1.
 */
#include "platform/dbe/fileio.h"
#include "platform/dbe/fileswap.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xb::dbe {

bool writeAt(int fd, const char* p, size_t n, uint64_t at)
{
    while (n > 0) {
        ssize_t w = pwrite(fd, p, n, off_t(at));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A short write goes on from where it stopped; after a failure, the bytes before it may
        // already be in the file.
        p += w, n -= size_t(w), at += uint64_t(w);
    }
    return true;
}

long long readAt(int fd, char* p, size_t n, uint64_t at)
{
    size_t got = 0;
    while (got < n) {
        ssize_t r = pread(fd, p + got, n - got, off_t(at + got));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            break;
        got += size_t(r);
    }
    return (long long)got;
}

long long fileSize(int fd)
{
    // The end offset answers with less work than fstat (asked once per shared append). Positioned
    // reads and writes do not use the file offset this moves.
    off_t end = lseek(fd, 0, SEEK_END);
    return end >= 0 ? (long long)end : -1;
}

void adviseHugePages(const void* p, size_t bytes)
{
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    // Start rounds up and end rounds down to 2 MB boundaries: 6 MB starting at 3 MB gives 4 to 8
    // MB. A buffer with no whole aligned block is skipped.
    uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

bool writeNewFile(const std::string& path, const std::string& bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = writeAt(fd, bytes.data(), bytes.size(), 0);
    // close may change errno, so the write's error is kept across it.
    int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

bool syncData(int fd, const std::string& path)
{
    // fileSynced is told only after a flush that succeeded.
    if (syncFault(path) || fdatasync(fd) != 0)
        return false;
    fileSynced(path);
    return true;
}

}  // namespace xb::dbe
