/*
 * Converts between calendar dates, day numbers and the eight-digit text form with integer
 * arithmetic. Text and clock input both go through fromYmd, which turns an impossible date into
 * the empty one, and the single-part getters all go through toYmd.
 */
#include "platform/value/date.h"
#include "platform/value/testclock.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace xb {

namespace {

// Gregorian calendar to Julian day number (Fliegel & Van Flandern).
int32_t ymdToJd(int y, int m, int d)
{
    // a is 1 for January and February, which then count as months 10 and 11 of the previous year;
    // the leap day thus ends the year.
    int a = (14 - m) / 12;
    int yy = y + 4800 - a;
    int mm = m + 12 * a - 3;
    // (153 * mm + 2) / 5 is the number of days before month mm, counted from March: 31 for April.
    // For 2000-01-01, yy is 6799 and mm is 10, giving 2451545.
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

}  // namespace

int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return days[month - 1];
}

bool Date::validYmd(int year, int month, int day)
{
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

Date Date::fromYmd(int year, int month, int day)
{
    if (!validYmd(year, month, day))
        return Date();
    return Date(ymdToJd(year, month, day));
}

namespace {
// 0 means no day is set and the clock applies.
std::atomic<int32_t> g_setToday{0};
}  // namespace

void setTodayForTests(Date day) { g_setToday.store(day.jd); }

Date Date::today()
{
    // Loaded once, so the value tested is the value returned even if another thread changes it.
    if (const int32_t set = g_setToday.load(); set != 0)
        return Date(set);
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

void Date::toYmd(int& year, int& month, int& day) const
{
    if (jd == 0) {
        year = month = day = 0;
        return;
    }
    // Undoes ymdToJd: b counts centuries, d years within the century, e days since 1 March. For
    // 2451545 they are 67, 99 and 306, giving m = 10, which is January 2000.
    int a = jd + 32044;
    int b = (4 * a + 3) / 146097;
    int c = a - 146097 * b / 4;
    int d = (4 * c + 3) / 1461;
    int e = c - 1461 * d / 4;
    int m = (5 * e + 2) / 153;
    day = e - (153 * m + 2) / 5 + 1;
    month = m + 3 - 12 * (m / 10);
    year = 100 * b + d - 4800 + m / 10;
}

int Date::year() const { int y, m, d; toYmd(y, m, d); return y; }
int Date::month() const { int y, m, d; toYmd(y, m, d); return m; }
int Date::day() const { int y, m, d; toYmd(y, m, d); return d; }

int Date::dow() const
{
    if (jd == 0)
        return 0;
    // Julian day 0 was a Monday; DOW counts Sunday as 1.
    return int((jd + 1) % 7) + 1;
}

std::string Date::toDtos() const
{
    if (jd == 0)
        return std::string(8, ' ');
    int y, m, d;
    toYmd(y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
    return buf;
}

Date Date::fromDtos(std::string_view s)
{
    // Text beyond the eighth character is ignored.
    if (s.size() < 8)
        return Date();
    int v[3] = {0, 0, 0};
    const int lens[3] = {4, 2, 2};
    size_t pos = 0;
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < lens[k]; ++i, ++pos) {
            char c = s[pos];
            if (c < '0' || c > '9')
                return Date();
            v[k] = v[k] * 10 + (c - '0');
        }
    }
    return fromYmd(v[0], v[1], v[2]);
}

}  // namespace xb
