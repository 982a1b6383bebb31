// Standard dialogs and helpers: file and font dialogs, fonts, the clipboard, message boxes, Tone and
// the insert mode. The dialogs run modally on the GUI thread; the calling thread waits for the answer.
#pragma once

#include "platform/value/object.h"

#include <functional>
#include <map>

class QDialog;
class QWidget;

namespace xb::xbp {

// Called with each standard dialog once it is shown (GUI thread), before the user acts; tests and
// scripted runs answer dialogs through it. An empty function removes the hook.
void setStandardDialogHook(std::function<void(QWidget* dialog)> hook);
// Runs a dialog modally (GUI thread); the hook, when set, sees it once the dialog's loop runs. Other
// layers' dialogs go through it too, so that one hook answers every dialog.
int execStandardDialog(QDialog& dialog);
// A window that runs a modal loop of its own instead of exec (the program's message box) offers itself
// to the hook here once it is shown (GUI thread); its property "xbpMessageText" holds its text.
void offerToStandardDialogHook(QWidget* window);
// Runs without a display: every standard dialog is cancelled as soon as it shows (nobody could answer
// it), any other window offered to the hook is closed; note gets the dialog's title and text.
void cancelStandardDialogs(std::function<void(const std::string& title, const std::string& text)> note);

class XbpFileDialog : public Object {
public:
    std::string className() const override { return "XbpFileDialog"; }
    static const ClassTable<XbpFileDialog>& classTable();
    bool getMember(std::string_view name, Value& out) override { return classTable().get(*this, name, out); }
    bool setMember(std::string_view name, const Value& v) override { return classTable().set(*this, name, v); }
    bool callMethod(std::string_view name, Args args, Value& result) override
    {
        return classTable().call(*this, name, args, result);
    }

    std::string title;
    Value fileFilters;  // {{"Texte", "*.txt"}, …}
    std::string defExtension;
    bool restoreDir = false;  // the working directory is the same after the dialog
    bool center = false;
    // The window the dialog belongs to (create(owner)); without one, the active modal window.
    std::weak_ptr<Object> owner;
    // The chosen file (NIL on cancel); with multiple, an array of names.
    Value open(const std::string& defaultName = {}, bool multiple = false);
    Value saveAs(const std::string& defaultName = {});
};

// A font by its attributes, as the font dialog reports it and user profiles store it.
class XbpFont : public Object {
public:
    XbpFont();
    std::string className() const override { return "XbpFont"; }
    bool getMember(std::string_view name, Value& out) override;
    bool setMember(std::string_view name, const Value& v) override;
    bool callMethod(std::string_view name, Args args, Value& result) override;

    // create([compound name]): fills the attributes from the name, or the name from the attributes.
    bool create(const std::string& compoundName = {});
    Value attribute(std::string_view name) const;
    void setAttribute(std::string_view name, Value v);
    static const std::vector<std::string>& attributeNames();

private:
    std::map<std::string, Value> attrs_;
};

// The compound name of a font given as a text or as a font object; "" for anything else.
std::string compoundNameOf(const Value& font);

class XbpFontDialog : public Object {
public:
    std::string className() const override { return "XbpFontDialog"; }
    static const ClassTable<XbpFontDialog>& classTable();
    bool getMember(std::string_view name, Value& out) override { return classTable().get(*this, name, out); }
    bool setMember(std::string_view name, const Value& v) override { return classTable().set(*this, name, v); }
    bool callMethod(std::string_view name, Args args, Value& result) override
    {
        return classTable().call(*this, name, args, result);
    }

    std::string title;
    std::string familyName;
    int nominalPointSize = 0;
    // The chosen font, or nullptr on cancel.
    std::shared_ptr<XbpFont> display();
};

class XbpClipboard : public Object {
public:
    std::string className() const override { return "XbpClipboard"; }
    static const ClassTable<XbpClipboard>& classTable();
    bool callMethod(std::string_view name, Args args, Value& result) override
    {
        return classTable().call(*this, name, args, result);
    }
    // False when there is no clipboard to open (no GUI application), or while tests make it fail.
    bool open();
    bool close() { return !(opened_ = false); }
    bool clear();
    bool setText(const std::string& text);
    std::string text() const;

private:
    bool opened_ = false;
};

// Tests make XbpClipboard::open fail (true) or work again (false).
void setClipboardOpenFails(bool fail);

// MsgBox(text, title, buttons): a message box; returns xbe::MB_RET_* of the button pressed.
int msgBox(const std::string& text, const std::string& title = {}, int buttons = 0);
// Tone(frequency, duration in 1/18 s): a beep where the platform has one.
void tone(int frequency, int duration);
// Tests hear the beeps: the hook gets every Tone call instead of the speaker (nullptr: the speaker again).
void setToneHook(std::function<void(int frequency, int duration)> hook);
// ReadInsert(): the application-wide insert mode; setReadInsert returns the previous one.
bool readInsert();
bool setReadInsert(bool on);

}  // namespace xb::xbp
