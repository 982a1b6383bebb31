/*
 * Translates key strokes into the runtime's integer key codes and back. keyCodeFromQt tries
 * control characters, Ctrl with a letter, typed characters and virtual keys in that order, and the
 * first match decides. qtFromKeyCode takes the modifier offsets off a code and then sorts what
 * remains into the same groups. Both directions share kVirtualKeys, so a pair added there works
 * both ways.
 */
#include "platform/xbp/keys.h"

#include "platform/xbp/appevent.h"

#include <Qt>
#include <array>
#include <utility>

namespace xb::xbp {
namespace {

// Qt keys with a Windows virtual-key code of their own. Letters and digits use their ASCII code as
// virtual key and are handled apart.
constexpr std::array<std::pair<int, int>, 24> kVirtualKeys{{
    {Qt::Key_PageUp, 0x21},  {Qt::Key_PageDown, 0x22}, {Qt::Key_End, 0x23},      {Qt::Key_Home, 0x24},
    {Qt::Key_Left, 0x25},    {Qt::Key_Up, 0x26},       {Qt::Key_Right, 0x27},    {Qt::Key_Down, 0x28},
    {Qt::Key_Insert, 0x2D},  {Qt::Key_Delete, 0x2E},   {Qt::Key_Pause, 0x13},    {Qt::Key_CapsLock, 0x14},
    {Qt::Key_Print, 0x2C},   {Qt::Key_Menu, 0x5D},     {Qt::Key_NumLock, 0x90},  {Qt::Key_ScrollLock, 0x91},
    {Qt::Key_Shift, 0x10},   {Qt::Key_Control, 0x11},  {Qt::Key_Alt, 0x12},      {Qt::Key_Clear, 0x0C},
    {Qt::Key_Help, 0x2F},    {Qt::Key_Select, 0x29},   {Qt::Key_Execute, 0x2B},  {Qt::Key_Sleep, 0x5F},
}};

int virtualKey(int qtKey)
{
    for (auto [q, v] : kVirtualKeys)
        if (q == qtKey)
            return v;
    // Qt numbers F1 to F24 in sequence, as Windows does from 0x70: F5 gives 0x70 + 4 = 0x74.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 0x70 + (qtKey - Qt::Key_F1);
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;  // Qt uses the ASCII code of the upper-case letter / digit, as Windows does
    return 0;
}

int qtKeyOfVirtual(int v)
{
    for (auto [q, vv] : kVirtualKeys)
        if (vv == v)
            return q;
    if (v >= 0x70 && v < 0x70 + 24)
        return Qt::Key_F1 + (v - 0x70);
    // Only upper-case codes count as letters; 0x70, which is ASCII 'p', has already been taken as
    // F1.
    if ((v >= 'A' && v <= 'Z') || (v >= '0' && v <= '9'))
        return v;
    return 0;
}

// Sums the offsets of the modifiers held; other bits, such as the keypad's, add nothing.
int modifierOffset(int mods)
{
    int off = 0;
    if (mods & Qt::ShiftModifier)
        off += xbe::K_Shift;
    if (mods & Qt::AltModifier)
        off += xbe::K_Alt;
    if (mods & Qt::ControlModifier)
        off += xbe::K_Ctrl;
    return off;
}

// Keys that produce a control character rather than a virtual key.
int controlChar(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Backspace: return xbe::K_BS;
    case Qt::Key_Tab: return xbe::K_TAB;
    case Qt::Key_Backtab: return xbe::K_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return xbe::K_ENTER;
    case Qt::Key_Escape: return xbe::K_ESC;
    default: return 0;
    }
}

}  // namespace

int keyStateFromQt(int modifiers) { return modifierOffset(modifiers); }

int keyCodeFromQt(const QtKeyStroke& k)
{
    int mods = k.modifiers & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
    // Qt reports Shift+Tab as a key of its own. Adding Shift here sets its code apart from plain
    // Tab, as both map to K_TAB.
    if (k.key == Qt::Key_Backtab)
        mods |= Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;

    // These keys are missing from kVirtualKeys, so without this step they would end as 0.
    if (int c = controlChar(k.key)) {
        // Windows turns Ctrl+Enter into line feed and Ctrl+Backspace into DEL.
        if (ctrl && !alt && !(mods & Qt::ShiftModifier) && c == xbe::K_ENTER)
            return xbe::K_CTRL_ENTER;
        // Unlike the bare K_CTRL_ENTER above, this code keeps its Ctrl offset: K_Ctrl + 127.
        if (c == xbe::K_BS && ctrl)
            return modifierOffset(mods) + 127;
        return modifierOffset(mods) + c;
    }
    // Ctrl+A to Ctrl+Z give 1 to 26, so Ctrl+C is 3. Shift is not looked at: Ctrl+Shift+C is 3 as
    // well.
    if (ctrl && !alt && k.key >= Qt::Key_A && k.key <= Qt::Key_Z)
        return k.key - Qt::Key_A + 1;
    // A typed character is its own code, without a Shift offset, since 'A' (65) and 'a' (97)
    // already differ. 127 is left out so that a Delete key carrying it goes on to the virtual
    // keys.
    if (!ctrl && !alt && k.ch >= 32 && k.ch != 127)
        return int(k.ch);
    if (int v = virtualKey(k.key))
        return modifierOffset(mods) + xbe::vk(v);
    // Reached with Ctrl or Alt held, or when the stroke carries no character. Shift is dropped, so
    // Ctrl+Shift+Space has the code of Ctrl+Space.
    if (k.key == Qt::Key_Space)
        return modifierOffset(mods & ~Qt::ShiftModifier) + xbe::K_SPACE;
    return 0;
}

bool qtFromKeyCode(int code, QtKeyStroke& out)
{
    out = {};
    if (code <= 0)
        return false;
    int mods = 0;
    int rest = code;
    // Offsets come off in the order Ctrl, Alt, Shift, which works only while each is larger than
    // whatever can remain below it. The + 1 keeps rest at 1 or more.
    if (rest >= xbe::K_Ctrl + 1)
        rest -= xbe::K_Ctrl, mods |= Qt::ControlModifier;
    if (rest >= xbe::K_Alt + 1)
        rest -= xbe::K_Alt, mods |= Qt::AltModifier;
    if (rest >= xbe::K_Shift + 1)
        rest -= xbe::K_Shift, mods |= Qt::ShiftModifier;
    // Set before the key is known, so after a false result out may still hold modifiers.
    out.modifiers = mods;
    if (rest >= xbe::K_VirtualBase) {
        int q = qtKeyOfVirtual(rest - xbe::K_VirtualBase);
        if (!q)
            return false;
        out.key = q;
        return true;
    }
    switch (rest) {
    case xbe::K_BS: out.key = Qt::Key_Backspace; return true;
    case 127:
        out.key = Qt::Key_Backspace;
        out.modifiers |= Qt::ControlModifier;
        return true;
    case xbe::K_TAB:
        out.key = (mods & Qt::ShiftModifier) ? Qt::Key_Backtab : Qt::Key_Tab;
        return true;
    case xbe::K_CTRL_ENTER:
        out.key = Qt::Key_Return;
        out.modifiers |= Qt::ControlModifier;
        return true;
    case xbe::K_ENTER: out.key = Qt::Key_Return; return true;
    case xbe::K_ESC: out.key = Qt::Key_Escape; return true;
    default: break;
    }
    // Stands after the switch, so a code named there, such as K_TAB, comes back as that key and
    // not as Ctrl with a letter. 3 gives Key_A + 2, Ctrl+C.
    if (rest >= 1 && rest <= 26 && mods == 0) {
        out.key = Qt::Key_A + rest - 1;
        out.modifiers = Qt::ControlModifier;
        return true;
    }
    if (rest == xbe::K_SPACE) {
        out.key = Qt::Key_Space;
        out.ch = mods ? 0 : U' ';
        return true;
    }
    if (rest > 32 && mods == 0) {
        out.ch = char32_t(rest);
        // 'a' (97) becomes key 65 without Shift; 'A' (65) keeps its code as the key and gets Shift
        // below.
        if (rest >= 'a' && rest <= 'z')
            out.key = rest - 32;
        else if (rest < 128)
            out.key = rest;  // Qt's keys for ASCII punctuation and digits are their codes
        else
            out.key = Qt::Key_unknown;
        if (rest >= 'A' && rest <= 'Z')
            out.modifiers = Qt::ShiftModifier;
        return true;
    }
    return false;
}

bool isLoneModifier(int code)
{
    QtKeyStroke k;
    // Modifiers in the code are ignored, so Shift's own key counts with or without the Shift
    // offset.
    return qtFromKeyCode(code, k) && (k.key == Qt::Key_Shift || k.key == Qt::Key_Control || k.key == Qt::Key_Alt);
}

}  // namespace xb::xbp
