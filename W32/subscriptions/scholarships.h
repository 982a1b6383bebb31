// The scholarship-holder import: two lists, holders at home and abroad, each into its own customer
// group; every holder becomes or stays an address with the scholarship number in StipNr, the abroad flag
// Ausland ("N" at home, "J" abroad) and a free subscription of the configured article. GUI thread only.
#pragma once

#include "W32/subscriptions/importframe.h"

namespace w32::subscriptions {

constexpr int kAskScholarships = 1511;  // yes/no: start the scholarship-holder import
inline constexpr const char* kScholarshipProtocol = "stipendiaten.txt";
inline constexpr const char* kScholarshipMask = "058_STIP";

// The import's values for the frame.
const ImportDef& scholarshipImport();
// Its settings as the parameter record holds them (alias of ZemDef's ValAlias).
ImportSettings scholarshipSettings();

// The menu function "Stipendiaten einlesen": the question, the dialog, the run, the protocol.
void UeStip();

void registerScholarshipFunctions();

}  // namespace w32::subscriptions
