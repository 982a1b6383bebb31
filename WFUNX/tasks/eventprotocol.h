// The viewer of the event protocol (table RunError in the configuration directory): the list
// "Ereignisprotokoll" (mask "003EP", browse 165) with its read-only record mask, the filter dialog by kind of
// entry, and the clearing of the whole protocol by an administrator. Nothing here changes an entry: list and
// mask have the rights "MS". GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <string>
#include <vector>

namespace zem {

using xb::Value;

namespace epmsg {
constexpr int ClearQuestion = 78;  // clear the whole protocol?
constexpr int NotAdmin = 2673;     // only administrators clear the protocol
constexpr int InUse = 2674;        // another workstation holds the protocol: nothing cleared
}  // namespace epmsg

constexpr const char* kEventProtocolList = "003EP";
constexpr int kEventProtocolBrowse = 165;

// The kinds of entry the filter offers, in the dialog's order: data server, system errors, program
// messages, programs.
const std::vector<std::string>& eventKinds();
// The filter text of the ticked kinds (one flag per kind, in that order): "{|| Art='P '}", the conditions
// joined with " .or. "; empty when none is ticked. It is shown only: the filter itself compares the kinds.
std::string eventKindFilterText(const std::vector<bool>& ticked);

// Opens the list, or brings the open one to the front.
void ZemSysEp();
// The record mask of the list.
void ZemSysEPM(const Value& listDialog, const Value& listBrowse, const Value& mask, const Value& alias,
               const Value& rights);
// The filter dialog ("003EPFIL") of the list window, or brings the open one to the front.
void ZemSysEpFilter(const Value& listDialog, const Value& listMask);
// Filters the list to the kinds ticked in the dialog (order "RunFil"), or shows every entry (order "Runerror")
// when none is ticked.
void ZemSysSwitchFilter(const Value& listBrowse, const Value& alias, const Value& listDialog);
// Removes the filter and unticks the boxes; the order stays.
void ZemSysEpFilterDelete(const Value& listBrowse);
// Clears the protocol after question 78: administrators only (message 2673); the table must be free
// everywhere (message 2674). The cleared protocol holds one entry naming who cleared it, and the list opens
// on it.
void ZemZapEprot();

// The functions above by name, and the list menu's filter entries.
void registerEventProtocolFunctions();

}  // namespace zem
