// The open steps of the stored selections over the address and the article list: before the task engine
// walks the module's table, the descriptor's open block opens in the task's thread the tables its criteria
// read and files them under the thread key and their slots (ZemThreadAliasAdd), where the criteria find
// them (ZemThreadAliasget). The engine closes them when the run ends. A table whose file is missing, or
// whose open fails, is passed over and its slot stays empty: the criteria reading it give their empty values.
#pragma once

#include "platform/value/value.h"

#include <string_view>

namespace xb::dbe {
class WorkArea;
}

namespace w32::statistics {

// The 18 tables of the address criteria. NIL.
xb::Value AdrSelopen(const xb::Value& threadKey);
// The 9 tables of the article criteria. NIL.
xb::Value WartSelopen(const xb::Value& threadKey);

// Makes the tag the controlling order of the thread's table in slot: true when the slot is filled (a tag
// the table does not have leaves its order as it was), false otherwise.
bool SelSetINdex(const xb::Value& threadKey, const xb::Value& slot, const xb::Value& tag);
// Builds the thread's own index over its invoice lines (slot 11), tag "temp" on history flag, article and
// posting date, in the file named by the thread key (in TEMPDIR of the thread's parameter record, slot 3,
// or the client's directory), and makes it the lines' only index. False when either slot is empty or the
// index cannot be built.
bool WaSelTempINdex(const xb::Value& threadKey);

// The thread's work area filed under slot, nullptr when none is (or it is not open in this thread).
xb::dbe::WorkArea* threadArea(const xb::Value& threadKey, int slot);
// Makes the tag the controlling order, quietly: false when the table has no tag of that name.
bool focusTag(xb::dbe::WorkArea& wa, std::string_view tag);

void registerSelectionOpenFunctions();

}  // namespace w32::statistics
