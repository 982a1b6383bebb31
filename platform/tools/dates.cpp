/*
 * Date and time functions of the runtime, in two layers. The fn… wrappers check the argument
 * types, raise an argument error or fill in today or the current time for NIL, and pass plain
 * values to the free functions below, which C++ callers can use directly. Dates are computed
 * through year, month and day or through the day number jd, and an empty date stands for "no date"
 * throughout. Times of day travel as seconds in a double, with hundredths as the finest step.
 */
#include "platform/tools/dates.h"

#include "platform/macro/registry.h"
#include "platform/tools/argerror.h"
#include "platform/tools/tools.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace xb {

namespace {

constexpr int kDateArgError = 1210;

// Indexed by day number minus one, so the week starts with Sunday as 1; week() relies on the same
// numbering.
const char* const kDayNames[] = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
const char* const kMonthNames[] = {"Januar", "Februar", "März", "April", "Mai", "Juni",
                                   "Juli", "August", "September", "Oktober", "November", "Dezember"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one group of digits at s[pos]; false when there is none or it is absurdly long.
bool readNumber(std::string_view s, size_t& pos, int& value, int& digits)
{
    value = 0;
    digits = 0;
    while (pos < s.size() && isDigit(s[pos])) {
        // Stopping at the fifth digit keeps the value at 9999 or below, so the int cannot
        // overflow.
        if (++digits > 4)
            return false;
        value = value * 10 + (s[pos++] - '0');
    }
    return digits > 0;
}

void skipBlanks(std::string_view s, size_t& pos)
{
    while (pos < s.size() && s[pos] == ' ')
        ++pos;
}

// Local broken-down time and the hundredths of the current second.
std::tm localNow(int* hundredths)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    if (hundredths)
        *hundredths = int(ts.tv_nsec / 10000000);
    return tm;
}

// The date argument of BOM/EOM/WEEK/ADDMONTH: NIL means today.
bool dateOrToday(const Value& v, Date& d)
{
    if (v.isNil()) {
        d = Date::today();
        return true;
    }
    if (!v.isDate())
        return false;
    d = v.asDate();
    return true;
}

Value fnDate(Args) { return Date::today(); }
Value fnTime(Args) { return timeString(); }
Value fnSeconds(Args) { return Value(secondsOfDay(), 10, 2); }

// A function of one argument of one type; anything else is an argument error.
Value oneArgument(Args a, const char* name, Type type, Value (*convert)(const Value&))
{
    // NIL is an error here too, unlike in the functions that go through dateOrToday. The
    // converters are plain function pointers, so the lambdas passed in must not capture anything.
    if (arg(a, 0).type() != type)
        return argError(name, kDateArgError, a);
    return convert(arg(a, 0));
}
using V = const Value&;

// A day or month number; anything out of range (NaN included) becomes 0, which names nothing.
int smallNumber(double n) { return n >= 0 && n <= 100 ? int(n) : 0; }

Value fnDay(Args a) { return oneArgument(a, "DAY", Type::Date, [](V v) { return Value(v.asDate().day()); }); }
Value fnMonth(Args a) { return oneArgument(a, "MONTH", Type::Date, [](V v) { return Value(v.asDate().month()); }); }
Value fnYear(Args a) { return oneArgument(a, "YEAR", Type::Date, [](V v) { return Value(v.asDate().year()); }); }
Value fnDow(Args a) { return oneArgument(a, "DOW", Type::Date, [](V v) { return Value(v.asDate().dow()); }); }
Value fnCdow(Args a) { return oneArgument(a, "CDOW", Type::Date, [](V v) { return Value(cdow(v.asDate())); }); }
Value fnCmonth(Args a) { return oneArgument(a, "CMONTH", Type::Date, [](V v) { return Value(cmonth(v.asDate())); }); }
Value fnDtoc(Args a) { return oneArgument(a, "DTOC", Type::Date, [](V v) { return Value(dtoc(v.asDate())); }); }
Value fnDtos(Args a) { return oneArgument(a, "DTOS", Type::Date, [](V v) { return Value(v.asDate().toDtos()); }); }
// Only a wrong type raises an error; text that is no date gives an empty date.
Value fnCtod(Args a) { return oneArgument(a, "CTOD", Type::Character, [](V v) { return Value(ctod(v.asStr())); }); }
Value fnNtocdow(Args a)
{
    // Fractions are cut off: 3.9 becomes 3 and names "Dienstag", 0.5 becomes 0 and gives an empty
    // text.
    return oneArgument(a, "NTOCDOW", Type::Numeric, [](V v) { return Value(dayName(smallNumber(v.asNum()))); });
}
Value fnNtocmonth(Args a)
{
    return oneArgument(a, "NTOCMONTH", Type::Numeric, [](V v) { return Value(monthName(smallNumber(v.asNum()))); });
}

Value fnStod(Args a)
{
    if (arg(a, 0).isNil())
        return Date();
    if (!arg(a, 0).isString())
        return argError("STOD", kDateArgError, a);
    return Date::fromDtos(arg(a, 0).asStr());
}

// ADDMONTH([dDate], nMonths) and ADDMONTH(nMonths) for today.
Value fnAddmonth(Args a)
{
    Date d;
    const Value* months = &arg(a, 1);
    // The short form needs exactly one argument. A number followed by a second argument goes on to
    // dateOrToday, which rejects it.
    if (arg(a, 0).isNumeric() && a.size() == 1) {
        d = Date::today();
        months = &arg(a, 0);
    } else if (!dateOrToday(arg(a, 0), d)) {
        return argError("ADDMONTH", kDateArgError, a);
    }
    if (!months->isNil() && !months->isNumeric())
        return argError("ADDMONTH", kDateArgError, a);
    double n = months->toNum();
    // Keeps the cast to int defined. No result is lost, as 200000 months are over 16000 years and
    // addMonth stays within the years 1 to 9999. The cast drops fractions, so 1.9 adds one month.
    if (!std::isfinite(n) || std::fabs(n) > 200000)
        return Date();
    return addMonth(d, int(n));
}

Value fnBom(Args a)
{
    Date d;
    if (!dateOrToday(arg(a, 0), d))
        return argError("BOM", kDateArgError, a);
    return bom(d);
}

Value fnEom(Args a)
{
    Date d;
    if (!dateOrToday(arg(a, 0), d))
        return argError("EOM", kDateArgError, a);
    return eom(d);
}

// WEEK([dDate], [lSimple]): ISO week, or the simple week number with .T.
Value fnWeek(Args a)
{
    Date d;
    if (!dateOrToday(arg(a, 0), d) || !(arg(a, 1).isNil() || arg(a, 1).isLogical()))
        return argError("WEEK", kDateArgError, a);
    return arg(a, 1).toBool() ? simpleWeek(d) : week(d);
}

Value fnTimetosec(Args a)
{
    if (arg(a, 0).isNil())
        return Value(std::floor(secondsOfDay()), 10, 0);
    if (!arg(a, 0).isString())
        return argError("TIMETOSEC", kDateArgError, a);
    double s = timeToSeconds(arg(a, 0).asStr());
    // Unreadable text is reported as -1 by timeToSeconds and becomes 0 here, the same result as
    // for midnight.
    if (s < 0)
        return Value(0);
    return Value(s, 10, std::floor(s) == s ? 0 : 2);
}

Value fnSectotime(Args a)
{
    if (!(arg(a, 0).isNil() || arg(a, 0).isNumeric()) || !(arg(a, 1).isNil() || arg(a, 1).isLogical()))
        return argError("SECTOTIME", kDateArgError, a);
    double s = arg(a, 0).isNil() ? secondsOfDay() : arg(a, 0).asNum();
    return secondsToTime(s, arg(a, 1).toBool());
}

}  // namespace

std::string dtoc(Date d)
{
    // Ten characters, as wide as a printed date. ctod turns this text back into an empty date,
    // because it finds a dot where the day should start.
    if (d.empty())
        return "  .  .    ";
    int y, m, day;
    d.toYmd(y, m, day);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", day, m, y);
    return buf;
}

// Reads day, month and year in that order: "1.2.24" gives 1 February 2024. Text that does not fit
// the pattern yields an empty date.
Date ctod(std::string_view s)
{
    size_t pos = 0;
    int parts[3];
    int digits = 0;
    skipBlanks(s, pos);
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            // One separator, blanks around it allowed ("01. 02. 2024").
            skipBlanks(s, pos);
            // Any character but a digit or a blank separates, so "1/2/24" and "1-2-24" work too,
            // while "1 2 2024" fails because a digit follows the blank.
            if (pos >= s.size() || isDigit(s[pos]))
                return Date();
            ++pos;
            skipBlanks(s, pos);
        }
        if (!readNumber(s, pos, parts[i], digits))
            return Date();
    }
    // A time after the date ("01.02.2024 12:00") is not part of it; anything glued to the year is.
    size_t end = pos;
    skipBlanks(s, pos);
    // With pos still at end, no blank followed the year: "01.02.2024x" is refused, whereas
    // "01.02.2024 x" passes.
    if (pos != s.size() && pos == end)
        return Date();
    int year = parts[2];
    // digits still holds the length of the last group, the year. "99" therefore means 2099, but
    // "0099" stays the year 99.
    if (digits <= 2)
        year += 2000;
    return Date::fromYmd(year, parts[1], parts[0]);
}

Date addMonth(Date d, int months)
{
    if (d.empty())
        return d;
    int y, m, day;
    d.toYmd(y, m, day);
    // Counts months from year 0, so that carrying over a year end is plain division. January 2024
    // plus 1 is 24289, which splits into year 2024 and remainder 1, February; minus 1 is 24287,
    // December 2023.
    long long total = (long long)y * 12 + (m - 1) + months;
    // The limits are January of year 1 and December of year 9999. They also keep negative totals
    // away from the division and remainder below.
    if (total < 12 || total >= 12LL * 10000)
        return Date();
    int ny = int(total / 12), nm = int(total % 12) + 1;
    // A day the target month lacks is pulled back to its last: 31 January 2024 plus one month is
    // 29 February. Going back a month then gives 29 January, so the step is not reversible.
    int last = daysInMonth(ny, nm);
    return Date::fromYmd(ny, nm, day > last ? last : day);
}

Date bom(Date d)
{
    if (d.empty())
        return d;
    int y, m, day;
    d.toYmd(y, m, day);
    return Date::fromYmd(y, m, 1);
}

Date eom(Date d)
{
    if (d.empty())
        return d;
    int y, m, day;
    d.toYmd(y, m, day);
    return Date::fromYmd(y, m, daysInMonth(y, m));
}

int week(Date d)
{
    if (d.empty())
        return 0;
    // The Thursday of the date's Monday-to-Sunday week decides the week's year.
    int isoDow = (d.dow() + 5) % 7 + 1;  // Monday 1 … Sunday 7
    // Example: 1 January 2021 is a Friday, isoDow 5, so its Thursday is 31 December 2020. That
    // lies 365 days after 1 January 2020, and 365 / 7 + 1 makes it week 53 of 2020.
    Date thursday(d.jd - isoDow + 4);
    Date jan1 = Date::fromYmd(thursday.year(), 1, 1);
    if (jan1.empty())
        return 0;
    return (thursday.jd - jan1.jd) / 7 + 1;
}

int simpleWeek(Date d)
{
    if (d.empty())
        return 0;
    Date jan1 = Date::fromYmd(d.year(), 1, 1);
    // Weeks are blocks of seven days from 1 January, whatever its weekday: 7 January is in week 1,
    // 8 January in week 2, 31 December in week 53.
    return (d.jd - jan1.jd) / 7 + 1;
}

const char* dayName(int dow) { return dow >= 1 && dow <= 7 ? kDayNames[dow - 1] : ""; }
const char* monthName(int month) { return month >= 1 && month <= 12 ? kMonthNames[month - 1] : ""; }
std::string cdow(Date d) { return dayName(d.dow()); }
std::string cmonth(Date d) { return monthName(d.month()); }

std::string timeString() { return secondsToTime(std::floor(secondsOfDay())); }

double secondsOfDay()
{
    int hs = 0;
    std::tm tm = localNow(&hs);
    // Taken from the local clock face, not from elapsed time, so the value jumps when the clock is
    // changed for summer time. 13:05:10.25 gives 47110.25.
    return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec + hs / 100.0;
}

// Returns -1 for malformed text. Missing groups count as zero: "12:30" gives 45000 and an empty
// text 0. A colon must be followed by digits, so "12:" is malformed.
double timeToSeconds(std::string_view t)
{
    size_t pos = 0;
    double total = 0;
    static const int factors[] = {3600, 60, 1};
    for (int i = 0; i < 3 && pos < t.size(); ++i) {
        if (i > 0) {
            if (t[pos] != ':')
                break;
            ++pos;
        }
        int value, digits;
        if (!readNumber(t, pos, value, digits) || digits > 2)
            return -1;
        total += value * factors[i];
    }
    if (pos < t.size() && t[pos] == '.') {
        ++pos;
        int value, digits;
        if (!readNumber(t, pos, value, digits) || digits > 2)
            return -1;
        // A single digit means tenths: ".5" adds 0.5, ".05" adds 0.05.
        total += digits == 1 ? value / 10.0 : value / 100.0;
    }
    // Whatever stopped the loop or follows the fraction is still unread here and makes the whole
    // text malformed.
    return pos == t.size() ? total : -1;
}

std::string secondsToTime(double seconds, bool hundredths)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    // Whole days are dropped first, which also keeps the product below within the range of long
    // long.
    seconds = std::fmod(seconds, 86400.0);
    // Rounding makes 1.15 come out as 115 hundredths although the product falls just short of it.
    // It can also reach a full day: 86399.996 rounds to 8640000, which the remainder turns into
    // 00:00:00 instead of 24:00:00.
    long long hs = std::llround(seconds * 100) % (24LL * 3600 * 100);
    long long s = hs / 100;
    char buf[32];
    if (hundredths)
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%02lld", s / 3600, s / 60 % 60, s % 60, hs % 100);
    else
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

// The wrappers are local to this file, so this registration is what makes them reachable by name.
void registerDateFunctions()
{
    registerFunction("DATE", fnDate);
    registerFunction("TIME", fnTime);
    registerFunction("SECONDS", fnSeconds);
    registerFunction("DAY", fnDay);
    registerFunction("MONTH", fnMonth);
    registerFunction("YEAR", fnYear);
    registerFunction("DOW", fnDow);
    registerFunction("CDOW", fnCdow);
    registerFunction("CMONTH", fnCmonth);
    registerFunction("NTOCDOW", fnNtocdow);
    registerFunction("NTOCMONTH", fnNtocmonth);
    registerFunction("DTOC", fnDtoc);
    registerFunction("CTOD", fnCtod);
    registerFunction("DTOS", fnDtos);
    registerFunction("STOD", fnStod);
    registerFunction("ADDMONTH", fnAddmonth);
    registerFunction("BOM", fnBom);
    registerFunction("EOM", fnEom);
    registerFunction("WEEK", fnWeek);
    registerFunction("TIMETOSEC", fnTimetosec);
    registerFunction("SECTOTIME", fnSectotime);
}

}  // namespace xb
