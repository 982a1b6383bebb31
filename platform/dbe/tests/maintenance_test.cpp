// Pack, zap, structure copies, COPY TO and APPEND FROM.
#include "dbftestutil.h"

#include "platform/value/block.h"

namespace xb::dbe {
namespace {

using test::ScratchDir;

// The tests address these fields by position (1 NAME to 5 NOTE) and compare exact text lines, so a
// change of order or width changes their expected values. The memo field is what gives each table
// its .fpt file.
const Structure kFields = {{"NAME", 'C', 12, 0}, {"NUM", 'N', 7, 2}, {"DAY", 'D', 8, 0}, {"OK", 'L', 1, 0},
                           {"NOTE", 'M', 10, 0}};

// Records 1..n: NAME "Müller<i>", NUM i + 0.5, NOTE i*30 characters; deletes those listed.
std::string fill(const std::string& path, int n, std::vector<int> deleted = {})
{
    EXPECT_TRUE(DbCreate(path, kFields));
    // The exclusive open lets the records be written without locking them one by one.
    auto wa = test::openTable(path, false);
    for (int i = 1; i <= n; ++i) {
        EXPECT_TRUE(wa->append());
        EXPECT_TRUE(wa->fieldPut(1, Value("Müller" + std::to_string(i))));
        EXPECT_TRUE(wa->fieldPut(2, Value(i + 0.5)));
        // The record number is also the day in January, so `n` must not exceed 31.
        EXPECT_TRUE(wa->fieldPut(3, Value(Date::fromYmd(2024, 1, i))));
        EXPECT_TRUE(wa->fieldPut(4, Value(i % 2 == 0)));
        // Length and letter both depend on the record: record 1 gets 30 times 'b', record 2 gets
        // 60 times 'c'. A memo attached to the wrong record is thus noticed.
        EXPECT_TRUE(wa->fieldPut(5, Value(std::string(size_t(i * 30), char('a' + i)))));
        if (std::find(deleted.begin(), deleted.end(), i) != deleted.end()) {
            EXPECT_TRUE(wa->deleteRecord());
        }
    }
    return path;
}

// Goes by record number, so deleted records are listed too, and finds NUM by name because the
// copied tables have it in another position. The cast drops the half: 2.5 is listed as 2. The area
// is left on its last record, so callers position it again.
std::vector<int> nums(WorkArea& wa)
{
    std::vector<int> out;
    for (uint32_t r = 1; r <= wa.lastRec(); ++r) {
        wa.goTo(r);
        out.push_back(int(wa.fieldGet(wa.fieldPos("NUM")).asNum()));
    }
    return out;
}

TEST(DbfMaintenance, PackKeepsLiveRecordsAndTheirMemos)
{
    ScratchDir dir;
    std::string path = fill(dir.file("pack.dbf"), 6, {2, 5});
    // A memo rewritten to a new block leaves dead space the pack drops.
    {
        auto wa = test::openTable(path, false);
        wa->goTo(1);
        EXPECT_TRUE(wa->fieldPut(5, Value(std::string(500, 'z'))));
    }
    // Measured after the longer memo was written and that area closed, so the size includes the
    // space the old memo took.
    size_t fptBefore = test::readAll(dir.file("pack.fpt")).size();
    {
        auto shared = test::openTable(path, true);
        EXPECT_FALSE(shared->pack()) << "pack needs the exclusive open";
        EXPECT_EQ(shared->lastError()->genCode, eg::SHARED);
    }
    auto wa = test::openTable(path, false);
    ASSERT_TRUE(wa->pack()) << wa->lastError()->description;
    EXPECT_EQ(nums(*wa), (std::vector<int>{1, 3, 4, 6}));
    const int want[] = {1, 3, 4, 6};
    for (uint32_t r = 1; r <= 4; ++r) {
        wa->goTo(r);
        // Maps the new record number to the one given by fill(): after the pack, record 2 is the
        // former 3 and must still have its 90 times 'd'.
        int i = want[r - 1];
        std::string memo = i == 1 ? std::string(500, 'z') : std::string(size_t(i * 30), char('a' + i));
        EXPECT_EQ(wa->fieldGet(5).asStr(), memo) << r;
        EXPECT_FALSE(wa->deleted());
    }
    EXPECT_LT(test::readAll(dir.file("pack.fpt")).size(), fptBefore);
    EXPECT_FALSE(std::filesystem::exists(path + ".pack"));
    // The exclusive open has to end first, or the shared open below would be refused.
    wa.reset();
    auto again = test::openTable(path, true);
    EXPECT_EQ(again->lastRec(), 4u);
    EXPECT_EQ(test::readAll(path).back(), '\x1A');
}

TEST(DbfMaintenance, ZapEmptiesTableAndMemos)
{
    ScratchDir dir;
    std::string path = fill(dir.file("zap.dbf"), 3);
    // The table and its memo file are replaced only under an exclusive open, which no other open allows.
    const std::string memo = test::readAll(dir.file("zap.fpt"));
    {
        auto shared = test::openTable(path, true);
        EXPECT_FALSE(shared->zap()) << "zap needs the exclusive open";
        EXPECT_EQ(shared->lastError()->genCode, eg::SHARED);
        ErrorRef err;
        EXPECT_FALSE(WorkArea::open({path, "", false, false}, err)) << "opened alone beside another open";
    }
    // The refused zap must not have touched a single byte of the memo file.
    EXPECT_EQ(test::readAll(dir.file("zap.fpt")), memo);
    auto wa = test::openTable(path, false);
    ASSERT_TRUE(wa->zap());
    EXPECT_EQ(wa->lastRec(), 0u);
    EXPECT_TRUE(wa->eof() && wa->bof());
    // Only the 512-byte header of the memo file is left. The append that follows shows that a memo
    // can be stored and read again from this state.
    EXPECT_EQ(test::readAll(dir.file("zap.fpt")).size(), 512u);
    ASSERT_TRUE(wa->append());
    EXPECT_TRUE(wa->fieldPut(5, Value("neu")));
    wa->goTop();
    EXPECT_EQ(wa->fieldGet(5).asStr(), "neu");
}

TEST(DbfMaintenance, CopyToAndAppendFromTables)
{
    ScratchDir dir;
    dbeSys();
    std::string src = fill(dir.file("src.dbf"), 5, {3});
    ASSERT_TRUE(DbUseArea(true, "", src, "SRC", true));
    TransferSpec copy;
    copy.file = dir.file("dst.dbf");
    // Names match in either case, and the new table takes its fields in the order of this list,
    // not in that of the source.
    copy.fields = {"num", "note", "NAME"};
    copy.forBlock = Value(makeBlock([](Args) { return Value(FieldGet("NUM").asNum() > 1.5); }));
    {
        bool prev = setDeletedHidden(true);
        ASSERT_TRUE(__dbCopy(copy));
        setDeletedHidden(prev);
    }
    auto dst = test::openTable(copy.file, false);
    ASSERT_EQ(dst->fieldCount(), 3);
    EXPECT_EQ(dst->field(1).name, "NUM");
    // Record 1 holds exactly 1.5 and fails the FOR test, record 3 is deleted; 2, 4 and 5 remain.
    EXPECT_EQ(nums(*dst), (std::vector<int>{2, 4, 5})) << "FOR applied, deleted record left out";
    dst->goTo(1);
    EXPECT_EQ(dst->fieldGet(2).asStr(), std::string(60, 'c'));
    EXPECT_EQ(dst->fieldGet(3).asStr(), "Müller2     ");
    dst.reset();

    // APPEND FROM matches fields by name; WHILE stops at the first record that fails it; with the
    // deleted setting off, deleted records come along, still deleted.
    std::string target = dir.file("target.dbf");
    ASSERT_TRUE(DbCreate(target, Structure{{"NUM", 'N', 7, 2}, {"EXTRA", 'C', 3, 0}, {"NAME", 'C', 4, 0}}));
    ASSERT_TRUE(DbUseArea(true, "", target, "TGT", true));
    TransferSpec app;
    app.file = src;
    // Evaluated on the source records: 1.5, 2.5 and 3.5 pass, and record 4 with 4.5 ends the
    // transfer.
    app.whileBlock = Value(makeBlock([](Args) { return Value(FieldGet("NUM").asNum() < 4.5); }));
    ASSERT_TRUE(__dbApp(app));
    WorkArea* t = current();
    EXPECT_EQ(nums(*t), (std::vector<int>{1, 2, 3}));
    t->goTo(3);
    EXPECT_TRUE(t->deleted());
    // The cut counts stored bytes, and in code page 850 the umlaut takes one, so four characters
    // fit.
    EXPECT_EQ(t->fieldGet(3).asStr(), "Müll") << "cut to the narrower field";
    EXPECT_EQ(Alias(), "TGT") << "the source area is gone again";
}

TEST(DbfMaintenance, DelimitedAndSdfRoundTrip)
{
    ScratchDir dir;
    dbeSys();
    std::string src = fill(dir.file("text.dbf"), 3);
    ASSERT_TRUE(DbUseArea(true, "", src, "T", true));
    TransferSpec delim;
    delim.file = dir.file("out.txt");
    delim.format = TextFormat::Delimited;
    ASSERT_TRUE(__dbCopy(delim));
    std::string text = test::readAll(delim.file);
    // Text is trimmed and quoted, the number keeps its two decimals, the date is written as
    // yyyymmdd, and the memo field is left out.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "\"M\x81ller1\",1.50,20240101,F\r\n") << "code page 850 bytes";
    EXPECT_EQ(text.back(), '\x1A');

    TransferSpec sdf = delim;
    sdf.file = dir.file("out.sdf");
    sdf.format = TextFormat::Sdf;
    ASSERT_TRUE(__dbCopy(sdf));
    std::string fixed = test::readAll(sdf.file);
    // Fields stand at full width with no separator: 12 for NAME, 7 for NUM, 8 for DAY, 1 for OK.
    // The eight blanks are five that pad the name and three in front of 1.50.
    EXPECT_EQ(fixed.substr(0, fixed.find('\n') + 1), "M\x81ller1        1.5020240101F\r\n");

    for (const TransferSpec* request : {&delim, &sdf}) {
        std::string back = dir.file(request == &delim ? "fromdelim.dbf" : "fromsdf.dbf");
        ASSERT_TRUE(DbCreate(back, kFields));
        ASSERT_TRUE(DbUseArea(true, "", back, "", true));
        TransferSpec in = *request;
        ASSERT_TRUE(__dbApp(in));
        WorkArea* wa = current();
        ASSERT_EQ(wa->lastRec(), 3u);
        for (uint32_t r = 1; r <= 3; ++r) {
            wa->goTo(r);
            EXPECT_EQ(wa->fieldGet(1).asStr(), "Müller" + std::to_string(r) + "     ");
            EXPECT_DOUBLE_EQ(wa->fieldGet(2).asNum(), r + 0.5);
            EXPECT_EQ(wa->fieldGet(3).asDate(), Date::fromYmd(2024, 1, int(r)));
            EXPECT_EQ(wa->fieldGet(4).asBool(), r % 2 == 0);
        }
    }
    // Quotes may hold the separator; a missing file is an error.
    test::writeAll(dir.file("q.txt"), "\"a,b\",2,,T\r\n");
    TransferSpec q;
    q.file = dir.file("q.txt");
    q.format = TextFormat::Delimited;
    ASSERT_TRUE(__dbApp(q));
    // The rows go into the table opened last in the loop, which already has three records. Reading
    // the new value without a goTo relies on the transfer leaving the area on the record it added.
    EXPECT_EQ(current()->fieldGet(1).asStr(), "a,b         ");
    EXPECT_TRUE(current()->fieldGet(3).asDate().empty());
    q.file = dir.file("none.txt");
    // A file that cannot be opened raises an error instead of returning false, so the call is
    // wrapped to catch it.
    ErrorRef e = test::raisedBy([&] { __dbApp(q); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->genCode, eg::OPEN);
}

TEST(DbfMaintenance, StructureCopies)
{
    ScratchDir dir;
    dbeSys();
    std::string src = fill(dir.file("st.dbf"), 1);
    ASSERT_TRUE(DbUseArea(true, "", src, "", true));
    ASSERT_TRUE(__dbCopyStruct(dir.file("part.dbf"), {"note", "num"}));
    ASSERT_TRUE(__dbCopyXStruct(dir.file("ext.dbf")));
    auto part = test::openTable(dir.file("part.dbf"));
    ASSERT_EQ(part->fieldCount(), 2);
    EXPECT_EQ(part->field(1).name, "NOTE");
    EXPECT_EQ(part->lastRec(), 0u);
    // The memo field is among the copied ones, so even the empty table has a memo file.
    EXPECT_FALSE(part->memoPath().empty());
    auto ext = test::openTable(dir.file("ext.dbf"));
    // The extended copy describes the structure as data, one record for each of the five fields;
    // record 2 therefore reads NUM, N, 7, 2.
    ASSERT_EQ(ext->lastRec(), 5u);
    ext->goTo(2);
    EXPECT_EQ(ext->fieldGet(1).asStr(), "NUM       ");
    EXPECT_EQ(ext->fieldGet(2).asStr(), "N");
    EXPECT_EQ(ext->fieldGet(3).asNum(), 7);
    EXPECT_EQ(ext->fieldGet(4).asNum(), 2);
    Value st = DbStruct();
    ASSERT_EQ(st.arrayLen(), 5u);
    // Arrays count from 0 here, unlike field positions: [4][1] is the type of the fifth field,
    // NOTE.
    EXPECT_EQ(st[4][1].asStr(), "M");
}

}  // namespace
}  // namespace xb::dbe
