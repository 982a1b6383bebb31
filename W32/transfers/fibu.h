// The files for the accounting program: the bookings of the journal DtvBuch in a date range (UeFibu),
// the undo of one such run (DatevUndo) and the customer master file (UeFibuK).
//
// A transfer run holds the client's transfer lock (a lock file in DATA/<client>/FIBU) from start to end,
// so two workstations never run at once; an undo takes the same lock. Every booking of the range is
// checked before anything is written; one that does not fit the file refuses the run (1313). The file
// is written under the run number in the FIBU folder, read back, and only then are the bookings marked
// (UEBERGABE, DATEVABR, SATZ); then it is copied to the target as Fib0.asc, replacing an earlier one only
// when the clerk says the accounting program has read it (1314). Nothing else in the target is touched.
// A run stopped between its marks and its copy is found by the next one, which offers that file first
// (1319).
// GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace w32::transfers {

using xb::Value;

constexpr int kMsgFibuStart = 1303;
constexpr int kMsgFibuUndo = 1305;
constexpr int kMsgFibuNothing = 1307;
constexpr int kMsgFibuTarget = 1308;
constexpr int kMsgFibuAsk = 1309;
constexpr int kMsgFibuUndone = 1310;
constexpr int kMsgFibuCustomersAsk = 1311;
constexpr int kMsgFibuCustomersWrite = 1312;
constexpr int kMsgFibuBooking = 1313;
constexpr int kMsgFibuReplace = 1314;
constexpr int kMsgFibuBusy = 1315;
constexpr int kMsgFibuNotWritten = 1316;
constexpr int kMsgFibuNotCopied = 1317;
constexpr int kMsgFibuMore = 1318;
constexpr int kMsgFibuUndelivered = 1319;

// The mask names of the three dialogs.
constexpr const char* kFibuMask = "058";
constexpr const char* kFibuUndoMask = "058U";
constexpr const char* kFibuCustomerMask = "058K";

// The file the accounting program reads in the target folder.
constexpr const char* kFibuFile = "Fib0.asc";
// The most bookings one file holds: the line number SATZ has five digits.
constexpr int kFibuMaxLines = 99999;

// The target folder of a DATEVLW value: absolute, or below the base path; "" when it names no folder
// that files can be written to (empty, a drive letter, a level "..", missing, read-only).
std::string fibuTargetFolder(const std::string& value);

// The kept file of a run in the client's FIBU folder.
std::string fibuRunFile(long long run);

// UeFibu(): question 1309, the dialog "058" (dates, target; check mark runs, Esc and close keep the
// values), then the run.
void UeFibu();
// The run over the parameter record's dates and target, after question 1303 (ask false: without it).
// The run number, 0 when no run took place.
long long fibuTransfer(bool ask = true);

// DatevUndo(): the dialog for the run number (the last run offered), question 1305, then the undo.
void DatevUndo();
// Clears the marks of the bookings of one run; the number of bookings, -1 when the undo could not run.
long long fibuUndo(long long run);

// UeFibuK(): question 1311, the dialog "058K" (file name, target), question 1312, the file.
void UeFibuK();
// Writes the customer master file; the number of addresses written, -1 when no file was written.
long long fibuCustomers(bool ask = true);

void registerFibu();

}  // namespace w32::transfers
