// The engine of the stored selections: a task's criterion rows (table TAsksE) turned into conditions,
// every record of the module's table (or of a preset list of record numbers) tested against them, the
// matching records collected in the task's result table and the run's outcome written into its task record.
// TbExecuteThread is the start block of a task's job (ZemThread), TbEndThread its end block; both run in
// the job's thread. TbSelThreadData and TbSelChecker judge one record.
//
// Only three kinds of text are ever compiled: the criterion texts of the module descriptors, field
// references made from fields found in the module's table, and the link of truth values by AND and OR.
// The compare values and parameters a user typed are data, never code.
#pragma once

#include "WFUNX/shell/zemthread.h"

namespace zem {

namespace taskmsg {
constexpr int NoModuleTable = 161;  // the descriptor names no table
constexpr int StaleWorkTable = 162;  // an old work table of the run cannot be deleted
constexpr int WorkNotOpened = 163;  // the work table cannot be opened exclusively
constexpr int AppendFailed = 164;   // no row could be added to the work table
constexpr int NoResultTable = 165;  // the result table is missing after it was stored
constexpr int UnknownField = 2103;  // a criterion names neither a criterion nor a field
constexpr int TaskMissing = 2104;   // the task record is not found
constexpr int SecondResult = 2105;  // a second criterion is marked as the result value
constexpr int NoMainRow = 2106;     // internal criteria without their main criterion
constexpr int Stopped = 2107;       // the task was stopped (with its title)
constexpr int Finished = 2108;      // the task has ended (with its title)
constexpr int NoCriteria = 2114;    // the task has no criteria
}  // namespace taskmsg

// The user event that hands the task list its refresh (a block evaluated on the list's thread).
constexpr int kTaskListRefreshEvent = 134267730;
// The browse number of the task list.
constexpr int kTaskListBrowse = 160;

// Runs the task of the job: returns the record numbers of the matching records in the order visited
// (empty when nothing matched or the run ended before its record loop), or -1 when it was stopped.
Value TbExecuteThread(const ZemThreadRef& job);
// The job's end: the owner window's status field cleared when its last task has ended, the task list
// refreshed, the user told when the task asks for it; a task requested by user (not NIL) mails its end to
// that user's address.
void TbEndThread(const Value& result, const ZemThreadRef& job, const Value& user = Value());
// Asks the running job registered under the task's DATAREFNR to stop; nothing when none runs.
void TbStopThread(const Value& refNr);

// Whether the current record of alias meets the conditions (ZemTbSelParameter objects) linked by their
// CompareLogic; resultRow (1-based, 0 none) names the condition whose value goes to its Result. An error
// while a condition is evaluated makes the record not match.
bool TbSelThreadData(const Value& rows, const Value& alias, const Value& threadKey, int resultRow);
// One condition on the current record of alias: {matched, value}.
Value TbSelChecker(const Value& row, const Value& alias, const Value& threadKey);

// TbExecuteThread, TbEndThread, TbStopThread, TbSelThreadData and TbSelChecker by name.
void registerTaskEngineFunctions();

}  // namespace zem
