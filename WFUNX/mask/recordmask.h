// Masks in the system: a window registered with its controller, rights, key traps and parent
// (ZemMskNew), the Save / Undo / Options buttons of a record mask, the record mask shown for the list's
// current record (ZemMskStd), the refresh of a window and its child masks for the current record
// (ZemDispRootDetails), the keys of a mask window (its browse, moving, the key traps of the mask or of
// the mask it is a child of) and closing a mask with its children (ZemClose). GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace xb::xbp {
class XbpPushButton;
}

namespace zem {

using xb::Value;
class XbpZemDialog;

// Key codes of the standard traps and the arrows a browse takes (Ctrl+arrows: keys in zemdialog.h), and the
// bitmaps of the standard buttons.
namespace maskkeys {
constexpr int Esc = 27;
constexpr int CtrlS = 19;
constexpr int AltU = 327765;
constexpr int AltO = 327759;  // the window's options button, as its tip says
constexpr int Left = 65573, Up = 65574, Right = 65575, Down = 65576;
}  // namespace maskkeys
namespace maskbmp {
constexpr int Save = 16;
constexpr int Undo = 14;
constexpr int Options = 26;
}  // namespace maskbmp
namespace msg {
constexpr int AddressesMarked = 202;  // the address list closes while addresses are marked
}  // namespace msg
// The browse number of the address list, whose marks the close asks about.
constexpr int kAddressBrowse = 2000;

// A block that runs fn on the window while the window exists (NIL afterwards); text is its source as
// stored texts see it.
Value ZemWindowBlock(XbpZemDialog& d, std::string text, std::function<Value(XbpZemDialog&, xb::Args)> fn);
// A button of a mask's button row on the drawing area: a bitmap caption, automatic size, its tool tip
// and action.
std::shared_ptr<xb::xbp::XbpPushButton> ZemMaskButton(XbpZemDialog& d, int bitmap, const char* tip, int group,
                                                      int x, int y, Value action);
// The font of those buttons.
constexpr const char* kMaskButtonFont = "8.Helv.normal";

// Registers the window (see the header comment); returns the window.
Value ZemMskNew(XbpZemDialog& d, const Value& controller = Value(), const Value& newMask = Value(),
                const Value& rights = Value(), const Value& alias = Value(), const Value& browse = Value(),
                const Value& parent = Value(), const Value& tab = Value());
// Save and Undo (with "K" and the context's Confirm), Options (with an options menu), one row 25 pixels
// below the drawing area's top edge from FS[22] on in steps of 25; the window's resize keeps them there.
void ZemGenDialogButton(XbpZemDialog& d, const Value& alias = Value(), const Value& rights = Value(),
                        const Value& tab = Value());
// On the list window: shows the record mask (or the one ZemDispMaskBlock / ZemDispAddiMasks name) for
// the current record; its close only hides it (saving first) and gives the focus back to the browse.
void ZemMskStd(XbpZemDialog& list, const Value& mask, const Value& browse = Value());
Value ZemDialogGetCtrl(const Value& mask);
void ZemPickShow(XbpZemDialog& d);
// Closes the mask with its child masks (last first) and its tables, or only hides it. False when refused:
// the address list with marks (message 202 answered yes) or running jobs (message 2100 answered no); then
// the root window's close flag is false. Jobs of the mask are asked to stop and waited for (bounded).
bool ZemClose(XbpZemDialog& d, const Value& aliases = Value(), const Value& browseNr = Value(),
              const Value& hide = Value());
// How long a close waits for the mask's jobs to end.
void setMaskJobStopBound(std::chrono::milliseconds bound);

// Shows the window's current record: status row, fields (without a browse or with a record-mask browse),
// display actions, child masks, context-menu items, the window's display action; in this order.
void ZemDispRootDetails(XbpZemDialog& d, const Value& browse = Value());
Value ZemDispAddiMasks(XbpZemDialog& d);
Value ZemDispMaskBlock(XbpZemDialog& d);

// The trap block for a key: the window's own mask first, then the first mask with a trap for it that has
// a registered child holding this window (by part id); NIL when none.
Value ZemChkKeys(XbpZemDialog& d, int key);
// The window's keys: characters and arrows to its browse, Ctrl+arrows move it, then the traps; true when
// one of these took the key.
bool ZemMaskKey(XbpZemDialog& d, int key);

}  // namespace zem
