/*
 * Checks the date and time functions on two levels. The Dates tests call the C++ functions
 * directly with tables of inputs and expected results: text conversion, month arithmetic, week
 * numbers, German names and times of day. The DateFunctions tests call the registered functions by
 * name and so need the registration done once for their suite; they check argument handling, the
 * defaults for omitted arguments and the errors for wrong types. An empty Date stands throughout
 * for "no date", both as an input and as the result of a text or calculation that yields no valid
 * day.
 */
#include "platform/tools/dates.h"
#include "platform/tools/tools.h"
#include "platform/tools/tests/fncall.h"

#include <gtest/gtest.h>

#include <limits>

using namespace xb;
using xbtest::call;

namespace {

Date d(int y, int m, int day) { return Date::fromYmd(y, m, day); }

// Fixture for the tests that go through the function registry; the plain Dates tests need no
// registration.
struct DateFunctions : ::testing::Test {
    static void SetUpTestSuite() { registerToolsFunctions(); }
};

TEST(Dates, DtocAndCtod)
{
    // Two-digit years land in 2000 to 2099, so "31.12.99" gives 2099, while a four-digit year such
    // as 0999 is kept. Blanks around the parts are accepted, but text after the year must be set
    // off by a blank.
    struct Case {
        const char* text;
        Date expected;
    } cases[] = {
        {"01.02.2024", d(2024, 2, 1)},
        {"1.2.24", d(2024, 2, 1)},
        {"31.12.99", d(2099, 12, 31)},    // epoch 2000: never 1999
        {"01.01.00", d(2000, 1, 1)},
        {"29.02.2024", d(2024, 2, 29)},
        {"29.02.2023", Date()},           // no leap day
        {"31.04.2024", Date()},
        {"00.01.2024", Date()},
        {"01.13.2024", Date()},
        {"  .  .    ", Date()},
        {"", Date()},
        {"heute", Date()},
        {"01.02", Date()},               // no year
        {"01.02.20245", Date()},
        {"01/02/2024", d(2024, 2, 1)},
        {" 05. 06. 2024 ", d(2024, 6, 5)},
        {"01.02.2024x", Date()},
        {"01.02.2024 12:00", d(2024, 2, 1)},  // a time after the date
        {"01.02.24 12:00:00", d(2024, 2, 1)},
        {"01.02.2024:12", Date()},
        {"15.08.0999", d(999, 8, 15)},   // four digits are taken as written
    };
    for (const auto& c : cases)
        EXPECT_EQ(ctod(c.text).jd, c.expected.jd) << c.text;

    EXPECT_EQ(dtoc(d(2024, 2, 1)), "01.02.2024");
    EXPECT_EQ(dtoc(d(999, 8, 15)), "15.08.0999");
    EXPECT_EQ(dtoc(Date()), "  .  .    ");
    // Every date here must survive the way to text and back; 31.12.1999 does so because dtoc
    // writes four year digits, which the two-digit epoch rule does not touch.
    for (Date x : {d(2000, 1, 1), d(2024, 2, 29), d(2099, 12, 31), d(1999, 12, 31)})
        EXPECT_EQ(ctod(dtoc(x)).jd, x.jd) << dtoc(x);
}

TEST(Dates, AddMonthClampsToMonthEnd)
{
    // The day is kept where the target month has it and cut to that month's last day otherwise.
    // Going back 25 months from January 2024 crosses two year boundaries and one month more:
    // January 2022, then December 2021.
    struct Case {
        Date from;
        int months;
        Date expected;
    } cases[] = {
        {d(2024, 1, 31), 1, d(2024, 2, 29)},   // leap year
        {d(2023, 1, 31), 1, d(2023, 2, 28)},
        {d(2024, 3, 31), -1, d(2024, 2, 29)},
        {d(2024, 2, 29), 12, d(2025, 2, 28)},
        {d(2024, 2, 29), -12, d(2023, 2, 28)},
        {d(2024, 2, 29), 48, d(2028, 2, 29)},
        {d(2024, 5, 31), 1, d(2024, 6, 30)},
        {d(2024, 12, 15), 1, d(2025, 1, 15)},
        {d(2024, 1, 15), -1, d(2023, 12, 15)},
        {d(2024, 1, 15), -25, d(2021, 12, 15)},
        {d(2024, 2, 28), 1, d(2024, 3, 28)},   // not moved to the month end
        {d(2024, 7, 10), 0, d(2024, 7, 10)},
        {Date(), 3, Date()},
        {d(9999, 12, 1), 1, Date()},            // beyond the calendar
        {d(1, 1, 1), -1, Date()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addMonth(c.from, c.months).jd, c.expected.jd) << dtoc(c.from) << " + " << c.months;
}

TEST(Dates, BomAndEom)
{
    struct Case {
        Date in, first, last;
    } cases[] = {
        {d(2024, 2, 15), d(2024, 2, 1), d(2024, 2, 29)},
        {d(2023, 2, 1), d(2023, 2, 1), d(2023, 2, 28)},
        {d(1900, 2, 10), d(1900, 2, 1), d(1900, 2, 28)},   // century, no leap year
        {d(2000, 2, 10), d(2000, 2, 1), d(2000, 2, 29)},   // divisible by 400
        {d(2024, 12, 31), d(2024, 12, 1), d(2024, 12, 31)},
        {d(2024, 4, 30), d(2024, 4, 1), d(2024, 4, 30)},
        {Date(), Date(), Date()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bom(c.in).jd, c.first.jd) << dtoc(c.in);
        EXPECT_EQ(eom(c.in).jd, c.last.jd) << dtoc(c.in);
    }
}

TEST(Dates, IsoWeekAroundNewYear)
{
    // The iso column counts weeks from Monday and gives week 1 to the week holding the year's
    // first Thursday. The simple column counts blocks of seven days from 1 January: 30.12.2024 is
    // day 365, and 364 / 7 + 1 = 53, while the day before is still in block 52.
    struct Case {
        Date in;
        int iso, simple;
    } cases[] = {
        {d(2024, 1, 1), 1, 1},     // a Monday
        {d(2023, 12, 31), 52, 53}, // a Sunday
        {d(2024, 12, 29), 52, 52},
        {d(2024, 12, 30), 1, 53},  // Monday of the week holding 2 January 2025
        {d(2024, 12, 31), 1, 53},
        {d(2025, 1, 1), 1, 1},
        {d(2020, 12, 31), 53, 53}, // 2020 has 53 weeks
        {d(2021, 1, 1), 53, 1},
        {d(2021, 1, 3), 53, 1},
        {d(2021, 1, 4), 1, 1},
        {d(2026, 1, 1), 1, 1},     // a Thursday
        {d(2027, 1, 1), 53, 1},    // a Friday after a 53-week year
        {d(2024, 2, 29), 9, 9},
        {Date(), 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(week(c.in), c.iso) << dtoc(c.in);
        EXPECT_EQ(simpleWeek(c.in), c.simple) << dtoc(c.in);
    }
}

TEST(Dates, GermanNames)
{
    EXPECT_EQ(cdow(d(2024, 3, 3)), "Sonntag");
    EXPECT_EQ(cdow(d(2024, 3, 4)), "Montag");
    EXPECT_EQ(cdow(d(2024, 3, 9)), "Samstag");
    EXPECT_EQ(cmonth(d(2024, 3, 9)), "März");
    EXPECT_EQ(cmonth(d(2024, 12, 9)), "Dezember");
    EXPECT_EQ(cdow(Date()), "");
    EXPECT_EQ(cmonth(Date()), "");
    // The name functions answer an index outside their range with an empty text; 0 and 13 lie just
    // below and just above the valid numbers.
    EXPECT_STREQ(dayName(0), "");
    EXPECT_STREQ(monthName(13), "");
}

TEST(Dates, TimeTexts)
{
    // A text that is no time gives -1, which cannot be mistaken for a time because valid results
    // start at 0. "12:34:56" gives 12 * 3600 + 34 * 60 + 56 = 45296; seconds may be missing or
    // carry a fraction.
    struct Case {
        const char* text;
        double seconds;
    } cases[] = {
        {"00:00:00", 0}, {"12:34:56", 45296}, {"23:59:59", 86399}, {"10:30", 37800},
        {"01:00:00.5", 3600.5}, {"01:00:00.25", 3600.25}, {"1:2:3", 3723},
        {"12-30", -1}, {"aa:bb", -1}, {"12:345", -1},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(timeToSeconds(c.text), c.seconds) << c.text;
    EXPECT_EQ(secondsToTime(45296), "12:34:56");
    EXPECT_EQ(secondsToTime(3600.25, true), "01:00:00.25");
    // One day and 61 seconds: the full day is dropped and 00:01:01 remains.
    EXPECT_EQ(secondsToTime(86400 + 61), "00:01:01");
    // The clock's value cannot be predicted, so the test checks the length and that timeToSeconds
    // can read the text back.
    std::string now = timeString();
    ASSERT_EQ(now.size(), 8u);
    EXPECT_GE(timeToSeconds(now), 0);
}

TEST_F(DateFunctions, RegisteredFunctions)
{
    Date feb = d(2024, 2, 29);
    EXPECT_EQ(call("DAY", {feb}).asNum(), 29);
    EXPECT_EQ(call("MONTH", {feb}).asNum(), 2);
    EXPECT_EQ(call("YEAR", {feb}).asNum(), 2024);
    // Days of the week are counted from Sunday as 1.
    EXPECT_EQ(call("DOW", {feb}).asNum(), 5);  // a Thursday
    EXPECT_EQ(call("DAY", {Date()}).asNum(), 0);
    EXPECT_EQ(call("CDOW", {feb}).asStr(), "Donnerstag");
    EXPECT_EQ(call("CMONTH", {feb}).asStr(), "Februar");
    EXPECT_EQ(call("NTOCMONTH", {3}).asStr(), "März");
    EXPECT_EQ(call("DTOC", {feb}).asStr(), "29.02.2024");
    EXPECT_EQ(call("CTOD", {"29.02.24"}).asDate(), feb);
    EXPECT_EQ(call("DTOS", {feb}).asStr(), "20240229");
    EXPECT_EQ(call("DTOS", {Date()}).asStr(), "        ");
    EXPECT_EQ(call("STOD", {"20240229"}).asDate(), feb);
    // Seven digits are one short of YYYYMMDD, which gives an empty date and not an error.
    EXPECT_TRUE(call("STOD", {"2024022"}).asDate().empty());
    EXPECT_EQ(call("ADDMONTH", {d(2024, 1, 31), 1}).asDate(), feb);
    // The last day of February 2025 does not become the last day of February 2024: the day number
    // 28 is kept, since the clamp only ever shortens.
    EXPECT_EQ(call("ADDMONTH", {d(2025, 2, 28), -12}).asDate(), d(2024, 2, 28));
    EXPECT_EQ(call("BOM", {feb}).asDate(), d(2024, 2, 1));
    EXPECT_EQ(call("EOM", {d(2024, 2, 3)}).asDate(), feb);
    EXPECT_EQ(call("WEEK", {d(2021, 1, 1)}).asNum(), 53);
    // A second argument of true selects the simple count: 1 January 2021 belongs to ISO week 53 of
    // 2020 but to simple week 1.
    EXPECT_EQ(call("WEEK", {d(2021, 1, 1), true}).asNum(), 1);
    EXPECT_EQ(call("DATE").asDate(), Date::today());
    EXPECT_EQ(call("BOM").asDate(), bom(Date::today()));
    // With a number as its single argument ADDMONTH starts from today, as BOM does without
    // arguments.
    EXPECT_EQ(call("ADDMONTH", {2}).asDate(), addMonth(Date::today(), 2));
    EXPECT_EQ(call("TIME").asStr().size(), 8u);
    double s = call("SECONDS").asNum();
    EXPECT_TRUE(s >= 0 && s < 86400);
    EXPECT_EQ(call("TIMETOSEC", {"01:01:01"}).asNum(), 3661);
    EXPECT_EQ(call("SECTOTIME", {3661}).asStr(), "01:01:01");
}

TEST_F(DateFunctions, SecToTimeShowsTheTimeOfDayOfAnyCount)
{
    // The count is reduced to one day before it is shown. Rounding has to come before that
    // reduction: 86399.999 becomes 86400.00 in hundredths and then wraps to midnight. Negative,
    // infinite and NaN counts give midnight too.
    struct Case {
        double seconds;
        bool hundredths;
        const char* text;
    } cases[] = {
        {0, false, "00:00:00"},
        {86399, false, "23:59:59"},
        {86400, false, "00:00:00"},           // a whole day wraps to midnight
        {90000, false, "01:00:00"},           // 25 hours: the time of day, never "25:00:00"
        {86400.0 * 400 + 61, false, "00:01:01"},
        {864e12 + 3600, false, "01:00:00"},  // ten billion days
        {86399.999, true, "00:00:00.00"},     // rounding to hundredths wraps as well
        {3661.25, true, "01:01:01.25"},
        {-5, false, "00:00:00"},
        {std::numeric_limits<double>::infinity(), false, "00:00:00"},
        {std::numeric_limits<double>::quiet_NaN(), true, "00:00:00.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call("SECTOTIME", {c.seconds, c.hundredths}).asStr(), c.text) << c.seconds;
}

TEST_F(DateFunctions, WrongArgumentsRaiseArgumentErrors)
{
    // The rows mix missing arguments with arguments of a wrong type, among them a date text where
    // a date is wanted and a number where WEEK wants a logical.
    struct Case {
        const char* fn;
        std::vector<Value> args;
    } cases[] = {
        {"DAY", {}}, {"DAY", {"01.01.2024"}}, {"MONTH", {5}}, {"YEAR", {Value()}}, {"DOW", {true}},
        {"CDOW", {"x"}}, {"CMONTH", {1}}, {"DTOC", {"01.01.2024"}}, {"CTOD", {d(2024, 1, 1)}},
        {"CTOD", {}}, {"DTOS", {"x"}}, {"STOD", {20240101}}, {"ADDMONTH", {"x", 1}},
        {"ADDMONTH", {d(2024, 1, 1), "1"}}, {"BOM", {5}}, {"EOM", {"x"}}, {"WEEK", {1}},
        {"WEEK", {d(2024, 1, 1), 1}}, {"NTOCDOW", {"1"}},
    };
    for (auto& c : cases) {
        auto caught = xbtest::callCatching(c.fn, c.args);
        ASSERT_TRUE(caught.error) << c.fn;
        EXPECT_EQ(caught.error->genCode, eg::ARG) << c.fn;
        // The error names the function that was called, so a handler can tell where the wrong
        // argument went in.
        EXPECT_EQ(caught.error->operation, c.fn);
        EXPECT_EQ(caught.result.toStr(), "SUBST") << c.fn;
    }
}

}  // namespace
