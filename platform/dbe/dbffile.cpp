#include "platform/dbe/dbffile.h"
#include "platform/dbe/fileswap.h"

#include "platform/dbe/fileio.h"
#include "platform/macro/error.h"
#include "platform/value/date.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace xb::dbe {

namespace {

uint32_t le16(std::string_view b, size_t at) { return uint32_t((unsigned char)b[at]) | uint32_t((unsigned char)b[at + 1]) << 8; }
uint32_t le32(std::string_view b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }
void put16(std::string& b, size_t at, uint32_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
void put32(std::string& b, size_t at, uint32_t v)
{
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

bool knownVersion(unsigned char v)
{
    switch (v) {
    case 0x03: case 0x83: case 0x8B: case 0xF5: case 0x30: case 0x31: case 0x32:
        return true;
    default:
        return false;
    }
}

bool isVfp(unsigned char v) { return v == 0x30 || v == 0x31 || v == 0x32; }

// The lengths a type allows; C up to 254 as FoxPro 2.x writes them (255 read).
bool lengthFits(char type, int len, int dec)
{
    switch (type) {
    case 'C': return len >= 1 && len <= 255;
    case 'N': case 'F': return len >= 1 && len <= 32 && dec >= 0 && (dec == 0 || dec < len);
    case 'D': return len == 8;
    case 'L': return len == 1;
    case 'M': case 'G': case 'P': return len == 10 || len == 4;
    case 'I': return len == 4;
    case 'B': case 'T': case 'Y': return len == 8;
    default: return false;
    }
}

}  // namespace

bool isWritableType(char type) { return std::strchr("CNFDLM", type) != nullptr && type != 0; }
bool isMemoType(char type) { return type == 'M' || type == 'G' || type == 'P'; }

bool parseDbfHeader(std::string_view b, uint64_t fileSize, DbfHeader& h, std::string& why, bool& notDbf)
{
    notDbf = false;
    if (b.size() < 32) {
        why = "short header (" + std::to_string(b.size()) + " bytes)";
        notDbf = b.size() == 0 || !knownVersion((unsigned char)b[0]);
        return false;
    }
    h = DbfHeader();
    h.version = (unsigned char)b[0];
    if (!knownVersion(h.version)) {
        notDbf = true;
        why = "not a DBF file (type byte " + std::to_string(h.version) + ")";
        return false;
    }
    h.count = le32(b, 4);
    h.headerLen = le16(b, 8);
    h.recordLen = le16(b, 10);
    h.flags = (unsigned char)b[28];
    h.cpMark = (unsigned char)b[29];
    if (h.headerLen < 32 + 32 + 1 || h.recordLen < 2) {
        why = "corrupted header (header length " + std::to_string(h.headerLen) + ", record length " +
              std::to_string(h.recordLen) + ")";
        return false;
    }
    if (h.headerLen > fileSize || b.size() < h.headerLen) {
        why = "short header (file has " + std::to_string(fileSize) + " bytes, header claims " +
              std::to_string(h.headerLen) + ")";
        return false;
    }
    uint32_t offset = 1;
    size_t at = 32;
    for (;; at += 32) {
        if (at >= h.headerLen) {
            why = "field descriptors overrun the header (no terminator)";
            return false;
        }
        if ((unsigned char)b[at] == 0x0D)
            break;
        if (at + 32 > h.headerLen) {
            why = "field descriptors overrun the header";
            return false;
        }
        FieldDesc f;
        std::string_view raw = b.substr(at, 11);
        size_t nul = raw.find('\0');
        f.name = std::string(raw.substr(0, nul));
        for (auto& c : f.name)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        f.type = b[at + 11];
        if (f.type >= 'a' && f.type <= 'z')
            f.type = char(f.type - 'a' + 'A');
        f.len = (unsigned char)b[at + 16];
        f.dec = (unsigned char)b[at + 17];
        bool nameOk = !f.name.empty() && f.name.size() <= 10 &&
                      std::all_of(f.name.begin(), f.name.end(), [](char c) { return c > ' ' && c < 127; });
        if (!nameOk) {
            why = "corrupted field descriptor " + std::to_string(h.fields.size() + 1) + " (name)";
            return false;
        }
        if (!lengthFits(f.type, f.len, f.dec)) {
            why = "field " + f.name + ": unsupported type or length (" + std::string(1, f.type) + "," +
                  std::to_string(f.len) + "," + std::to_string(f.dec) + ")";
            return false;
        }
        if (f.type == 'C' && f.dec > 0 && !isVfp(h.version))
            f.dec = 0;
        f.offset = offset;
        offset += uint32_t(f.len);
        h.fields.push_back(std::move(f));
    }
    if (h.fields.empty()) {
        why = "table has no fields";
        return false;
    }
    if (offset != h.recordLen) {
        why = "record length " + std::to_string(h.recordLen) + " does not match the fields (" +
              std::to_string(offset) + ")";
        return false;
    }
    // A count beyond the records the file holds is what a process killed while it emptied the table
    // leaves (the file cut, the count not yet written): the file counts, as after a torn append.
    uint64_t need = uint64_t(h.headerLen) + uint64_t(h.count) * h.recordLen;
    if (need > fileSize)
        h.count = fileSize > h.headerLen ? uint32_t((fileSize - h.headerLen) / h.recordLen) : 0;
    return true;
}

std::string buildDbfHeader(const DbfHeader& h)
{
    size_t n = h.fields.size();
    std::string b(32 + 32 * n + 1, '\0');
    b[0] = char(h.version);
    int y = 0, m = 0, d = 0;
    Date::today().toYmd(y, m, d);
    b[1] = char(y - 1900), b[2] = char(m), b[3] = char(d);
    put32(b, 4, h.count);
    put16(b, 8, uint32_t(b.size()));
    uint32_t rl = 1;
    for (auto& f : h.fields)
        rl += uint32_t(f.len);
    put16(b, 10, rl);
    b[28] = char(h.flags);
    b[29] = char(h.cpMark);
    for (size_t i = 0; i < n; ++i) {
        const FieldDesc& f = h.fields[i];
        size_t at = 32 + 32 * i;
        std::memcpy(&b[at], f.name.data(), std::min<size_t>(f.name.size(), 10));
        b[at + 11] = f.type;
        put32(b, at + 12, f.offset);
        b[at + 16] = char(f.len);
        b[at + 17] = char(f.dec);
    }
    b[32 + 32 * n] = 0x0D;
    return b;
}

std::unique_ptr<DbfFile> DbfFile::open(const std::string& path, bool readOnly, std::string& why, int& genCode,
                                       int fd)
{
    genCode = eg::OPEN;
    // A pack a crash interrupted after its new files were complete is finished before anyone reads.
    if (fd < 0 && !finishMoves(moveJournal(path), why)) {
        why = "an interrupted pack cannot be completed: " + why;
        return nullptr;
    }
    if (fd < 0)
        fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0 && readOnly == false && errno == EACCES) {
        why = "no write access";
        return nullptr;
    }
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<DbfFile> f(new DbfFile);
    f->fd_ = fd;
    f->path_ = path;
    // The header first, the size after it: a shared table grows under us, and its header count is
    // written only after the records it counts.
    // A first block holds the header of most tables; a longer one is read on as its length says.
    constexpr size_t kFirst = 4096;
    std::string head(kFirst, '\0');
    long long got = readAt(fd, head.data(), head.size(), 0);
    if (got == static_cast<long long>(kFirst)) {
        const size_t len = size_t(uint8_t(head[8])) | size_t(uint8_t(head[9])) << 8;
        if (len > kFirst) {
            head.resize(len);
            const long long more = readAt(fd, head.data() + kFirst, len - kFirst, kFirst);
            got = more < 0 ? more : got + more;
        }
    }
    struct stat st {};
    if (got < 0 || fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        genCode = eg::READ;
        return nullptr;
    }
    head.resize(size_t(got));
    bool notDbf = false;
    if (!parseDbfHeader(head, uint64_t(st.st_size), f->h_, why, notDbf)) {
        genCode = notDbf ? eg::OPEN : eg::CORRUPTION;
        return nullptr;
    }
    f->cp_ = codePageFromMark(f->h_.cpMark);
    f->id_ = TableId{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    f->map_.mapLater(fd);
    return f;
}

DbfFile::~DbfFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool DbfFile::hasMemoFields() const
{
    return std::any_of(h_.fields.begin(), h_.fields.end(), [](const FieldDesc& f) { return isMemoType(f.type); });
}

bool DbfFile::binaryMemoPointers() const { return isVfp(h_.version); }

uint32_t DbfFile::countFromFile()
{
    long long size = fileSize(fd_);
    if (size < 0 || uint64_t(size) < h_.headerLen)
        return h_.count;
    uint64_t n = (uint64_t(size) - h_.headerLen) / h_.recordLen;
    return uint32_t(std::min<uint64_t>(n, 0xFFFFFFFFu));
}

bool DbfFile::readRecord(uint32_t recno, std::string& buf)
{
    size_t rl = h_.recordLen;
    buf.resize(rl);
    uint64_t at = uint64_t(h_.headerLen) + uint64_t(recno - 1) * rl;
    if (readAhead_) {
        // Forward reads go through a read-ahead block: one large read is cheaper than faulting in
        // the mapping page by page.
        bool cached = recno >= cacheFirst_ && recno < cacheFirst_ + cacheCount_;
        if (!cached && cacheCount_ > 0 && recno == cacheFirst_ + cacheCount_) {
            uint32_t n = std::max<uint32_t>(1, uint32_t(65536 / rl));
            cacheData_.resize(n * rl);
            long long got = readAt(fd_, cacheData_.data(), cacheData_.size(), at);
            cacheFirst_ = recno;
            cacheCount_ = got > 0 ? uint32_t(size_t(got) / rl) : 0;
            cached = cacheCount_ > 0;
        }
        if (cached) {
            std::memcpy(buf.data(), cacheData_.data() + size_t(recno - cacheFirst_) * rl, rl);
            return true;
        }
    }
    // The mapping shows the file as it is now, whoever wrote it: no system call per record. Its pages
    // are the system's cache of the file, not this process's memory: they stay mapped.
    if (map_.covers(at + rl)) {
        map_.use(at, rl);
        std::memcpy(buf.data(), map_.data() + at, rl);
    } else if (readAt(fd_, buf.data(), rl, at) != (long long)rl) {
        return false;
    }
    if (readAhead_) {
        cacheData_.assign(buf);
        cacheFirst_ = recno;
        cacheCount_ = 1;
    }
    return true;
}

bool DbfFile::deletedAt(uint32_t recno, bool& deleted)
{
    if (readAhead_ && recno >= 1 && recno <= h_.count) {
        const uint32_t block = (recno - 1) / kFlagBlock;
        if ((block / 64 < flagKnown_.size() && (flagKnown_[block / 64] >> (block % 64) & 1)) || loadFlags(block)) {
            deleted = flagBits_[(recno - 1) / 64] >> ((recno - 1) % 64) & 1;
            return true;
        }
    }
    const uint64_t at = uint64_t(h_.headerLen) + uint64_t(recno - 1) * h_.recordLen;
    char flag = ' ';
    if (readAhead_ && recno >= cacheFirst_ && recno < cacheFirst_ + cacheCount_)
        flag = cacheData_[size_t(recno - cacheFirst_) * h_.recordLen];
    else if (map_.covers(at + 1)) {
        map_.use(at, 1);
        flag = map_.data()[at];
    } else if (readAt(fd_, &flag, 1, at) != 1) {
        return false;
    }
    deleted = flag == '*';
    return true;
}

// One read for the block's records: their first bytes are the flags. Bits of records past the end
// stay clear until an append writes them.
bool DbfFile::loadFlags(uint32_t block)
{
    const uint32_t first = block * kFlagBlock + 1;
    if (first > h_.count)
        return false;
    const uint32_t n = std::min(kFlagBlock, h_.count - first + 1);
    const size_t rl = h_.recordLen;
    flagScratch_.resize(size_t(n) * rl);
    const uint64_t at = uint64_t(h_.headerLen) + uint64_t(first - 1) * rl;
    if (readAt(fd_, flagScratch_.data(), flagScratch_.size(), at) != (long long)flagScratch_.size())
        return false;
    const size_t words = size_t(block + 1) * (kFlagBlock / 64);
    if (flagBits_.size() < words)
        flagBits_.resize(words, 0);
    if (flagKnown_.size() <= block / 64)
        flagKnown_.resize(block / 64 + 1, 0);
    uint64_t* bits = flagBits_.data() + size_t(block) * (kFlagBlock / 64);
    std::fill(bits, bits + kFlagBlock / 64, 0);
    for (uint32_t i = 0; i < n; ++i)
        if (flagScratch_[size_t(i) * rl] == '*')
            bits[i / 64] |= uint64_t(1) << (i % 64);
    flagKnown_[block / 64] |= uint64_t(1) << (block % 64);
    return true;
}

void DbfFile::keepFlags(uint32_t recno, std::string_view records)
{
    const size_t rl = h_.recordLen;
    for (size_t i = 0; i * rl < records.size(); ++i) {
        const uint32_t r = recno + uint32_t(i) - 1;
        const uint32_t block = r / kFlagBlock;
        if (block / 64 >= flagKnown_.size() || !(flagKnown_[block / 64] >> (block % 64) & 1))
            continue;
        const uint64_t bit = uint64_t(1) << (r % 64);
        if (records[i * rl] == '*')
            flagBits_[r / 64] |= bit;
        else
            flagBits_[r / 64] &= ~bit;
    }
}

void DbfFile::forgetFlags()
{
    flagBits_ = {};
    flagKnown_ = {};
    flagScratch_ = {};
}

bool DbfFile::readRecords(uint32_t first, uint32_t count, std::string& buf)
{
    size_t rl = h_.recordLen;
    buf.resize(size_t(count) * rl);
    long long got = readAt(fd_, buf.data(), buf.size(), uint64_t(h_.headerLen) + uint64_t(first - 1) * rl);
    if (got < 0)
        return false;
    buf.resize(size_t(got) / rl * rl);
    return true;
}

bool DbfFile::writeRecord(uint32_t recno, std::string_view buf)
{
    size_t rl = h_.recordLen;
    for (size_t i = 0; readAhead_ && i * rl < buf.size(); ++i)
        if (uint32_t r = recno + uint32_t(i); r >= cacheFirst_ && r < cacheFirst_ + cacheCount_)
            std::memcpy(cacheData_.data() + size_t(r - cacheFirst_) * rl, buf.data() + i * rl, rl);
    uint64_t at = uint64_t(h_.headerLen) + uint64_t(recno - 1) * rl;
    // A record the file holds already (every record was written through the file when it was
    // appended, so its blocks exist) is changed in the mapping; a record that grows the file is written
    // through the file, where a full disk is an error rather than a fault.
    if (map_.writable() && map_.reach(at + buf.size())) {
        map_.use(at, buf.size());
        std::memcpy(map_.data() + at, buf.data(), buf.size());
        keepFlags(recno, buf);
        changedInPlace_ = true;
        return true;
    }
    if (!writeAt(fd_, buf.data(), buf.size(), at)) {
        // Part of the records may have been written: their flags are read again when asked.
        forgetFlags();
        return false;
    }
    map_.grown(at + buf.size());
    keepFlags(recno, buf);
    return true;
}

bool DbfFile::writeCount(uint32_t count, bool eofMark)
{
    std::string b(7, '\0');
    int y = 0, m = 0, d = 0;
    Date::today().toYmd(y, m, d);
    b[0] = char(y - 1900), b[1] = char(m), b[2] = char(d);
    put32(b, 3, count);
    if (!writeAt(fd_, b.data(), b.size(), 1))
        return false;
    h_.count = count;
    if (eofMark) {
        char eof = 0x1A;
        return writeAt(fd_, &eof, 1, uint64_t(h_.headerLen) + uint64_t(count) * h_.recordLen);
    }
    return true;
}

bool DbfFile::writeFlags(unsigned char flags)
{
    char c = char(flags);
    if (!writeAt(fd_, &c, 1, 28))
        return false;
    h_.flags = flags;
    return true;
}

bool DbfFile::truncateRecords(uint32_t count)
{
    // Nothing past the new end may be touched through the mapping any more.
    map_.truncated();
    cacheCount_ = 0;
    forgetFlags();
    // The file is cut before the count is written: a crash in between leaves a count beyond the file,
    // which an open takes from the size. The other order would leave the removed records within the
    // file behind a smaller count, and an open counting by the size would bring them back.
    off_t end = uint64_t(h_.headerLen) + uint64_t(count) * h_.recordLen;
    if (ftruncate(fd_, end) != 0)
        return false;
    crashPoint("zap-cut");
    return writeCount(count, true);
}

void DbfFile::dropPartial(uint32_t count)
{
    const uint64_t end = uint64_t(h_.headerLen) + uint64_t(count) * h_.recordLen;
    const long long size = fileSize(fd_);
    if (size > 0 && uint64_t(size) > end && uint64_t(size) < end + h_.recordLen && ftruncate(fd_, off_t(end)) == 0)
        cacheCount_ = 0;
}

namespace {
std::atomic<uint64_t> g_syncs{0};
}

bool DbfFile::sync()
{
    g_syncs.fetch_add(1, std::memory_order_relaxed);
    return syncData(fd_, path_);
}

bool DbfFile::handOver(std::vector<HandedFile>& out)
{
    g_syncs.fetch_add(1, std::memory_order_relaxed);
    return dbe::handOver(fd_, path_, out);
}

bool DbfFile::touchChanged()
{
    if (!std::exchange(changedInPlace_, false))
        return true;
    return ::futimens(fd_, nullptr) == 0;
}

uint64_t tableFileSyncs() { return g_syncs.load(std::memory_order_relaxed); }

void DbfFile::setReadAhead(bool on)
{
    readAhead_ = on;
    cacheCount_ = 0;
    forgetFlags();
}

}  // namespace xb::dbe
