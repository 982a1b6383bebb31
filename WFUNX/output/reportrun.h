// The run of an output definition, PrLLOutStd: after PrLLOutinit and the caller's own variables it either
// opens the designer on the project or prints the project over the records of Alias (printer, preview,
// file export, fax, e-mail) and ends the print; the order, record and filter of Alias are given back. The
// job stays open for PrLLClose. Runs on the thread that opened the job (as a rule the GUI thread).
#pragma once

#include "WFUNX/output/outputdef.h"

namespace zem {

// Runs def; the run's status: 0 after the designer and after a completed print (printed true); the
// layer's answer when the print did not start, a dialog was cancelled or the output failed at the end
// (its reason shown); the printer-defaults directory's answer when it was refused (message 2060, nothing
// printed); -99 when the user aborted; else the status with which the walk ended.
int PrLLOutStd(const ZemOutputDefRef& def);

void registerReportRunFunctions();

}  // namespace zem
