/*
 * Works out whether a system task should start now, from its record, the clock and its last start.
 * readTaskSchedule copies the current record into a plain struct and moves no record pointer, so
 * the work area must already stand on the wanted task. systemTaskDue then uses that struct alone:
 * first the schedule rule, then the time window. Nothing is remembered between calls; the caller
 * brings the last start along.
 */
#include "WFUNX/tasks/schedule.h"

#include "platform/dbe/workarea.h"
#include "platform/value/text.h"

#include <cctype>

namespace zem {

namespace {

constexpr int kEndOfDay = 87000;  // later than any second of a day: a window without end

// The leading number of a text, as VAL reads it ("00:30" is 0, "22:00" is 22).
int leadingNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    int n = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        n = n * 10 + (text[i] - '0');
    return n;
}

bool flag(xb::dbe::WorkArea& wa, const char* field)
{
    // Position 0 means that the table lacks the field, which then counts as not set. The two
    // readers below treat it alike, with an empty text or date.
    const int pos = wa.fieldPos(field);
    return pos && xb::trimBlanks(wa.fieldGet(pos).toStr()) == "J";
}

std::string text(xb::dbe::WorkArea& wa, const char* field)
{
    const int pos = wa.fieldPos(field);
    return pos ? wa.fieldGet(pos).toStr() : std::string();
}

xb::Date date(xb::dbe::WorkArea& wa, const char* field)
{
    const int pos = wa.fieldPos(field);
    return pos ? wa.fieldGet(pos).toDate() : xb::Date();
}

bool dueBySchedule(const TaskSchedule& task, xb::Date today, int now, const TaskStart& last)
{
    if (task.always || task.everyMinutes != 0) {
        // An interval wins over the always flag: with both set, the task still waits its minutes.
        if (task.everyMinutes == 0 || last.seconds == -1)
            return true;
        // A new day starts the interval again at midnight.
        const int from = today > last.date ? 0 : last.seconds;
        // With 10 minutes and a start at 23:55 (86100) the sum 86700 is not reached that day; the
        // next day counts from 0, so the task is due from 00:10 (600).
        return now >= from + task.everyMinutes * 60;
    }
    if (task.lastRun.empty())
        return true;
    // The last run plays no further part here: the task stays due until its next date moves past
    // today.
    if (task.daily || task.weekly)
        return task.next.empty() || task.next <= today;
    const int at = clockSeconds(task.at);
    if (today < task.next || now < at)
        return false;
    // A one-off has run for this date and time once its last run lies at or after them.
    const bool ranSince =
        task.lastRun > task.next || (task.lastRun == task.next && clockSeconds(task.lastTime) >= at);
    return !ranSince;
}

}  // namespace

int clockSeconds(std::string_view text)
{
    const std::string t = xb::trimBlanks(text);
    int parts[3] = {0, 0, 0};
    int count = 0;
    size_t i = 0;
    while (count < 3) {
        size_t digits = 0;
        int n = 0;
        for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i, ++digits)
            n = n * 10 + (t[i] - '0');
        if (digits == 0 || digits > 2)
            return 0;
        parts[count++] = n;
        if (i == t.size())
            break;
        if (t[i] != ':')
            return 0;
        ++i;
    }
    // A lone hour such as "12" is no time. "7:05" gives 25500; a result of 0 can mean midnight as
    // well as no time.
    if (i != t.size() || count < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
        return 0;
    return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

bool systemTaskDue(const TaskSchedule& task, xb::Date today, int now, const TaskStart& last)
{
    if (task.stop || !dueBySchedule(task, today, now, last))
        return false;
    const bool fromSet = leadingNumber(task.notBefore) != 0;
    const bool untilSet = leadingNumber(task.until) != 0;
    // Needed for a task without a window: the test below excludes its lower end, so such a task
    // would not be due at second 0.
    if (!fromSet && !untilSet)
        return true;
    const int from = fromSet ? clockSeconds(task.notBefore) : 0;
    int until = untilSet ? clockSeconds(task.until) : kEndOfDay;
    // With 22:00 and 06:00 the end 21600 lies before the start 79200, so the window runs from just
    // after 22:00 to midnight and does not go on in the morning.
    if (until < from)
        until = kEndOfDay;
    return from < now && now < until;
}

TaskSchedule readTaskSchedule(xb::dbe::WorkArea& tasks)
{
    TaskSchedule s;
    s.stop = flag(tasks, "STOP");
    s.always = flag(tasks, "IMMER");
    if (const int pos = tasks.fieldPos("IMMERMIN"))
        s.everyMinutes = tasks.fieldGet(pos).toNum();
    s.daily = flag(tasks, "JEDENTAG");
    s.weekly = flag(tasks, "JEDEWOCHE");
    s.lastRun = date(tasks, "DATUM");
    s.lastTime = text(tasks, "ZEIT");
    s.next = date(tasks, "NDATUM");
    s.at = text(tasks, "UHRZEIT");
    s.notBefore = text(tasks, "NICHTVOR");
    s.until = text(tasks, "BIS");
    return s;
}

}  // namespace zem
