// Help labels: what a part's helpLink holds. A label's text is a text, or a block that gives it when
// the tip is shown (called with the labelled part). When the pointer rests on a part, the layer shows
// the text of its help label, or without a label its toolTipText, in a tool tip; a part without a tip
// shows its parent's (a dialog's tip covers its empty area). A program that shows tip windows of its
// own reads the same text (tipTextFor) and turns the layer's tips off.
#pragma once

#include "platform/value/object.h"

#include <mutex>

namespace xb::xbp {

class XbpPart;

class XbpHelpLabel : public Object {
public:
    std::string className() const override { return "XbpHelpLabel"; }
    static const ClassTable<XbpHelpLabel>& classTable();
    bool getMember(std::string_view name, Value& out) override { return classTable().get(*this, name, out); }
    bool setMember(std::string_view name, const Value& v) override { return classTable().set(*this, name, v); }
    bool callMethod(std::string_view name, Args args, Value& result) override
    {
        return classTable().call(*this, name, args, result);
    }

    // helpObject: the text, or a block {|oXbp| …} giving it. Any thread may read or replace it.
    Value helpObject() const;
    void setHelpObject(Value v);
    // The text to show for a control: the block's result for it, or the text, without leading and
    // trailing blanks; "" when there is none (also when the block gives no text or breaks off).
    std::string textFor(const std::shared_ptr<XbpPart>& part) const;
    virtual bool showHelp() { return false; }

private:
    mutable std::mutex mu_;
    Value helpObject_;
};

// The help label in a part's helpLink, or null.
std::shared_ptr<XbpHelpLabel> helpLabelOf(const XbpPart& part);
// The tip of a part: the text of its help label when it has one, else its toolTipText; "" for none.
std::string tipTextFor(const std::shared_ptr<XbpPart>& part);

// Whether the layer shows tips when the pointer rests on a part (on at start).
void setHoverTips(bool on);
bool hoverTips();

}  // namespace xb::xbp
