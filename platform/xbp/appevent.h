// Event numbers, key codes and part constants of the GUI layer. These numbers are stored in user
// profiles, menu shortcuts and stored texts, so they are part of the interface and must not change.
#pragma once

namespace xb::xbe {

// Events: the family 0x100000 (1048576 + n); user events from 0x8000000 (134217728 + n).
constexpr int None = 0;
constexpr int P_Base = 1048576;
constexpr int P_Keyboard = P_Base + 4;  // mp1 = key code

constexpr int M_LbDown = P_Base + 16;  // mp1 = {x, y}
constexpr int M_LbUp = P_Base + 17;
constexpr int M_LbClick = P_Base + 18;
constexpr int M_LbDblClick = P_Base + 19;
constexpr int M_RbDown = P_Base + 20;
constexpr int M_RbUp = P_Base + 21;
constexpr int M_Motion = P_Base + 22;  // 1048598
constexpr int M_RbClick = P_Base + 23;
constexpr int M_Wheel = P_Base + 24;  // mp2 = {0, delta}
constexpr int M_Enter = P_Base + 25;
constexpr int M_Leave = P_Base + 26;

constexpr int P_Activate = P_Base + 33;  // 1048609: push button pressed
constexpr int P_ItemMarked = P_Base + 34;
constexpr int P_ItemSelected = P_Base + 35;  // mp1 = item (menus: the item number)
constexpr int P_Selected = P_Base + 36;      // check box / radio button changed; mp1 = state
constexpr int P_TabActivate = P_Base + 37;
constexpr int P_SetInputFocus = P_Base + 40;
constexpr int P_KillInputFocus = P_Base + 41;
constexpr int P_SetDisplayFocus = P_Base + 42;
constexpr int P_KillDisplayFocus = P_Base + 43;
constexpr int P_Move = P_Base + 48;    // mp1 = old pos, mp2 = new pos
constexpr int P_Resize = P_Base + 49;  // 1048625: mp1 = old size, mp2 = new size
constexpr int P_Paint = P_Base + 50;   // 1048626: a part was repainted
constexpr int P_Close = P_Base + 56;   // 1048632
constexpr int P_Quit = P_Base + 57;
constexpr int P_MeasureItem = P_Base + 60;  // owner-drawn menu items
constexpr int P_DrawItem = P_Base + 61;
constexpr int P_ComboSelect = P_Base + 274;  // 1048850: a combo box item was chosen
constexpr int P_DragEnter = P_Base + 280;    // mp1 {key state, {x, y}}
constexpr int P_DragLeave = P_Base + 282;
constexpr int P_DragDrop = P_Base + 283;     // mp1 {key state, {x, y}}, mp2 the dropped data

constexpr int P_User = 134217728;
constexpr int user(int n) { return P_User + n; }
constexpr int U_TaskEnd = user(50005);      // 134267733: end of a system task, mp1 a block
constexpr int U_BrowseEnd = user(50002);    // 134267730: a block to run on the receiving thread
constexpr int U_WakeUp = user(50009);       // 134267737: worker end or stop request

// Key codes. A character is its code; any other key is 65536 + its Windows virtual-key code.
// Modifiers add Shift 131072, Alt 262144, Ctrl 524288 (also to control characters: Shift+Tab).
constexpr int K_VirtualBase = 65536;
constexpr int K_Shift = 131072;
constexpr int K_Alt = 262144;
constexpr int K_Ctrl = 524288;
constexpr int vk(int v) { return K_VirtualBase + v; }
constexpr int shift(int k) { return K_Shift + k; }
constexpr int alt(int k) { return K_Alt + k; }
constexpr int ctrl(int k) { return K_Ctrl + k; }
constexpr int altLetter(char c) { return alt(vk(c >= 'a' && c <= 'z' ? c - 32 : c)); }
constexpr int ctrlLetter(char c) { return (c >= 'a' ? c - 'a' : c - 'A') + 1; }

constexpr int K_BS = 8;
constexpr int K_TAB = 9;
constexpr int K_CTRL_ENTER = 10;
constexpr int K_ENTER = 13;
constexpr int K_ESC = 27;
constexpr int K_SPACE = 32;
constexpr int K_SH_TAB = shift(K_TAB);        // 131081
constexpr int K_CTRL_BS = ctrl(127);          // 524415
constexpr int K_PGUP = vk(0x21);              // 65569
constexpr int K_PGDN = vk(0x22);
constexpr int K_END = vk(0x23);               // 65571
constexpr int K_HOME = vk(0x24);
constexpr int K_LEFT = vk(0x25);              // 65573
constexpr int K_UP = vk(0x26);
constexpr int K_RIGHT = vk(0x27);
constexpr int K_DOWN = vk(0x28);              // 65576
constexpr int K_INS = vk(0x2D);               // 65581
constexpr int K_DEL = vk(0x2E);               // 65582
constexpr int K_SHIFT = vk(0x10);
constexpr int K_CONTROL = vk(0x11);
constexpr int K_F1 = vk(0x70);                // 65648
constexpr int fkey(int n) { return vk(0x70 + n - 1); }  // F1..F24

// Static types.
namespace st {
constexpr int TEXT = 1;
constexpr int GROUPBOX = 2;
constexpr int ICON = 3;
constexpr int SYSICON = 4;
constexpr int BITMAP = 5;
constexpr int FGNDRECT = 6;
constexpr int BGNDRECT = 7;
constexpr int FGNDFRAME = 8;
constexpr int BGNDFRAME = 9;
constexpr int HALFTONERECT = 10;
constexpr int HALFTONEFRAME = 11;
constexpr int RAISEDBOX = 12;
constexpr int RECESSEDBOX = 13;
constexpr int RAISEDRECT = 14;
constexpr int RECESSEDRECT = 15;
constexpr int RAISEDLINE = 16;
constexpr int RECESSEDLINE = 17;
}  // namespace st

// Static text options (bit flags).
namespace so {
constexpr int LEFT = 0;
constexpr int RIGHT = 1;
constexpr int CENTER = 2;
constexpr int TOP = 0;
constexpr int VCENTER = 4;
constexpr int BOTTOM = 8;
constexpr int WORDBREAK = 16;
}  // namespace so

// Dialog border styles.
namespace bd {
constexpr int NONE = 1;
constexpr int SIZEBORDER = 2;
constexpr int FIXED = 3;
constexpr int RAISEDBORDERTHICK = 4;
constexpr int RAISEDBORDERTHIN = 5;
constexpr int RECESSEDBORDERTHICK = 6;
constexpr int RECESSEDBORDERTHIN = 7;
constexpr int RAISEDBORDERTHICK_FIXED = 8;
constexpr int RAISEDBORDERTHIN_FIXED = 9;
constexpr int DLGBORDER = 10;
}  // namespace bd

// Dialog modal and frame states.
constexpr int MODALSTATE_NONE = 1;
constexpr int MODALSTATE_APPLICATION = 2;
constexpr int FRAMESTATE_MINIMIZED = 1;
constexpr int FRAMESTATE_MAXIMIZED = 2;
constexpr int FRAMESTATE_NORMAL = 3;

// Tab page states.
constexpr int TABPAGE_MINIMIZED = 1;
constexpr int TABPAGE_MAXIMIZED = 2;

// Push button / radio button group attribute.
constexpr int GROUP_NOGROUP = 0;
constexpr int GROUP_BEGIN = 1;
constexpr int GROUP_WITHIN = 2;
constexpr int GROUP_END = 3;

// Combo box types.
constexpr int COMBO_SIMPLE = 1;
constexpr int COMBO_DROPDOWN = 2;
constexpr int COMBO_DROPDOWNLIST = 3;

// List box mark modes.
constexpr int LISTBOX_MM_SINGLE = 1;
constexpr int LISTBOX_MM_MULTIPLE = 2;
constexpr int LISTBOX_MM_EXTENDED = 3;

// Menu item styles and attributes.
constexpr int MIS_TEXT = 1;
constexpr int MIS_BITMAP = 2;
constexpr int MIS_SEPARATOR = 4;
constexpr int MIS_OWNERDRAW = 8;
constexpr int MIA_CHECKED = 8192;
constexpr int MIA_DISABLED = 16384;

// Pointer kinds and system pointer ids for setPointer(module, id, kind).
constexpr int PTR_SYSTEM = 1;
constexpr int PTR_ARROW = 1;
constexpr int PTR_WAIT = 3;
constexpr int PTR_MOVE = 5;
constexpr int PTR_TEXT = 2;
constexpr int PTR_HAND = 32;

// Presentation parameter ids.
constexpr int PP_FGCLR = 2;
constexpr int PP_BGCLR = 4;
constexpr int PP_COMPOUNDNAME = 16;

// Colours: palette indexes, or RGB values made by GraMakeRGBColor (0x1000000 | b << 16 | g << 8 | r).
namespace clr {
constexpr int DEFAULT = -255;
constexpr int WHITE = -2;
constexpr int BLACK = -1;
constexpr int BACKGROUND = 0;  // the window background
constexpr int BLUE = 1;
constexpr int RED = 2;
constexpr int PINK = 3;
constexpr int GREEN = 4;
constexpr int CYAN = 5;
constexpr int YELLOW = 6;
constexpr int NEUTRAL = 7;
constexpr int DARKGRAY = 8;
constexpr int DARKBLUE = 9;
constexpr int DARKRED = 10;
constexpr int DARKPINK = 11;
constexpr int DARKGREEN = 12;
constexpr int DARKCYAN = 13;
constexpr int BROWN = 14;
constexpr int PALEGRAY = 15;
// Negative numbers below -2 are system colours (tool tips, headings, highlight, …), see qtconvert.cpp.
constexpr int rgb(int r, int g, int b) { return 0x1000000 | (b << 16) | (g << 8) | r; }
}  // namespace clr

// Message box buttons and results.
constexpr int MB_OK = 0;
constexpr int MB_OKCANCEL = 1;
constexpr int MB_YESNOCANCEL = 3;
constexpr int MB_YESNO = 4;
constexpr int MB_RET_OK = 1;
constexpr int MB_RET_CANCEL = 2;
constexpr int MB_RET_YES = 6;
constexpr int MB_RET_NO = 7;

}  // namespace xb::xbe
