// The data server: a workstation started with "ZEMDS" shows no menu but the window "Datenbank Server"
// (mask "001TASK"), run by the data-server thread for the whole life of the program. Its loop pumps the
// window's events, starts the system tasks that are due (WFUNX/tasks/schedule.h) and, when a TCP port is
// configured and the installation has its task secret, keeps the task-request listener running
// (WFUNX/tasks/serverthread.h), whose requests start stored selections here on behalf of their users.
// The window's stop button and its close button shut the server down: the tasks it started are stopped
// and awaited, the listener ends, the loop ends and with it the program.
#pragma once

#include "WFUNX/shell/taskrequest.h"
#include "WFUNX/shell/zemthread.h"
#include "WFUNX/tasks/schedule.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zem {

namespace dsmsg {
constexpr int NoTaskTable = 2030;  // table Tasks cannot be opened: the data server cannot run
}

inline constexpr const char* kDataServerKey = "DATASERVER";
inline constexpr const char* kDataServerMask = "001TASK";
inline constexpr const char* kSystemTaskList = "000MTASK";
// A stored selection that says "läuft" for less than this long runs at a workstation: not started twice.
inline constexpr int kRunningRecordSeconds = 24 * 3600;

// Starts the data-server thread once per program run (a second call changes nothing); background keeps
// the window hidden.
void ZemInitDataServer(bool background = false);
// The body of the data-server thread.
void ZemDsStart(const ZemThreadRef& thread, bool background);
// One more task started: the counter, the last task and a line of the task log.
void ZemDsUpdate(const std::string& taskName);
// The end block of the data-server thread.
void TbEndDbThread(const ZemThreadRef& thread);
// Shuts the server down (on the data-server thread, from the window).
void TbDSShutDown();

// Starts the stored selection a request names, on behalf of its user; false with the reason (for the
// event log) when the request is refused: unknown user, no module of that mask, no such task, a task of
// another module, a task that runs already here or at a workstation. The record of a refused request, when
// it still shows the workstation's "angefordert", gets "abgelehnt".
bool TbStartSocketTAsk(const std::string& refNr, const std::string& mask, const std::string& user,
                       std::string* why = nullptr);

// The scheduler's walk over table Tasks: the system-task records, each tested by the due rule with the
// server's memory of its last start, the due ones started.
class TaskScheduler {
public:
    struct Clock {
        xb::Date today;
        int now = 0;  // seconds after midnight
    };
    static Clock wallClock();
    // Starts a due task: the Tasks work area stands on its record; true when it started.
    using Starter = std::function<bool(const std::string& alias, const Value& job)>;

    // Walks the records of alias (positioned and ordered by the walk itself; order MASKE is used when the
    // table has it) and starts what is due; returns the titles started. stop is asked before each record.
    std::vector<std::string> cycle(const std::string& alias, Clock clock, const std::function<bool()>& stop,
                                   const Starter& start = {});
    const TaskStart* lastStart(const std::string& refNr) const;

    // A job that needs its tables alone (the third element of its system-task entry: the tables, an empty
    // list for every data table) starts only when no other job of this server runs and no other open holds
    // one of its tables; else it waits, asked again every retry seconds, without holding anything meanwhile.
    // The wait is told in the event log once per reason. For tests: the probe of the tables and the pause.
    using TableProbe = std::function<std::vector<std::string>(const Value& tables, const std::vector<std::string>& leftOut)>;
    void setTableProbe(TableProbe probe) { probe_ = std::move(probe); }
    void setRetrySeconds(int seconds) { retrySeconds_ = seconds; }

private:
    struct Wait {
        xb::Date date;
        int nextTry = 0;
        std::string told;  // the reason last written to the event log
    };
    bool mayHaveTables(const std::string& refNr, const std::string& title, const Value& tables, Clock clock,
                       const std::string& ownTable);

    std::unordered_map<std::string, TaskStart> starts_;
    std::unordered_map<std::string, Wait> waits_;
    TableProbe probe_;
    int retrySeconds_ = 60;
};

// What the data server leaves when its loop has ended; by default the program's end on the GUI thread.
// Tests put their own.
void setDataServerEnd(std::function<void()> end);
// The window of the running data server (NIL when none), for tests.
Value dataServerWindow();
// The listener's port (0 when none runs), for tests.
int dataServerPort();
// For tests: the listener binds this port instead of the configured one, which still switches it on; 0 lets
// the system pick a free port (dataServerPort() tells which), so that no other process can take it between a
// probe and the bind. -1, the default: the configured port.
void setDataServerBindPort(int port);

void registerDataServerFunctions();

}  // namespace zem
