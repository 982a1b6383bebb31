/*
 * Works out business years, each named after the calendar year in which it starts; a start month
 * outside 1 to 12 counts as January.
 */
#include "WFUNX/shell/businessyear.h"

#include "WFUNX/shell/codetables.h"

namespace zem {

namespace {

int validMonth(int month) { return month >= 1 && month <= 12 ? month : 1; }

}  // namespace

int businessStartMonth(xb::dbe::WorkArea* params)
{
    const Value month = clientParameter("STARTGJMON", params);
    return validMonth(month.isNumeric() ? int(month.asNum()) : 1);
}

int businessYearOf(const xb::Date& day, int startMonth)
{
    return day.month() >= validMonth(startMonth) ? day.year() : day.year() - 1;
}

int businessYearEndedBefore(const xb::Date& day, int startMonth) { return businessYearOf(day, startMonth) - 1; }

// With start month 4 the last month is 3: March 2024 gives 2023, the year just ending, but
// February 2024 gives 2022, the one before it.
int businessYearToClose(const xb::Date& day, int startMonth)
{
    const int lastMonth = validMonth(startMonth) == 1 ? 12 : validMonth(startMonth) - 1;
    return day.month() == lastMonth ? businessYearOf(day, startMonth) : businessYearEndedBefore(day, startMonth);
}

std::string businessYearLabel(int year, int startMonth)
{
    return validMonth(startMonth) == 1 ? std::to_string(year) : std::to_string(year) + "/" + std::to_string(year + 1);
}

}  // namespace zem
