// What the task and selection engine offers, registered in the application context once per process
// before the first login: the system tasks (SysTAsks: {name, block receiving the thread object[, tables the
// job needs alone]}) and the selection descriptors of the address and the article module (USrTasks: ZemTasks objects with
// their criteria). Names and criterion descriptions are keys of stored rows: they stand byte for byte.
//
// The functions the blocks and criterion texts name (TbTestThread, PdDatareorg, WaufResReset,
// AdrSelopen, WartSelopen, TbselGetDate, SelSetINdex, the criterion functions) are reached by their
// registered names when the texts run; the dictionary's column lists come from ZwColConfigArr. The shell's
// start calls ZemRegisterTasks through its hook (WFUNX/shell/upcalls.h).
#pragma once

#include "platform/value/value.h"

#include <string>

namespace zem {

// The first entry of a system-task list whose name, trimmed and in capitals, equals the record's FUNKTION
// trimmed and in capitals; NIL when none does.
xb::Value systemTaskEntry(const xb::Value& list, const std::string& function);

// Appends the four system tasks to SysTAsks and the two descriptors to USrTasks. Every task thread reads
// the descriptors side by side: their definitions are frozen before they are appended.
void ZemRegisterTasks();

}  // namespace zem
