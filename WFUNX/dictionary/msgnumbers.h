// The numbers of the dictionary's messages (table Messages, install/messages/), in one place.
#pragma once

namespace zem {

// Message numbers of the table runs.
namespace dictmsg {
constexpr int ReorgQuestion = 2066;
constexpr int TableMissing = 2068;
constexpr int CreateQuestion = 2069;
constexpr int NotReplaced = 2071;
constexpr int CheckQuestion = 2072;
constexpr int SqlScriptQuestion = 2073;
constexpr int SqlDumpQuestion = 2074;
constexpr int RunDone = 2464;  // a run over the marked tables has ended; the protocol is in the event log
constexpr int UpdateIncomplete = 2770;  // the installation's update left tables as they were
}  // namespace dictmsg

}  // namespace zem
