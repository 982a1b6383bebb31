// The numbers of the dictionary's messages (table Messages, install/messages/), in one place.
#pragma once

namespace zem {

// Message numbers of the table runs.
namespace dictmsg {
constexpr int ReorgQuestion = 2066;
constexpr int TableMissing = 2068;
constexpr int CreateQuestion = 2069;
constexpr int NotReplaced = 2071;
}  // namespace dictmsg

}  // namespace zem
