// Damaged and foreign files: a clear error naming the file, no crash, and not one byte written.
#include "dbftestutil.h"

#include "platform/dbe/check.h"
#include "platform/dbe/tablecreate.h"

#include <cstring>

namespace xb::dbe {
namespace {

using test::ScratchDir;

// A good table of three records with memos; returns the DBF bytes.
std::string goodTable(const ScratchDir& dir, const std::string& path)
{
    // A record takes 26 bytes: one for the deletion flag, 10 for NAME, 5 for NUM and 10 for the
    // memo pointer. The tests below compute byte offsets from this layout, so a change here must
    // be carried over to them.
    EXPECT_TRUE(DbCreate(path, Structure{{"NAME", 'C', 10, 0}, {"NUM", 'N', 5, 0}, {"NOTE", 'M', 10, 0}}));
    auto wa = test::openTable(path, false);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(wa->append());
        EXPECT_TRUE(wa->fieldPut(1, Value("n" + std::to_string(i))));
        EXPECT_TRUE(wa->fieldPut(2, Value(i)));
        // Records 1, 2 and 3 get memos of 40, 80 and 120 characters; the memo test relies on the
        // 120 and on NUM being the record number.
        EXPECT_TRUE(wa->fieldPut(3, Value(std::string(size_t(40 * i), 'm'))));
    }
    // The work area is released before the file is read back, so the returned bytes are those of a
    // closed table.
    wa.reset();
    (void)dir;
    return test::readAll(path);
}

int occurrences(const std::string& text, const std::string& part)
{
    // Matches do not overlap, since the search resumes behind the last hit: "aaaa" holds "aa"
    // twice. The part must not be empty, because the position would then never advance.
    int n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
        ++n;
    return n;
}

void setByte(std::string& b, size_t at, char c) { b.replace(at, 1, 1, c); }
void put16(std::string& b, size_t at, unsigned v)
{
    // The low byte goes first, as DBF headers store numbers: 60000 is 0xEA60 and becomes 0x60,
    // 0xEA.
    setByte(b, at, char(v & 0xFF));
    setByte(b, at + 1, char(v >> 8));
}

// Each case damages a fresh copy of the good image, writes it over the same path and tries three
// opens: WorkArea::open shared, the same exclusive, and DbUseArea, which raises its error instead
// of returning it.
TEST(DbfBadInput, DamagedHeadersFailToOpenAndStayUntouched)
{
    ScratchDir dir;
    std::string path = dir.file("bad.dbf");
    const std::string good = goodTable(dir, path);
    const unsigned headerLen = (unsigned char)good[8] | (unsigned char)good[9] << 8;
    // The offsets follow the DBF layout: header length at byte 8, record length at 10, 32-byte
    // field descriptors from byte 32 with the type at +11 and the length at +16. Three descriptors
    // put the terminator at 32 + 3 * 32 = 128, and the cut at 70 falls inside the second
    // descriptor, bytes 64 to 95.
    struct Case {
        const char* what;
        std::function<std::string(std::string)> damage;
        // OPEN is expected for the empty file and the text file, CORRUPTION for the cases that
        // keep at least part of the table's header.
        int genCode;
        const char* mentions;
    } cases[] = {
        {"empty file", [](std::string) { return std::string(); }, eg::OPEN, "short header"},
        {"truncated header", [](std::string b) { return b.substr(0, 20); }, eg::CORRUPTION, "short header"},
        {"truncated descriptors", [](std::string b) { return b.substr(0, 70); }, eg::CORRUPTION, "short header"},
        {"header length past the end", [](std::string b) { put16(b, 8, 60000); return b; }, eg::CORRUPTION, "short header"},
        {"no terminator", [&](std::string b) { setByte(b, 32 + 3 * 32, 'X'); return b; }, eg::CORRUPTION, "overrun"},
        {"field of length 0", [](std::string b) { setByte(b, 32 + 16, 0); return b; }, eg::CORRUPTION, "length"},
        {"unknown field type", [](std::string b) { setByte(b, 32 + 11, 'Z'); return b; }, eg::CORRUPTION, "type"},
        {"record length differs", [](std::string b) { put16(b, 10, 99); return b; }, eg::CORRUPTION, "record length"},
        {"garbage field name", [](std::string b) { setByte(b, 32, '\x01'); return b; }, eg::CORRUPTION, "name"},
        {"text file", [](std::string) { return std::string("Kundennummer;Name;Ort\r\n4711;Müller;Köln\r\n"); },
         eg::OPEN, "not a DBF"},
        {"tiny header length", [](std::string b) { put16(b, 8, 33); return b; }, eg::CORRUPTION, "header length"},
    };
    (void)headerLen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = c.damage(good);
        test::writeAll(path, bytes);
        for (bool shared : {true, false}) {
            ErrorRef err;
            auto wa = WorkArea::open({path, "", shared, false}, err);
            ASSERT_FALSE(wa);
            ASSERT_TRUE(err);
            EXPECT_EQ(err->genCode, c.genCode);
            EXPECT_NE(err->description.find(c.mentions), std::string::npos) << err->description;
            // The file is named once: by the error's file name, not again in its description.
            EXPECT_EQ(err->fileName, path);
            EXPECT_EQ(err->description.find("bad.dbf"), std::string::npos) << err->description;
            EXPECT_EQ(occurrences(err->message(), "bad.dbf"), 1) << err->message();
        }
        ErrorRef raised = test::raisedBy([&] { DbUseArea(true, "", path); });
        ASSERT_TRUE(raised);
        // NetErr stands for a failure from sharing the file, so damage must leave it false.
        EXPECT_FALSE(NetErr());
        // The comparison is with the damaged bytes, not the good ones, and follows all three
        // opens, so a repair or header update by one of them would show.
        EXPECT_EQ(test::readAll(path), bytes) << "file changed";
        DbCloseAll();
    }
}

// A table held exclusively by another work area and a structure that cannot be created: the message names
// the file once.
TEST(DbfBadInput, OpenAndCreateErrorsNameTheFileOnce)
{
    ScratchDir dir;
    const std::string path = dir.file("held.dbf");
    goodTable(dir, path);
    ErrorRef err;
    // The holder has to stay alive until the shared open below has failed, as its exclusive hold
    // is what makes that open fail.
    auto holder = WorkArea::open({path, "", false, false}, err);
    ASSERT_TRUE(holder);
    ErrorRef inUse;
    ASSERT_FALSE(WorkArea::open({path, "", true, false}, inUse));
    ErrorRef badStructure;
    ASSERT_FALSE(createTable(dir.file("odd.dbf"), Structure{{"NAME", 'Z', 10, 0}}, badStructure));
    struct Case {
        const char* what;
        ErrorRef err;
        const char* file;
    } cases[] = {{"in use", inUse, "held.dbf"}, {"bad structure", badStructure, "odd.dbf"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.err);
        EXPECT_NE(c.err->fileName.find(c.file), std::string::npos) << c.err->fileName;
        EXPECT_EQ(occurrences(c.err->message(), c.file), 1) << c.err->message();
    }
}

// A count beyond the records the file holds (a table cut by an emptying that was killed before it wrote
// the count): the table opens with the whole records the file holds, and an append numbers on from them.
TEST(DbfBadInput, ACountBeyondTheFileCountsTheRecordsItHolds)
{
    ScratchDir dir;
    std::string path = dir.file("cut.dbf");
    const std::string good = goodTable(dir, path);
    const unsigned headerLen = (unsigned char)good[8] | (unsigned char)good[9] << 8;
    const unsigned recLen = (unsigned char)good[10] | (unsigned char)good[11] << 8;
    // With 26-byte records the third case keeps 2 * 26 + 5 = 57 bytes behind the header: two whole
    // records and a rest of five bytes that does not count.
    const struct {
        const char* what;
        size_t bytes;
        uint32_t records;
    } cases[] = {
        {"cut to the header", headerLen, 0},
        {"cut after two records", headerLen + 2 * recLen, 2},
        {"cut inside the third record", headerLen + 2 * recLen + 5, 2},
    };
    for (const auto& c : cases) {
        for (bool shared : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (shared ? " shared" : " exclusive"));
            std::string bytes = good.substr(0, c.bytes);
            // Byte 4 is the low byte of the record count. The good table has 3 there, so the
            // header now claims 63 records, more than the cuts leave.
            setByte(bytes, 4, char(63));
            // Only the DBF is replaced; the memo file from goodTable stays beside it, as a table
            // with a memo field does not open without one.
            test::writeAll(path, bytes);
            ErrorRef err;
            auto wa = WorkArea::open({path, "", shared, false}, err);
            ASSERT_TRUE(wa) << (err ? err->description : "");
            EXPECT_EQ(wa->lastRec(), c.records);
            ASSERT_TRUE(wa->append());
            EXPECT_TRUE(wa->fieldPut(1, Value("neu")));
            ASSERT_TRUE(wa->commit());
            EXPECT_EQ(wa->recNo(), c.records + 1);
            // Closing and reopening makes the checks below read the count and the new record from
            // the file, not from the area that wrote them.
            wa.reset();
            auto again = test::openTable(path, true);
            ASSERT_TRUE(again);
            EXPECT_EQ(again->lastRec(), c.records + 1);
            again->goTo(c.records + 1);
            EXPECT_EQ(again->fieldGet(1).asStr(), "neu       ");
        }
    }
}

TEST(DbfBadInput, MemoProblemsAreReportedPerRecord)
{
    ScratchDir dir;
    std::string path = dir.file("memo.dbf");
    std::string good = goodTable(dir, path);
    const unsigned headerLen = (unsigned char)good[8] | (unsigned char)good[9] << 8;
    const unsigned recLen = (unsigned char)good[10] | (unsigned char)good[11] << 8;
    // Skips the deletion flag, NAME and NUM, so the memo pointer starts 16 bytes into its record;
    // for record 2 that is headerLen + 26 + 16.
    auto memoField = [&](unsigned recno) { return size_t(headerLen + (recno - 1) * recLen + 1 + 10 + 5); };
    std::string fpt = dir.file("memo.fpt");
    const std::string goodFpt = test::readAll(fpt);

    struct Case {
        const char* what;
        // Ten characters, the width of the field, so putting it in moves nothing else. When empty,
        // the DBF stays good and the damage is in the memo file.
        std::string pointer;  // the memo field of record 2
        // Null leaves the memo file as it is. The one function given here changes a length byte of
        // the memo at block 8 of 64 bytes, offset 512, which belongs to record 1.
        std::function<std::string(std::string)> fptDamage;
    } cases[] = {
        {"pointer past the memo file", "    999999", nullptr},
        {"pointer into the header", "         1", nullptr},
        {"memo length past the end",
         "", [](std::string f) { setByte(f, 8 * 64 + 4, 0x7F); return f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dbf = good;
        if (!c.pointer.empty())
            dbf.replace(memoField(2), 10, c.pointer);
        std::string memo = c.fptDamage ? c.fptDamage(goodFpt) : goodFpt;
        test::writeAll(path, dbf);
        test::writeAll(fpt, memo);
        for (bool shared : {true, false}) {
            auto wa = test::openTable(path, shared);
            ASSERT_TRUE(wa);
            uint32_t bad = c.pointer.empty() ? 1 : 2;
            wa->goTo(bad);
            Value v;
            EXPECT_FALSE(wa->fieldGet(3, v));
            ASSERT_TRUE(wa->lastError());
            EXPECT_EQ(wa->lastError()->genCode, eg::CORRUPTION);
            EXPECT_NE(wa->lastError()->description.find("record " + std::to_string(bad)), std::string::npos)
                << wa->lastError()->description;
            EXPECT_EQ(wa->fieldGet(2).asNum(), double(bad)) << "the other fields still read";
            wa->goTo(3);
            EXPECT_EQ(wa->fieldGet(3).asStr(), std::string(120, 'm')) << "other records' memos still read";
        }
        EXPECT_EQ(test::readAll(path), dbf);
        EXPECT_EQ(test::readAll(fpt), memo);
    }

    // A missing memo file stops the open.
    test::writeAll(path, good);
    // The DBF is good again by now, so the missing memo file is the only reason left for the open
    // to fail.
    std::remove(fpt.c_str());
    ErrorRef err;
    EXPECT_FALSE(WorkArea::open({path, "", true, false}, err));
    ASSERT_TRUE(err);
    EXPECT_NE(err->description.find("memo.fpt"), std::string::npos) << err->description;
}

}  // namespace
}  // namespace xb::dbe

namespace xb::dbe {
namespace {

TEST(DbfBadInput, CheckReportsEveryInconsistency)
{
    test::ScratchDir dir;
    std::string path = dir.file("chk.dbf");
    const std::string good = goodTable(dir, path);
    EXPECT_TRUE(checkTable(path).empty());
    const unsigned headerLen = (unsigned char)good[8] | (unsigned char)good[9] << 8;
    const unsigned recLen = (unsigned char)good[10] | (unsigned char)good[11] << 8;
    // Record numbers start at 1 and offset 0 is the deletion flag: at(3, 16) is headerLen + 2 * 26
    // + 16, the memo pointer of record 3.
    auto at = [&](unsigned recno, unsigned offset) { return size_t(headerLen + (recno - 1) * recLen + offset); };
    std::string bad = good;
    // Each replacement is as long as what it replaces, so the offsets used by the next ones stay
    // valid; the stray bytes go on last.
    bad.replace(at(1, 0), 1, "#");             // deletion flag
    bad.replace(at(2, 11), 5, "  1x3");        // NUM
    bad.replace(at(3, 16), 10, "     77777");  // memo pointer past the memo file
    bad += "abc";                              // partial record after the end mark
    test::writeAll(path, bad);
    auto problems = checkTable(path);
    const char* expected[] = {"partial record", "record 1: deletion flag", "record 2, field NUM: not a number",
                              "record 3, field NOTE: memo pointer 77777"};
    // The expected texts stand in report order: the partial record first, although that damage was
    // made last, then the rest by record number. The sizes must agree before the loop indexes both
    // lists.
    ASSERT_EQ(problems.size(), std::size(expected));
    for (size_t i = 0; i < problems.size(); ++i)
        EXPECT_NE(problems[i].find(expected[i]), std::string::npos) << problems[i];
    EXPECT_EQ(test::readAll(path), bad);
}

}  // namespace
}  // namespace xb::dbe
