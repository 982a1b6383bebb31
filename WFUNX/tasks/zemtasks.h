// The descriptors of the stored selections: ZemTasks describes one module (its table, mask, menus,
// rights, the block that opens its tables for a selection run, and its criteria); ZemDefSelParameter
// is one criterion given as an object; ZemTbSelParameter is one condition of a task as it is run. All are
// member holders that the selection engine reads; every member and method is reachable by name from
// stored texts. The registered descriptors are read by every task thread at once: a holder guards its
// members with a mutex, and the definition members are frozen once the registration is complete.
#pragma once

#include "WFUNX/shell/memberholder.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zem {

using xb::Value;

// init: FileExtDir false, SelectArr and TaskArr empty lists.
std::shared_ptr<MemberHolder> newZemTasks();
// init: CompareIntern and CompareMainIntern false.
std::shared_ptr<MemberHolder> newZemDefSelParameter();
// init: CompareIntern and CompareMainIntern false; CompareDataArr, CompareParameterArr and
// CompareDataTempArr empty lists; CompareUmsatzobj a new ZemTbSelUmsatz. Method AnalyseInternalBlocks.
std::shared_ptr<MemberHolder> newZemTbSelParameter();

// AnalyseInternalBlocks(seek key, thread key) of a condition: whether the record of the internal table
// (the thread's table of slot CompareAlias) found by the seek key meets the internal conditions in
// CompareInternalBlocks, as the engine's evaluator TbSelThreadData judges them. True without internal
// conditions, without either key, or when the thread has no table in that slot; false when the key is not
// found. Never reports; the table's record pointer is left on the sought record.
bool AnalyseInternalBlocks(MemberHolder& condition, const Value& seekKey, const Value& threadKey);

// Freezes what the registration defined: the ZemDefSelParameter entries of the descriptor's criteria and
// the descriptor's own definition members (the members a task list or a run fills stay writable).
void freezeDescriptor(const Value& descriptor);

// The class object of stored texts named name: Name():new() answers make().
Value taskClass(std::string name, std::function<xb::ObjectRef()> make);

// ZemTasks(), ZemDefSelParameter(), ZemTbSelParameter() and ZemSearch() for stored texts: class objects answering
// new(); the selection functions and the task engine.
void registerTaskClassFunctions();

}  // namespace zem
