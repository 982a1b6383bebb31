// Window sizing of the mask windows laid out by the group layout: ZemSizeWindow fits a window once to its
// groups; the resize actions place the groups by their percentages and alignment and cut, hide and show
// their controls from the laid-out sizes (SXpos, SYpos), so that repeated resizing does not drift.
// GUI thread only.
#pragma once

#include "WFUNX/mask/zemdialog.h"

namespace zem {

// Fits the window to the measured extent of its groups (shrinks it, or grows it as far as the screen
// allows) and makes that extent its maximum size.
XbpZemDialog& ZemSizeWindow(XbpZemDialog& window);
// Places and sizes one group by Proz_X, Proz_y and Ausrichtung; with tab the tab pages take the window's
// size as well.
void ZemWindowFrameSize(XbpZemDialog& window, const xb::xbp::PartRef& group, bool tab = false);
// Re-lays out every group registered for the window's mask and the controls inside them.
void ZemDialogStatResize(XbpZemDialog& window, bool tab = false);
// The resize action of a window with dialog buttons: the buttons to the top row, the groups, the page in
// front, then the window's ZemResizeFunc.
void ZemDialogResize(XbpZemDialog& window, const Value& buttons = Value(), bool tab = false);

}  // namespace zem
