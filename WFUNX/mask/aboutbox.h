// The program-information window and the change of user (Alt+F2).
#pragma once

#include "platform/value/value.h"

namespace zem {

using xb::Value;

// Shows the program information: up to four lines of the caller's text, a separator line and "Ok".
// The box is an ordinary registered mask ("001" unless named): a second call while it is open brings
// the open one to the front and creates nothing. The bitmap argument is accepted and not shown.
void AboutBox(const Value& title = Value(), const Value& program = Value(), const Value& version = Value(),
              const Value& third = Value(), const Value& further = Value(), const Value& bitmap = Value(),
              const Value& mask = Value());

// Asks message 2011; on yes closes every mask and asks the main loop to return to the login. A mask
// that refuses to close keeps the user logged in.
void MnChangeUser();

// AboutBox and MnChangeUser for stored texts and the main loop.
void registerAboutFunctions();

}  // namespace zem
