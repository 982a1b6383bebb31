/*
 * Checks the date conversions against known day numbers, a long run of consecutive days, invalid
 * input and the text form. Expected values come from fixed tables or from a calendar counted
 * forward in the test, so conversion errors that cancel out in a round trip still show.
 */
#include "platform/value/date.h"

#include <gtest/gtest.h>

using namespace xb;

namespace {

// The rows include the first and last valid dates, a leap day and the day after the missing leap
// day of 1900.
TEST(Date, JulianDaysAndCalendar)
{
    struct Case {
        int y, m, d;
        int32_t jd;
        int dow;  // 1 = Sunday
    } cases[] = {
        {2000, 1, 1, 2451545, 7},   // a Saturday
        {1970, 1, 1, 2440588, 5},
        {2024, 2, 29, 2460370, 5},
        {1900, 3, 1, 2415080, 5},
        {2099, 12, 31, 2488069, 5},
        {1, 1, 1, 1721426, 2},
        {9999, 12, 31, 5373484, 6},
    };
    for (const auto& c : cases) {
        Date d = Date::fromYmd(c.y, c.m, c.d);
        EXPECT_EQ(d.jd, c.jd) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(d.dow(), c.dow) << c.y << "-" << c.m << "-" << c.d;
        int y, m, day;
        d.toYmd(y, m, day);
        // Packs the three parts into one number, 20240229 for 2024-02-29, so a single check covers
        // them all.
        EXPECT_EQ(y * 10000 + m * 100 + day, c.y * 10000 + c.m * 100 + c.d);
    }
}

// The range holds 2000, a leap year, and 1900, 2100, 2200 and 2300, which are not.
TEST(Date, EveryDayOfFourCenturiesRoundTrips)
{
    Date first = Date::fromYmd(1900, 1, 1);
    Date last = Date::fromYmd(2300, 12, 31);
    // This calendar advances by daysInMonth alone, independently of the day number formulas.
    int y = 1900, m = 1, d = 1;
    for (int32_t jd = first.jd; jd <= last.jd; ++jd) {
        int yy, mm, dd;
        Date(jd).toYmd(yy, mm, dd);
        // ASSERT ends the test at the first wrong day, since one slip would otherwise repeat for
        // the days after it.
        ASSERT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + m * 100 + d) << "jd " << jd;
        ASSERT_EQ(Date::fromYmd(yy, mm, dd).jd, jd);
        if (++d > daysInMonth(y, m)) {
            d = 1;
            if (++m > 12)
                m = 1, ++y;
        }
    }
}

// Covers both sides of the month, day and year limits, and 29 February in a common year and in
// 2100.
TEST(Date, InvalidDatesAreEmpty)
{
    struct Case {
        int y, m, d;
    } cases[] = {
        {2023, 2, 29}, {2100, 2, 29}, {2024, 4, 31}, {2024, 13, 1}, {2024, 0, 1},
        {2024, 1, 0}, {2024, 1, 32}, {0, 1, 1}, {10000, 1, 1}, {-5, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Date::validYmd(c.y, c.m, c.d)) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_TRUE(Date::fromYmd(c.y, c.m, c.d).empty()) << c.y << "-" << c.m << "-" << c.d;
    }
    // Divisible by 400, so a leap year although it ends a century.
    EXPECT_TRUE(Date::validYmd(2000, 2, 29));
    Date empty;
    EXPECT_EQ(empty.year() + empty.month() + empty.day() + empty.dow(), 0);
}

// The malformed texts include seven digits, a letter O in place of a zero, and signs or hyphens
// within eight characters.
TEST(Date, DtosForm)
{
    struct Case {
        const char* text;
        Date expected;
    } cases[] = {
        {"20240229", Date::fromYmd(2024, 2, 29)},
        {"00010101", Date::fromYmd(1, 1, 1)},
        {"        ", Date()},
        {"", Date()},
        {"20230229", Date()},
        {"2024022", Date()},
        {"2024O229", Date()},
        {"2024-2-1", Date()},
        {"-2024022", Date()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Date::fromDtos(c.text).jd, c.expected.jd) << '"' << c.text << '"';
    EXPECT_EQ(Date::fromYmd(2024, 2, 9).toDtos(), "20240209");
    EXPECT_EQ(Date().toDtos(), "        ");
}

TEST(Date, ArithmeticIsInDays)
{
    Date a = Date::fromYmd(2024, 2, 28);
    EXPECT_EQ(Date(a.jd + 1), Date::fromYmd(2024, 2, 29));
    EXPECT_EQ(Date(a.jd + 2), Date::fromYmd(2024, 3, 1));
    // 2024 is a leap year, hence 366.
    EXPECT_EQ(Date::fromYmd(2025, 1, 1).jd - Date::fromYmd(2024, 1, 1).jd, 366);
    EXPECT_LT(Date::fromYmd(1999, 12, 31), Date::fromYmd(2000, 1, 1));
    EXPECT_LT(Date(), Date::fromYmd(1, 1, 1));  // the empty date sorts first
}

}  // namespace
