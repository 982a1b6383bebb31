// Date and time functions of the runtime and its tools library, for C++ callers. Dates are shown
// "dd.mm.yyyy"; two-digit years are read as 2000 to 2099 (epoch 2000).
#pragma once

#include "platform/value/date.h"

#include <string>
#include <string_view>

namespace xb {

// "dd.mm.yyyy"; the empty date gives "  .  .    ".
std::string dtoc(Date d);
// Day, month and year as digit groups separated by non-digits ("1.2.24", "01/02/2024"). One- and
// two-digit years are 2000 + yy; text after a blank behind the year (a time) is ignored. Blank text, an impossible date or anything malformed gives the empty date.
Date ctod(std::string_view text);

// The same day n months later (n < 0: earlier); a day the target month lacks becomes its last day
// (31.01.2024 + 1 month = 29.02.2024). The empty date stays empty.
Date addMonth(Date d, int months);
// First and last day of the date's month; the empty date stays empty.
Date bom(Date d);
Date eom(Date d);

// ISO 8601 week number (weeks run Monday to Sunday; week 1 is the week holding 4 January, so
// 31.12.2024 is in week 1 and 01.01.2021 in week 53). 0 for the empty date.
int week(Date d);
// The simple week number instead: days 1-7 of the year are week 1, 8-14 week 2, and so on.
int simpleWeek(Date d);

// German names: dayName(1) is "Sonntag" … dayName(7) "Samstag"; monthName(3) is "März".
// Out of range gives "".
const char* dayName(int dow);
const char* monthName(int month);
std::string cdow(Date d);    // "" for the empty date
std::string cmonth(Date d);  // "" for the empty date

// Local wall-clock time "hh:mm:ss", and seconds since midnight with hundredths.
std::string timeString();
double secondsOfDay();
// "hh:mm:ss" or "hh:mm:ss.hh" (missing parts are 0) to seconds; -1 when malformed.
double timeToSeconds(std::string_view time);
// Seconds since midnight to "hh:mm:ss" (or "hh:mm:ss.hh", rounded to hundredths). A value beyond a day
// wraps: only the time of day is shown (90000 gives "01:00:00", never "25:00:00"); negative, infinite
// and NaN values give "00:00:00". SECTOTIME is this function.
std::string secondsToTime(double seconds, bool hundredths = false);

}  // namespace xb
