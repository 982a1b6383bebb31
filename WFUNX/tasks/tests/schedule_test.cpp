// The data server's due rule, case by case, with the clock given by each case.
#include "WFUNX/tasks/schedule.h"

#include <gtest/gtest.h>

namespace {

using zem::TaskSchedule;
using zem::TaskStart;
using xb::Date;

const Date kToday = Date::fromYmd(2026, 3, 11);
Date day(int offset) { return Date(kToday.jd + offset); }
constexpr int at(int h, int m, int s = 0) { return h * 3600 + m * 60 + s; }

// A task that ran yesterday and has no schedule flags: the one-off base the cases change.
TaskSchedule ranYesterday()
{
    TaskSchedule t;
    t.lastRun = day(-1);
    t.lastTime = "10:00:00";
    return t;
}

TEST(SystemTaskDue, CaseTable)
{
    struct Case {
        const char* name;
        TaskSchedule task;
        int now;
        TaskStart last;
        Date today;
        bool due;
    };
    auto with = [](auto change) {
        TaskSchedule t = ranYesterday();
        change(t);
        return t;
    };
    const TaskStart never;
    const TaskStart tenOClockToday{at(10, 0), kToday};
    const TaskStart lateYesterday{at(23, 50), day(-1)};
    const Case cases[] = {
        // always
        {"always, never started", with([](auto& t) { t.always = true; }), at(12, 0), never, kToday, true},
        {"always, just started", with([](auto& t) { t.always = true; }), at(10, 0, 3), tenOClockToday, kToday, true},
        {"always but suspended", with([](auto& t) { t.always = true; t.stop = true; }), at(12, 0), never, kToday, false},
        // every 15 minutes
        {"interval, first cycle", with([](auto& t) { t.everyMinutes = 15; }), at(10, 0), never, kToday, true},
        {"interval, 14:59 after the start", with([](auto& t) { t.everyMinutes = 15; }), at(10, 14, 59), tenOClockToday,
         kToday, false},
        {"interval, 15:00 after the start", with([](auto& t) { t.everyMinutes = 15; }), at(10, 15), tenOClockToday,
         kToday, true},
        {"interval across midnight, 00:10", with([](auto& t) { t.everyMinutes = 15; }), at(0, 10), lateYesterday,
         kToday, false},
        {"interval across midnight, 00:15", with([](auto& t) { t.everyMinutes = 15; }), at(0, 15), lateYesterday,
         kToday, true},
        {"interval with always set too", with([](auto& t) { t.everyMinutes = 15; t.always = true; }), at(10, 5),
         tenOClockToday, kToday, false},
        // never ran
        {"never ran, next date in a year", with([](auto& t) { t.lastRun = Date(); t.next = day(365); t.at = "23:59"; }),
         at(1, 0), never, kToday, true},
        {"never ran, but suspended", with([](auto& t) { t.lastRun = Date(); t.stop = true; }), at(1, 0), never, kToday,
         false},
        // daily and weekly
        {"daily, no next date", with([](auto& t) { t.daily = true; }), at(0, 0, 3), never, kToday, true},
        {"daily, next date today", with([](auto& t) { t.daily = true; t.next = kToday; }), at(0, 0, 3), never, kToday,
         true},
        {"daily, next date tomorrow", with([](auto& t) { t.daily = true; t.next = day(1); }), at(23, 59), never, kToday,
         false},
        {"daily ignores its time of day", with([](auto& t) { t.daily = true; t.next = kToday; t.at = "23:00"; }),
         at(8, 0), never, kToday, true},
        {"weekly, next date in 3 days", with([](auto& t) { t.weekly = true; t.next = day(3); }), at(12, 0), never,
         kToday, false},
        {"weekly, next date passed", with([](auto& t) { t.weekly = true; t.next = day(-2); }), at(12, 0), never, kToday,
         true},
        {"weekly, no next date", with([](auto& t) { t.weekly = true; }), at(12, 0), never, kToday, true},
        // one-off
        {"one-off, date and time come", with([](auto& t) { t.next = kToday; t.at = "14:30"; }), at(14, 30), never,
         kToday, true},
        {"one-off, time not yet", with([](auto& t) { t.next = kToday; t.at = "14:30"; }), at(14, 29, 59), never, kToday,
         false},
        {"one-off, date not yet", with([](auto& t) { t.next = day(1); t.at = "00:00"; }), at(23, 59), never, kToday,
         false},
        {"one-off ran at its time: not again that day",
         with([](auto& t) { t.next = kToday; t.at = "14:30"; t.lastRun = kToday; t.lastTime = "14:31:10"; }),
         at(18, 0), tenOClockToday, kToday, false},
        {"one-off ran later days: not again",
         with([](auto& t) { t.next = day(-3); t.at = "14:30"; t.lastRun = day(-2); }), at(18, 0), never, kToday,
         false},
        {"one-off ran before a new time set that day",
         with([](auto& t) { t.next = kToday; t.at = "20:00"; t.lastRun = kToday; t.lastTime = "14:31:10"; }),
         at(20, 0, 2), never, kToday, true},
        {"one-off without next date after its run", with([](auto& t) { t.next = Date(); t.at = ""; }), at(12, 0), never,
         kToday, false},
        // time windows
        {"window 08-17, inside", with([](auto& t) { t.daily = true; t.notBefore = "08:00"; t.until = "17:00"; }),
         at(12, 0), never, kToday, true},
        {"window 08-17, at 08:00 exactly", with([](auto& t) { t.daily = true; t.notBefore = "08:00"; t.until = "17:00"; }),
         at(8, 0), never, kToday, false},
        {"window 08-17, at 17:00 exactly", with([](auto& t) { t.daily = true; t.notBefore = "08:00"; t.until = "17:00"; }),
         at(17, 0), never, kToday, false},
        {"window only not-before, after", with([](auto& t) { t.always = true; t.notBefore = "20:00"; }), at(20, 0, 1),
         never, kToday, true},
        {"window only until, after", with([](auto& t) { t.always = true; t.until = "06:00"; }), at(6, 0, 1), never,
         kToday, false},
        {"window only until, before", with([](auto& t) { t.always = true; t.until = "06:00"; }), at(5, 59), never,
         kToday, true},
        {"wrap 22-06, 23:00", with([](auto& t) { t.always = true; t.notBefore = "22:00"; t.until = "06:00"; }),
         at(23, 0), never, kToday, true},
        {"wrap 22-06, 03:00: the window ends at midnight",
         with([](auto& t) { t.always = true; t.notBefore = "22:00"; t.until = "06:00"; }), at(3, 0), never, kToday,
         false},
        {"hour 00 counts as not set: not-before 00:30",
         with([](auto& t) { t.always = true; t.notBefore = "00:30"; }), at(0, 10), never, kToday, true},
        {"hour 00 counts as not set: until 00:45",
         with([](auto& t) { t.always = true; t.notBefore = "22:00"; t.until = "00:45"; }), at(23, 30), never, kToday,
         true},
        {"window does not make a task due", with([](auto& t) { t.next = day(1); t.notBefore = "01:00"; }), at(12, 0),
         never, kToday, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zem::systemTaskDue(c.task, c.today, c.now, c.last), c.due);
    }
}

TEST(SystemTaskDue, ClockTexts)
{
    struct {
        const char* text;
        int seconds;
    } cases[] = {{"", 0},          {"  ", 0},        {"00:00", 0},     {"00:30", 1800}, {"7:05", at(7, 5)},
                 {"22:00", at(22, 0)}, {"14:31:10", at(14, 31, 10)}, {"24:00", 0}, {"12:60", 0},
                 {"12", 0},       {"12:3x", 0},     {"123:00", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(zem::clockSeconds(c.text), c.seconds);
    }
}

}  // namespace
