// The numbers of the report output's messages (install/messages.txt).
#pragma once

namespace zem::outmsg {
constexpr int NoJob = 150;  // a print job was to be closed, but the run has none
constexpr int NoDefaultsDir = 2060;  // the printer-defaults directory was refused: nothing printed
constexpr int NoForm = 2200;  // a print's profile has no form (users other than the supervisor)
constexpr int CounterLocked = 2201;  // the parameter record is locked: no new form
constexpr int ChoiceBusy = 2202;  // a print runs from the open form choice of another profile
constexpr int NoPrinterInfo = 2203;  // the printer could not be read after the options dialog
constexpr int BadFormFile = 2204;  // a form's file name is empty or no plain file name
constexpr int FaxNotMailed = 2205;  // a fax form is to be mailed: it goes to the fax
}  // namespace zem::outmsg
