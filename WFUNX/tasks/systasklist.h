// The system tasks by hand: the list "Aufgabenfestlegung System" (mask "000MTASK", browse 160) of the task
// records that name a maintenance job, its record mask with the job and its schedule, and the start and end
// of a job run from the list. A record is a system task by its list key "000MTASK" (padded to 30) in MASKE;
// the data server's scheduler starts the same records when they are due. GUI thread, but TbEndSysThread,
// which runs in the job's thread.
#pragma once

#include "WFUNX/shell/zemthread.h"

namespace zem {

namespace systaskmsg {
constexpr int Running = 2102;       // the task runs already
constexpr int UnknownJob = 2115;    // the record names no job of the system-task list
constexpr int EndNotStored = 2116;  // the record stayed locked at the end of the run
}  // namespace systaskmsg

// The list's mask name and its key in MASKE.
constexpr const char* kSysTaskList = "000MTASK";
std::string sysTaskListKey();

// Opens the list, or brings the open one to the front.
void ZemSysTAsks();
// The record mask of the list; the job names come from the descriptor of the list's browse.
void ZemShowSysTAskM(const Value& listDialog, const Value& listBrowse, const Value& mask, const Value& alias,
                     const Value& rights);

// Starts the job of the task record alias stands on in a job of its own, the list's browse its parent:
// false (message 2102) when the task runs already in this program; true otherwise, also when the record
// names no job (then the change history and message 2115 say so and nothing starts).
bool TbStartSysTAsk(const Value& alias, const Value& browse);
// The end of a job started by TbStartSysTAsk, in the job's thread: the task record gets the outcome ("OK!",
// or "Abbruch!" when the job returned false), the event-log line and the next start date; the list is
// refreshed on its own thread. A job that returns nothing has done its work.
void TbEndSysThread(const Value& result, const ZemThreadRef& thread);

// ZemSysTAsks, ZemShowSysTAskM, TbStartSysTAsk, TbEndSysThread and the list's start and stop by name.
void registerSystemTaskListFunctions();

}  // namespace zem
