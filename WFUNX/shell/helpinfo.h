// The program's version text, the program-information box of the help menu and the file-open dialog of
// the masks' file-name fields. GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace zem {

using xb::Value;

// The context's Version: one line naming the product and its version.
std::string GetVersioninfo();
// The about box with the version text and two lines about the program.
void ZemHelpInfo();
// Lets the user pick a file and returns its name, NIL on cancel or an empty answer. owner: the window the
// dialog belongs to (default the root window); file: the name it starts with. With an edit field the
// name goes into the field, which then counts as changed against the value it had when the record was
// read, and, when the field has a form controller, a Tab key is posted to it so the focus moves on. The
// working directory is the same afterwards.
Value ZemReadFileName(const Value& owner = Value(), const Value& file = Value(), const Value& get = Value());

void registerHelpInfoFunctions();

}  // namespace zem
