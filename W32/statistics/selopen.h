// The open steps of the stored selections over the address and the article list: before the task engine
// walks the module's table, the descriptor's open block opens in the task's thread the tables its criteria
// read and files them under the thread key and their slots (ZemThreadAliasAdd), where the criteria find
// them (ZemThreadAliasget). The engine closes them when the run ends.
#pragma once

#include "platform/value/value.h"

namespace w32::statistics {

// The tables of the address criteria; a table whose file is missing is passed over. NIL.
xb::Value AdrSelopen(const xb::Value& threadKey);
// The tables of the article criteria; a table whose file is missing is passed over. NIL.
xb::Value WartSelopen(const xb::Value& threadKey);

void registerSelectionOpenFunctions();

}  // namespace w32::statistics
