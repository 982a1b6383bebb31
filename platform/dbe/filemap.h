// A shared memory mapping of a table or index file, for reads and writes without a system call each.
// Only bytes the file system holds a block for are written through it (bytes written through the file
// before, or set aside for the file): a write through a mapping that needs a new block stops the process
// when the disk is full, where a write through the file fails with an error.
// It reaches beyond the end of the file so that the file can grow into it; only the range the file is
// known to cover is ever touched (bytes past the end of a file must not be touched through a mapping).
// Files are never cut while another open of ours holds them (zap, pack and reindex need an exclusive
// open, a new file is emptied only when nobody holds it), so the covered part stays inside the file.
//
// Pages touched through a mapping stay resident in the process (and count in its memory) until they are
// let go. Every access is announced with use(); the mapping counts the 64 KB chunks used and lets all its
// pages go when the next chunk would exceed the budget. Their contents stay in the file's cache, changes
// included; the next access maps them again. A fault maps the pages around it within an aligned 64 KB
// chunk where the file was written in pieces of a few pages (records, index pages); where the system
// caches the file in larger blocks (a file written or read in large blocks) it may map a whole block,
// and the budget holds only roughly: scattered accesses are better served by reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace xb::dbe {

class FileMap {
public:
    static constexpr size_t kChunk = size_t(64) << 10;
    static constexpr size_t kDefaultBudget = size_t(8) << 20;
    static constexpr size_t kNoBudget = SIZE_MAX;

    explicit FileMap(size_t budget = kDefaultBudget) : budget_(budget) {}
    ~FileMap();
    FileMap(const FileMap&) = delete;
    FileMap& operator=(const FileMap&) = delete;

    // Maps the open file, writable when the descriptor allows writing. False (and nothing mapped:
    // the caller keeps to pread/pwrite) when the system refuses.
    bool map(int fd);
    // The same at the kMapAfter-th access that asks for the mapping (covers, reach): a file opened for
    // a few reads and writes (a posting's tables) costs less through reads and writes than mapping it,
    // faulting its pages in and unmapping it again, which interrupts every thread of the process.
    static constexpr uint32_t kMapAfter = 32;
    void mapLater(int fd);
    // [0, end) can be accessed through data(); asks for the file size, and maps more of the file when
    // it has outgrown the mapping, only when end lies beyond what is known.
    bool covers(uint64_t end);
    // The same without asking the system.
    bool covered(uint64_t end) const { return end <= mapped_; }
    // covered, counting the access towards a mapping made later (mapLater).
    bool reach(uint64_t end) { return end <= mapped_ || (!map_ && later_ && due() && end <= mapped_); }
    // The caller made the file at least end bytes long by a write.
    void grown(uint64_t end);
    // The caller cut the file: nothing is covered until it grows again.
    void truncated();
    char* data() const { return map_; }
    bool writable() const { return writable_; }

    // The caller is about to access [at, at + n) through data() (n > 0, inside what is covered).
    void use(uint64_t at, size_t n)
    {
        for (uint64_t c = at / kChunk, last = (at + n - 1) / kChunk; c <= last; ++c)
            if (!(used_[c / 64] >> (c % 64) & 1))
                useChunk(c);
    }
    // [at, at + n) lies in chunks used since the pages were last let go: reading it costs no fault.
    bool resident(uint64_t at, size_t n) const
    {
        for (uint64_t c = at / kChunk, last = (at + n - 1) / kChunk; c <= last; ++c)
            if (c / 64 >= used_.size() || !(used_[c / 64] >> (c % 64) & 1))
                return false;
        return true;
    }
    // The most the mapping may hold resident, and what it may hold now.
    size_t budget() const { return budget_; }
    // A new budget; the pages go at once when more is resident.
    void setBudget(size_t budget)
    {
        budget_ = budget;
        if (residentBytes() > budget_)
            release();
    }
    size_t residentBytes() const { return usedChunks_ * kChunk; }
    // Lets every page of the mapping go.
    void release();

private:
    bool remap(uint64_t size);
    // Counts an access without a mapping; maps the file at the kMapAfter-th.
    bool due();
    bool later_ = false;
    uint32_t asked_ = 0;
    void useChunk(uint64_t c);
    int fd_ = -1;
    char* map_ = nullptr;
    uint64_t reserve_ = 0;
    uint64_t mapped_ = 0;
    bool writable_ = false;
    size_t budget_;
    std::vector<uint64_t> used_;  // one bit per chunk of the reserve
    size_t usedChunks_ = 0;
};

}  // namespace xb::dbe
