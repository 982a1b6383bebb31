// The progress bar: a run (often a worker) counts steps, a display thread of the bar wakes about once
// per percent and has the bar repainted on the GUI thread. Free-standing in a window, or in status-row
// mode filling its parent (the progress field of a mask's status row).
#pragma once

#include "platform/xbp/controls.h"

#include <atomic>
#include <condition_variable>
#include <optional>
#include <thread>

namespace xb::xbp {
class XbpPresSpace;
}

namespace zem {

using xb::Value;
using xb::xbp::PartRef;
using xb::xbp::XbPoint;
using xb::xbp::XbSize;

class ProgressBar : public xb::xbp::PartClass<ProgressBar, xb::xbp::XbpStatic> {
public:
    ProgressBar();
    ~ProgressBar() override;
    std::string className() const override { return "ProgressBar"; }
    static const xb::ClassTable<ProgressBar>& classTable();

    // new(parent, owner, pos, size, pp, visible): parent and owner default to the root window.
    void init(PartRef parent = {}, PartRef owner = {}, std::optional<XbPoint> pos = {},
              std::optional<XbSize> size = {}, Value pp = {}, std::optional<bool> visible = {});
    // create(…): what neither new nor create gave is filled in (status row: the parent's size at {0, 0};
    // else ProgressSize centred in the owner's drawing area); shows the parent, starts the display thread.
    void createBar(PartRef parent = {}, PartRef owner = {}, std::optional<XbPoint> pos = {},
                   std::optional<XbSize> size = {}, Value pp = {}, std::optional<bool> visible = {});
    bool create() override;
    // Ends and joins the display thread, gives the title window its title back, hides a status-row
    // field and destroys the bar. Any thread.
    void destroy();
    void terminate() { terminated_ = true; }
    bool Isterminated() const { return terminated_; }

    // The assignment rules of the three range members.
    void setMinimum(const Value& v) { setRangeEnd(v, true); }
    void setMaximum(const Value& v) { setRangeEnd(v, false); }
    void setCurrent(const Value& v);
    Value minimum() const { return locked(minimum_); }
    Value maximum() const { return locked(maximum_); }
    Value current() const { return locked(current_value_); }

    // Counts steps (no argument or not a number: 1); wakes the display thread once per `every` steps.
    void increment(const Value& step = Value());
    void increment(double step)
    {
        const double c = current_.fetch_add(step, std::memory_order_relaxed) + step;
        if (wakesAt(c))
            wake();
    }
    double ProgressProz() const;

    // Paints the bar (on the GUI thread; called elsewhere it has the GUI thread do it).
    void display();
    void displayHoriz(xb::xbp::XbpPresSpace& ps, XbSize size);
    ProgressBar& setBarSize(XbSize size);
    Value ProgressSize(const Value& size, PartRef owner = {});

    double every() const { return every_.load(std::memory_order_relaxed); }
    double currentCount() const { return current_.load(std::memory_order_relaxed); }
    int squares() const { return squares_; }
    bool displayRunning() const { return waiter_.joinable(); }

    // Exported members.
    std::atomic<double> maxWait{100};
    std::atomic<int> color{-32};
    Value Percent;
    std::string Title;
    Value TitleObj;
    Value TitleOrginal;
    bool FillBox = false;
    Value LAst_X_Pos;
    bool Statusbar = false;

private:
    static constexpr double kNarrow = 4294967296.0;
    bool wakesAt(double c) const
    {
        // Counts of whole steps within 32 bits take the short way (a narrow division).
        const double e = every_.load(std::memory_order_relaxed);
        if (c >= 0 && c < kNarrow && e < kNarrow) {
            const auto ci = static_cast<unsigned>(c);
            const auto ei = static_cast<unsigned>(e);
            if (double(ci) == c && double(ei) == e)
                return ci % ei == 0;
        }
        return wakesAtFraction(c, e);
    }
    static bool wakesAtFraction(double c, double e);
    void setRangeEnd(const Value& v, bool low);
    Value locked(const Value& member) const;
    void wake();
    void waitLoop();
    void requestRepaint();
    void setEvery();
    void showPercentInTitle(double percent);

    mutable std::mutex rangeMu_;  // minimum, maximum, current
    Value minimum_{0.0};
    Value maximum_{100.0};
    Value current_value_{0.0};
    std::atomic<double> every_{1};
    std::atomic<double> current_{0};
    std::atomic<bool> terminated_{false};
    int squares_ = 1;

    bool posGiven_ = false;
    bool sizeGiven_ = false;
    bool visibleGiven_ = false;

    // The display thread: waits for a wake-up or maxWait, then has the GUI thread repaint.
    std::thread waiter_;
    std::mutex sigMu_;
    std::condition_variable sig_;
    bool raised_ = false;
    bool stop_ = false;
    std::atomic<bool> repaintPending_{false};
};

// A narrow vertical bar at the right edge of a dialog's drawing area.
std::shared_ptr<ProgressBar> NewProgBar(const PartRef& dialog, const Value& height = Value());

// The application's root window (ZemMainDialog of the context).
PartRef rootWindowPart();

void registerProgressBarFunctions();

}  // namespace zem
