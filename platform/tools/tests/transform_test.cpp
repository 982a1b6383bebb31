/*
 * Checks how values are shown through a picture, by TRANSFORM and by the edit buffer of a Get. One
 * table drives both: each row is compared with the direct result first and then with the buffer of
 * a Get that has the same value and picture. Where a number being edited looks different, a helper
 * works out the expected text from a reduced picture. Money amounts in running text and the
 * registered TRANSFORM are tested apart.
 */
#include "platform/tools/format.h"
#include "platform/tools/get.h"
#include "platform/tools/tests/fncall.h"
#include "platform/tools/tools.h"
#include "platform/value/block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using xb::Value;

namespace {

struct Case {
    Value v;
    const char* picture;
    const char* expected;
};

// One table for both: the edit buffer engine shows exactly what TRANSFORM shows, except that a number
// being edited shows its plain sign, without the display functions @( @X @C @B.
std::string editBufferOf(const Value& v, const char* picture)
{
    // The block shares ownership of the value, so it can still read it whenever the Get evaluates
    // the block.
    auto cell = std::make_shared<Value>(v);
    xb::Get get(Value(xb::makeBlock([cell](xb::Args) { return *cell; })), "v", Value(picture));
    // The buffer is read after the Get has the focus and has been reset, so it shows the value and
    // not an edit.
    get.setFocus();
    get.reset();
    return get.buffer();
}

std::string shownWhileEditing(const Value& v, std::string picture, const std::string& shown)
{
    if (v.isNumeric() && picture.starts_with('@')) {
        // Without a blank find returns npos, and min then makes the whole picture the function
        // part, as for "@(".
        size_t end = std::min(picture.find(' '), picture.size());
        std::string funcs = picture.substr(0, end);
        std::erase_if(funcs, [](char c) { return std::strchr("(XxCcBb", c) != nullptr; });
        // The lengths differ only if a display function was removed. "@( 9999" then becomes "@
        // 9999" and is formatted again, while "@Z 999" keeps its length and the expected text of
        // the row.
        if (funcs.size() + (picture.size() - end) != picture.size())
            return xb::xbTransform(v, funcs + picture.substr(end));
    }
    return shown;
}

void expectTransforms(const std::vector<Case>& cases)
{
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(xb::xbTransform(c.v, c.picture), c.expected)
            << "case " << i << ": TRANSFORM(" << xb::displayValue(c.v) << ", \"" << c.picture << "\")";
        EXPECT_EQ(editBufferOf(c.v, c.picture), shownWhileEditing(c.v, c.picture, c.expected))
            << "case " << i << ": edit buffer of " << xb::displayValue(c.v) << ", \"" << c.picture << "\"";
    }
}

TEST(Transform, NumbersShowTheGermanSeparators)
{
    // In a picture the comma groups and the point marks the decimals, but the output swaps them. A
    // result has the width of its template, and digits that do not fit turn to stars: -123 needs
    // four places in "999". In "9.99" the text -0,50 would need five places, so the zero before
    // the comma gives way to the sign. The sign is decided after rounding, so -0.001 shows as
    // 0,00.
    expectTransforms({
        {1234.5, "99,999.99", " 1.234,50"},
        {1234.5, "@E 99,999.99", " 1.234,50"},
        {1234567.891, "99,999,999.99", " 1.234.567,89"},
        {-1234.5, "99,999.99", "-1.234,50"},
        {-12.5, "99,999.99", "   -12,50"},
        {12, "99,999", "    12"},
        {2.675, "9.99", "2,68"},                        // decimal-correct rounding
        {0.5, "99.99", " 0,50"},
        {0.5, ".99", ",50"},
        {0, ".99", ",00"},
        {-0.5, "9.99", "-,50"},                          // no room for both the sign and the zero
        {-0.001, "99.99", " 0,00"},                      // rounds to zero: no sign
        {1234.5, "9999", "1235"},
        {7, "999.", "  7,"},
        {42, "#####", "   42"},
        {42, "**,***", "****42"},
        {4242, "$$,$$$", "$4.242"},
        {5, "9,999.99%", "    5,00%"},
        {12.5, "EUR 999.99", "EUR  12,50"},
        {1234, "999", "***"},                            // too wide
        {-123, "999", "***"},                            // no room for the sign
        {123456.7, "99,999.99", "******,**"},
        {Value(HUGE_VAL), "999", "***"},
    });
}

// Amounts in messages and labels: German separators, no padding, every amount a display can meet.
TEST(Transform, MoneyText)
{
    const std::pair<double, const char*> cases[] = {
        {1000, "1.000,00"},      {6.3, "6,30"},         {-6.3, "-6,30"},         {0, "0,00"},
        {-0.004, "0,00"},        {2.675, "2,68"},       {-1234567.891, "-1.234.567,89"},
        {999999999999.99, "999.999.999.999,99"},
    };
    // The shortest text is wanted here, so 6.3 gives "6,30" without leading blanks.
    for (const auto& [amount, shown] : cases)
        EXPECT_EQ(xb::moneyText(amount), shown) << amount;
}

TEST(Transform, NumberFunctions)
{
    // @Z blanks a value that is zero after rounding, and the width stays. @( puts the brackets
    // outside the template, so four places become six. @X adds DB to negative numbers and @C adds
    // CR to positive ones, while the other sign is shown as usual.
    expectTransforms({
        {0, "@Z 99,999.99", "         "},
        {0.001, "@Z 9.99", "    "},                      // zero once rounded
        {5, "@Z 999", "  5"},
        {1234.5, "@Z 99,999,999.99", "     1.234,50"},
        {1234, "@Z 9,999,999", "    1.234"},
        {42, "@B 99999", "42   "},
        {-42, "@( 9999", "(  42)"},
        {42, "@( 9999", "  42"},
        {-42, "@X 999", " 42 DB"},
        {42, "@C 999", " 42 CR"},
        {42, "@X 999", " 42"},
        {-42, "@C 999", "-42"},
        {42, "@ZB 9999", "42  "},
    });
}

TEST(Transform, NumbersWithoutTemplateUseTheirOwnWidth)
{
    // The value's width and decimals take the place of the template: width 10 with 2 decimals
    // gives ten places. The plain 42 has no width of its own and is shown in ten places too.
    expectTransforms({
        {Value(1234.5, 10, 2), "", "   1234,50"},
        {Value(1234.5, 10, 2), "@Z", "   1234,50"},
        {Value(0.0, 10, 2), "@Z", "          "},
        {Value(-5.0, 6, 1), "@(", "(   5,0)"},
        {Value(7.0, 4, 0), "@B", "7   "},
        {42, "", "        42"},
    });
}

TEST(Transform, TextTemplates)
{
    // Without @R the hyphen in "999-999" uses up the 4 of "1234567", which gives "123-567". With
    // @R it is inserted, so the 4 stays and the text is cut after the 6.
    expectTransforms({
        {"abc", "", "abc"},
        {"Müller", "@!", "MÜLLER"},
        {"müller", "!XXXX", "Mülle"},                    // the template cuts
        {"ab", "XXXX", "ab  "},
        {"ab", "!!", "AB"},
        {"1234567", "999-999", "123-567"},              // without @R a literal replaces a character
        {"1234567", "@R 999-999", "123-456"},
        {"0301234", "@R (999) 9999", "(030) 1234"},
        {"12", "@R 9-9-9", "1-2- "},
        {"straße", "@R! XX/XXXX", "ST/RAßE"},
        {"abc", "@S2", "abc"},
    });
}

TEST(Transform, LogicalsDatesAndTheRest)
{
    // L shows a logical as T or F, and Y shows it as Y or N. An empty date keeps its points unless
    // @Z blanks it. NIL and arrays give an empty text.
    expectTransforms({
        {true, "", "T"},
        {false, "L", "F"},
        {true, "Y", "Y"},
        {false, "Y", "N"},
        {true, "[L]", "[T]"},
        {xb::Date::fromYmd(2024, 3, 7), "", "07.03.2024"},
        {xb::Date::fromYmd(2024, 3, 7), "99.99.9999", "07.03.2024"},
        {xb::Date(), "", "  .  .    "},
        {xb::Date(), "@Z", "          "},
        {Value(), "999", ""},
        {Value::array({1}), "", ""},
    });
}

TEST(Transform, RegisteredFunctionChecksThePicture)
{
    xb::registerTransformFunctions();
    EXPECT_EQ(xbtest::call("TRANSFORM", {1234.5, "99,999.99"}).asStr(), " 1.234,50");
    EXPECT_EQ(xbtest::call("TRANSFORM", {"abc", Value()}).asStr(), "abc");
    // NIL is accepted as no picture, but a number in its place raises an argument error.
    auto c = xbtest::callCatching("TRANSFORM", {1, 5});
    ASSERT_TRUE(c.error);
    EXPECT_EQ(c.error->subCode, 1122);
    EXPECT_EQ(c.result.toStr(), "SUBST");
}

}  // namespace
