// The numbers of the report output's messages (install/messages.txt).
#pragma once

namespace zem::outmsg {
constexpr int NoJob = 150;  // a print job was to be closed, but the run has none
constexpr int NoPrinterInfo = 2203;  // the printer could not be read after the options dialog
}  // namespace zem::outmsg
