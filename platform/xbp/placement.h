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

// The room on the available screen a window of ours may take: below the menu bar of a maximized window of
// the program (the main window's), so that the bar stays in reach while the window is open; the whole
// available screen for the maximized window itself and while none is shown.
QRect availableFor(const QWidget* win);
// Where a window with that frame may stand: what availableFor gives it when its minimum fits there, else
// the whole available screen.
QRect roomFor(const QWidget* win, const QMargins& frame);

// The one rule for where a window of ours may stand: its client rectangle, framed by frame, wholly on the
// available screen. It moves up and left as far as needed; larger than the screen, it is made as large as
// the screen (its content scrolls or gives up rows), though never below minimum: then its top left corner
// stays on the screen.
QRect fitOnScreen(const QRect& client, const QMargins& frame, const QRect& avail, const QSize& minimum = {});
// Applies fitOnScreen to a top-level window (its own frame once the window system has framed it, else the
// frame other windows have) in the room availableFor gives it, or the whole available screen
// where its minimum does not fit there; maximized, full-screen, popup and tool-tip windows are left alone.
void keepOnScreen(QWidget* win);
// The largest client size a window may have on its screen: what availableFor gives it less the frame
// windows have there.
QSize roomOnScreen(const QWidget* win);
// The height a scroll bar along the window's bottom takes from what it holds.
int scrollBarHeight(const QWidget* win);
// Marks a window the program holds maximized or minimized: the screen keeper leaves its place and size to
// the window system, also where the window manager reports passing states on the way to and from the
// icon (a move or resize then would end the maximized state). A normal state the window system reports
// for it is believed once it lasted; then the window is kept on the screen again.
void holdWindowState(QWidget* win, bool held);
// Keeps every top-level window of the program on the available screen, whoever made it (a mask, a
// print preview, a file dialog): each time it shows, once the window system has framed it, and whenever
// it changes its size or leaves the maximized or minimized state. Moves are the user's own. Installed
// once, when the application starts.
void keepWindowsOnScreen();

// The screen rectangle of the menu bar of a window (empty when it has none in sight).
QRect menuBarRect(const QWidget* window);

// A top-level window's rectangle on the screen with its frame (for a window not yet mapped, the frame
// other windows have).
QRect frameRectOf(const QWidget* win);

// The screen rectangle of the current row of the list the window shows (the list with the focus, else
// the largest); empty when it shows none.
QRect currentRowRect(const QWidget* window);

// Moves win, a top-level window about to show, beside owner: to its right, else below it, to its left or
// above it, whichever has room on the screen first; else, for a list, on a side that leaves it two thirds
// of its size, narrowed or lowered to the room there. Where no side has room, the place that covers the
// least of the owner, leaving in sight where it can its current row, then the first two columns of its
// list, its menu bar, and the footer below its list; the window stays wholly on the screen (roomFor).
void placeBeside(QWidget* win, const QWidget* owner);

// The window of the part goes beside its owner's window when it shows for the first time and would
// stand over it there.
void markBesideOwner(XbpPart& window);
bool markedBesideOwner(const QWidget* win);

}  // namespace xb::xbp
