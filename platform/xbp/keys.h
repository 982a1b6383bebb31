// Translation between Qt key events and the runtime's key codes (see appevent.h for the numbering).
#pragma once

namespace xb::xbp {

// A key stroke in Qt's terms: Qt::Key, Qt::KeyboardModifiers as int, and the typed character (0 when none).
struct QtKeyStroke {
    int key = 0;
    int modifiers = 0;
    char32_t ch = 0;
};

// The runtime's key code of a Qt key press; 0 for keys that have none (a lone modifier, a dead key).
int keyCodeFromQt(const QtKeyStroke& k);
// Qt::KeyboardModifiers as the runtime's modifier sum (xbe::K_Shift + K_Alt + K_Ctrl).
int keyStateFromQt(int modifiers);
// The key stroke that produces a key code; false for a code no key produces.
bool qtFromKeyCode(int code, QtKeyStroke& out);
// The code of Shift, Ctrl or Alt pressed on its own (as a keyboard sends it before Shift+A or Ctrl+A).
bool isLoneModifier(int code);

}  // namespace xb::xbp
