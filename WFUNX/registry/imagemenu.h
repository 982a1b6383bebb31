// The print and options popups of a mask window draw themselves: a dark side bar along the left edge
// with an upward label ("Drucken", "Optionen"), a small picture per item, a light blue box with a blue
// frame around the selected item, the shortcut text right-aligned after the tab, and thin blue
// separator lines. Two free callbacks draw the items of a menu bar in the same manner.
#pragma once

#include "platform/xbp/menu.h"

#include <mutex>
#include <vector>

namespace zem {

class XbpImageMenu : public xb::xbp::PartClass<XbpImageMenu, xb::xbp::XbpMenu> {
public:
    std::string className() const override { return "XbpImageMenu"; }
    static const xb::ClassTable<XbpImageMenu>& classTable();

    // The side-bar label; set before create.
    std::string BarText;

    // Takes the desktop font's measures and the bar's width, then creates the menu.
    bool create() override;
    // Adds {caption, action, style, attribute} with the picture of a resource number (0: none); an unknown
    // number gives no picture. Returns the item number (0 when item is no item).
    int AddItem(const xb::Value& item, int resource = 0);

    xb::xbp::XbSize measureItem(int item) override;
    bool drawItem(const xb::Value& presSpace, const xb::Value& itemInfo) override;
    bool drawsAllItems() const override { return true; }

    int itemWidth() const;
    int barWidth() const { return BarWidth; }
    int fontWidth() const { return FontWidth; }
    int fontHeight() const { return FontHeight; }

private:
    mutable std::mutex mu_;
    std::vector<xb::Value> ItemImages;  // per item added by AddItem: its bitmap, or NIL
    int ItemWidth = 0;   // width of separators and captionless items; grows to the widest item
    int FontWidth = 0;   // the desktop font's width + 3
    int FontHeight = 0;  // the desktop font's height
    int BarWidth = 0;    // the bar font's height; 0 without a label
};

// The menu-bar callbacks: dims {width, height} of a bar item (left untouched for an item the bar does
// not have); an item drawn with its pull-down's title. DrawMenubarItem returns true.
void MeasureMenubarItem(const xb::Value& menuBar, int item, const xb::Value& dims);
bool DrawMenubarItem(const xb::Value& menuBar, const xb::Value& presSpace, const xb::Value& itemInfo);
// Gives a menu bar both callbacks.
void setMenubarOwnerDraw(const xb::xbp::PartRef& menuBar);

void registerImageMenuFunctions();

}  // namespace zem
