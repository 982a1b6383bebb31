// Menu bars and popup menus. Items are {caption, block, style, attribute}; "~" marks the accelerator
// letter; a caption may be a sub-menu; an item without caption (NIL) is a separator line. Choosing an
// item evaluates its block with (item number, NIL, the menu) and then the itemSelected callback with the
// item number, on the menu's own thread.
// Owner-drawn items (the style MIS_OWNERDRAW, or every item of a menu with a drawItem callback) are
// sized by measureItem and painted by drawItem, in popup menus and in menu bars alike; Qt asks while it
// lays out and paints, so these two run at once on the GUI thread (menus are made there). A popup item's
// presentation space is the whole popup (the item's rectangle in its coordinates), clipped to the item;
// a separator is never drawn selected.
#pragma once

#include "platform/xbp/part.h"
#include "platform/xbp/partclass.h"

class QAction;

namespace xb::xbp {

class XbpMenuBase : public XbpPart {
public:
    struct Item {
        Value caption;  // text, or a sub-menu part
        Value block;
        int style = 0;
        int attribute = 0;
    };

    std::string title;

    // Item numbers are 1-based; false / NIL for a number out of range.
    int addItem(const Value& item);
    // Adds several items with one rebuild of the menu (a menu built from data adds hundreds); returns the
    // number of the last, 0 (and adds none) when one of them is not an item.
    int addItems(const std::vector<Value>& items);
    bool insItem(int n, const Value& item);
    bool delItem(int n);
    Value getItem(int n) const;
    bool setItem(int n, const Value& item);
    int numItems() const;
    bool checkItem(int n, bool check = true);
    bool isItemChecked(int n) const;
    bool enableItem(int n);
    bool disableItem(int n);
    bool isItemEnabled(int n) const;
    // Chooses an item as a click would (for the keyboard and tests); false when disabled or a separator.
    bool selectItem(int n);

    void handleEvent(int event, const Value& mp1, const Value& mp2) override;

    // Owner-drawn items: fills {width, height} (default: the measureItem callback with (item, dims)).
    virtual XbSize measureItem(int item);
    // Paints an item (default: the drawItem callback with (presentation space, {item, action, state,
    // {left, bottom, right, top}})); false leaves the item to the default look. The presentation space
    // is valid only during the call.
    virtual bool drawItem(const Value& presSpace, const Value& itemInfo);
    // True when the program draws every item of this menu (default: a drawItem callback is set); single
    // items ask for it with the style MIS_OWNERDRAW. Sub-menu items of a popup keep Qt's look.
    virtual bool drawsAllItems() const;

protected:
    bool queuesMouse() const override { return false; }
    static bool itemFromValue(const Value& v, Item& out);
    // GUI thread: choosing the action posts the item's selection to the menu's thread.
    void connectItem(QAction* a, int n);
    void syncWidget() override;
    // Setting a drawing callback after create changes how the items are laid out.
    void slotChanged(const std::string& key) override;
    // GUI thread: the widget holding the actions.
    virtual void rebuild(QWidget* w);

private:
    std::vector<Item> items_;
    mutable std::mutex itemsMu_;
};

class XbpMenuBar : public PartClass<XbpMenuBar, XbpMenuBase> {
public:
    std::string className() const override { return "XbpMenuBar"; }
    static const ClassTable<XbpMenuBar>& classTable();

protected:
    QWidget* createWidget(QWidget* parentWidget) override;
};

class XbpMenu : public PartClass<XbpMenu, XbpMenuBase> {
public:
    std::string className() const override { return "XbpMenu"; }
    static const ClassTable<XbpMenu>& classTable();
    // Shows the menu over a part at a position in its coordinates (bottom left origin).
    bool popUp(const PartRef& over, XbPoint pos);
    bool isPoppedUp() const;

protected:
    QWidget* createWidget(QWidget* parentWidget) override;
};

// The methods stored texts call on both kinds of menus.
const ClassTable<XbpMenuBase>& menuBaseTable();

}  // namespace xb::xbp
