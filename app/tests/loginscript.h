// Typing into the program's windows by posted events, as the start-up tests and the scripted oxa do:
// keys go to the part's event queue and reach the widget as if typed.
#pragma once

#include "WFUNX/mask/alertbox.h"
#include "WFUNX/shell/login.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/eventqueue.h"

#include <chrono>
#include <string>
#include <thread>

namespace oxatest {

inline void postKey(const xb::xbp::PartRef& part, int key)
{
    xb::xbp::postAppEvent(xb::xbe::P_Keyboard, xb::Value(key), xb::Value(), part);
}

// ASCII text, one key per character.
inline void typeText(const xb::xbp::PartRef& part, const std::string& text)
{
    for (unsigned char c : text)
        postKey(part, c);
}

// Gives a field of the login the focus, as a click does, and waits until it has it (the dialog may not be
// the active window yet): keys for an edit field count from then on.
inline void focusField(const xb::xbp::PartRef& field)
{
    xb::xbp::setAppFocus(field);
    for (int i = 0; i < 1000 && !field->hasInputFocus(); ++i) {
        xb::xbp::dispatchPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        xb::xbp::setAppFocus(field);
    }
    xb::xbp::dispatchPendingEvents();
}

// The login typed: the user into the name field (Ctrl+A marks the proposal, the name typed replaces it)
// unless empty, the password into its field when the dialog asks for one, then Enter, or Esc when esc is
// set. Each field gets the focus first, as a click gives it.
inline void answerLogin(const zem::LoginView& v, const std::string& user, const std::string& password, bool esc)
{
    if (!user.empty()) {
        focusField(v.user);
        postKey(v.user, xb::xbe::ctrlLetter('A'));
        typeText(v.user, user);
    }
    if (v.password) {
        focusField(v.password);
        typeText(v.password, password);
    }
    postKey(v.user, esc ? xb::xbe::K_ESC : xb::xbe::K_ENTER);
}

// The text of a message box, its lines joined by "|".
inline std::string boxText(const zem::AlertBoxView& box)
{
    std::string text;
    for (const zem::AlertLine& l : box.lines)
        text += (text.empty() ? "" : "|") + std::string(xb::rtrim(l.text));
    return text;
}

// Answers a message box with its first button (OK, "Ja").
inline void answerFirst(const zem::AlertBoxView& box) { postKey(xb::xbp::PartRef(box.buttons.front()), xb::xbe::K_ENTER); }

}  // namespace oxatest
