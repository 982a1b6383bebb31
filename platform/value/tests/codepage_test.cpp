#include "platform/value/codepage.h"

#include <gtest/gtest.h>

using namespace xb;

namespace {

const char* pageName(CodePage cp) { return cp == CodePage::CP850 ? "850" : "1252"; }

// Every byte of either page has a character, and that character converts back to the same byte, so a
// field read and written unchanged keeps its bytes.
TEST(CodePage, EveryByteRoundTrips)
{
    for (CodePage cp : {CodePage::CP850, CodePage::CP1252}) {
        for (int b = 0; b < 256; ++b) {
            std::string byte(1, char(b));
            std::string utf8 = toUtf8(byte, cp);
            EXPECT_EQ(utf8Length(utf8), 1u) << pageName(cp) << " byte " << b;
            size_t lost = 0;
            EXPECT_EQ(fromUtf8(utf8, cp, &lost), byte) << pageName(cp) << " byte " << b;
            EXPECT_EQ(lost, 0u) << pageName(cp) << " byte " << b;
        }
    }
}

TEST(CodePage, GermanTextInBothPages)
{
    struct Case {
        const char* utf8;
        const char* cp850;
        const char* cp1252;
    } cases[] = {
        {"Ä", "\x8E", "\xC4"}, {"Ö", "\x99", "\xD6"}, {"Ü", "\x9A", "\xDC"},
        {"ä", "\x84", "\xE4"}, {"ö", "\x94", "\xF6"}, {"ü", "\x81", "\xFC"},
        {"ß", "\xE1", "\xDF"}, {"é", "\x82", "\xE9"}, {"§", "\xF5", "\xA7"},
        {"°", "\xF8", "\xB0"}, {"½", "\xAB", "\xBD"}, {"µ", "\xE6", "\xB5"},
        {"Grüße aus Köln", "Gr\x81\xE1" "e aus K\x94ln", "Gr\xFC\xDF" "e aus K\xF6ln"},
        {"plain ASCII 123", "plain ASCII 123", "plain ASCII 123"},
    };
    for (const auto& c : cases) {
        size_t lost850 = 0, lost1252 = 0;
        EXPECT_EQ(fromUtf8(c.utf8, CodePage::CP850, &lost850), c.cp850) << c.utf8;
        EXPECT_EQ(fromUtf8(c.utf8, CodePage::CP1252, &lost1252), c.cp1252) << c.utf8;
        EXPECT_EQ(lost850 + lost1252, 0u) << c.utf8;
        EXPECT_EQ(toUtf8(c.cp850, CodePage::CP850), c.utf8);
        EXPECT_EQ(toUtf8(c.cp1252, CodePage::CP1252), c.utf8);
    }
}

// A character the page lacks becomes one "?" and is counted; nothing is dropped, so the text keeps its
// length in characters.
TEST(CodePage, MissingCharactersBecomeCountedQuestionMarks)
{
    struct Case {
        CodePage cp;
        std::string utf8;
        std::string expected;
        size_t lost;
    } cases[] = {
        {CodePage::CP850, "5 €", "5 ?", 1},
        {CodePage::CP1252, "5 €", "5 \x80", 0},
        {CodePage::CP850, "€€ und €", "?? und ?", 3},
        {CodePage::CP1252, "─┼─", "???", 3},                // box drawing: in 850, not in 1252
        {CodePage::CP850, "─┼─", "\xC4\xC5\xC4", 0},
        {CodePage::CP850, "中文", "??", 2},
        {CodePage::CP1252, "Łódź", "?\xF3" "d?", 2},
        {CodePage::CP850, "a\xFF" "b", "a?b", 1},            // malformed UTF-8
        {CodePage::CP850, "a\xC3", "a?", 1},                 // truncated sequence
        {CodePage::CP1252, "x\xE2\x82", "x??", 2},
        {CodePage::CP850, "\xC0\xAF", "??", 2},              // overlong "/"
        {CodePage::CP850, "?", "?", 0},                      // a real question mark is not counted
        {CodePage::CP850, "😀 ok", "? ok", 1},
    };
    for (const auto& c : cases) {
        size_t lost = 0;
        std::string out = fromUtf8(c.utf8, c.cp, &lost);
        EXPECT_EQ(out, c.expected) << pageName(c.cp) << " " << c.utf8;
        EXPECT_EQ(lost, c.lost) << pageName(c.cp) << " " << c.utf8;
    }
    // The count adds up over calls, so one counter can serve a whole file.
    size_t lost = 0;
    fromUtf8("€", CodePage::CP850, &lost);
    fromUtf8("€€", CodePage::CP850, &lost);
    EXPECT_EQ(lost, 3u);
    // Without a counter the conversion still marks the character.
    EXPECT_EQ(fromUtf8("€", CodePage::CP850), "?");
}

TEST(CodePage, HeaderMarks)
{
    EXPECT_EQ(codePageMark(CodePage::CP850), 0x02);
    EXPECT_EQ(codePageMark(CodePage::CP1252), 0x03);
    EXPECT_EQ(codePageFromMark(0x02), CodePage::CP850);
    EXPECT_EQ(codePageFromMark(0x03), CodePage::CP1252);
    EXPECT_EQ(codePageFromMark(0x00), CodePage::CP850);
    EXPECT_EQ(codePageFromMark(0x57), CodePage::CP850);
}

TEST(CodePage, CharacterCounting)
{
    struct Case {
        std::string text;
        size_t length;
        size_t offsetOf2;
    } cases[] = {
        {"", 0, 0}, {"abc", 3, 2}, {"äöü", 3, 4}, {"a€b", 3, 4}, {"😀xy", 3, 5},
        {"\xFF\xFE" "a", 3, 2},   // each malformed byte is one character
        {"ä", 1, 2},              // offsets clamp to the end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8Length(c.text), c.length) << c.text;
        EXPECT_EQ(utf8Offset(c.text, 2), c.offsetOf2) << c.text;
    }
}

}  // namespace
