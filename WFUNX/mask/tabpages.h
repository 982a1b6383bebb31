// The tab page and the radio group of the masks, as the group layout and the resize logic treat them:
// a group placed on an XbpZemTabPage takes the page's part name, and an XbpZemRadioGroup carries the
// placement members of a group box. GUI thread only.
#pragma once

#include "WFUNX/controls/radiogroup.h"
#include "platform/xbp/controls.h"

#include <vector>

namespace zem {

using xb::Value;

class XbpZemTabPage : public xb::xbp::PartClass<XbpZemTabPage, xb::xbp::XbpTabPage> {
public:
    std::string className() const override { return "XbpZemTabPage"; }
    static const xb::ClassTable<XbpZemTabPage>& classTable();
    static std::shared_ptr<XbpZemTabPage> of(const Value& v);
    // The page's entry for the mask's options menu (NIL: the menu is disabled while the page is in front).
    Value TabOptions;
    // Spreads the tabs of the pages evenly over the page width (percentages, not rounded).
    static void Arrange(const Value& pages);
};

class XbpZemRadioGroup : public xb::xbp::PartClass<XbpZemRadioGroup, XbpRadioGroup> {
public:
    std::string className() const override { return "XbpZemRadioGroup"; }
    static const xb::ClassTable<XbpZemRadioGroup>& classTable();
    static std::shared_ptr<XbpZemRadioGroup> of(const Value& v);
    Value Ypos, Xpos, SYpos, SXpos;
    Value Proz_X{0}, Proz_y{0}, Ausrichtung{"L"};
};

// Lifts the row groups of tab pages laid from the bottom up, so that every page's first row stands at the
// top of the tallest page.
void alignPageRows(const std::vector<Value>& pages);

void registerTabPageFunctions();

}  // namespace zem
