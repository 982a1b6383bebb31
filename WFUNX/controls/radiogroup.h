// The radio group: a frame with one radio button per caption that holds the number of the chosen button
// (0 none) and exchanges it with its data link like any data control of a mask. It sizes itself to its
// widest caption and places its buttons itself. GUI thread only.
#pragma once

#include "platform/xbp/controls.h"

#include <optional>

namespace zem {

using xb::Value;

class XbpRadioGroup : public xb::xbp::PartClass<XbpRadioGroup, xb::xbp::XbpStatic> {
public:
    // A group box, no title, sized to its captions, a tab stop.
    XbpRadioGroup();
    std::string className() const override { return "XbpRadioGroup"; }
    static const xb::ClassTable<XbpRadioGroup>& classTable();

    Value dataLink;
    std::vector<std::string> captions;
    Value selected;  // the user's block, evaluated with (state, button number, group) after a click

    // {largest caption width + 36, one row per caption + 4, a title row for a group box}; sets the row
    // height (the text box of "^g" plus 4).
    xb::xbp::XbSize calcSize();
    // Creates the frame, sizes it (autoSize) and creates the buttons from the top down.
    bool create() override;
    // Destroys the frame with its buttons and forgets buttons, captions and size.
    void destroyGroup();
    // A button reports its new state.
    void buttonSelected(const Value& state, const xb::xbp::XbpPart& button);
    // Shows button n (none: the data link's value); returns the current number.
    int setData(std::optional<Value> n = std::nullopt);
    // Reads the chosen button and, when one is on, stores its number through the data link.
    int getData();
    int editBuffer() const { return current_; }
    // The focus goes to the button that is on (the first when none is).
    bool setInputFocus() override;

    const std::vector<std::shared_ptr<xb::xbp::XbpRadioButton>>& radioButtons() const { return buttons_; }
    int fontHeight() const { return fontHeight_; }
    int current() const { return current_; }

private:
    std::vector<std::shared_ptr<xb::xbp::XbpRadioButton>> buttons_;
    std::optional<xb::xbp::XbSize> groupSize_;
    int fontHeight_ = 0;
    int current_ = 0;
};

void registerRadioGroupFunctions();

}  // namespace zem
