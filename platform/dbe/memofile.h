// The FPT memo file: a 512-byte header (next free block and block size, big-endian) and memos that
// start on block boundaries with an 8-byte header (type, length). The header's next free block, not the
// file size, tells where new memos go; memos that grow move to the end, memos that fit stay in place.
#pragma once

#include "platform/dbe/fileswap.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace xb::dbe {

class MemoFile {
public:
    static constexpr uint32_t kDefaultBlockSize = 64;

    static std::unique_ptr<MemoFile> open(const std::string& path, bool readOnly, std::string& why, int fd = -1);
    // The bytes of an empty memo file with the given block size.
    static std::string emptyFile(uint32_t blockSize = kDefaultBlockSize);
    ~MemoFile();
    MemoFile(const MemoFile&) = delete;
    MemoFile& operator=(const MemoFile&) = delete;

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }
    uint32_t blockSize() const { return blockSize_; }
    uint32_t firstBlock() const { return (512 + blockSize_ - 1) / blockSize_; }

    // Reads the memo at a block; false with the reason in why when the block lies outside the memo area
    // or its length runs past the file.
    bool read(uint32_t block, std::string& out, std::string& why);
    // The block lies past the memos the file holds (at or beyond its next free block, or past its end):
    // a memo that never reached the disk.
    bool pastEnd(uint32_t block);
    // Writes a memo and returns its block: in place when it fits the blocks of oldBlock (0 = none),
    // else at the next free block under the memo lock (shared: the header is re-read under it).
    [[nodiscard]] bool write(uint32_t oldBlock, std::string_view data, bool shared, uint32_t& block, std::string& why);
    // Empties the file (zap): a new empty file is written beside it, forced to the disk and moved into its
    // place, so that a crash leaves the old file or the new one, never a cut one. The new file is taken
    // exclusively (an emptied table is open alone). False with why when it cannot be.
    bool reset(std::string& why);
    uint32_t nextFree() const { return nextFree_; }
    bool reloadHeader();
    // Forces what this open wrote since its last sync to the disk (nothing when it wrote nothing): a
    // commit takes the memos of its records with it. False (errno set) when the sync fails.
    bool syncWritten();
    // The same flush left to a later one (SyncBatch::flushLater): a descriptor of the file added to out.
    bool handOver(std::vector<HandedFile>& out);
    // What was handed over did not reach the disk: the next sync takes it.
    void owe() { written_ = true; }

private:
    MemoFile() = default;
    uint32_t blocksFor(size_t len) const { return uint32_t((8 + len + blockSize_ - 1) / blockSize_); }
    int fd_ = -1;
    std::string path_;
    uint32_t blockSize_ = kDefaultBlockSize;
    uint32_t nextFree_ = 8;
    bool written_ = false;  // memos written since the last sync
};

}  // namespace xb::dbe
