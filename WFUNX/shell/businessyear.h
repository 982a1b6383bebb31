// The client's business year: it begins on the first day of the parameter record's start month
// (StartGjMon; 0 or a number outside 1..12 counts as January) and is named by the calendar year it
// begins in, shown as "2025" for a calendar year and "2025/2026" for one that begins in another month.
#pragma once

#include "platform/value/date.h"

#include <string>

namespace xb::dbe {
class WorkArea;
}

namespace zem {

// The start month 1..12 of the client's business year (clientParameter's record).
int businessStartMonth(xb::dbe::WorkArea* params = nullptr);
// The business year day lies in.
int businessYearOf(const xb::Date& day, int startMonth);
// The business year that ended last before day.
int businessYearEndedBefore(const xb::Date& day, int startMonth);
// The business year a closing run on day closes: the one that ends in day's month when day lies in a
// business year's last month (stock is counted on its last day), else the one that ended last.
int businessYearToClose(const xb::Date& day, int startMonth);
// "2025", or "2025/2026" for a year that does not begin in January.
std::string businessYearLabel(int year, int startMonth);

}  // namespace zem
