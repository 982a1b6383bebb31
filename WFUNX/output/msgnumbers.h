// The numbers of the report output's messages (install/messages.txt).
#pragma once

namespace zem::outmsg {
constexpr int NoJob = 150;  // a print job was to be closed, but the run has none
}  // namespace zem::outmsg
