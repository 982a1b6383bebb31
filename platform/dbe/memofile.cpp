/*
 * Reads and writes memos through one descriptor, which the object owns and closes. open loads the
 * block size and next free block into members; read and pastEnd rely on that copy until a block
 * lies beyond it, then load the header again. write reuses a memo's blocks or appends new ones,
 * and sets written_, which syncWritten and handOver clear once the data is flushed or passed on.
 */
#include "platform/dbe/memofile.h"

#include "platform/dbe/fileio.h"
#include "platform/dbe/filelock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace xb::dbe {

namespace {

// Goes through unsigned char, or a byte of 0x80 and above would be sign-extended over its
// neighbours. Bytes 00 00 02 08 give 520.
uint32_t be32(const char* p)
{
    auto b = [&](int i) { return uint32_t((unsigned char)p[i]); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}
void putBe32(char* p, uint32_t v)
{
    p[0] = char(v >> 24), p[1] = char(v >> 16), p[2] = char(v >> 8), p[3] = char(v);
}

}  // namespace

std::string MemoFile::emptyFile(uint32_t blockSize)
{
    std::string h(512, '\0');
    // The first block boundary at or after the 512-byte header: 64-byte blocks give 8, 1024-byte
    // blocks give 1.
    putBe32(&h[0], (512 + blockSize - 1) / blockSize);
    h[6] = char(blockSize >> 8), h[7] = char(blockSize & 0xFF);
    return h;
}

// A passed fd is taken over: path then serves messages and reset, and a bad header closes the
// descriptor through the destructor.
std::unique_ptr<MemoFile> MemoFile::open(const std::string& path, bool readOnly, std::string& why, int fd)
{
    if (fd < 0)
        fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) {
        why = "memo file " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<MemoFile> m(new MemoFile);
    m->fd_ = fd;
    m->path_ = path;
    if (!m->reloadHeader()) {
        why = "memo file " + path + ": corrupted header";
        return nullptr;
    }
    return m;
}

MemoFile::~MemoFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool MemoFile::reloadHeader()
{
    char h[8];
    if (readAt(fd_, h, 8, 0) != 8)
        return false;
    uint32_t bs = uint32_t((unsigned char)h[6]) << 8 | (unsigned char)h[7];
    // Some writers store the size as 4 bytes at 4..7; both agree for sizes below 64 KB.
    if (bs == 0)
        bs = be32(h + 4);
    // Zero must not get through: firstBlock and blocksFor divide by the size.
    if (bs < 1 || bs > 65536)
        return false;
    blockSize_ = bs;
    nextFree_ = be32(h);
    return nextFree_ >= firstBlock() || nextFree_ == 0;
}

bool MemoFile::read(uint32_t block, std::string& out, std::string& why)
{
    out.clear();
    if (block == 0)
        return true;
    if (block >= nextFree_)
        reloadHeader();  // another process may have added memos
    long long size = fileSize(fd_);
    uint64_t at = uint64_t(block) * blockSize_;
    // The 8-byte memo header must fit: block 10 of 64 bytes starts at 640 and needs a file of at
    // least 648.
    if (block < firstBlock() || block >= nextFree_ || size < 0 || at + 8 > uint64_t(size)) {
        why = "memo pointer " + std::to_string(block) + " outside the memo file " + path_;
        return false;
    }
    char h[8];
    if (readAt(fd_, h, 8, at) != 8) {
        why = "memo file " + path_ + ": read error";
        return false;
    }
    uint32_t len = be32(h + 4);
    // Checked before the resize, so a damaged length cannot ask for gigabytes.
    if (at + 8 + len > uint64_t(size)) {
        why = "memo at block " + std::to_string(block) + " runs past the end of " + path_;
        return false;
    }
    out.resize(len);
    if (readAt(fd_, out.data(), len, at + 8) != (long long)len) {
        why = "memo file " + path_ + ": read error";
        return false;
    }
    return true;
}

bool MemoFile::pastEnd(uint32_t block)
{
    if (block == 0)
        return false;
    if (block >= nextFree_)
        reloadHeader();  // another process may have added memos
    const long long size = fileSize(fd_);
    return block >= nextFree_ || size < 0 || uint64_t(block) * blockSize_ + 8 > uint64_t(size);
}

bool MemoFile::write(uint32_t oldBlock, std::string_view data, bool shared, uint32_t& block, std::string& why)
{
    std::string bytes(8, '\0');
    putBe32(&bytes[0], 1);
    putBe32(&bytes[4], uint32_t(data.size()));
    bytes.append(data);
    // Set before the first write, so that even a write that fails halfway is covered by the next
    // sync.
    written_ = true;
    // Sizes are compared in blocks. With 64-byte blocks a 50-byte memo takes (8 + 50 + 63) / 64 =
    // 1 block; 56 bytes still fit there, 57 need 2 and move. The room is judged by the length now
    // stored, so a memo that shrank does not get its former blocks back.
    if (oldBlock >= firstBlock() && oldBlock < nextFree_) {
        char h[8];
        if (readAt(fd_, h, 8, uint64_t(oldBlock) * blockSize_) == 8 &&
            blocksFor(be32(h + 4)) >= blocksFor(data.size())) {
            block = oldBlock;
            if (writeAt(fd_, bytes.data(), bytes.size(), uint64_t(block) * blockSize_))
                return true;
            why = "memo file " + path_ + ": " + std::strerror(errno);
            return false;
        }
    }
    if (shared && !lockRange(fd_, kMemoLockOffset, 1, true, true)) {
        why = "memo file " + path_ + ": cannot lock";
        return false;
    }
    // Without the reload a stale nextFree_ could put this memo over one another process has just
    // added.
    bool ok = !shared || reloadHeader();
    if (ok) {
        block = nextFree_;
        uint32_t next = block + blocksFor(data.size());
        char h[4];
        putBe32(h, next);
        // Memo first, header second: if the first write fails, the header still names this block
        // as free.
        ok = writeAt(fd_, bytes.data(), bytes.size(), uint64_t(block) * blockSize_) && writeAt(fd_, h, 4, 0);
        if (ok)
            nextFree_ = next;
        else
            why = "memo file " + path_ + ": " + std::strerror(errno);
    } else {
        why = "memo file " + path_ + ": corrupted header";
    }
    if (shared)
        unlockRange(fd_, kMemoLockOffset, 1);
    return ok;
}

bool MemoFile::reset(std::string& why)
{
    const std::string work = path_ + ".zap";
    const int fd = createWorkFile(work, why);
    if (fd < 0)
        return false;
    const std::string h = emptyFile(blockSize_);
    if (!writeAt(fd, h.data(), h.size(), 0) || fdatasync(fd) != 0 || !lockShareMode(fd, true)) {
        why = work + ": " + std::strerror(errno);
        ::close(fd), ::unlink(work.c_str());
        return false;
    }
    crashPoint("zap-memo");
    if (!moveIntoPlace({{work, path_}}, {}, why)) {
        ::close(fd), ::unlink(work.c_str());
        return false;
    }
    ::close(std::exchange(fd_, fd));
    nextFree_ = firstBlock();
    // Memos still unsynced went with the old file, and the new one was synced before the move.
    written_ = false;
    return true;
}

bool MemoFile::handOver(std::vector<HandedFile>& out)
{
    if (!written_)
        return true;
    if (!dbe::handOver(fd_, path_, out))
        return false;
    // Cleared though the flush is still to come; if that fails, the caller has to call owe.
    written_ = false;
    return true;
}

bool MemoFile::syncWritten()
{
    if (!written_)
        return true;
    // On failure written_ stays set, so the next call tries again.
    if (!syncData(fd_, path_))
        return false;
    written_ = false;
    return true;
}

}  // namespace xb::dbe
