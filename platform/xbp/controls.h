// Controls: statics, buttons, check boxes, radio buttons, tab pages, entry fields, lists and combo boxes.
#pragma once

#include "platform/xbp/part.h"
#include "platform/xbp/partclass.h"

#include <atomic>
#include <optional>

class QAbstractItemModel;

namespace xb::xbp {

// The data-ref protocol of controls bound to a value: dataLink is a block {|x| …} that reads the value
// without argument and stores it with one; setData shows it, getData reads the control back.
class XbpDataPart : public XbpPart {
public:
    Value dataLink;
    // setData(): shows the value (NIL: the dataLink's value) and forgets changes.
    Value setData(const Value& v = Value());
    // getData(): the control's value, stored through the dataLink when there is one.
    Value getData();
    // undo(): shows the value of the last setData again.
    bool undo();
    // The value the last setData showed, in the control's terms: what the user's edit started from.
    const Value& original() const { return original_; }
    void setOriginal(const Value& v) { original_ = v; }
    bool isChanged() const { return changed_.load(); }
    void setChanged(bool c) { changed_ = c; }

protected:
    // GUI thread: the control's current value / show a value.
    virtual Value widgetValue() const = 0;
    virtual void showValue(const Value& v) = 0;
    std::atomic<bool> changed_{false};

private:
    Value original_;
};
const ClassTable<XbpDataPart>& dataPartTable();

class XbpStatic : public PartClass<XbpStatic, XbpPart> {
public:
    std::string className() const override { return "XbpStatic"; }
    static const ClassTable<XbpStatic>& classTable();
    int type = 1;     // xbe::st
    int options = 0;  // xbe::so flags
    bool autoSize = false;
    Value caption;  // text; a file name or bitmap object for the bitmap type; an id for system icons
    void setCaption(const Value& c);

protected:
    QWidget* createWidget(QWidget* parentWidget) override;
    void syncWidget() override;
};

class XbpPushButton : public PartClass<XbpPushButton, XbpPart> {
public:
    XbpPushButton() { tabStop = true; }
    std::string className() const override { return "XbpPushButton"; }
    static const ClassTable<XbpPushButton>& classTable();
    Value caption;  // text, or a bitmap resource number / file
    bool autoSize = false;
    bool isDefault = false;
    bool preSelect = false;
    bool pointerFocus = true;
    void setCaption(const Value& c);
    // In a group (the group attribute), the arrow keys move the focus to the previous (up, left) or
    // next (down, right) button of the group, round at its ends; the keyboard callback sees them first.
    Value keyboard(int key) override;

protected:
    QWidget* createWidget(QWidget* parentWidget) override;
    void syncWidget() override;
};

// Check boxes and radio buttons: a caption and an on/off state.
class XbpSelectable : public XbpDataPart {
public:
    XbpSelectable() { tabStop = true; }
    std::string caption;
    bool selection = false;  // the state at create
    bool autoSize = false;
    bool isSelected() const;
    // The program's setting: the box stays unchanged for the clerk and its selected handler is not called.
    void setSelected(bool on);

protected:
    void syncWidget() override;
    Value widgetValue() const override;
    void showValue(const Value& v) override;
    // GUI thread: connects the button's state changes to this part's events.
    void reportToggles(QWidget* button, bool onlyWhenOn);
};
const ClassTable<XbpSelectable>& selectableTable();

class XbpCheckBox : public PartClass<XbpCheckBox, XbpSelectable> {
public:
    std::string className() const override { return "XbpCheckBox"; }
    static const ClassTable<XbpCheckBox>& classTable();

protected:
    QWidget* createWidget(QWidget* parentWidget) override;
};

// Radio buttons with the same parent form one group, unless group begin / end marks split them.
class XbpRadioButton : public PartClass<XbpRadioButton, XbpSelectable> {
public:
    std::string className() const override { return "XbpRadioButton"; }
    static const ClassTable<XbpRadioButton>& classTable();

protected:
    QWidget* createWidget(QWidget* parentWidget) override;
};

// A tab page: a tab at preOffset..(100 - postOffset) percent of the width, and the page below it,
// which shows only while the page is maximised.
class XbpTabPage : public PartClass<XbpTabPage, XbpPart> {
public:
    std::string className() const override { return "XbpTabPage"; }
    static const ClassTable<XbpTabPage>& classTable();
    std::string caption;
    double preOffset = 0;  // percent of the width, not rounded
    double postOffset = 80;
    int tabHeight = 24;
    bool minimized = true;
    bool minimize();
    bool maximize();

    QWidget* childContainer() const override;

protected:
    QWidget* createWidget(QWidget* parentWidget) override;
    void syncWidget() override;
};

// Entry fields: the text, the marked range and the clipboard methods. Positions are 1-based;
// a marked range is {anchor, end} with the end exclusive and on the caret side.
class XbpTextPart : public XbpDataPart {
public:
    XbpTextPart() { tabStop = true; }
    bool editable = true;
    int bufferLength = 32;

    std::string editBuffer() const;
    void setEditBuffer(const std::string& text);
    bool setMarked(int anchor, int end);
    std::pair<int, int> queryMarked() const;
    // Each returns the number of characters copied, removed or inserted; a read-only field changes nothing.
    int copyMarked();
    int cutMarked();
    int pasteMarked();
    int delMarked();

protected:
    Value widgetValue() const override;
};
const ClassTable<XbpTextPart>& textPartTable();

class XbpSle : public PartClass<XbpSle, XbpTextPart> {
public:
    std::string className() const override { return "XbpSle"; }
    static const ClassTable<XbpSle>& classTable();
    bool autoTab = false;
    bool unReadable = false;
    int align = 0;  // xbe::so LEFT / RIGHT / CENTER
    // Scrolls so that the character at pos is the first one visible.
    bool setFirstChar(int pos);

protected:
    QWidget* createWidget(QWidget* parentWidget) override;
    void syncWidget() override;
    void showValue(const Value& v) override;
};

class XbpMle : public PartClass<XbpMle, XbpTextPart> {
public:
    XbpMle() { bufferLength = 32000; }
    std::string className() const override { return "XbpMle"; }
    static const ClassTable<XbpMle>& classTable();
    bool wordWrap = true;
    bool ignoreTab = true;  // Tab moves on instead of being typed
    // Inserts text at a 1-based position (0: the caret).
    bool insert(int pos, const std::string& text);

protected:
    QWidget* createWidget(QWidget* parentWidget) override;
    void syncWidget() override;
    void showValue(const Value& v) override;
};

// Controls with a list of text items (1-based): list boxes and combo boxes.
class XbpItemPart : public XbpDataPart {
public:
    XbpItemPart() { tabStop = true; }
    int addItem(const std::string& text);
    bool insItem(int n, const std::string& text);
    bool delItem(int n);
    bool setItem(int n, const std::string& text);
    std::string getItem(int n) const;
    int numItems() const;
    bool clear();

protected:
    // GUI thread: the model holding the items.
    virtual QAbstractItemModel* itemModel() const = 0;
};
class XbpListBox : public PartClass<XbpListBox, XbpItemPart> {
public:
    std::string className() const override { return "XbpListBox"; }
    static const ClassTable<XbpListBox>& classTable();
    int markMode = 1;  // xbe::LISTBOX_MM_*

    // Marked items (1-based).
    std::vector<int> marked() const;
    bool setMarkedItems(const std::vector<int>& items);

protected:
    QWidget* createWidget(QWidget* parentWidget) override;
    void syncWidget() override;
    Value widgetValue() const override;
    void showValue(const Value& v) override;
    QAbstractItemModel* itemModel() const override;
};

// Type 3 is a drop-down list; types 1 and 2 have an editable entry part. A stored text reaches the
// entry part as o:XbpSle and the list part as o:XbpListBox.
class XbpComboBox : public PartClass<XbpComboBox, XbpItemPart> {
public:
    std::string className() const override { return "XbpComboBox"; }
    static const ClassTable<XbpComboBox>& classTable();
    int type = 2;  // xbe::COMBO_*
    // The entry's length; an item of the list longer than it still stands whole in the entry.
    int bufferLength = 32;
    // The chosen item (1-based, 0 none) and the entry part's text.
    int currentItem() const;
    bool setCurrentItem(int n);
    std::string editBuffer() const;
    void setEditBuffer(const std::string& text);
    // Opens (true) or closes the list part; returns whether it was open.
    bool listBoxFocus(std::optional<bool> open);
    ObjectRef entryPart();
    ObjectRef listPart();

protected:
    QWidget* createWidget(QWidget* parentWidget) override;
    QWidget* keyTarget() const override;
    void syncWidget() override;
    Value widgetValue() const override;
    void showValue(const Value& v) override;
    QAbstractItemModel* itemModel() const override;
    // A drop-down box shows its entry line at the top of its rectangle; the rest is room for the list.
    int widgetHeight(int height) const override;

private:
    ObjectRef entry_;
    ObjectRef list_;
};

}  // namespace xb::xbp
