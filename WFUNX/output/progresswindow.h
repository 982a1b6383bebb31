// The progress window "Ausgabe" of a report run: page, percentage, records found, read and expected, the
// printer and the title, a progress bar and the button "Abbruch". The run opens it before its record walk
// and closes it after; the run's thread owns the window and pumps its events in PrProgress.
//
// The button lives on the GUI thread and sets the run's abort flag. The wrapper DispThread runs beside the
// print and waits until it is told to end, so that the caller's mask counts a running job while the
// print lasts.
#pragma once

#include "WFUNX/output/outputdef.h"

namespace zem {

// Opens the window when NoDisp is false and returns it (NIL with NoDisp). formChoice is the form-choice
// window or NIL: its mask (ZemDummy) owns the abort thread, and it is hidden while the window shows. The
// window's owner is Window; without one the caller's mask window, else the root window.
Value PrOutDispOpen(const ZemOutputDefRef& def, const Value& formChoice = Value());
// Ends the abort thread (without waiting for it) and, when the window was open, hides and destroys it and
// its bar and gives the focus back to Window; DispThread becomes NIL.
void PrOutDispClose(const ZemOutputDefRef& def, const Value& window, const Value& formChoice = Value());

void registerProgressWindowFunctions();

}  // namespace zem
