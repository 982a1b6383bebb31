// Where the keyboard goes when a window of the program goes: back to the window the clerk came from, the
// one that had it before, not the one a window manager picks (the window the closing one belongs to, a
// window behind it, or the main window). GUI thread only.
#pragma once

class QWidget;

namespace xb::xbp {

// Notes the order in which the program's windows get the keyboard, and hands it back when a window that has
// it is hidden by the program (a message box or file dialog too). Installed once, when the application
// starts.
void keepKeyboardOrder();

// Called before the program hides or destroys a window: when it has the keyboard, the window that had it
// before it (shown, not minimized, not one that belongs to the leaving window) is activated now, while the
// leaving one is still mapped, so that no window manager chooses first. The window it belongs to where no
// such window is left.
void handKeyboardBack(QWidget* leaving);

}  // namespace xb::xbp
