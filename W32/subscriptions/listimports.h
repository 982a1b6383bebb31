// The two one-list subscriber imports. Trustees ("Vertrauensleute") are matched by their number alone,
// cut to no more than 8 characters; BPA subscribers only within their group (its range, or made in it),
// new ones get the group codes BPA and BPA/FES with the year, their subscriptions start on the day of the
// run, and the new addresses are checked for possible duplicates. GUI thread only.
#pragma once

#include "W32/subscriptions/importframe.h"

namespace w32::subscriptions {

constexpr int kAskTrustees = 1504;  // yes/no: start the trustee import
constexpr int kAskBpa = 1518;       // yes/no: start the BPA subscriber import
inline constexpr const char* kTrusteeProtocol = "Vertrauen.txt";
inline constexpr const char* kBpaProtocol = "BpaProtokoll.txt";
inline constexpr const char* kTrusteeMask = "058";
inline constexpr const char* kBpaMask = "058_BPA";
inline constexpr size_t kTrusteeKeyLength = 8;

// The imports' values for the frame.
const ImportDef& trusteeImport();
const ImportDef& bpaImport();
// Their settings as the parameter record holds them (alias of ZemDef's ValAlias).
ImportSettings trusteeSettings();
ImportSettings bpaSettings();

// The menu functions "Vertrauensleute einlesen" and "BPA-Abonnenten einlesen": the question, the dialog,
// the run, the protocol.
void UeVertrauen();
void UeBPA();

void registerListImportFunctions();

}  // namespace w32::subscriptions
