/*
 * Shows a tool tip window once the pointer has rested on a part for long enough. A timer polls the
 * last application event and hands it to watch(), which decides from the event, the part and the
 * elapsed time whether to show, keep or hide the tip. The last motion, the last tip and the
 * blocked part are held as weak references between ticks, so watching keeps no part alive. start()
 * must run before anything is polled, and the window work belongs to the GUI thread.
 */
#include "WFUNX/controls/tooltips.h"

#include "platform/macro/error.h"
#include "platform/macro/registry.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/graphics.h"
#include "platform/xbp/guithread.h"

#include <QTimer>
#include <QWidget>

#include <chrono>

namespace zem {

using namespace xb;
using namespace xb::xbp;

namespace {

constexpr int kWakeMs = 250;          // the watch wakes four times a second
constexpr double kChainSeconds = 0.5;  // a neighbour's tip follows at once within this time
constexpr int kTipOptions = xbe::so::BOTTOM;
constexpr int kTipBackground = -57;  // system colours of tool tips
constexpr int kTipText = -56;

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Adds up the offsets from the part outwards and ends at the first dialog or at the desktop. A
// position of (5, 5) in a part at (10, 20) of a dialog whose origin is (100, 200) gives (115,
// 225). A null part returns the position unchanged.
XbPoint calcAbsolutePosition(XbPoint pos, const PartRef& xbp)
{
    const PartRef desktop = appDesktop();
    for (PartRef p = xbp; p && p != desktop; p = p->parent()) {
        // The children of a window are placed in its drawing area, which the window knows on the screen.
        if (auto d = std::dynamic_pointer_cast<XbpDialog>(p)) {
            const XbPoint o = d->origin();
            return {pos.x + o.x, pos.y + o.y};
        }
        const XbPoint at = p->currentPos();
        pos = {pos.x + at.x, pos.y + at.y};
    }
    return pos;
}

// The id is fixed at construction, and tick() reads the last event under it.
MagicHelp::MagicHelp() : producerID_(threadId()), clock_(steadySeconds) {}

MagicHelp::~MagicHelp()
{
    if (timer_) {
        // The timer belongs to the GUI thread.
        if (isGuiThread())
            delete timer_;
        else
            timer_->deleteLater();
    }
}

void MagicHelp::start()
{
    onGui([this] {
        // A second start() keeps the running timer and its state; after stop() the pointer is null
        // again, so a restart is possible.
        if (timer_)
            return;
        lTipIsShown_ = false;
        oLastMotionXBP_.reset();
        aLastMotionPos_.reset();
        setHoverTips(false);
        timer_ = new QTimer;
        // The timer must not own the object, or the two would keep each other alive. The object
        // therefore has to be held by a shared_ptr: without one the weak reference is empty and no
        // tick arrives.
        std::weak_ptr<Object> weak = weak_from_this();
        QObject::connect(timer_, &QTimer::timeout, [weak] {
            if (auto me = std::static_pointer_cast<MagicHelp>(weak.lock()))
                me->tick();
        });
        timer_->start(kWakeMs);
    });
}

void MagicHelp::stop()
{
    onGui([this] {
        delete timer_;
        timer_ = nullptr;
        hideTip();
        setHoverTips(true);
    });
}

void MagicHelp::tick()
{
    Value mp1, mp2;
    ObjectRef obj;
    // The GUI thread's last taken event; its waits that time out while the pointer rests change nothing.
    const int event = lastAppEvent(&mp1, &mp2, &obj, producerID_);
    watch(event, mp1, obj);
}

void MagicHelp::watch(int event, const Value& mp1, const ObjectRef& obj)
{
    checkGuiThread("tool tips");
    auto xbp = std::dynamic_pointer_cast<XbpPart>(obj);
    if (!xbp || !xbp->isCreated() || xbp == oTip_)
        return;
    // The drawing area of a window counts as the window; positions in it stay relative to it, which is
    // what calcAbsolutePosition takes for a window.
    if (dynamic_cast<XbpIWindow*>(xbp.get()))
        if (auto p = xbp->parent())
            xbp = p;
    // Tested before the motion branch, so moving within the blocked part does not lift the block;
    // motion over another part does.
    if (xbp == oBlockedXBP_.lock())
        return;
    const double t = now();
    if (event == xbe::M_Motion) {
        oBlockedXBP_.reset();
        const XbPoint pos = pointFromValue(mp1);
        if (xbp == oLastMotionXBP_.lock()) {
            // The same event is read again on each tick while the pointer rests, so an equal
            // position means rest. With a sensitivity of 0.6 seconds, the ticks at 0.25 and 0.5
            // pass and the one at 0.75 shows the tip. If no text was found, later ticks try again.
            if (aLastMotionPos_ == pos) {
                if (t - restSince_ > nTipSensitivity_)
                    showTip();
            } else {
                aLastMotionPos_ = pos;
                restSince_ = t;
            }
            return;
        }
        auto lastTip = oLastTipXBP_.lock();
        const bool neighbour = lastTip && lastTip != xbp && lastTip->parent() == xbp->parent();
        if (neighbour)
            hideTip();
        // Set before showTip() below, which takes the part and the position from these fields.
        oLastMotionXBP_ = xbp;
        aLastMotionPos_ = pos;
        restSince_ = t;
        // A tip still open was hidden just above, which set the time to now, so the neighbour's
        // follows at once. If it was hidden at 10.0, a neighbour reached at 10.4 still gets its
        // tip directly; at 10.6 the full rest is needed.
        if (!neighbour)
            hideTip();
        else if (nLastTipTime_ && *nLastTipTime_ > 0 && t - *nLastTipTime_ <= kChainSeconds)
            showTip();
        return;
    }
    if (event == xbe::P_Paint)
        return;
    // Any other event, such as a key or a click, on the part that last had a tip keeps the tip
    // from coming straight back.
    if (xbp == oLastTipXBP_.lock())
        oBlockedXBP_ = xbp;
    oLastMotionXBP_.reset();
    hideTip();
}

void MagicHelp::showTip()
{
    if (lTipIsShown_)
        return;
    auto over = oLastMotionXBP_.lock();
    DisplayToolTip(over);
    // DisplayToolTip() may return without a window, so the tip counts as shown only when there is
    // one carrying text. Otherwise hideTip() would record a time for a tip nobody saw.
    if (oTip_ && oTip_->cargo.isString() && !oTip_->cargo.asStr().empty()) {
        oTip_->show();
        lTipIsShown_ = true;
        oLastTipXBP_ = over;
        oBlockedXBP_.reset();
    }
}

void MagicHelp::hideTip()
{
    // Leaving early keeps the time of the last real hiding, which the neighbour rule in watch()
    // measures from.
    if (!lTipIsShown_)
        return;
    if (oTip_) {
        oTip_->hide();
        oTip_->destroy();
        oTip_.reset();
    }
    lTipIsShown_ = false;
    nLastTipTime_ = now();
}

void MagicHelp::DisplayToolTip(const PartRef& xbp)
{
    if (!xbp)
        return;
    XbPoint at = calcAbsolutePosition(aLastMotionPos_.value_or(XbPoint{}), xbp);
    // The y axis points upwards, so the tip starts below the pointer: (100, 200) becomes (106,
    // 170).
    at = {at.x + 6, at.y - 30};
    const std::string text = tipTextFor(xbp);
    if (text.empty())
        return;
    // A window left from an earlier showing that did not come up is replaced.
    if (oTip_)
        oTip_->destroy();
    oTip_ = std::make_shared<XbpStatic>();
    oTip_->options = kTipOptions;
    oTip_->cargo = Value(text);
    // Created without a size, since the text can only be measured once the window has a
    // presentation space; PaintTheTip() sets the size.
    oTip_->configure(appDesktop(), appDesktop(), at, {0, 0}, {}, false);
    if (!oTip_->create()) {
        oTip_.reset();
        return;
    }
    // A tip never takes the activation from the window under the pointer.
    QWidget* w = oTip_->widget();
    w->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    PaintTheTip(text);
}

void MagicHelp::PaintTheTip(const std::string& text)
{
    auto ps = lockPresSpace(*oTip_);
    if (!ps)
        return;
    const Value box = ps->queryTextBox(text);
    // Four pixels of margin on the left and right: a text 60 wide and 14 high gives a window of 68
    // by 18.
    const int width = int(box[2][0].toNum() - box[0][0].toNum()) + 8;
    const int height = int(box[0][1].toNum() - box[1][1].toNum()) + 4;
    oTip_->setSize({width, height});
    ps = lockPresSpace(*oTip_);
    ps->setAttrArea(Value::array({Value(kTipBackground)}));
    // The corner points belong to the box, hence one less than the size: 68 by 18 ends at (67,
    // 17).
    ps->box({0, 0}, {double(width - 1), double(height - 1)}, gra::OUTLINEFILL);
    ps->setAttrString(Value::array({Value(kTipText)}));
    ps->stringAt({4, 4}, text);
}

const ClassTable<MagicHelpLabel>& MagicHelpLabel::classTable()
{
    using L = MagicHelpLabel;
    static const ClassTable<L> t = [] {
        ClassTable<L> c;
        c.method("getID", [](L& l, Args) { return l.getID(); })
            .method("ChangeId", [](L& l, Args a) { l.ChangeId(arg(a, 0)); return Value(); });
        return c;
    }();
    return t;
}

const ClassTable<MagicHelp>& MagicHelp::classTable()
{
    using M = MagicHelp;
    static const ClassTable<M> t = [] {
        ClassTable<M> c;
        // "new" hands back the object itself, because the registered function has already built
        // it.
        c.method("new", [](M& m, Args) { return Value(m.shared_from_this()); })
            .method("start", [](M& m, Args) { m.start(); return Value(true); })
            .method("showTip", [](M& m, Args) { m.showTip(); return Value(); })
            .method("hideTip", [](M& m, Args) { m.hideTip(); return Value(); })
            .member("lTipIsShown", [](M& m) { return Value(m.lTipIsShown_); })
            .member("nTipSensitivity", [](M& m) { return Value(m.nTipSensitivity_); })
            .member("producerID", [](M& m) { return Value(m.producerID_); });
        return c;
    }();
    return t;
}

void registerToolTipFunctions()
{
    registerFunction("MagicHelp", [](Args) { return Value(std::make_shared<MagicHelp>()); });
    registerFunction("MagicHelpLabel", [](Args) { return Value(std::make_shared<MagicHelpLabel>()); });
    registerFunction("calcAbsolutePosition", [](Args a) {
        return pointValue(calcAbsolutePosition(pointFromValue(arg(a, 0)), partFromValue(arg(a, 1))));
    });
}

}  // namespace zem
