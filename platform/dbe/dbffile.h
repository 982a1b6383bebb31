// The DBF file itself: header and field descriptors, record reads and writes, the record count.
// Knows nothing of cursors, memos or locks beyond the header lock around appends.
#pragma once

#include "platform/dbe/changes.h"
#include "platform/dbe/filemap.h"
#include "platform/dbe/fileswap.h"
#include "platform/dbe/structure.h"
#include "platform/value/codepage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xb::dbe {

// What the first bytes of a DBF say, checked against the file size.
struct DbfHeader {
    unsigned char version = 0x03;
    unsigned char flags = 0;  // byte 28
    unsigned char cpMark = 0;
    uint32_t count = 0;
    uint32_t headerLen = 0;
    uint32_t recordLen = 0;
    Structure fields;
};

// Parses and checks a header. bytes holds at least the whole header when the file is long enough.
// On failure returns false with the reason in why ("not a DBF file", "short header", …) and notDbf set
// when the file is no DBF at all (rather than a damaged one).
bool parseDbfHeader(std::string_view bytes, uint64_t fileSize, DbfHeader& out, std::string& why, bool& notDbf);
// The header bytes of a new table (descriptors, terminator, no records).
std::string buildDbfHeader(const DbfHeader& h);
// The field types this engine writes; the VFP types it reads too.
bool isWritableType(char type);
bool isMemoType(char type);

class DbfFile {
public:
    // Opens and checks an existing file. readOnly opens without write access when the file refuses it.
    // With fd >= 0 the file is already open on that descriptor (which the DbfFile then owns).
    static std::unique_ptr<DbfFile> open(const std::string& path, bool readOnly, std::string& why, int& genCode,
                                         int fd = -1);
    ~DbfFile();
    DbfFile(const DbfFile&) = delete;
    DbfFile& operator=(const DbfFile&) = delete;

    int fd() const { return fd_; }
    // The file's identity, taken at the open (its descriptor stays on that file).
    const TableId& id() const { return id_; }
    const std::string& path() const { return path_; }
    const DbfHeader& header() const { return h_; }
    const Structure& fields() const { return h_.fields; }
    CodePage codePage() const { return cp_; }
    bool hasMemoFields() const;
    // Memo pointers are 4-byte binary (Visual FoxPro) rather than 10 ASCII digits.
    bool binaryMemoPointers() const;

    // Record count as last known, and re-read from the file size (the header may lag in shared use).
    uint32_t count() const { return h_.count; }
    uint32_t countFromFile();
    void setCount(uint32_t n) { h_.count = n; }

    bool readRecord(uint32_t recno, std::string& buf);
    // The deletion flag of a record, read alone (through the mapping: no system call). An exclusively
    // opened table keeps the flags it read (see setReadAhead): a walk in key order then tests a bit
    // instead of touching a record far away in the file.
    bool deletedAt(uint32_t recno, bool& deleted);
    // count consecutive records in one read (fewer when the file ends early).
    bool readRecords(uint32_t first, uint32_t count, std::string& buf);
    // buf holds one record or several consecutive ones.
    bool writeRecord(uint32_t recno, std::string_view buf);
    // Writes the count and today's date into the header; eofMark also writes the 0x1A after the last
    // record (exclusive use only: another process may be appending to a shared table).
    bool writeCount(uint32_t count, bool eofMark);
    bool writeFlags(unsigned char flags);
    bool truncateRecords(uint32_t count);
    // Cuts the part of a record a failed write (a full disk) left after record count; nobody reads
    // there (a partial record is not counted), so this is safe while others hold the file.
    void dropPartial(uint32_t count);
    bool sync();
    // The same flush left to a later one (SyncBatch::flushLater): a descriptor of the file added to out.
    bool handOver(std::vector<HandedFile>& out);
    // A record changed in place goes through the mapping, which leaves the file's time as it was on some
    // file systems (tmpfs; a page another write dirtied already): after such a change the time is set here,
    // so that other stations, whose lists watch the file's size and time, see the change. False when it
    // could not be set (the records are written all the same).
    bool touchChanged();
    // Forward reads of an exclusively opened table go through a read-ahead block, and its deletion
    // flags are kept once read (nobody else changes the file under them).
    void setReadAhead(bool on);
    // Records per block of kept deletion flags: the flags of a block are read together.
    static constexpr uint32_t kFlagBlock = 512;

private:
    DbfFile() = default;
    int fd_ = -1;
    TableId id_;
    std::string path_;
    DbfHeader h_;
    CodePage cp_ = CodePage::CP850;
    bool readAhead_ = false;
    uint32_t cacheFirst_ = 0;
    uint32_t cacheCount_ = 0;
    std::string cacheData_;
    // Kept deletion flags (exclusive opens): one bit per record, and per block of kFlagBlock records
    // whether its bits were read. Every write of a record sets its bit in a block read.
    std::vector<uint64_t> flagBits_;
    std::vector<uint64_t> flagKnown_;
    std::string flagScratch_;
    bool loadFlags(uint32_t block);
    void keepFlags(uint32_t recno, std::string_view records);
    void forgetFlags();
    // Records are read (and, when the file is open for writing, changed) through a mapping. Its pages
    // are the file's cache, shared with every process: they are not let go.
    FileMap map_{FileMap::kNoBudget};
    bool changedInPlace_ = false;  // a record was changed through the mapping since the last touch

};

// Table files flushed to disk in this process so far (for benchmarks, and tests of the sync batches).
uint64_t tableFileSyncs();

}  // namespace xb::dbe
