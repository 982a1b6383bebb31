// When the data server starts a system task: the due rule over one record of table Tasks, the clock of the
// workstation and what the server remembers of the task's last start. A pure function, so that every case
// can be tried with a clock of the test's choosing.
#pragma once

#include "platform/value/date.h"

#include <string>
#include <string_view>

namespace xb::dbe {
class WorkArea;
}

namespace zem {

// What the scheduler reads of a system-task record. Times are texts as stored: "hh:mm" (UHRZEIT, NICHTVOR,
// BIS) and "hh:mm:ss" (ZEIT, the time of the last start or end).
struct TaskSchedule {
    bool stop = false;        // STOP "J": suspended
    bool always = false;      // IMMER "J": every cycle
    double everyMinutes = 0;  // IMMERMIN: at most once in so many minutes
    bool daily = false;       // JEDENTAG "J"
    bool weekly = false;      // JEDEWOCHE "J"
    xb::Date lastRun;         // DATUM: date of the last run (empty: never ran)
    std::string lastTime;     // ZEIT
    xb::Date next;            // NDATUM: the day the task is next due
    std::string at;           // UHRZEIT: time of day of a one-off run
    std::string notBefore;    // NICHTVOR
    std::string until;        // BIS
};

// The server's memory of a task: the time of day (seconds) and date of its last start by this server;
// seconds -1 while this server has not started it.
struct TaskStart {
    int seconds = -1;
    xb::Date date;
};

// Seconds after midnight of "hh:mm" or "hh:mm:ss"; 0 for blanks or anything that is no time.
int clockSeconds(std::string_view text);

// Whether the task is due at now (seconds after midnight of today):
// - suspended: never;
// - always, or every n minutes: due, the latter not before n minutes after this server's last start of
//   the task (from midnight on again after a change of day);
// - never ran: due;
// - daily or weekly: due from its next date on (at once when that is empty);
// - else (a one-off): due once the next date and its time of day have come, and only while the last run
//   lies before that moment, so that one date and time set start one run;
// - a task found due stays due only inside its window: after NICHTVOR and before BIS, each when set (its
//   hour not 0); a BIS before NICHTVOR ends the window at midnight.
bool systemTaskDue(const TaskSchedule& task, xb::Date today, int now, const TaskStart& last);

// The schedule of the current record of a Tasks work area.
TaskSchedule readTaskSchedule(xb::dbe::WorkArea& tasks);

}  // namespace zem
