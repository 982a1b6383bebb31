// GuiStdOPen: the one way every screen gets its mask window, with the logged-in user's saved profile
// (geometry, title, record and order of its table, browse settings) from table UserDef.
#pragma once

#include "WFUNX/mask/zemdialog.h"

namespace zem {

// The arguments in the order stored texts pass them; NIL stands for a missing one.
struct GuiOpen {
    Value titel;         // 1 window title
    Value task;          // 2 own task-list entry (default .T.)
    Value disp;          // 3 visible from creation (default .F.)
    Value profil;        // 4 profile and mask name
    Value pobj;          // 5 owning mask window
    Value menu;          // 6 menu number or array of numbers
    Value fenster;       // 7 entry in the root window's window menu
    Value ualias;        // 8 alias of the window's table
    Value center;        // 9 centre on the screen
    Value helpobj;       // 10 lookup object (choose mode)
    Value statASize;     // 11 fixed size {w, h}
    Value statPos;       // 12 position {x, y} instead of the stored one
    Value wait;          // 14 wait pointer while opening (default .T.)
    Value gotoRecord;    // 15 restore record and order (default .T.)
    // Application-modal from its first show (no stored text passes it: they make a window modal later).
    bool modal = false;
    static GuiOpen fromArgs(xb::Args a);
};

// Where the window opens. The stored geometry is the profile record's (AX, AY, PX, PY); without one the
// working values are half the usable screen at 25/25 and the window is centred.
struct StoredGeometry {
    bool found = false;
    double ax = 0, ay = 0, px = 0, py = 0;
    bool fixed = false;
};
struct OpeningGeometry {
    xb::xbp::XbPoint pos;
    xb::xbp::XbSize size;
};
OpeningGeometry ZemOpeningGeometry(const Value& screen, const StoredGeometry& stored, bool center,
                                   const Value& statASize, const Value& statPos);

// Never NIL: when UserDef cannot be opened, or no profile record can be read or made, the window opens
// with the default geometry and its close saves nothing.
std::shared_ptr<XbpZemDialog> GuiStdOPen(const GuiOpen& args);

// Registers XbpZemDialog() and GuiStdOPen() for stored texts.
void registerMaskFunctions();

}  // namespace zem
