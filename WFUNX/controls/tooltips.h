// Tool tips: when the pointer rests on a control with a help text, a small window beside the pointer
// shows the text. The watch runs on the GUI thread, four times a second, over the last event the GUI
// thread took from its queue; so it only reads controls that are alive and never races their changes.
#pragma once

#include "platform/xbp/controls.h"
#include "platform/xbp/helplabel.h"
#include "platform/xbp/partclass.h"

#include <functional>
#include <optional>

class QTimer;

namespace zem {

using xb::Value;
using xb::xbp::PartRef;
using xb::xbp::XbPoint;

// A control's help label: the tip text, or a block giving it for the control.
class MagicHelpLabel : public xb::xbp::PartClass<MagicHelpLabel, xb::xbp::XbpHelpLabel> {
public:
    std::string className() const override { return "MagicHelpLabel"; }
    static const xb::ClassTable<MagicHelpLabel>& classTable();

    Value getID() const { return helpObject(); }
    void ChangeId(const Value& id) { setHelpObject(id); }
};

class MagicHelp : public xb::Object {
public:
    MagicHelp();
    ~MagicHelp() override;
    std::string className() const override { return "MagicHelp"; }
    static const xb::ClassTable<MagicHelp>& classTable();
    bool getMember(std::string_view name, Value& out) override { return classTable().get(*this, name, out); }
    bool setMember(std::string_view name, const Value& v) override { return classTable().set(*this, name, v); }
    bool callMethod(std::string_view name, xb::Args args, Value& result) override
    {
        return classTable().call(*this, name, args, result);
    }

    // Starts the watch on the GUI thread (once; the layer's own tips are turned off meanwhile).
    void start();
    // Ends the watch and removes a shown tip.
    void stop();
    // One wake-up of the watch: looks at the GUI thread's last event.
    void tick();
    // What one wake-up does with an event (code, first parameter, addressed object).
    void watch(int event, const Value& mp1, const xb::ObjectRef& obj);
    void showTip();
    void hideTip();
    void DisplayToolTip(const PartRef& xbp);
    void PaintTheTip(const std::string& text);

    // The clock in seconds; tests set one of their own.
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }

    bool tipIsShown() const { return lTipIsShown_; }
    std::shared_ptr<xb::xbp::XbpStatic> tipWindow() const { return oTip_; }
    PartRef blocked() const { return oBlockedXBP_.lock(); }
    double tipSensitivity() const { return nTipSensitivity_; }

private:
    double now() const { return clock_(); }

    int producerID_ = 0;
    std::weak_ptr<xb::xbp::XbpPart> oLastMotionXBP_;
    std::weak_ptr<xb::xbp::XbpPart> oLastTipXBP_;
    std::weak_ptr<xb::xbp::XbpPart> oBlockedXBP_;
    std::optional<double> nLastTipTime_;
    std::optional<XbPoint> aLastMotionPos_;
    std::shared_ptr<xb::xbp::XbpStatic> oTip_;
    bool lTipIsShown_ = false;
    double nTipSensitivity_ = 1;
    double restSince_ = 0;
    std::function<double()> clock_;
    QTimer* timer_ = nullptr;  // GUI thread
};

// A position relative to a control as a position on the desktop.
XbPoint calcAbsolutePosition(XbPoint pos, const PartRef& xbp);

void registerToolTipFunctions();

}  // namespace zem
