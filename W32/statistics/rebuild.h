// The rebuild of the sales statistics WkUmsatz from what was posted: the invoice archive (WhRech with its
// lines WhRePos) and the posted delivery notes (WLSH, their lines under "L" + number in WPosten). The rows
// follow the posting's rules, so that a rebuild gives the table the postings wrote. The new table is built
// beside the old one and moved into place in one step under the table's journal: a failure or a crash
// leaves the old table or the complete new one. Rows no writer produces (kinds "MP…" and "L…", owner
// "CUMS") are carried over unchanged. GUI thread.
#pragma once

#include "platform/value/value.h"

#include <string>
#include <vector>

namespace w32::statistics {

using xb::Value;

// Message numbers of the rebuild.
constexpr int kAskRebuild = 1646;   // the question before the rebuild
constexpr int kNotRebuilt = 2691;   // refused or failed, nothing changed; the reason goes into &MSG&

// Asks message 1646, then rebuilds; nothing changes when the answer is no.
void TrvDebReorg();

// The rebuild without the question (unattended runs): true when the new table is in place. A refusal
// (the posting lock not granted, the table open elsewhere) or a failure shows message 2691 and leaves the
// table as it was.
bool TrvDebReorgRun();

void registerRebuildFunctions();

}  // namespace w32::statistics
