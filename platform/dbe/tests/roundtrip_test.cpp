// Tables we write read back value for value, in our files and after reopening.
#include "dbftestutil.h"

#include "platform/dbe/fieldcodec.h"
#include "platform/dbe/memofile.h"
#include "platform/value/codepage.h"

namespace xb::dbe {
namespace {

using test::ScratchDir;

const Structure kFields = {{"NAME", 'C', 20, 0}, {"NUM", 'N', 10, 2}, {"DAY", 'D', 8, 0},
                           {"OK", 'L', 1, 0},    {"NOTE", 'M', 10, 0}};

std::string memoOf(size_t n, char c = 'x') { return std::string(n, c); }

TEST(DbfRoundTrip, ValuesAndMemosSurviveReopen)
{
    ScratchDir dir;
    std::string path = dir.file("round.dbf");
    ASSERT_TRUE(DbCreate(path, kFields));
    struct Row {
        std::string name;
        double num;
        Date day;
        bool ok;
        std::string note;
    };
    // Memo sizes around the 64-byte block: 56 bytes of text fill one block exactly, 57 need two.
    const std::vector<Row> rows = {
        {"Müller", -2892.14, Date::fromYmd(2024, 2, 29), true, ""},
        {"Straße Ärger Öl", 0.5, Date(), false, memoOf(56)},
        {"", 1234567.89, Date::fromYmd(1999, 12, 31), true, memoOf(57)},
        {"ÄÖÜäöüß", -0.01, Date::fromYmd(2000, 1, 1), false, memoOf(100 * 1024, 'q')},
        {"tail", 7, Date::fromYmd(2030, 6, 1), true, "Grüße aus Köln\r\nzweite Zeile"},
    };
    {
        auto wa = test::openTable(path, false);
        ASSERT_TRUE(wa);
        for (const Row& r : rows) {
            ASSERT_TRUE(wa->append());
            ASSERT_TRUE(wa->fieldPut(1, Value(r.name)));
            ASSERT_TRUE(wa->fieldPut(2, Value(r.num)));
            ASSERT_TRUE(wa->fieldPut(3, Value(r.day)));
            ASSERT_TRUE(wa->fieldPut(4, Value(r.ok)));
            ASSERT_TRUE(wa->fieldPut(5, Value(r.note)));
        }
        EXPECT_EQ(wa->lostCharacters(), 0u);
    }
    std::string bytes = test::readAll(path);
    EXPECT_EQ((unsigned char)bytes[0], 0xF5);
    EXPECT_EQ((unsigned char)bytes[29], 0x02) << "code page mark 850";
    EXPECT_EQ(bytes.back(), '\x1A');
    // "Müller" is stored in code page 850 (ü = 0x81).
    EXPECT_NE(bytes.find(std::string("M\x81ller")), std::string::npos);

    auto wa = test::openTable(path, true);
    ASSERT_TRUE(wa);
    ASSERT_EQ(wa->lastRec(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        ASSERT_TRUE(wa->goTo(uint32_t(i + 1)));
        std::string name = wa->fieldGet(1).asStr();
        EXPECT_EQ(utf8Length(name), 20u) << "padded to the width in characters";
        EXPECT_EQ(name.substr(0, rows[i].name.size()), rows[i].name);
        Value num = wa->fieldGet(2);
        EXPECT_DOUBLE_EQ(num.asNum(), rows[i].num);
        EXPECT_EQ(num.width(), 10);
        EXPECT_EQ(num.decimals(), 2);
        EXPECT_EQ(wa->fieldGet(3).asDate(), rows[i].day);
        EXPECT_EQ(wa->fieldGet(4).asBool(), rows[i].ok);
        EXPECT_EQ(wa->fieldGet(5).asStr(), rows[i].note);
        EXPECT_EQ(wa->fieldGet(5).typeLetter(), 'M') << "VALTYPE of a memo field";
        EXPECT_EQ(wa->fieldGet(1).typeLetter(), 'C');
    }
    EXPECT_EQ(wa->blankValue(5).typeLetter(), 'M');
}

TEST(DbfRoundTrip, MemoRewriteReusesBlocksOnlyWhenItFits)
{
    ScratchDir dir;
    std::string path = dir.file("memo.dbf");
    ASSERT_TRUE(DbCreate(path, kFields));
    auto wa = test::openTable(path, false);
    ASSERT_TRUE(wa);
    auto pointer = [&] { return std::string(wa->recordBytes().substr(wa->field(5).offset, 10)); };
    ASSERT_TRUE(wa->append());
    ASSERT_TRUE(wa->fieldPut(5, Value(memoOf(100))));
    ASSERT_TRUE(wa->commit());
    EXPECT_EQ(pointer(), "         8") << "first memo at the first block after the 512-byte header";
    struct Case {
        size_t len;
        const char* pointer;
    } cases[] = {
        {120, "         8"},  // 120 + 8 = 128 bytes: the two blocks it has
        {121, "        10"},  // three blocks: moves to the end (10..12)
        {56, "        10"},   // shrinks to one block: stays in place
        {57, "        13"},   // the memo there now holds one block: two are needed, so it moves
        {0, "          "},    // empty: no block
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(wa->fieldPut(5, Value(memoOf(c.len, 'm'))));
        ASSERT_TRUE(wa->commit());
        EXPECT_EQ(pointer(), c.pointer) << c.len;
        ASSERT_TRUE(wa->refresh());
        EXPECT_EQ(wa->fieldGet(5).asStr(), memoOf(c.len, 'm'));
    }
}

// Numbers and dates as stored: whole numbers and dates take a shortcut past the general formatting,
// which must give the same text.
TEST(DbfRoundTrip, NumberAndDateText)
{
    struct NumCase {
        double v;
        int width, dec;
        const char* text;  // "" when it does not fit
    } nums[] = {
        {0, 5, 0, "    0"},         {-0.0, 6, 2, "  0.00"},  {-5, 6, 2, " -5.00"},
        {12345, 5, 0, "12345"},     {123456, 5, 0, ""},      {-1234, 5, 0, "-1234"},
        {-12345, 5, 0, ""},         {99, 4, 2, ""},          {1e14, 15, 0, "100000000000000"},
        {-7, 1, 0, ""},             {7, 1, 0, "7"},          {2.675, 5, 2, " 2.68"},
        {-0.125, 9, 3, "   -0.125"}, {1e15, 16, 0, "1000000000000000"}, {4.5, 3, 0, "  5"},
        // Computed half cents are stored as their exact decimal value rounds.
        {10.50 / 100 * 19, 8, 2, "    2.00"}, {7.50 * 0.03, 6, 2, "  0.23"}, {2.50 * 1.19, 6, 2, "  2.98"},
        {-10.50 / 100 * 19, 8, 2, "   -2.00"},
    };
    for (const NumCase& c : nums)
        EXPECT_EQ(formatNumber(c.v, c.width, c.dec), c.text) << c.v << " " << c.width << "," << c.dec;

    FieldDesc day{"DAY", 'D', 8, 0};
    day.offset = 0;
    for (int32_t jd : {0, 2451545, 2299161, 1721426, 2460000, 5373484}) {
        char out[8];
        ASSERT_EQ(encodeField(day, Value(Date(jd)), CodePage::CP850, out, nullptr), EncodeResult::Ok);
        EXPECT_EQ(std::string(out, 8), Date(jd).toDtos()) << jd;
    }
}

TEST(DbfRoundTrip, ValuesThatDoNotFit)
{
    ScratchDir dir;
    std::string path = dir.file("fit.dbf");
    ASSERT_TRUE(DbCreate(path, Structure{{"NAME", 'C', 5, 0}, {"N", 'N', 6, 2}}));
    auto wa = test::openTable(path, false);
    ASSERT_TRUE(wa);
    ASSERT_TRUE(wa->append());
    auto rawField = [&](int pos) { return std::string(wa->recordBytes().substr(wa->field(pos).offset, size_t(wa->field(pos).len))); };

    struct NumCase {
        double v;
        const char* stored;
        bool fits;
    } nums[] = {
        {2.675, "  2.68", true},   // rounded on the decimal value, not the binary one
        {-0.125, " -0.13", true},  // half away from zero
        {999.99, "999.99", true},
        {-99.99, "-99.99", true},
        {1000, "******", false},
        {-100, "******", false},
        {-0.001, "  0.00", true},  // no negative zero
    };
    for (const NumCase& c : nums) {
        bool ok = wa->fieldPut(2, Value(c.v));
        EXPECT_EQ(ok, c.fits) << c.v;
        if (!c.fits) {
            EXPECT_EQ(wa->lastError()->genCode, eg::DATAWIDTH);
        }
        EXPECT_EQ(rawField(2), c.stored) << c.v;
    }

    // Text is cut to the width in bytes of the code page; characters it lacks become "?", counted.
    ASSERT_TRUE(wa->fieldPut(1, Value("ÄÖÜäöüß")));
    EXPECT_EQ(rawField(1), "\x8E\x99\x9A\x84\x94");
    EXPECT_EQ(wa->lostCharacters(), 0u);
    ASSERT_TRUE(wa->fieldPut(1, Value("a€b")));
    EXPECT_EQ(rawField(1), "a?b  ");
    EXPECT_EQ(wa->lostCharacters(), 1u);

    // A value of the wrong type changes nothing.
    EXPECT_FALSE(wa->fieldPut(1, Value(5)));
    EXPECT_EQ(wa->lastError()->genCode, eg::DATATYPE);
    EXPECT_EQ(rawField(1), "a?b  ");
    EXPECT_FALSE(wa->fieldPut(9, Value("x")));
}

TEST(DbfRoundTrip, StructureIsCheckedBeforeCreating)
{
    ScratchDir dir;
    struct Case {
        const char* what;
        Structure fields;
    } cases[] = {
        {"no fields", {}},
        {"bad name", {{"1ABC", 'C', 5, 0}}},
        {"long name", {{"ABCDEFGHIJK", 'C', 5, 0}}},
        {"duplicate", {{"A", 'C', 5, 0}, {"a", 'N', 5, 0}}},
        {"unknown type", {{"A", 'X', 5, 0}}},
        {"char too long", {{"A", 'C', 255, 0}}},
        {"decimals too many", {{"A", 'N', 4, 3}}},
    };
    for (const Case& c : cases) {
        std::string path = dir.file(std::string("bad") + ".dbf");
        ErrorRef e = test::raisedBy([&] { DbCreate(path, c.fields); });
        ASSERT_TRUE(e) << c.what;
        EXPECT_EQ(e->genCode, eg::CREATE) << c.what;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
    }
}

}  // namespace
}  // namespace xb::dbe
