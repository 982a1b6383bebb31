// The logged-in user's settings: the per-user parameter record of ParamUsr and the group test.
#pragma once

#include "platform/value/value.h"

#include <cstdint>

namespace zem {

using xb::Value;

// The per-user parameter table (configuration directory, parameter extension).
inline constexpr const char* kParamUsrTable = "ParamUsr";

// The record number of the user's ParamUsr record: the numeric value of UserNr (0 when it has none).
uint32_t userParamRecord();

// Copies the user's ParamUsr record into the application context: telephone settings only when set
// (0 or empty keeps the earlier value), Izeichen, USerVerNr and Iname always, the "J" switches, Email
// trimmed, TableUp false, ZemTEstWindow only when the table has FensterR. A table that cannot be opened
// or a user without a record leaves the context as it is.
void ZemGetUSrParameter();

class ShellTable;
// The telephone settings of the ParamUsr record the table stands on: delay and port when not 0, the
// dialling prefix (trimmed when asked) and the speed when not empty; else the context keeps its values.
void readTelephoneSettings(const ShellTable& paramUsr, bool trimPrefix);

// True for the supervisor always; else true when group names a row of UserGrps whose one-character
// group number is among the characters of the user's group text. A missing group name, a missing table
// and a group number of another width give false.
bool IsInGroup(const Value& group);

void registerUserParamFunctions();

}  // namespace zem
