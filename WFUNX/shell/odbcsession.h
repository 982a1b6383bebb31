// The process's one SQL connection (the context's DacSession), opened on first use and counted per user;
// ZemDefClass::ZemEndDacSession gives a use back.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace zem {

// Opens the connection when none is open and counts one more user of it. connect: a connection string,
// or NIL (also an empty text) for the installation's own. While a connection is open the string is not
// looked at. False only when this call tried to connect and failed; the context is then unchanged.
bool ZemopenDacsession(const xb::Value& connect = xb::Value());

// The installation's connection string: the first line of DACSESSION.TXT in the configuration
// directory. "" when the file is missing or holds no string; why then says which.
std::string ZemDacSessionConnectString(std::string* why = nullptr);

// The session property the connection routine switches on.
constexpr int kDacSessionProperty = 65547;

void registerOdbcSessionFunctions();

}  // namespace zem
