// Where a child window opens: beside the window it belongs to, wholly on the screen, leaving that
// window's current list row in sight. GUI thread only, except markBesideOwner.
#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

namespace xb::xbp {

class XbpPart;

// The frame the window system puts around a window of ours, as it framed one already shown (a new
// window's own frame is known only after it is mapped); none without a window manager.
QMargins knownWindowFrame(const QWidget* except);
// Notes the frame of a window the window system has framed (called once its frame is known): later
// windows are placed with it while no other framed window is shown.
void noteWindowFrame(const QWidget* win);

// The place of a window's frame moved wholly onto the available screen; one larger than the screen
// keeps its top left corner on it.
QRect insideScreen(const QRect& frame, const QRect& avail);

// A top-level window's rectangle on the screen with its frame (for a window not yet mapped, the frame
// other windows have).
QRect frameRectOf(const QWidget* win);

// The screen rectangle of the current row of the list the window shows (the list with the focus, else
// the largest); empty when it shows none.
QRect currentRowRect(const QWidget* window);

// Moves win, a top-level window about to show, beside owner: to its right, else below it, to its left or
// above it, whichever has room on the screen first. Where no side has room, the place that covers the
// least of the owner without covering its current row; the window stays wholly on the screen.
void placeBeside(QWidget* win, const QWidget* owner);

// The window of the part goes beside its owner's window when it shows for the first time and would
// stand over it there.
void markBesideOwner(XbpPart& window);
bool markedBesideOwner(const QWidget* win);

}  // namespace xb::xbp
