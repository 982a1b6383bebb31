/*
 * Checks the number functions by their results: tables of cases run through call(), which takes a
 * function name and an argument list and gives back a Value, while some checks go straight to
 * xbStr, xbRound and fixedText. The fixture registers the functions once, before the first test
 * that uses it. Many inputs are decimals that a double can't hold exactly, so the tables pin down
 * rounding by decimal value, not by binary value. A further test replaces the table with generated
 * amounts and works out the expected cents in integer arithmetic, so that no floating-point error
 * enters the expectation.
 */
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
        // An empty Value here stands for an argument left out; n may still bring a width and
        // decimals of its own.
        Value width, dec;
        const char* expected;
    };
    // Without a width the number gets ten columns, plus the point and the decimals: 3.14159 fills
    // 10 + 1 + 2 = 13. If the whole part needs more than ten characters, sign included, the ten
    // become twenty, so -1234567890 widens and -999999999 does not. 1e25 has 26 digits and
    // overflows even that. A given width is a hard limit: 12 with three decimals is "12.000", six
    // characters, hence five asterisks.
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
        {0.285 * 100, 12, 0, "          29"},            // a computed half rounds up
        {12345678901.0, {}, {}, "         12345678901"},  // wide numbers widen instead of asterisks
        {-1234567890.0, {}, {}, "         -1234567890"},
        {9999999999.0, {}, {}, "9999999999"},
        {-999999999.0, {}, {}, "-999999999"},
        {Value(12345678901.5, kNo, 2), {}, {}, "         12345678901.50"},
        {1e25, {}, {}, "********************"},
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
    // Sign and point count towards the width: -5 in four columns leaves room for two zeros, and
    // 3.14 in seven for three.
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
    // Reading stops at the first character that can't continue a plain decimal number, so "1e3"
    // gives 1 and "12,5" gives 12. Text without a leading number gives 0.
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
        // -0.0 == 0 holds, so the comparison above would let a negative zero from "-0" through;
        // only the sign bit shows it.
        EXPECT_FALSE(v.asNum() == 0 && std::signbit(v.asNum())) << c.text << " gives no negative zero";
        EXPECT_EQ(v.decimals(), c.decimals) << c.text;
    }
    // The text's length is the width: STR(VAL(text)) gives the number as long as its text.
    EXPECT_EQ(xb::xbStr(call("VAL", {"12.50"})), "12.50");
    EXPECT_EQ(xb::xbStr(call("VAL", {"123"})), "123");
    // Leading blanks count towards the width, so three characters come back as three.
    EXPECT_EQ(xb::xbStr(call("VAL", {"  7"})), "  7");
    EXPECT_EQ(xb::xbStr(call("VAL", {".5"})), "         0.5");  // "0.5" does not fit in two: no width
    EXPECT_EQ(call("VAL", {""}).width(), kNo);
    // 400 nines lie beyond the largest double, about 1.8e308, and become infinity; the next text
    // lies below the smallest one and becomes 0.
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
    // Halves go away from zero, and negative decimals round before the point: 1250 to -2 gives
    // 1300. 10.50 / 100 * 19 is 1.995 in decimal and must give 2.00 even if the double falls just
    // short of it. 0.1 + 0.2 to 20 decimals must give the double 0.3, so noise in the last binary
    // digits goes even when more decimals are asked for than a double holds.
    const Case cases[] = {
        {2.675, 2, 2.68},   {-2.675, 2, -2.68},  {1.005, 2, 1.01},   {0.285, 2, 0.29},
        {1.45, 1, 1.5},     {2.5, 0, 3},         {-2.5, 0, -3},      {0.5, 0, 1},
        {1250, -2, 1300},   {1249, -2, 1200},    {49, -2, 0},        {99.995, 2, 100},
        {1234.5678, 3, 1234.568}, {0.0, 2, 0},   {1.0 / 3, 2, 0.33}, {123.456, 10, 123.456},
        {9.9999999999, 5, 10}, {1e300, 2, 1e300}, {5e-324, 2, 0},
        // Computed half cents round as their exact decimal value does.
        {10.50 / 100 * 19, 2, 2.00}, {7.50 * 0.03, 2, 0.23}, {2.50 * 1.19, 2, 2.98},
        {-10.50 / 100 * 19, 2, -2.00}, {0.1 + 0.2, 20, 0.3}, {1.15 * 100, 0, 115},
    };
    for (const Case& c : cases) {
        Value r = call("ROUND", {c.n, c.dec});
        EXPECT_EQ(r.asNum(), c.expected) << c.n << " to " << c.dec;
        // Rounding before the point leaves no decimals, so -2 is reported as 0.
        EXPECT_EQ(r.decimals(), std::max(c.dec, 0)) << c.n;
    }
    EXPECT_TRUE(std::isnan(xb::xbRound(NAN, 2)));
}

// Cents in integers: the exact decimal value n / d cents rounded half away from zero.
long long roundedCents(long long n, long long d)
{
    // Adding half of d before the division rounds the half up: 10.50 at 19 % is n = 19950, d =
    // 100, so (39900 + 100) / 200 = 200 cents. It works on the absolute value because integer
    // division cuts towards zero; d must be positive.
    long long q = (2 * (n < 0 ? -n : n) + d) / (2 * d);
    return n < 0 ? -q : q;
}

std::string centsText(long long cents)
{
    long long a = cents < 0 ? -cents : cents;
    std::string frac = std::to_string(a % 100);
    // The sign comes from cents, since a / 100 is 0 for small amounts: -5 gives "-0.05".
    return (cents < 0 ? "-" : "") + std::to_string(a / 100) + "." + (frac.size() < 2 ? "0" : "") + frac;
}

// VAT, gross and discount amounts as the business texts compute them, on generated amounts: ROUND, STR
// and the stored text must give the cent of the exact decimal value, never one more or less.
TEST_F(NumberFunctions, ComputedAmountsRoundToTheCentOfTheirExactValue)
{
    struct Formula {
        const char* text;
        // The same amount is computed in several orders of operation, because each order can leave
        // a different binary error.
        double (*compute)(double amount, double rate);
        bool gross;     // amount plus rate percent
        int rateScale;  // 1: whole percent; 10: percent with one decimal (19.5 %)
    };
    const Formula formulas[] = {
        {"a / 100 * r", [](double a, double r) { return a / 100 * r; }, false, 1},
        {"a * r / 100", [](double a, double r) { return a * r / 100; }, false, 1},
        {"a * (r / 100)", [](double a, double r) { return a * (r / 100); }, false, 1},
        {"a * (1 + r / 100)", [](double a, double r) { return a * (1 + r / 100); }, true, 1},
        {"a + a * r / 100", [](double a, double r) { return a + a * r / 100; }, true, 1},
        {"a * r / 100", [](double a, double r) { return a * r / 100; }, false, 10},
        {"a / 100 * r", [](double a, double r) { return a / 100 * r; }, false, 10},
    };
    const int rates[] = {3, 5, 7, 16, 19, 25};
    std::vector<long long> amounts;
    for (long long c = 1; c <= 3000; ++c)
        amounts.push_back(c);
    // Up to 30.00 no cent is skipped; from there steps of about 40 % reach just under a million.
    for (long long c = 3001; c < 100000000; c = c * 7 / 5 + 13)
        amounts.push_back(c);
    int rows = 0, wrong = 0;
    for (const Formula& f : formulas) {
        for (int rate : rates) {
            for (long long cents : amounts) {
                for (long long sign : {1LL, -1LL}) {
                    long long amountCents = sign * cents;
                    // With scale 10, rate 19 becomes 195 units, that is 19.5 %.
                    long long rateUnits = f.rateScale == 1 ? rate : rate * 10 + 5;
                    // Gross adds the full hundred percent in the same units: 119 for 19 %, 1195
                    // for 19.5 %.
                    long long scaled = f.gross ? 100LL * f.rateScale + rateUnits : rateUnits;
                    long long expected = roundedCents(amountCents * scaled, 100LL * f.rateScale);
                    double r = double(rateUnits) / double(f.rateScale);
                    double v = f.compute(double(amountCents) / 100.0, r);
                    ++rows;
                    // The exact == holds because expected / 100.0 is the double nearest to that
                    // cent amount. The two texts also catch a minus sign on an amount that rounds
                    // to zero, which == can't see.
                    bool ok = xb::xbRound(v, 2) == double(expected) / 100.0 &&
                              xb::fixedText(v, 2) == centsText(expected) &&
                              xb::xbStr(v, 14, 2) == xb::padL(centsText(expected), 14);
                    // wrong counts on past ten, but only the first ten failures are printed.
                    if (!ok && ++wrong <= 10)
                        ADD_FAILURE() << f.text << " with a = " << centsText(amountCents) << ", r = " << r << ": "
                                      << xb::fixedText(v, 2) << ", exact " << centsText(expected);
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << rows << " amounts";
    // Guards against loops that run too little: with no rows, wrong would be 0 as well.
    EXPECT_GT(rows, 40000);
}

TEST_F(NumberFunctions, IntAbsMinMax)
{
    EXPECT_EQ(call("INT", {3.7}).asNum(), 3);
    // INT cuts towards zero; rounding down would give -4.
    EXPECT_EQ(call("INT", {-3.7}).asNum(), -3);
    EXPECT_FALSE(std::signbit(call("INT", {-0.5}).asNum()));
    EXPECT_EQ(call("ABS", {-5}).asNum(), 5);
    // ABS passes on the width and decimals of its argument.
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
    // MIN and MAX agree with < and >: numbers equal on 15 digits are equal, close identities are not.
    EXPECT_EQ(call("MAX", {1234567890, 1234567891}).asNum(), 1234567891);
    EXPECT_EQ(call("MIN", {10000000.01, 10000000.00}).asNum(), 10000000.00);
    EXPECT_EQ(call("MAX", {0.3, 0.1 + 0.2}).asNum(), 0.3);  // equal: the first one
    EXPECT_EQ(call("MIN", {0.1 + 0.2, 0.3}).asNum(), 0.1 + 0.2);
}

TEST_F(NumberFunctions, ModTakesTheSignOfTheDivisor)
{
    struct Case {
        double a, b, expected;
    };
    // The result is a - b * floor(a / b): for -1 and 3 that is -1 + 3 = 2. A plain binary
    // remainder of 0.3 and 0.1 would be just under 0.1, yet 0 is expected.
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
    // The number belongs to the function, not to the faulty argument: STR gives 1099 for a bad
    // value and a bad width alike. A missing argument, as in ROUND with one, counts as wrong too.
    xbtest::expectArgumentErrors({
        {"STR", {Value()}, 1099},      {"STR", {"1"}, 1099},     {"STR", {1, "a"}, 1099},
        {"STRZERO", {"1", 2}, 1099},   {"VAL", {1}, 1098},       {"INT", {"a"}, 1090},
        {"ROUND", {1.5}, 1094},        {"ROUND", {"1", 1}, 1094}, {"ABS", {Value()}, 1089},
        {"MIN", {1, "a"}, 1092},       {"MAX", {Value(), Value()}, 1093}, {"MOD", {1, "a"}, 1085},
    });
}

}  // namespace
