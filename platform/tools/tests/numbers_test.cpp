#include "platform/tools/format.h"
#include "platform/tools/tests/fncall.h"
#include "platform/tools/tools.h"

#include <gtest/gtest.h>

#include <cmath>

using xb::Value;
using xbtest::call;
using xbtest::callCatching;

namespace {

struct NumberFunctions : ::testing::Test {
    static void SetUpTestSuite()
    {
        xb::registerNumberFunctions();
        xb::registerStringFunctions();
    }
};

constexpr int kNo = Value::kNoWidth;

TEST_F(NumberFunctions, StrWidthsDecimalsAndOverflow)
{
    struct Case {
        Value n;
        Value width, dec;
        const char* expected;
    };
    const Case cases[] = {
        {5, {}, {}, "         5"},
        {-5, {}, {}, "        -5"},
        {Value(3.14159), {}, {}, "         3.14"},          // no known decimals: two
        {Value(1.0 / 3), {}, {}, "         0.33"},
        {Value(1234.5, 10, 2), {}, {}, "   1234.50"},      // a field N(10,2)
        {Value(7.0, 3, 0), {}, {}, "  7"},
        {Value(2.5, kNo, 1), {}, {}, "         2.5"},        // known decimals, no width
        {1234.5, 8, {}, "    1235"},                       // width alone: no decimals, rounded
        {2.675, 6, 2, "  2.68"},
        {-2.675, 6, 2, " -2.68"},
        {1.005, 5, 2, " 1.01"},
        {0.1 + 0.2, 10, 2, "      0.30"},
        {0.5, 4, 1, " 0.5"},
        {-0.001, 6, 2, "  0.00"},                          // no sign on a zero
        {123456, 5, {}, "*****"},
        {-1234, 4, {}, "****"},
        {12, 5, 3, "*****"},
        {Value(HUGE_VAL), 5, {}, "*****"},
        {1e20, 25, {}, "    100000000000000000000"},
        {42, Value(), 2, "        42.00"},
    };
    for (const Case& c : cases) {
        Value r = call("STR", {c.n, c.width, c.dec});
        EXPECT_EQ(r.toStr(), c.expected) << xb::displayValue(c.n) << " " << xb::displayValue(c.width) << " "
                                         << xb::displayValue(c.dec);
    }
    EXPECT_EQ(xb::xbStr(12.345, 8, 2), "   12.35");
}

TEST_F(NumberFunctions, StrZeroPutsTheSignBeforeTheZeros)
{
    struct Case {
        Value n, width, dec;
        const char* expected;
    };
    const Case cases[] = {
        {5, 4, {}, "0005"},
        {-5, 4, {}, "-005"},
        {3.14159, 7, 2, "0003.14"},
        {12345, 3, {}, "***"},
        {0, 3, {}, "000"},
        {7, {}, {}, "0000000007"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(call("STRZERO", {c.n, c.width, c.dec}).toStr(), c.expected) << xb::displayValue(c.n);
}

TEST_F(NumberFunctions, ValReadsTheLeadingNumberAndKeepsItsDecimals)
{
    struct Case {
        const char* text;
        double value;
        int decimals;
    };
    const Case cases[] = {
        {"123", 123, 0},
        {"  -12.50abc", -12.5, 2},
        {"abc", 0, 0},
        {"", 0, 0},
        {".5", 0.5, 1},
        {"-.5", -0.5, 1},
        {"+3", 3, 0},
        {"12,5", 12, 0},  // VAL keeps the "." of STR
        {"1e3", 1, 0},
        {"0.1", 0.1, 1},
        {"-0", 0, 0},
        {"2.675", 2.675, 3},
    };
    for (const Case& c : cases) {
        Value v = call("VAL", {c.text});
        ASSERT_TRUE(v.isNumeric()) << c.text;
        EXPECT_EQ(v.asNum(), c.value) << c.text;
        EXPECT_FALSE(v.asNum() == 0 && std::signbit(v.asNum())) << c.text << " gives no negative zero";
        EXPECT_EQ(v.decimals(), c.decimals) << c.text;
    }
    EXPECT_EQ(xb::xbStr(call("VAL", {"12.50"})), "        12.50");
    EXPECT_EQ(call("VAL", {std::string(400, '9')}).asNum(), HUGE_VAL);
    EXPECT_EQ(call("VAL", {"0." + std::string(400, '0') + "1"}).asNum(), 0.0);
}

TEST_F(NumberFunctions, RoundIsDecimalCorrect)
{
    struct Case {
        double n;
        int dec;
        double expected;
    };
    const Case cases[] = {
        {2.675, 2, 2.68},   {-2.675, 2, -2.68},  {1.005, 2, 1.01},   {0.285, 2, 0.29},
        {1.45, 1, 1.5},     {2.5, 0, 3},         {-2.5, 0, -3},      {0.5, 0, 1},
        {1250, -2, 1300},   {1249, -2, 1200},    {49, -2, 0},        {99.995, 2, 100},
        {1234.5678, 3, 1234.568}, {0.0, 2, 0},   {1.0 / 3, 2, 0.33}, {123.456, 10, 123.456},
        {9.9999999999, 5, 10}, {1e300, 2, 1e300}, {5e-324, 2, 0},
    };
    for (const Case& c : cases) {
        Value r = call("ROUND", {c.n, c.dec});
        EXPECT_EQ(r.asNum(), c.expected) << c.n << " to " << c.dec;
        EXPECT_EQ(r.decimals(), std::max(c.dec, 0)) << c.n;
    }
    EXPECT_TRUE(std::isnan(xb::xbRound(NAN, 2)));
}

TEST_F(NumberFunctions, IntAbsMinMax)
{
    EXPECT_EQ(call("INT", {3.7}).asNum(), 3);
    EXPECT_EQ(call("INT", {-3.7}).asNum(), -3);
    EXPECT_FALSE(std::signbit(call("INT", {-0.5}).asNum()));
    EXPECT_EQ(call("ABS", {-5}).asNum(), 5);
    Value field = call("ABS", {Value(-5.5, 6, 1)});
    EXPECT_EQ(field.width(), 6);
    EXPECT_EQ(field.decimals(), 1);

    EXPECT_EQ(call("MIN", {3, 2}).asNum(), 2);
    EXPECT_EQ(call("MAX", {3, 2}).asNum(), 3);
    EXPECT_EQ(call("MIN", {xb::Date::fromYmd(2024, 1, 2), xb::Date::fromYmd(2023, 5, 1)}).asDate(),
              xb::Date::fromYmd(2023, 5, 1));
    EXPECT_EQ(call("MIN", {"Birne", "Äpfel"}).asStr(), "Äpfel");  // umlaut sorts by its base letter
    EXPECT_EQ(call("MAX", {"Zander", "Äpfel"}).asStr(), "Zander");
    EXPECT_EQ(call("MAX", {false, true}).asBool(), true);
}

TEST_F(NumberFunctions, ModTakesTheSignOfTheDivisor)
{
    struct Case {
        double a, b, expected;
    };
    const Case cases[] = {
        {3, 2, 1},     {-3, 2, 1},    {3, -2, -1},       {-3, -2, -1},   {-1, 3, 2},  {1, -3, -2},
        {6, 3, 0},     {-6, 3, 0},    {5.5, 2, 1.5},     {7.25, 2.5, 2.25}, {0.3, 0.1, 0}, {-0.3, 0.1, 0},
        {3, 0, 3},     // a zero divisor gives the dividend back
    };
    for (const Case& c : cases) {
        double r = call("MOD", {c.a, c.b}).asNum();
        EXPECT_EQ(r, c.expected) << "MOD(" << c.a << ", " << c.b << ")";
        EXPECT_FALSE(std::signbit(r) && r == 0) << "MOD(" << c.a << ", " << c.b << ") is a negative zero";
    }
}

TEST_F(NumberFunctions, WrongTypesRaiseArgumentErrors)
{
    xbtest::expectArgumentErrors({
        {"STR", {Value()}, 1099},      {"STR", {"1"}, 1099},     {"STR", {1, "a"}, 1099},
        {"STRZERO", {"1", 2}, 1099},   {"VAL", {1}, 1098},       {"INT", {"a"}, 1090},
        {"ROUND", {1.5}, 1094},        {"ROUND", {"1", 1}, 1094}, {"ABS", {Value()}, 1089},
        {"MIN", {1, "a"}, 1092},       {"MAX", {Value(), Value()}, 1093}, {"MOD", {1, "a"}, 1085},
    });
}

}  // namespace
