// The data controls beside the edit field: the memo field with its shared menu "Texteingabe", the check
// box and the combo box of the masks. They carry the layout members every framework control has and are
// collected by the form controller through their data link. GUI thread only.
#pragma once

#include "platform/xbp/controls.h"

#include <optional>
#include <string>

namespace xb::xbp {
class XbpMenu;
}

namespace zem {

using xb::Value;

// Layout members of the framework controls, set by the mask layout and read by the mask window.
struct LayoutMembers {
    Value Ypos, Xpos, SYpos, SXpos, OrgField;
};

class XbpGetMemo : public xb::xbp::PartClass<XbpGetMemo, xb::xbp::XbpMle>, public LayoutMembers {
public:
    std::string className() const override { return "XbpGetMemo"; }
    static const xb::ClassTable<XbpGetMemo>& classTable();
    bool create() override;
    void handleEvent(int event, const Value& mp1, const Value& mp2) override;

    // The right button released: the shared menu opens for this field (the press is the platform's).
    void RbUp(const Value& pos);
    // Item n of the menu on this field; shortcut items from 11 on insert their text at the caret.
    void itemSelected(int n);

    static void initClass();
    static void enableMenuItems(XbpGetMemo& memo);
    static std::shared_ptr<xb::xbp::XbpMenu> contextMenu();
    static int shortCutOffset();

protected:
    QWidget* createWidget(QWidget* parentWidget) override;
};

class XbpchkBox : public xb::xbp::PartClass<XbpchkBox, xb::xbp::XbpCheckBox>, public LayoutMembers {
public:
    std::string className() const override { return "XbpchkBox"; }
    static const xb::ClassTable<XbpchkBox>& classTable();
    Value Controller;
};

// The message of a code field that names no entry of its list (the text typed).
constexpr int kNoSuchCode = 2763;

class XbpGetCombobox : public xb::xbp::PartClass<XbpGetCombobox, xb::xbp::XbpComboBox>, public LayoutMembers {
public:
    std::string className() const override { return "XbpGetCombobox"; }
    static const xb::ClassTable<XbpGetCombobox>& classTable();

    Value controller, LenGet, Ownerobj, Dispobj, Helpfunc, Postblock, OrgSize, OrgPos, EveryKeyFunc,
        EveryKeyFuncBuffer, EveryKeyNoHandle, Seekadvice;
    // True: a code field, a box over a code table whose items are its codes ("code - name" or the code
    // alone). It holds an item of its list or nothing; typed text is completed to the one item it names
    // or refused. A box with an empty list takes what is typed.
    Value CodeField;

    // The item (1-based) a text names in a code field: the item itself, its code, the item's beginning
    // past its code (the item cut to the box's width), the first word of an item without a dash, the one
    // code that begins with the text, else the one name that does (case and surrounding blanks aside). 0
    // when it names none or several.
    int codeItem(const std::string& text) const;
    // The entry is the value read from the field (compared trimmed): a stored value stands until the clerk
    // changes it, also one the list does not hold (free text of an older version, a code since deleted).
    bool holdsStored() const;
    // The entry is empty, the stored value or names an item (no message; nothing changes).
    bool codeValid() const;
    // The entry completed to the item it names; false, with message 2763 and the entry kept as typed, when
    // it names none (the message once for a text, until the clerk edits or the box is set again). True for
    // a box that is no code field, and for the stored value or an empty entry.
    bool checkCode();

    // setData(): the data link's value again; setData(x): x. Either way the box counts as unchanged.
    Value SetData(xb::Args args);
    // Writes the entry text through the data link and returns it without trailing blanks; a text the
    // list does not hold (compared trimmed and in upper case) goes in before the first item that sorts
    // after it, or at the end. A code field writes the item the entry names (whole, also when the box
    // shows it cut to its width) and keeps its list, or writes nothing (NIL) when the entry names none;
    // its stored value it leaves as stored.
    Value GetData();
    void setItems(const Value& items);
    Value getItems() const;
    // The lookup key, the list keys, the controller first, Left/Right in a drop-down list, Enter as the
    // selection event, every-key functions and the seek advice.
    Value keyboard(int key) override;
    void handleEvent(int event, const Value& mp1, const Value& mp2) override;

protected:
    QWidget* createWidget(QWidget* parentWidget) override;
    // With a seek advice the entry part keeps the keys while the list shows the suggestions.
    QWidget* keyTarget() const override;

private:
    // The platform's own handling of a key: the entry or list part (the controller's slot is not asked
    // again).
    void platformKey(int key);
    // The caret of the entry part, when it stands in the blanks after the text, goes behind the text.
    void caretBehindText();
    bool listOpen();
    // The focus went to another control of the same window (not to another window, nor to the list).
    bool leftForItsWindow() const;
    void seekProposals();
    std::string trimmedText() const;
    // The text checkCode refused and said so for.
    std::optional<std::string> refused_;
};

void registerDataControlFunctions();

}  // namespace zem
