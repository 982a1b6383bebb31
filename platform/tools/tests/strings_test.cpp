/*
 * Checks the text functions that are called by name with Value arguments, and the C++ pad helpers
 * called directly. The fixture registers the functions once for the suite, and the tests then run
 * tables of name, arguments and expected result through one comparison loop. Texts with umlauts
 * and ß show that positions and widths count characters, while CHR, ASC, STRTOHEX and DESCEND work
 * with code page 850 bytes. The last tests cover argument errors and the refusal of oversized
 * results.
 */
#include "platform/tools/format.h"
#include "platform/tools/tests/fncall.h"
#include "platform/tools/tools.h"

#include "platform/value/codepage.h"

#include <gtest/gtest.h>

using xb::Value;
using xbtest::call;
using xbtest::callCatching;

namespace {

struct StringFunctions : ::testing::Test {
    // GoogleTest runs this once before the first test of the suite. The tests reach the functions
    // by name, so they depend on this registration.
    static void SetUpTestSuite()
    {
        xb::registerStringFunctions();
        xb::registerNumberFunctions();
    }
};

struct Case {
    const char* fn;
    std::vector<Value> args;
    Value expected;
};

// Runs a table row by row and goes on after a failure. The message carries the row index because
// many rows share a function name.
void expectCases(const std::vector<Case>& cases)
{
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        Value r = call(c.fn, c.args);
        EXPECT_TRUE(r.identical(c.expected))
            << "case " << i << " " << c.fn << ": got [" << xb::displayValue(r) << "] want ["
            << xb::displayValue(c.expected) << "]";
    }
}

TEST_F(StringFunctions, PositionsAndLengthsCountCharactersNotBytes)
{
    // A negative SUBSTR start counts from the end: -3 in the six characters of "Müller" starts at
    // the fourth, so two characters give "le". A start before the text moves to the first
    // character without shortening the length, so -5 with length 2 on "abc" gives "ab". A start
    // given to AT does not shift the result: the second b of "abcb" is still 4. In "üb" the b is
    // character 2 but byte 3, so a search from 3 finds it only if bytes are counted.
    expectCases({
        {"LEN", {"Grüße"}, 5},
        {"LEN", {""}, 0},
        {"LEN", {Value::array({1, 2, 3})}, 3},
        {"SUBSTR", {"Grüße", 2, 3}, "rüß"},
        {"SUBSTR", {"Grüße", 4}, "ße"},
        {"SUBSTR", {"Äpfel", 1, 1}, "Ä"},
        {"SUBSTR", {"abc", 0}, "abc"},
        {"SUBSTR", {"abc", -2}, "bc"},
        {"SUBSTR", {"Müller", -3, 2}, "le"},
        {"SUBSTR", {"abc", -5, 2}, "ab"},
        {"SUBSTR", {"abc", 4}, ""},
        {"SUBSTR", {"abc", 2, 0}, ""},
        {"SUBSTR", {"abc", 2, -1}, ""},
        {"SUBSTR", {"abc", 2, 100}, "bc"},
        {"SUBSTR", {"abc", 2, Value()}, "bc"},
        {"LEFT", {"Öl und Gas", 2}, "Öl"},
        {"LEFT", {"abc", 0}, ""},
        {"LEFT", {"abc", -1}, ""},
        {"LEFT", {"abc", 9}, "abc"},
        {"RIGHT", {"Müller", 3}, "ler"},
        {"RIGHT", {"aü", 1}, "ü"},
        {"RIGHT", {"abc", 10}, "abc"},
        {"RIGHT", {"abc", 0}, ""},
        {"AT", {"ß", "Grüße"}, 4},
        {"AT", {"e", "Grüße"}, 5},
        {"AT", {"", "abc"}, 0},
        {"AT", {"x", "abc"}, 0},
        {"AT", {"b", "abcb", 3}, 4},
        {"AT", {"b", "üb", 3}, 0},
        {"RAT", {"b", "abcb"}, 4},
        {"RAT", {"ü", "üxü"}, 3},
        {"RAT", {"", "abc"}, 0},
    });
}

TEST_F(StringFunctions, CaseAndTrimming)
{
    // ß has no single upper-case character in code page 850 and stays as it is in UPPER. TRIM and
    // RTRIM cut on the right and leave leading blanks alone.
    expectCases({
        {"UPPER", {"Grüße äöü"}, "GRÜßE ÄÖÜ"},
        {"LOWER", {"ÄÖÜ ABC"}, "äöü abc"},
        {"UPPER", {""}, ""},
        {"TRIM", {"  a b  "}, "  a b"},
        {"RTRIM", {"ü  "}, "ü"},
        {"LTRIM", {"  a b  "}, "a b  "},
        {"ALLTRIM", {"  a b  "}, "a b"},
        {"ALLTRIM", {"    "}, ""},
        {"ALLTRIM", {""}, ""},
    });
}

TEST_F(StringFunctions, PaddingCutsAndFillsByCharacters)
{
    // A fill text of several characters counts with its first one, so "äx" pads with ä, and an
    // empty fill means blanks. Text that is too long loses its right end in PADL as well, which is
    // why "abcdef" at width 3 gives "abc". With an odd rest PADC puts the extra character on the
    // right: 5 - 2 leaves 3, one on the left and two on the right.
    expectCases({
        {"PADR", {"Müller", 8}, "Müller  "},
        {"PADR", {"Müller", 3}, "Mül"},
        {"PADR", {"ab", 4, "äx"}, "abää"},
        {"PADR", {"ab", 4, ""}, "ab  "},
        {"PADL", {"ab", 4, "*"}, "**ab"},
        {"PADL", {"abcdef", 3}, "abc"},
        {"PADL", {"Öl", 4, "─"}, "──Öl"},
        {"PADC", {"ab", 5, "-"}, "-ab--"},
        {"PADC", {"ü", 4}, " ü  "},
        {"PADR", {"abc", 0}, ""},
        {"PADR", {"abc", -2}, ""},
        {"PADR", {Value(12.5, Value::kNoWidth, 1), 6}, "12.5  "},
        {"PADL", {7, 3}, "  7"},
        {"PADR", {xb::Date::fromYmd(2024, 2, 29), 12}, "29.02.2024  "},
        // The runtime's pad functions answer bad arguments with an empty text.
        {"PADR", {Value(), 3}, ""},
        {"PADR", {"abc", Value()}, ""},
        {"PADR", {true, 3}, ""},
        {"SPACE", {3}, "   "},
        {"SPACE", {0}, ""},
        {"SPACE", {-4}, ""},
        {"REPLICATE", {"ab", 3}, "ababab"},
        {"REPLICATE", {"ü", 2}, "üü"},
        {"REPLICATE", {"x", 0}, ""},
        {"REPLICATE", {"", 5}, ""},
    });
}

TEST_F(StringFunctions, ReplacingAndStuffing)
{
    // The fourth STRTRAN argument is the first occurrence to replace and the fifth is how many, so
    // 2 and 1 change just the second dot. Inserted text is not searched again, or "a" to "aa"
    // would not end. STUFF inserts in front for start 0, appends for a start past the end, and
    // removes nothing for a negative count.
    expectCases({
        {"STRTRAN", {"a.b.c", "."}, "abc"},
        {"STRTRAN", {"a.b.c", ".", "-"}, "a-b-c"},
        {"STRTRAN", {"a.b.c.d", ".", "-", 2}, "a.b-c-d"},
        {"STRTRAN", {"a.b.c.d", ".", "-", 2, 1}, "a.b-c.d"},
        {"STRTRAN", {"a.b.c.d", ".", "-", Value(), 2}, "a-b-c.d"},
        {"STRTRAN", {"a.b", ".", "-", 1, 0}, "a.b"},
        {"STRTRAN", {"aaa", "a", "aa"}, "aaaaaa"},
        {"STRTRAN", {"abc", "", "x"}, "abc"},
        {"STRTRAN", {"Straße, Maße", "ß", "ss"}, "Strasse, Masse"},
        {"STUFF", {"abcdef", 2, 3, "XY"}, "aXYef"},
        {"STUFF", {"abc", 0, 0, "X"}, "Xabc"},
        {"STUFF", {"abc", 10, 1, "X"}, "abcX"},
        {"STUFF", {"Grüße", 3, 1, "ue"}, "Grueße"},
        {"STUFF", {"abc", 2, -1, "X"}, "aXbc"},
        {"STUFF", {"abc", 2, 9, ""}, "a"},
        {"STUFF", {1, 1, 1, "a"}, ""},
    });
}

TEST_F(StringFunctions, ChrAndAscSpeakCodePage850)
{
    // CHR takes its number modulo 256, so 256 + 65 gives "A" again. ASC looks at the first
    // character and answers 0 for an empty text.
    expectCases({
        {"CHR", {154}, "Ü"},
        {"CHR", {129}, "ü"},
        {"CHR", {225}, "ß"},
        {"CHR", {65}, "A"},
        {"CHR", {13}, "\r"},
        {"CHR", {256 + 65}, "A"},
        {"ASC", {"Ü"}, 154},
        {"ASC", {"ßx"}, 225},
        {"ASC", {"A"}, 65},
        {"ASC", {""}, 0},
        {"ASC", {"€"}, 63},  // not in 850: the replacement character
    });
    // The expected text is built with a length, because comparing with the literal "\0" would stop
    // at the terminator and mean an empty text.
    EXPECT_EQ(call("CHR", {0}).asStr(), std::string(1, '\0'));
    // The round trip holds for each of the 256 byte values, so no two of them may share a
    // character in the conversion to UTF-8 and back.
    for (int n = 0; n < 256; ++n)
        EXPECT_EQ(call("ASC", {call("CHR", {n})}).asNum(), n) << "byte " << n;
}

TEST_F(StringFunctions, StrToHexAndDescend)
{
    // DESCEND turns a byte b into 256 - b, so "A" (65) becomes byte 191, which is then converted
    // to UTF-8. The NUL byte stays as it is, since 256 does not fit in a byte. Numbers and
    // logicals are negated, and a date becomes the number 5231808 minus its day number.
    expectCases({
        {"STRTOHEX", {"AB"}, "4142"},
        {"STRTOHEX", {"Ü\r"}, "9A0D"},  // code page 850 bytes
        {"STRTOHEX", {"abc", " "}, "61 62 63"},
        {"STRTOHEX", {""}, ""},
        {"DESCEND", {5}, -5},
        {"DESCEND", {Value(-2.5, 6, 1)}, Value(2.5, 6, 1)},
        {"DESCEND", {true}, false},
        {"DESCEND", {xb::Date(2460000)}, 5231808 - 2460000},
        {"DESCEND", {"A"}, xb::toUtf8(std::string(1, char(256 - 65)), xb::CodePage::CP850)},
        {"DESCEND", {std::string(1, '\0')}, std::string(1, '\0')},
    });
    // Keys of DESCEND sort the other way round.
    EXPECT_GT(call("DESCEND", {1}).asNum(), call("DESCEND", {2}).asNum());
    // Day 10 gives 5231798 and day 11 gives 5231797, so the earlier date has the larger key.
    EXPECT_GT(call("DESCEND", {xb::Date(10)}).asNum(), call("DESCEND", {xb::Date(11)}).asNum());
}

TEST_F(StringFunctions, MemoLinesWrapAtWordsAndPadToTheWidth)
{
    const std::string text = "Sehr geehrte Damen und Herren,\r\n\r\nanbei erhalten Sie die Rechnung.";
    // The third line is the empty one between the two line breaks, and it is still padded to 20
    // blanks. A line break at the very end opens no further line, so "eins\nzwei\n" counts 2. The
    // ten letters cut at width 4 make "abcd", "efgh" and "ij". With tab size 4 the b after "a\t"
    // lands in the fifth column.
    expectCases({
        {"MLCOUNT", {text, 20}, 5},
        {"MEMOLINE", {text, 20, 1}, "Sehr geehrte Damen  "},
        {"MEMOLINE", {text, 20, 2}, "und Herren,         "},
        {"MEMOLINE", {text, 20, 3}, "                    "},
        {"MEMOLINE", {text, 20, 4}, "anbei erhalten Sie  "},
        {"MEMOLINE", {text, 20, 5}, "die Rechnung.       "},
        {"MEMOLINE", {text, 20, 6}, "                    "},  // beyond the last line
        {"MLCOUNT", {text}, 3},                               // 79 characters a line by default
        {"MEMOLINE", {text}, Value(xb::padR("Sehr geehrte Damen und Herren,", 79))},
        {"MLCOUNT", {""}, 0},
        {"MLCOUNT", {"eins\nzwei\n"}, 2},
        {"MLCOUNT", {"abcdefghij", 4}, 3},                    // a word longer than a line is cut
        {"MEMOLINE", {"abcdefghij", 4, 3}, "ij  "},
        {"MEMOLINE", {"abcd efgh", 4, 2}, "efgh"},            // a word that fills the line exactly
        {"MLCOUNT", {"abcd efgh", 4}, 2},
        {"MEMOLINE", {"Größe Maße", 5, 2}, "Maße "},          // characters, not bytes
        {"MEMOLINE", {"a\tb", 10, 1, 4}, "a   b     "},       // tabs to the next multiple
        {"MLCOUNT", {"ab cd ef", 4, 4, false}, 2},           // no wrap: cut at the width
        {"MEMOLINE", {"ab cd ef", 4, 2, 4, false}, "d ef"},
        {"MLCOUNT", {5}, 0},
    });
}

TEST_F(StringFunctions, CharacterClassesLookAtTheFirstCharacter)
{
    // Values that are not text answer false here instead of raising an error. ß counts as lower
    // case although UPPER leaves it unchanged.
    expectCases({
        {"ISALPHA", {"Äpfel"}, true},
        {"ISALPHA", {"ßx"}, true},
        {"ISALPHA", {"1a"}, false},
        {"ISALPHA", {""}, false},
        {"ISALPHA", {5}, false},
        {"ISDIGIT", {"1a"}, true},
        {"ISDIGIT", {"a1"}, false},
        {"ISDIGIT", {Value()}, false},
        {"ISUPPER", {"Äb"}, true},
        {"ISUPPER", {"äB"}, false},
        {"ISUPPER", {"1"}, false},
        {"ISLOWER", {"ä"}, true},
        {"ISLOWER", {"ß"}, true},
        {"ISLOWER", {"A"}, false},
        {"ISLOWER", {"-"}, false},
    });
}

TEST_F(StringFunctions, WrongTypesRaiseArgumentErrorsWithTheRuntimeSubCodes)
{
    // The number in each row is the expected sub code, which differs from function to function.
    // TRIM, LTRIM and ALLTRIM have separate codes too, so one shared check for the three would not
    // pass.
    xbtest::expectArgumentErrors({
        {"LEN", {5}, 1111},
        {"LEN", {Value()}, 1111},
        {"SUBSTR", {1, 1}, 1110},
        {"SUBSTR", {"abc", "1"}, 1110},
        {"LEFT", {Value(), 1}, 1124},
        {"AT", {1, "a"}, 1108},
        {"UPPER", {Value()}, 1102},
        {"LOWER", {1}, 1103},
        {"TRIM", {1}, 1100},
        {"LTRIM", {1}, 1101},
        {"ALLTRIM", {Value()}, 2022},
        {"SPACE", {"a"}, 1105},
        {"REPLICATE", {"a", "b"}, 1106},
        {"STRTRAN", {1, "a"}, 1126},
        {"STRTRAN", {"a", "a", 1}, 1126},
        {"ASC", {1}, 1107},
        {"CHR", {"a"}, 1104},
    });
}

TEST_F(StringFunctions, HugeResultsAreRefusedNotAllocated)
{
    for (auto [fn, args] : std::vector<std::pair<const char*, std::vector<Value>>>{
             {"SPACE", {1e12}},
             {"REPLICATE", {"abc", 1e9}},
             {"PADR", {"a", 1e15}},
         }) {
        // The widths are far beyond what could be allocated, so the size has to be checked before
        // the text is built.
        auto c = callCatching(fn, args);
        // ASSERT leaves the test at once, which keeps the next line from reading through an error
        // that is not there.
        ASSERT_TRUE(c.error) << fn;
        EXPECT_EQ(c.error->genCode, xb::eg::STROVERFLOW) << fn;
    }
}

TEST(Padding, CppEntryPoints)
{
    EXPECT_EQ(xb::padR("Grüße", 7), "Grüße  ");
    // Cutting keeps the left end in padL too, the same rule as for PADL above.
    EXPECT_EQ(xb::padL("Grüße", 2), "Gr");
    EXPECT_EQ(xb::padC("ab", 6, "·"), "··ab··");
    EXPECT_EQ(xb::padR("", 2, ""), "  ");
}

}  // namespace
