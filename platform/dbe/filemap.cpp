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

void FileMap::mapLater(int fd)
{
    fd_ = fd;
    int flags = fcntl(fd, F_GETFL);
    writable_ = flags >= 0 && (flags & O_ACCMODE) == O_RDWR;
    later_ = true;
    asked_ = 0;
}

bool FileMap::due()
{
    if (++asked_ < kMapAfter)
        return false;
    later_ = false;  // one try: a refused mapping leaves the file to reads and writes
    long long size = fileSize(fd_);
    return size >= 0 && remap(uint64_t(size));
}

// Room for the file to double, and at least 64 MB more: appends rarely need a new mapping. The
// mapping starts on a chunk boundary, so that a fault maps pages of one chunk only.
bool FileMap::remap(uint64_t size)
{
    if (map_)
        munmap(map_, reserve_);
    map_ = nullptr;
    reserve_ = mapped_ = 0;
    used_.clear();
    usedChunks_ = 0;
    uint64_t reserve = std::max<uint64_t>(2 * size, size + (uint64_t(64) << 20));
    reserve = (reserve + kChunk - 1) / kChunk * kChunk;
    void* room = mmap(nullptr, reserve + kChunk, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        return false;
    auto base = reinterpret_cast<uintptr_t>(room);
    uintptr_t aligned = (base + kChunk - 1) / kChunk * kChunk;
    void* p = mmap(reinterpret_cast<void*>(aligned), reserve, writable_ ? PROT_READ | PROT_WRITE : PROT_READ,
                   MAP_SHARED | MAP_FIXED, fd_, 0);
    if (p == MAP_FAILED) {
        munmap(room, reserve + kChunk);
        return false;
    }
    if (aligned > base)
        munmap(room, aligned - base);
    if (aligned + reserve < base + reserve + kChunk)
        munmap(reinterpret_cast<void*>(aligned + reserve), base + kChunk - aligned);
    // No read-ahead through the mapping: a fault that reads from the disk then reads its page alone,
    // and the system caches it as one page, not as part of a larger block that a later fault would
    // map whole (past the chunk the fault was counted in).
    madvise(p, reserve, MADV_RANDOM);
    map_ = static_cast<char*>(p);
    reserve_ = reserve;
    mapped_ = size;
    used_.assign(size_t(reserve / kChunk / 64 + 1), 0);
    return true;
}

bool FileMap::covers(uint64_t end)
{
    if (end <= mapped_)
        return true;
    if (!map_ && !(later_ && due()))
        return false;
    if (end <= mapped_)
        return true;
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

void FileMap::truncated()
{
    release();
    mapped_ = 0;
}

void FileMap::release()
{
    // A shared file mapping keeps its data in the file: the pages, changed ones too, stay in the cache.
    if (map_ && usedChunks_ > 0)
        madvise(map_, reserve_, MADV_DONTNEED);
    std::fill(used_.begin(), used_.end(), 0);
    usedChunks_ = 0;
}

void FileMap::useChunk(uint64_t c)
{
    if ((usedChunks_ + 1) * kChunk > budget_)
        release();
    used_[c / 64] |= uint64_t(1) << (c % 64);
    ++usedChunks_;
}

}  // namespace xb::dbe
