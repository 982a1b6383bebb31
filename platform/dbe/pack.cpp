// PACK: the live records (and the memos they point to) are written to new files, which replace the old
// ones only when complete, so a pack that fails part way leaves the table as it was.
#include "platform/dbe/dbffile.h"
#include "platform/dbe/fieldcodec.h"
#include "platform/dbe/fileio.h"
#include "platform/dbe/filelock.h"
#include "platform/dbe/memofile.h"
#include "platform/dbe/workarea.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace xb::dbe {

namespace {

// A new file beside the table, locked exclusively before anyone could see it under the table's name.
int createLockedTemp(const std::string& path, std::string& why)
{
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || !lockShareMode(fd, true)) {
        why = path + ": " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool WorkArea::pack()
{
    err_.reset();
    if (readOnly_ || shared_)
        return fail(readOnly_ ? eg::READONLY : eg::SHARED, "__dbPack", "the table must be open exclusively");
    if (!flush())
        return false;
    const DbfHeader& h = dbf_->header();
    std::string header(h.headerLen, '\0');
    if (readAt(dbf_->fd(), header.data(), header.size(), 0) != (long long)header.size())
        return fail(eg::READ, "__dbPack", "cannot read the header");

    std::string why;
    std::string dbfTmp = dbf_->path() + ".pack";
    std::string memoTmp = memo_ ? memo_->path() + ".pack" : std::string();
    int dbfFd = createLockedTemp(dbfTmp, why);
    int memoFd = dbfFd >= 0 && memo_ ? createLockedTemp(memoTmp, why) : -1;
    auto abandon = [&](const std::string& text) {
        if (dbfFd >= 0)
            ::close(dbfFd), ::unlink(dbfTmp.c_str());
        if (memoFd >= 0)
            ::close(memoFd), ::unlink(memoTmp.c_str());
        return fail(eg::WRITE, "__dbPack", text);
    };
    if (dbfFd < 0 || (memo_ && memoFd < 0))
        return abandon(why);

    std::unique_ptr<MemoFile> newMemo;
    if (memo_) {
        std::string empty = MemoFile::emptyFile(memo_->blockSize());
        if (!writeAt(memoFd, empty.data(), empty.size(), 0))
            return abandon(memoTmp + ": " + std::strerror(errno));
        newMemo = MemoFile::open(memoTmp, false, why, memoFd);
        memoFd = -1;  // owned by newMemo now
        if (!newMemo)
            return abandon(why);
    }

    uint32_t total = dbf_->count();
    uint32_t kept = 0;
    std::string rec, out, memoText;
    uint64_t at = h.headerLen;
    for (uint32_t r = 1; r <= total; ++r) {
        if (!dbf_->readRecord(r, rec))
            return abandon("cannot read record " + std::to_string(r));
        if (rec[0] == '*')
            continue;
        for (const FieldDesc& f : dbf_->fields()) {
            if (!isMemoType(f.type) || !memo_)
                continue;
            uint32_t block = memoPointer(std::string_view(rec).substr(f.offset, size_t(f.len)));
            if (block == 0)
                continue;
            uint32_t moved = 0;
            if (!memo_->read(block, memoText, why) || !newMemo->write(0, memoText, false, moved, why))
                return abandon("record " + std::to_string(r) + ": " + why);
            setMemoPointer(rec.data() + f.offset, f.len, moved);
        }
        out += rec;
        ++kept;
        if (out.size() >= (1u << 20)) {
            if (!writeAt(dbfFd, out.data(), out.size(), at))
                return abandon(dbfTmp + ": " + std::strerror(errno));
            at += out.size();
            out.clear();
        }
    }
    out.push_back(0x1A);
    for (int i = 0; i < 4; ++i)
        header[size_t(4 + i)] = char((kept >> (8 * i)) & 0xFF);
    if (!writeAt(dbfFd, out.data(), out.size(), at) || !writeAt(dbfFd, header.data(), header.size(), 0))
        return abandon(dbfTmp + ": " + std::strerror(errno));
    int gen = 0;
    auto newDbf = DbfFile::open(dbfTmp, false, why, gen, dbfFd);
    dbfFd = -1;
    if (!newDbf || !newDbf->writeCount(kept, true) || !newDbf->sync() || (newMemo && fdatasync(newMemo->fd()) != 0))
        return abandon("cannot complete the packed table: " + why);

    // Both new files are complete and synced before either replaces the old one; a rename within one
    // directory does not fail part way.
    std::string dbfPath = dbf_->path();
    std::string memoPath = memo_ ? memo_->path() : std::string();
    if (newMemo && std::rename(memoTmp.c_str(), memoPath.c_str()) != 0)
        return abandon("cannot replace " + memoPath + ": " + std::strerror(errno));
    if (std::rename(dbfTmp.c_str(), dbfPath.c_str()) != 0)
        return fail(eg::WRITE, "__dbPack", "cannot replace " + dbfPath + ": " + std::strerror(errno));

    newDbf = DbfFile::open(dbfPath, false, why, gen, ::dup(newDbf->fd()));
    dbf_ = std::move(newDbf);
    dbf_->setReadAhead(true);
    if (newMemo) {
        memo_ = MemoFile::open(memoPath, false, why, ::dup(newMemo->fd()));
    }
    locks_.clear();
    flocked_ = false;
    if (index_ && !index_->rebuildAll(*this))
        return fail(eg::WRITE, "__dbPack", "index rebuild failed");
    return goTop();
}

}  // namespace xb::dbe
