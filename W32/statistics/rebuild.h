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

// One document line as the line nets need it.
struct NetLine {
    double gesamt = 0;  // the stored line total (gross when the document's prices include VAT)
    int vatCode = 0;    // MwSt: 1 or 8 the first rate, 2 or 9 the second, others no VAT
};

// The net amounts of a document's lines: for a document whose prices include VAT (MitMwSt "J") each VAT
// class's gross is divided out with its rate and rounded once to the cent, and the class's lines share
// that net (each rounded, the cent rest on the class's largest line), so the line nets add up to the class
// nets; lines of other codes, and every line of a document without VAT, keep their total.
std::vector<double> lineNets(const std::vector<NetLine>& lines, bool withVat, double rate1, double rate2);

// Asks message 1646, then rebuilds; nothing changes when the answer is no.
void TrvDebReorg();

// The rebuild without the question (unattended runs): true when the new table is in place. A refusal
// (the posting lock not granted, the table open elsewhere) or a failure shows message 2691 and leaves the
// table as it was.
bool TrvDebReorgRun();

void registerRebuildFunctions();

}  // namespace w32::statistics
