// PACK: the live records (and the memos they point to) are written to new files beside the table, the
// index is built from them beside its file too, and all of them replace the old files in one step a
// crash cannot split (see fileswap.h). A pack that fails part way leaves the table as it was.
#include "platform/dbe/dbffile.h"
#include "platform/dbe/changes.h"
#include "platform/dbe/fieldcodec.h"
#include "platform/dbe/fileio.h"
#include "platform/dbe/filelock.h"
#include "platform/dbe/fileswap.h"
#include "platform/dbe/memofile.h"
#include "platform/dbe/workarea.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace xb::dbe {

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
    const std::string dbfPath = dbf_->path();
    const std::string memoPath = memo_ ? memo_->path() : std::string();
    const std::string dbfTmp = dbfPath + ".pack";
    const std::string memoTmp = memo_ ? memoPath + ".pack" : std::string();
    std::unique_ptr<DbfFile> newDbf;
    std::unique_ptr<MemoFile> newMemo;
    int dbfFd = -1, memoFd = -1;
    bool besideBuilt = false;
    // Every failure removes what was built; the table's own files are not touched before the moves.
    auto abandon = [&](const std::string& text) {
        if (besideBuilt)
            index_->dropBeside();
        newDbf.reset();
        newMemo.reset();
        if (dbfFd >= 0)
            ::close(dbfFd);
        if (memoFd >= 0)
            ::close(memoFd);
        ::unlink(dbfTmp.c_str());
        if (!memoTmp.empty())
            ::unlink(memoTmp.c_str());
        return fail(eg::WRITE, "__dbPack", text);
    };
    auto writeFailed = [&](const std::string& path) { return abandon(path + ": " + std::strerror(errno)); };
    // The new files are locked exclusively before anyone could see them under the table's names.
    dbfFd = createWorkFile(dbfTmp, why);
    if (dbfFd < 0 || !lockShareMode(dbfFd, true))
        return abandon(why.empty() ? dbfTmp + ": cannot lock" : why);
    if (memo_) {
        memoFd = createWorkFile(memoTmp, why);
        if (memoFd < 0 || !lockShareMode(memoFd, true))
            return abandon(why.empty() ? memoTmp + ": cannot lock" : why);
        std::string empty = MemoFile::emptyFile(memo_->blockSize());
        if (!writeAt(memoFd, empty.data(), empty.size(), 0))
            return writeFailed(memoTmp);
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
                return writeFailed(dbfTmp);
            at += out.size();
            out.clear();
        }
    }
    out.push_back(0x1A);
    for (int i = 0; i < 4; ++i)
        header[size_t(4 + i)] = char((kept >> (8 * i)) & 0xFF);
    if (!writeAt(dbfFd, out.data(), out.size(), at) || !writeAt(dbfFd, header.data(), header.size(), 0))
        return writeFailed(dbfTmp);
    int gen = 0;
    newDbf = DbfFile::open(dbfTmp, false, why, gen, dbfFd);
    dbfFd = -1;
    if (!newDbf)
        return abandon("cannot complete the packed table: " + why);
    if (!newDbf->writeCount(kept, true) || !newDbf->sync())
        return writeFailed(dbfTmp);
    if (newMemo && fdatasync(newMemo->fd()) != 0)
        return writeFailed(memoTmp);
    crashPoint("pack-data");

    std::vector<FileMove> moves;
    if (newMemo)
        moves.push_back({memoTmp, memoPath});
    moves.push_back({dbfTmp, dbfPath});
    if (index_) {
        // The index is built from the packed records: the area presents the new files meanwhile.
        std::swap(dbf_, newDbf);
        std::swap(memo_, newMemo);
        setPhantom();
        besideBuilt = true;
        bool built = index_->buildBeside(*this, moves);
        ErrorRef indexError = err_;
        std::swap(dbf_, newDbf);
        std::swap(memo_, newMemo);
        setPhantom();
        if (!built) {
            besideBuilt = false;  // buildBeside removed its own files
            return abandon("index rebuild failed" + (indexError ? ": " + indexError->description : std::string()));
        }
    }
    crashPoint("pack-built");
    if (!moveIntoPlace(moves, moveJournal(dbfPath), why)) {
        // Without a journal nothing has moved; with one, the next open completes the moves.
        if (::access(moveJournal(dbfPath).c_str(), F_OK) != 0)
            return abandon(why);
        return fail(eg::WRITE, "__dbPack", why + " (completed when the table is next opened)");
    }

    auto packed = DbfFile::open(dbfPath, false, why, gen, ::dup(newDbf->fd()));
    if (!packed)
        return fail(eg::OPEN, "__dbPack", dbfPath + ": " + why);
    dbf_ = std::move(packed);
    dbf_->setReadAhead(true);
    // The packed table is another file (the old one is gone): its count goes on from the old one's.
    noteTableChange(dbf_->id());
    newDbf.reset();
    if (newMemo)
        memo_ = MemoFile::open(memoPath, false, why, ::dup(newMemo->fd()));
    newMemo.reset();
    locks_.clear();
    flocked_ = false;
    if (index_ && !index_->adoptBeside(*this))
        return fail(eg::WRITE, "__dbPack", "index rebuild failed");
    return goTop();
}

}  // namespace xb::dbe
