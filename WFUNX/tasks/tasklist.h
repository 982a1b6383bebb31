// The windows of the stored selections of a module list (addresses "2000", articles "560"): the task list
// "Aufgabenfestlegung" (browse 160) with its record mask and its stop and start buttons, the criteria list
// "Aufgaben Kriterien" (browse 161) of the task the task list stands on, and the preparation of a start
// (TbselGetData) with the period dialog "Zeitraum " of a criterion (TbselGetDate). GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace zem {

using xb::Value;

// The browse numbers of the two lists.
constexpr int kTaskCriteriaBrowse = 161;

// Opens (or brings to the front) the task list of the module of browse: nothing when the browse has no
// window or no task descriptor. The descriptor's FieldArr is built anew on every call.
void TBShowTask(const Value& browse);
// The record mask of the task list; called by TBShowTask.
void TbShowTAskM(const Value& listDialog, const Value& listBrowse, const Value& mask, const Value& alias,
                 const Value& rights, const Value& moduleDialog, bool addiFilter, const Value& moduleBrowse);

// Opens (or brings to the front) the criteria of the current task of the module mask's task list; the
// module browse number defaults to the number the mask name reads as. Nothing when the task list is
// not open or no browse has that number.
void TBEnterCritTask(const Value& moduleMask, const Value& moduleBrowseNr = Value());
// The record mask of the criteria list; called by TBEnterCritTask.
void TbEnterCritTAskM(const Value& listDialog, const Value& listBrowse, const Value& mask, const Value& alias,
                      const Value& rights, const Value& moduleBrowse);

// Prepares the task the task alias stands on for a start: the temporary-index blocks of its criteria into
// the module's descriptor, each period block asked in turn, the first period entered copied into the
// task. False when the task has no criteria, its criteria cannot be read, or a period was cancelled.
bool TbselGetData(const Value& taskAlias, const Value& moduleBrowse, const Value& listBrowse);
// The period dialog of the criterion the criteria alias stands on: true when the user confirmed; the
// period is then stored, with wholeMonths (default true) widened to whole months.
bool TbselGetDate(const Value& taskAlias, const Value& criteriaAlias, const Value& moduleBrowse,
                  const Value& listBrowse, const Value& wholeMonths = Value());

// The names a task's criteria may use (its descriptor's FieldArr): the module table's columns by their
// pick names, then the criterion functions.
Value taskFieldArr(const Value& descriptor);

// TBShowTask, TbShowTAskM, TBEnterCritTask, TbEnterCritTAskM, TbselGetData and TbselGetDate by name.
void registerTaskListFunctions();

}  // namespace zem
