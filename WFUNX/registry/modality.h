// What the registry does with the windows of registered masks: modal phases (a mask and its children
// disabled while a dependent window must be answered first), the standard showing of a list's record
// mask for the current row, and all masks to the task bar and back with the root window.
//
// A window's disabling counter is its member zemModalCounter: it is disabled while the counter is 1 or
// more, so nested phases need as many releases as disables. The counter never goes below 0: a release
// without a matching disable is ignored, so a later disable still disables. The root window ("000") is
// never disabled or enabled here. GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace zem {

using xb::Value;

// Disables (modal true) or releases the mask of name and all its children, children first; NIL or an
// unregistered name does nothing.
void MskModal(const Value& name, bool modal = true);
// The same for every registered mask whose name differs from leaveOut (NIL leaves none out). The count
// of masks is read again before each step, so masks registered meanwhile are reached too.
void MskModalAll(const Value& leaveOut = Value(), bool modal = true);

// Shows the record mask of a list for the browse's current record: the list window's mask blocks may
// choose the mask; the mask's close only hides it (writing its alias's changes first); with right "K"
// the form controller reads the record and the first control gets the focus. The mask's window, or NIL
// when the browse stands on no record or the mask is not open.
Value MsKStd(const Value& listWindow, const Value& mask, const Value& browse = Value(), const Value& alias = Value(),
             const Value& focus = Value(), const Value& first = Value());

// Minimises (restores and shows) every open mask but the root window and record masks, last to first;
// the calendar ("CA" in its name) is hidden either way.
void MskAllTotaskbar();
void MskAllToDesktop();

// Installs ZemModal into the registry and registers the functions above for stored texts.
void registerModalityFunctions();

}  // namespace zem
