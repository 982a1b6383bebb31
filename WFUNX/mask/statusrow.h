// The status row of a list window: ten recessed fields along the bottom of the drawing area (record count,
// insert mode, ...). Its fields may be written from worker threads through their methods (setCaption,
// setColorFG, setColorBG, toolTipText), which the GUI layer carries out on the GUI thread.
#pragma once

#include "platform/value/value.h"

namespace zem {

using xb::Value;
class XbpZemDialog;

// Builds (or rebuilds in place) the ten fields of the status row; returns the group (ZemWindowStatus).
Value ZemGenStatusRow(XbpZemDialog& d, const Value& browseNr = Value());

}  // namespace zem
