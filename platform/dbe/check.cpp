/*
 * Walks a table from its header to its last record and gathers each finding as text. Memo free
 * pointer, record count and trailing bytes are compared with the file sizes first; then the fields
 * of each record go by type to one checker, which follows memo pointers into the memo file. A
 * table that does not open ends the check at once and an unreadable record ends the walk, while
 * other findings accumulate.
 */
#include "platform/dbe/check.h"

#include "platform/dbe/dbffile.h"
#include "platform/dbe/fieldcodec.h"
#include "platform/dbe/fileio.h"
#include "platform/dbe/memofile.h"
#include "platform/dbe/tablefiles.h"
#include "platform/value/date.h"

#include <cstring>

namespace xb::dbe {

namespace {

// Blank text passes as an unfilled field. Otherwise at least one digit is needed, with an optional
// leading minus and one dot: "-.5" and "5." pass, while "-", "." and "+5" fail.
bool numericText(std::string_view s)
{
    s = alltrim(s);
    if (s.empty())
        return true;
    size_t i = s[0] == '-' ? 1 : 0;
    bool digits = false, dot = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9')
            digits = true;
        else if (s[i] == '.' && !dot)
            dot = true;
        else
            return false;
    }
    return digits;
}

// The problem with one field's bytes, "" when there is none.
std::string fieldProblem(const FieldDesc& f, std::string_view raw, MemoFile* memo)
{
    switch (f.type) {
    case 'N':
    case 'F':
        if (!numericText(raw))
            return "not a number: \"" + std::string(raw) + "\"";
        return {};
    case 'D':
        if (alltrim(raw).empty())
            return {};
        if (Date::fromDtos(raw).empty())
            return "not a date: \"" + std::string(raw) + "\"";
        return {};
    case 'L':
        if (std::strchr("TtYyFfNn ?", raw[0]) == nullptr)
            return "not a logical: \"" + std::string(raw) + "\"";
        return {};
    case 'M':
    case 'G':
    case 'P': {
        // Only a ten-byte pointer is checked as decimal text; other widths go straight to
        // memoPointer().
        if (raw.size() == 10 && !alltrim(raw).empty() && !numericText(raw))
            return "not a memo pointer: \"" + std::string(raw) + "\"";
        uint32_t block = memoPointer(raw);
        // Block 0 refers to no memo, so such a field passes even when the memo file did not open.
        if (block == 0)
            return {};
        if (!memo)
            return "memo pointer without a memo file";
        std::string text, why;
        if (!memo->read(block, text, why))
            return why;
        return {};
    }
    default:
        return {};
    }
}

}  // namespace

std::vector<std::string> checkTable(const std::string& name)
{
    std::vector<std::string> problems;
    std::string path = resolveTableFile(name);
    std::string why;
    int gen = 0;
    auto dbf = DbfFile::open(path, true, why, gen);
    if (!dbf)
        return {path + ": " + why};
    std::unique_ptr<MemoFile> memo;
    if (dbf->hasMemoFields()) {
        std::string memoPath = memoFileFor(path, false);
        // Failing to open the memo is one finding, not the end: the null pointer goes on to
        // fieldProblem(), which reports each nonzero pointer. In an open memo, the next free block
        // may overshoot the size by one block: with 512-byte blocks and 1024 bytes, 3 passes (1536
        // against 1536) and 4 is reported.
        memo = MemoFile::open(memoPath, true, why);
        if (!memo)
            problems.push_back(why);
        else if (long long size = fileSize(memo->fd()); size >= 0 && uint64_t(memo->nextFree()) * memo->blockSize() > uint64_t(size) + memo->blockSize())
            problems.push_back(memoPath + ": next free block " + std::to_string(memo->nextFree()) +
                               " lies past the end of the file");
    }
    const DbfHeader& h = dbf->header();
    long long size = fileSize(dbf->fd());
    // With a 97-byte header, 20-byte records and a file of 158 bytes, the body is 61 bytes: three
    // records and one byte over, which may be the end mark.
    uint64_t body = uint64_t(size) - h.headerLen;
    uint64_t inFile = body / h.recordLen;
    uint64_t rest = body % h.recordLen;
    // Records beyond the header's count are what shared appends leave until the header is written
    // (or a crash leaves): every open counts the file. Fewer records than the header says are lost.
    if (inFile < h.count)
        problems.push_back("header counts " + std::to_string(h.count) + " records, the file holds " +
                           std::to_string(inFile));
    char lastByte = 0;
    bool eofMark = rest == 1 && readAt(dbf->fd(), &lastByte, 1, uint64_t(size) - 1) == 1 && lastByte == 0x1A;
    if (rest > 0 && !eofMark)
        problems.push_back(std::to_string(rest) + " bytes of a partial record at the end of the file");
    std::string rec;
    // Counting by the file rather than the header gets surplus records checked too, and keeps
    // missing ones from ending the walk with a read error.
    uint32_t last = uint32_t(inFile);
    for (uint32_t r = 1; r <= last; ++r) {
        if (!dbf->readRecord(r, rec)) {
            problems.push_back("record " + std::to_string(r) + ": cannot be read");
            break;
        }
        if (rec[0] != ' ' && rec[0] != '*')
            problems.push_back("record " + std::to_string(r) + ": deletion flag is \"" + std::string(1, rec[0]) + "\"");
        for (const FieldDesc& f : dbf->fields()) {
            std::string p = fieldProblem(f, std::string_view(rec).substr(f.offset, size_t(f.len)), memo.get());
            if (!p.empty())
                problems.push_back("record " + std::to_string(r) + ", field " + f.name + ": " + p);
        }
    }
    return problems;
}

}  // namespace xb::dbe
