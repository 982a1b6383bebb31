// The per-user definitions window "059": the records of table UserDef (what every window remembers for
// every user) with the actions of its menu bar (menu group "060"): delete all definitions of a user, copy
// them to another user name, and reset the personal column layout of one record. All four are reached by
// name from table Menu. GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace zem {

using xb::Value;

namespace userdefs {
constexpr const char* Mask = "059";
constexpr int Browse = 59;
constexpr const char* CopyMask = "059_COPY";
constexpr int DeleteQuestion = 85;   // delete all definitions of the user?
constexpr int NotDone = 86;          // a definition could not be deleted or copied
constexpr int CopyRefused = 2077;    // the target is empty or the source user
}  // namespace userdefs

// The window (or the open one to the front); each argument may be NIL: mask name "059", table
// "Userdef", browse 59, rights of menu entry "0000631".
void UtUserDef(const Value& mask = Value(), const Value& file = Value(), const Value& number = Value(),
               const Value& rightsKey = Value());
// On the current record of the window "059"; each does nothing without that window.
void UtUserDefDel();
void UtUserDefCopy();
void UtUserDefTbReset();

void registerUserDefFunctions();

}  // namespace zem
