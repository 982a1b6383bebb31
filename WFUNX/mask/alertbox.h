// AlertBox: the modal message box behind every message of the program. While a box is open every
// registered mask and the root window are disabled and the application context names the box
// (ZemAlertmsgopen, ZemAlertmsgobj), so that bringing a mask to the front brings the box instead.
// GUI thread only; the message functions reach it from any thread through showMessageBox.
#pragma once

#include "platform/value/value.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace xb::xbp {
class XbpPushButton;
class XbpStatic;
}  // namespace xb::xbp

namespace zem {

using xb::Value;

class XbpZemDialog;
struct MessageBox;

// The national settings' fonts: the dialog font (entry 118: captions and dialog texts) and the message
// font (entry 127: the message box's text).
inline constexpr const char* kDialogFont = "8.Helv";
inline constexpr const char* kMessageFont = "10.Helv";

// One line of the prepared text: drawn with its base line at {x, y} of the box's drawing area.
struct AlertLine {
    double x = 0;
    double y = 0;
    std::string text;  // a blank line is " "
    double width = 0;
    double height = 0;
};

// An open box as its hook sees it.
struct AlertBoxView {
    std::shared_ptr<XbpZemDialog> window;
    std::vector<std::shared_ptr<xb::xbp::XbpPushButton>> buttons;  // cargo 1 … n
    std::shared_ptr<xb::xbp::XbpStatic> icon;                      // null without an icon
    std::vector<AlertLine> lines;                                  // top line first
};

// AlertBox(messId, owner, text, captions, sysIcon, title, keytraps): every argument may be NIL.
// messId: the window profile is "PM" + the number (default 2); owner: the box is centred over its
// window; text: lines separated by ";"; captions: button captions (default {"~Ok"}, at most four used,
// " OK " shows the green check mark); sysIcon: a system icon top left (11 information, 12 question,
// 13 error); title: default " "; keytraps: one-character texts, typing the k-th returns k (default
// {Chr(13)}: Enter returns 1). Returns the button activated (1 … n), the trap key's position, or -1 for
// Esc and the frame's close; never 0. Only character keys (codes below 256) can match a trap.
int AlertBox(const Value& messId = Value(), const Value& owner = Value(), const Value& text = Value(),
             const Value& captions = Value(), const Value& sysIcon = Value(), const Value& title = Value(),
             const Value& keytraps = Value());

// Called with each box once it is shown, before its loop waits for input: tests and scripted runs
// answer it there (posting keys, activations or the close to its parts). Returns the previous hook.
using AlertBoxHook = std::function<void(const AlertBoxView& box)>;
AlertBoxHook setAlertBoxHook(AlertBoxHook hook);

// A message of the shell shown through AlertBox: 1-based button or trap chosen, 0 for Esc and the
// frame's close. Without a GUI application the shell's plain box answers (the text goes to stderr).
int AlertBoxMessage(const MessageBox& box);

// Registers AlertBox() for stored texts and installs it as the box of every message.
void registerAlertBoxFunctions();

}  // namespace zem
