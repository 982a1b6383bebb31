/*
 * Draws a progress bar, and if wanted its percentage in a window title, while keeping the painting
 * on the GUI thread. init stores what the caller gave, createBar works out the rest, creates the
 * control and starts a waiting thread. That thread posts a repaint whenever wake is called or the
 * wait runs out, and display then draws from the current count. rangeMu_ guards the range values
 * and sigMu_ the stop and raise flags. destroy ends the thread before it touches the control, and
 * createBar can start a new one afterwards.
 */
#include "WFUNX/controls/progressbar.h"

#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/registry.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/graphics.h"
#include "platform/xbp/guithread.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <tuple>

namespace zem {

using namespace xb;
using namespace xb::xbp;

namespace {

// The tallest bar NewProgBar makes (a window is never taller).
constexpr int kMaxBarHeight = 100000;

// A window's drawing area: its children's parent and the area bars are placed in.
PartRef drawingAreaOf(const PartRef& window)
{
    if (auto d = std::dynamic_pointer_cast<XbpDialog>(window))
        return d->drawingArea();
    return window;
}

// The title is fetched by method name, so any object with a getTitle method will do; the result
// stays nil if window is no object.
Value titleOf(const Value& window)
{
    Value t;
    if (window.isObject())
        window.asObject()->callMethod("getTitle", {}, t);
    return t;
}

void setTitleOf(const Value& window, const std::string& title)
{
    Value ignored;
    Value args[] = {Value(title)};
    if (window.isObject())
        window.asObject()->callMethod("setTitle", Args(args, 1), ignored);
}

// For these three helpers a value of another type counts as not given, which lets createBar choose
// a default.
std::optional<XbPoint> optPoint(const Value& v)
{
    return v.isArray() ? std::optional<XbPoint>(pointFromValue(v)) : std::nullopt;
}
std::optional<XbSize> optSize(const Value& v)
{
    return v.isArray() ? std::optional<XbSize>(sizeFromValue(v)) : std::nullopt;
}
std::optional<bool> optBool(const Value& v)
{
    return v.isLogical() ? std::optional<bool>(v.asBool()) : std::nullopt;
}

}  // namespace

PartRef rootWindowPart()
{
    return partFromValue(ZemDef().get(ZD::ZemMainDialog));
}

ProgressBar::ProgressBar()
{
    type = xbe::st::RAISEDBOX;
}

// A std::thread still joinable when it is destroyed ends the program, and the loop uses members of
// this object, so it must have finished first.
ProgressBar::~ProgressBar()
{
    {
        // Setting the flag under the lock keeps the loop from testing it just before the change
        // and then sleeping through the notification.
        std::lock_guard lock(sigMu_);
        stop_ = true;
    }
    sig_.notify_all();
    if (waiter_.joinable())
        waiter_.join();
}

void ProgressBar::init(PartRef parent, PartRef owner, std::optional<XbPoint> pos, std::optional<XbSize> size,
                       Value pp, std::optional<bool> visible)
{
    if (!parent)
        parent = rootWindowPart();
    if (!owner)
        owner = rootWindowPart();
    // configure below stores zeros for whatever is absent. These flags let createBar tell a real
    // value from such a filler.
    posGiven_ = pos.has_value();
    sizeGiven_ = size.has_value();
    visibleGiven_ = visible.has_value();
    configure(parent, owner, pos.value_or(XbPoint{}), size.value_or(XbSize{}), std::move(pp), visible.value_or(false));
    type = xbe::st::RAISEDBOX;
    // Painting happens where the control's paint events are handled: the GUI thread.
    setSlot("paint", [](const Value&, const Value&, XbpPart& self) {
        static_cast<ProgressBar&>(self).display();
        return Value();
    });
}

void ProgressBar::createBar(PartRef parent, PartRef owner, std::optional<XbPoint> pos, std::optional<XbSize> size,
                            Value pp, std::optional<bool> visible)
{
    // An argument wins over what init stored, and the main window is the last resort.
    parent = parent ? parent : this->parent() ? this->parent() : rootWindowPart();
    owner = owner ? owner : this->owner() ? this->owner() : rootWindowPart();
    // Only values that init was really given are reused; the others stay empty and are worked out
    // below.
    if (!pos && posGiven_)
        pos = currentPos();
    if (!size && sizeGiven_)
        size = currentSize();
    if (!visible && visibleGiven_)
        visible = isVisible();
    if (pp.isNil())
        pp = presParams_;
    if (Statusbar) {
        // In the status row the bar fills its parent from the corner. Elsewhere it takes the size
        // from ProgressSize and is centred in the owner's drawing area.
        if (!size)
            size = parent ? parent->currentSize() : XbSize{};
        if (!pos)
            pos = XbPoint{0, 0};
        type = xbe::st::RECESSEDBOX;
    } else {
        if (!size)
            size = sizeFromValue(ProgressSize(Value(), owner));
        if (!pos) {
            PartRef area = drawingAreaOf(owner);
            pos = pointFromValue(CenterPos(sizeValue(*size), sizeValue(area ? area->currentSize() : XbSize{})));
        }
    }
    configure(parent, owner, *pos, *size, std::move(pp), visible.value_or(false));
    if (parent)
        parent->show();
    XbpStatic::create();
    {
        // Clears what an earlier destroy left behind; with stop_ still true a new thread would end
        // at once.
        std::lock_guard lock(sigMu_);
        stop_ = false;
        raised_ = false;
    }
    // A second create while the thread is running keeps that thread.
    if (!waiter_.joinable())
        waiter_ = std::thread([this] { waitLoop(); });
    // What the display thread's start did: the bar shows once it runs.
    show();
}

bool ProgressBar::create()
{
    createBar();
    return isCreated();
}

// Holds the lock except while it waits or posts. A timeout leads to a repaint just as a wake-up
// does, so the bar is refreshed even if nobody calls wake.
void ProgressBar::waitLoop()
{
    std::unique_lock lock(sigMu_);
    while (!stop_) {
        // maxWait counts hundredths of a second: 50 waits 500 milliseconds. It is read anew each
        // round, so a change takes effect with the next wait.
        const auto wait = std::chrono::milliseconds(static_cast<long long>(maxWait.load() * 10));
        // The condition is tested before sleeping, so a wake-up raised during the last repaint
        // request is not lost.
        sig_.wait_for(lock, wait, [this] { return raised_ || stop_; });
        raised_ = false;
        if (stop_)
            break;
        // Released while posting, so that wake and destroy are not held up.
        lock.unlock();
        requestRepaint();
        lock.lock();
        // Tested after the repaint was requested, so the last state is still drawn.
        if (terminated_)
            break;
    }
}

void ProgressBar::wake()
{
    {
        std::lock_guard lock(sigMu_);
        raised_ = true;
    }
    sig_.notify_one();
}

void ProgressBar::requestRepaint()
{
    // One repaint waits at a time: wake-ups faster than the GUI thread paints merge.
    if (repaintPending_.exchange(true))
        return;
    // Not self(): the display thread may get here while the last owner lets the bar go.
    std::weak_ptr<Object> weak = weak_from_this();
    postToGui([weak] {
        if (auto me = std::dynamic_pointer_cast<ProgressBar>(weak.lock())) {
            // Cleared before painting: a wake-up that arrives during display can then post another
            // repaint. If the bar is already gone, the lock fails and nothing happens.
            me->repaintPending_ = false;
            me->display();
        }
    });
}

void ProgressBar::destroy()
{
    {
        std::lock_guard lock(sigMu_);
        stop_ = true;
    }
    sig_.notify_all();
    if (waiter_.joinable()) {
        // A thread cannot join itself. When destroy is called from the waiting thread, that thread
        // is detached and ends through stop_.
        if (waiter_.get_id() == std::this_thread::get_id())
            waiter_.detach();
        else
            waiter_.join();
    }
    // Comes after the thread has stopped, so no new request from the loop can follow. The title is
    // put back only if one was saved.
    onGui([this] {
        if (TitleObj.isObject() && TitleOrginal.isString())
            setTitleOf(TitleObj, TitleOrginal.asStr());
        // Only the status-row field is there for the bar alone; a window the bar stands in stays.
        if (Statusbar)
            if (auto p = parent())
                p->hide();
        hide();
        XbpPart::destroy();
    });
}

// The copy for the caller is made while the lock is held, so it cannot read a value that is just
// being changed.
Value ProgressBar::locked(const Value& member) const
{
    std::lock_guard lock(rangeMu_);
    return member;
}

void ProgressBar::setRangeEnd(const Value& v, bool low)
{
    Value start;
    {
        std::lock_guard lock(rangeMu_);
        Value& end = low ? minimum_ : maximum_;
        Value& other = low ? maximum_ : minimum_;
        // An end beyond the other one swaps the two.
        const bool swap = other.isNumeric() && v.isNumeric() && (low ? v.asNum() > other.asNum() : v.asNum() < other.asNum());
        if (swap) {
            end = other;
            other = v;
        } else {
            end = v;
        }
        start = minimum_;
    }
    // A new range starts the count again at its lower end. The call stands outside the block
    // because setCurrent takes rangeMu_ itself.
    setCurrent(start);
}

void ProgressBar::setCurrent(const Value& v)
{
    if (!v.isNumeric())
        return;
    std::lock_guard lock(rangeMu_);
    current_value_ = v;
    if (minimum_.isNumeric() && maximum_.isNumeric()) {
        // The step is a hundredth of the range in whole numbers, and at least 1: 0 to 1000 gives
        // 10, while 0 to 50 gives 0.5, cut to 0 and raised to 1.
        const double e = std::trunc((maximum_.asNum() - minimum_.asNum()) / 100);
        every_ = e > 0 ? e : 1;
        current_ = v.asNum();
    }
}

void ProgressBar::increment(const Value& step)
{
    increment(step.isNumeric() ? step.asNum() : 1.0);
}

// True if the whole part of the remainder is 0: with e = 10 that holds for 20 and 20.5 but not for
// 21. An e of 0 makes the remainder NaN and the answer false.
bool ProgressBar::wakesAtFraction(double c, double e)
{
    return std::trunc(std::fmod(c, e)) == 0;
}

double ProgressBar::ProgressProz() const
{
    const Value top = maximum();
    // An empty range has nothing to show.
    if (!top.isNumeric() || top.asNum() == 0)
        return 0;
    // A count of 30 with a maximum of 200 gives 30 / 2 = 15. Only the upper end is limited here.
    return std::min(100.0, currentCount() / (top.asNum() / 100));
}

void ProgressBar::display()
{
    // From another thread the call becomes a posted repaint and returns before anything is drawn.
    if (!isGuiThread()) {
        requestRepaint();
        return;
    }
    // A posted repaint may arrive when the control no longer exists.
    if (!isCreated())
        return;
    auto ps = lockPresSpace(*this);
    if (ps)
        displayHoriz(*ps, currentSize());
}

void ProgressBar::displayHoriz(XbpPresSpace& ps, XbSize size)
{
    const double w = size.w, h = size.h;
    const double p = ProgressProz();
    auto area = [&ps](int colour) { ps.setAttrArea(Value::array({Value(colour)})); };
    // The background is filled once and FillBox remembers it; later calls paint only the bar over
    // it. Setting FillBox to false has it filled again.
    if (!FillBox) {
        area(Statusbar ? xbe::clr::WHITE : xbe::clr::BACKGROUND);
        if (Statusbar)
            ps.box({1, 1}, {w - 1, h}, gra::FILL);
        else
            ps.box({4, 2}, {w - 4, h - 4}, gra::FILL);
        FillBox = true;
    }
    GraPoint start = Statusbar ? GraPoint{1, 1} : GraPoint{4, 2};
    // A position set from outside replaces the default starting corner.
    if (LAst_X_Pos.isArray()) {
        XbPoint s = pointFromValue(LAst_X_Pos);
        start = {double(s.x), double(s.y)};
    }
    GraPoint end;
    // The shape decides the direction: wider than high grows to the right, anything else along its
    // height. A 15 x 200 bar at 50 percent is filled up to 100.
    if (w > h) {
        double d = w / 100 * p;
        if (Statusbar) {
            if (d < 0)
                d = 1;
            end = {d - 1, h};
        } else {
            // At width 200 and 25 percent the bar ends at 50 - 4 = 46. At 1 percent the result is
            // -2, so the end is set to 4, the default starting x, and the box has no width.
            d -= 4;
            if (d < 0)
                d = 4;
            end = {d, h - 4};
        }
    } else {
        end = {w, h / 100 * p};
    }
    area(color);
    ps.box(start, end, gra::FILL);
    if (TitleObj.isObject())
        showPercentInTitle(p);
}

void ProgressBar::showPercentInTitle(double percent)
{
    // The title is saved before the first percentage overwrites it. Later ones are then put before
    // the original, "26% Import" and not "26% 25% Import", and destroy can restore it.
    if (TitleOrginal.isNil())
        TitleOrginal = titleOf(TitleObj);
    const std::string original = TitleOrginal.isString() ? TitleOrginal.asStr() : std::string();
    setTitleOf(TitleObj, std::to_string(static_cast<long long>(std::round(percent))) + "% " + original);
}

ProgressBar& ProgressBar::setBarSize(XbSize size)
{
    const XbSize now = currentSize();
    // Paints over the old bar while the old size still applies; the drawing space is released at
    // the end of this block, before the size changes.
    if (auto ps = lockPresSpace(*this)) {
        ps->setAttrArea(Value::array({Value(xbe::clr::WHITE)}));
        ps->box({1, 1}, {double(now.w - 2), double(now.h - 2)}, gra::FILL);
    }
    setSize(size);
    return *this;
}

// A given array is returned unchanged. Otherwise the bar takes half the width of the owner's area
// and at most 30 in height: 400 x 100 gives 200 x 30, and an area 20 high gives 18. Neither side
// falls below 1.
Value ProgressBar::ProgressSize(const Value& size, PartRef owner)
{
    if (!owner)
        owner = rootWindowPart();
    XbSize s;
    if (size.isArray()) {
        s = sizeFromValue(size);
    } else {
        PartRef area = drawingAreaOf(owner);
        const XbSize in = area ? area->currentSize() : XbSize{};
        s.w = in.w / 2 > 0 ? in.w / 2 : 1;
        s.h = in.h > 30 ? 30 : in.h - 2 > 0 ? in.h - 2 : 1;
    }
    // For 200 x 30 this is 200 / 31, cut to 6. The test for a negative height keeps the divisor at
    // 1 or more.
    squares_ = s.h >= 0 ? int(s.w / (double(s.h) + 1)) : 1;
    return size.isArray() ? size : sizeValue(s);
}

std::shared_ptr<ProgressBar> NewProgBar(const PartRef& dialog, const Value& height)
{
    auto bar = std::make_shared<ProgressBar>();
    const XbSize outer = dialog ? dialog->currentSize() : XbSize{};
    // The bar's height is the given one less 25, within what a window can be (a stored text may pass
    // anything: no number is taken beyond the range of a size).
    const double given = height.isNumeric() ? height.asNum() : double(outer.h - 5);
    // NaN has to be sorted out first, since it cannot be converted to an int. The lower limit of
    // 25 keeps a clamped height from turning negative below. A window 400 high without a given
    // height yields 395 and so a bar of 370.
    const int h = std::isnan(given) ? outer.h - 5 : int(std::clamp(given, 25.0, double(kMaxBarHeight)));
    // A strip 15 wide, 5 pixels from the right edge of the window; being narrow, it is normally
    // drawn as a vertical bar. The null owner becomes the main window in init.
    bar->init(drawingAreaOf(dialog), nullptr, XbPoint{outer.w - 20, 5}, XbSize{15, h - 25});
    bar->create();
    return bar;
}

const ClassTable<ProgressBar>& ProgressBar::classTable()
{
    using B = ProgressBar;
    static const ClassTable<B> t = [] {
        ClassTable<B> c;
        // Shared by new, init and create, which take the same six arguments: parent, owner,
        // position, size, presentation parameters and visibility.
        auto sixArgs = [](B& b, Args a, bool create) {
            auto args = std::make_tuple(partFromValue(arg(a, 0)), partFromValue(arg(a, 1)), optPoint(arg(a, 2)),
                                        optSize(arg(a, 3)), arg(a, 4), optBool(arg(a, 5)));
            if (create)
                std::apply([&b](auto&&... x) { b.createBar(x...); }, args);
            else
                std::apply([&b](auto&&... x) { b.init(x...); }, args);
        };
        c.method("new", [sixArgs](B& b, Args a) { sixArgs(b, a, false); return Value(b.self()); })
            .method("init", [sixArgs](B& b, Args a) { sixArgs(b, a, false); return Value(); })
            .method("create", [sixArgs](B& b, Args a) { sixArgs(b, a, true); return Value(); })
            .method("destroy", [](B& b, Args) { b.destroy(); return Value(b.self()); })
            .method("terminate", [](B& b, Args) { b.terminate(); return Value(); })
            .method("Isterminated", [](B& b, Args) { return Value(b.Isterminated()); })
            .method("increment", [](B& b, Args a) { b.increment(arg(a, 0)); return Value(); })
            .method("ProgressProz", [](B& b, Args) { return Value(b.ProgressProz()); })
            .method("display", [](B& b, Args) { b.display(); return Value(); })
            .method("setSize", [](B& b, Args a) {
                // Without a usable size argument the current size serves as the fallback.
                b.setBarSize(sizeFromValue(arg(a, 0), b.currentSize()));
                return Value(b.self());
            })
            .method("ProgressSize", [](B& b, Args a) { return b.ProgressSize(arg(a, 0), partFromValue(arg(a, 1))); })
            .method("ProgressReSize", [](B&, Args) { return Value(); })
            .member("minimum", [](B& b) { return b.minimum(); }, [](B& b, const Value& v) { b.setMinimum(v); })
            .member("maximum", [](B& b) { return b.maximum(); }, [](B& b, const Value& v) { b.setMaximum(v); })
            .member("current", [](B& b) { return b.current(); }, [](B& b, const Value& v) { b.setCurrent(v); })
            .member("maxWait", [](B& b) { return Value(b.maxWait.load()); },
                    [](B& b, const Value& v) { b.maxWait = v.toNum(); })
            .member("color", [](B& b) { return Value(b.color.load()); },
                    [](B& b, const Value& v) { b.color = int(v.toNum()); })
            .member("Thread", [](B& b) { return b.displayRunning() ? Value(true) : Value(); })
            .member("Percent", [](B& b) { return b.Percent; }, [](B& b, const Value& v) { b.Percent = v; })
            .member("Title", [](B& b) { return Value(b.Title); }, [](B& b, const Value& v) { b.Title = v.toStr(); })
            .member("TitleObj", [](B& b) { return b.TitleObj; }, [](B& b, const Value& v) { b.TitleObj = v; })
            .member("TitleOrginal", [](B& b) { return b.TitleOrginal; },
                    [](B& b, const Value& v) { b.TitleOrginal = v; })
            .member("FillBox", [](B& b) { return Value(b.FillBox); },
                    [](B& b, const Value& v) { b.FillBox = v.toBool(); })
            .member("LAst_X_Pos", [](B& b) { return b.LAst_X_Pos; }, [](B& b, const Value& v) { b.LAst_X_Pos = v; })
            .member("Statusbar", [](B& b) { return Value(b.Statusbar); },
                    [](B& b, const Value& v) { b.Statusbar = v.toBool(); });
        return c;
    }();
    return t;
}

void registerProgressBarFunctions()
{
    // Returns a bare object that still needs init or create, whereas NewProgBar below returns a
    // bar already created in its window.
    registerFunction("ProgressBar", [](Args) { return Value(std::make_shared<ProgressBar>()); });
    registerFunction("NewProgBar", [](Args a) {
        auto bar = NewProgBar(partFromValue(arg(a, 0)), arg(a, 1));
        return Value(bar->self());
    });
}

}  // namespace zem
