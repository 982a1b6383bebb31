// Message boxes by message number: texts are records of the message tables "Message" and "Error".
#pragma once

#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/msgnumbers.h"
#include "platform/value/value.h"

#include <string>
#include <vector>

namespace zem {

// The common worker. type "E" reads the error table, anything else the message table. message: a record
// number, a text (shown trimmed, no heading) or an array of texts (one line each). value: text put into the
// "&MSG&" placeholder. Returns .T./.F. for a question, NIL otherwise.
// changesData: the question leads to changing or deleting data; unattended (data server) such a question is
// answered "no", any other "yes".
xb::Value MessShow(const std::string& type, const xb::Value& message, bool yesNo = false, bool brk = false,
                   const xb::Value& value = xb::Value(), bool changesData = false);

void Mess(const xb::Value& message, const xb::Value& value = xb::Value());
bool Mess_Jn(const xb::Value& message, bool brk = false, const xb::Value& value = xb::Value(),
             bool changesData = false);
void ErrMess(const xb::Value& message, const xb::Value& value = xb::Value());
// Lines for a message's "&MSG&", one a line: the first most of them and how many more ("… und N weitere",
// then more); a ";" in a line would break the box's line and becomes ",".
std::string boxLines(const std::vector<std::string>& lines, size_t most, const std::string& more = "");

void registerMessageFunctions();

}  // namespace zem
