#include "platform/dbe/filemap.h"

#include "platform/dbe/fileio.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/mman.h>

namespace xb::dbe {

FileMap::~FileMap()
{
    if (map_)
        munmap(map_, reserve_);
}

bool FileMap::map(int fd)
{
    fd_ = fd;
    int flags = fcntl(fd, F_GETFL);
    writable_ = flags >= 0 && (flags & O_ACCMODE) == O_RDWR;
    long long size = fileSize(fd);
    return size >= 0 && remap(uint64_t(size));
}

// Room for the file to double, and at least 64 MB more: appends rarely need a new mapping.
bool FileMap::remap(uint64_t size)
{
    if (map_)
        munmap(map_, reserve_);
    map_ = nullptr;
    reserve_ = mapped_ = 0;
    uint64_t reserve = std::max<uint64_t>(2 * size, size + (uint64_t(64) << 20));
    void* p = mmap(nullptr, reserve, writable_ ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED)
        return false;
    map_ = static_cast<char*>(p);
    reserve_ = reserve;
    mapped_ = size;
    return true;
}

bool FileMap::covers(uint64_t end)
{
    if (end <= mapped_)
        return true;
    if (!map_)
        return false;
    long long size = fileSize(fd_);
    if (size < 0)
        return false;
    if (uint64_t(size) > reserve_ && uint64_t(size) >= end && !remap(uint64_t(size)))
        return false;
    mapped_ = std::min<uint64_t>(uint64_t(size), reserve_);
    return end <= mapped_;
}

void FileMap::grown(uint64_t end)
{
    if (map_)
        mapped_ = std::max(mapped_, std::min(end, reserve_));
}

}  // namespace xb::dbe
