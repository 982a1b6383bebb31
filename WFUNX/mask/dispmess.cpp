#include "WFUNX/mask/dispmess.h"

#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/shell/windowhelpers.h"
#include "platform/macro/registry.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/guithread.h"

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <mutex>

namespace zem {

using xb::arg;
using xb::Args;
namespace xbe = xb::xbe;
namespace xbp = xb::xbp;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRepaintGap = std::chrono::milliseconds(100);
constexpr xbp::XbSize kWindowSize{350, 80};
constexpr xbp::XbSize kLineSize{350, 30};

// The detail line with the state of its throttled repaint.
class ProgressLine : public XbpZemStatic {
public:
    // Paints text now when the last repaint is at least the gap old; otherwise the newest text is painted
    // once the gap has passed (or by the next call after it).
    void show(std::string text)
    {
        std::unique_lock lock(mu_);
        pending_ = std::move(text);
        const auto now = Clock::now();
        if (now - shown_ >= kRepaintGap) {
            shown_ = now;
            painted_ = pending_;
            lock.unlock();
            paint(painted_);
            return;
        }
        if (scheduled_)
            return;
        scheduled_ = true;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kRepaintGap - (now - shown_));
        std::weak_ptr<xb::Object> weak = weak_from_this();
        xbp::postToGui([weak, wait] {
            QTimer::singleShot(int(wait.count()) + 1, [weak] {
                if (auto line = std::dynamic_pointer_cast<ProgressLine>(weak.lock()))
                    line->flush();
            });
        });
    }

private:
    void flush()
    {
        std::unique_lock lock(mu_);
        scheduled_ = false;
        if (pending_ == painted_)
            return;
        shown_ = Clock::now();
        painted_ = pending_;
        lock.unlock();
        paint(painted_);
    }
    // A run on the GUI thread handles no events meanwhile: the line is painted at once.
    void paint(const std::string& text)
    {
        setCaption(Value(text));
        if (xbp::isGuiThread() && widget())
            widget()->repaint();
    }
    std::mutex mu_;
    std::string pending_, painted_;
    Clock::time_point shown_{};
    bool scheduled_ = false;
};

}  // namespace

Value ZemDispMess(const Value& text, const Value& owner, const Value& hidden)
{
    xbp::PartRef own = xbp::partFromValue(owner);
    if (!own)
        own = std::dynamic_pointer_cast<xbp::XbpPart>(xbp::appWindow());
    xbp::PartRef parent = own && own->parent() ? own->parent() : xbp::appDesktop();
    // Centred over the owner (over the screen without one).
    xbp::XbPoint pos{0, 0};
    if (own) {
        const xbp::XbPoint o = own->currentPos();
        const xbp::XbSize s = own->currentSize();
        pos = {o.x + (s.w - kWindowSize.w) / 2, o.y + (s.h - kWindowSize.h) / 2};
    }
    auto window = std::make_shared<XbpZemDialog>();
    window->configure(parent, own, pos, kWindowSize, {}, false);
    window->taskList = false;
    window->sysMenu = false;
    window->minButton = false;
    window->maxButton = false;
    window->border = xbe::bd::DLGBORDER;
    window->title = text.isString() ? text.asStr() : "";
    window->create();
    window->setModalState(xbe::MODALSTATE_APPLICATION);

    auto area = window->drawingArea();
    const xbp::XbSize room = area ? area->currentSize() : kWindowSize;
    auto line = std::make_shared<ProgressLine>();
    line->configure(area, area, {(room.w - kLineSize.w) / 2 + 5, (room.h - kLineSize.h) / 2}, kLineSize, {}, true);
    line->caption = Value("Initialisierung");
    line->options = xbe::so::CENTER;
    line->RootObject = Value(window);
    line->create();
    if (!hidden.toBool()) {
        window->setInputFocus();
        window->show();
        window->toFront();
    }
    return Value(line);
}

void ZemDispDetails(const Value& text, const Value& line)
{
    const std::string shown = xb::trimBlanks(text.toStr()) + " ...";
    if (auto p = std::dynamic_pointer_cast<ProgressLine>(xbp::partFromValue(line)))
        p->show(shown);
    else if (auto s = std::dynamic_pointer_cast<xbp::XbpStatic>(xbp::partFromValue(line)))
        s->setCaption(Value(shown));
}

void ZemDispMessClose(const Value& line)
{
    auto grp = XbpZemStatic::of(line);
    if (!grp)
        return;
    auto window = XbpZemDialog::of(grp->RootObject);
    if (!window)
        return;
    window->setModalState(xbe::MODALSTATE_NONE);
    window->callSlot("close");
    window->hide();
    window->destroy();
    grp->RootObject = Value();
}

void registerDispMessFunctions()
{
    xb::registerFunction("ZemDispMess", [](Args a) { return ZemDispMess(arg(a, 0), arg(a, 1), arg(a, 2)); });
    xb::registerFunction("ZemDispDetails", [](Args a) {
        ZemDispDetails(arg(a, 0), arg(a, 1));
        return Value();
    });
    xb::registerFunction("ZemDispMessClose", [](Args a) {
        ZemDispMessClose(arg(a, 0));
        return Value();
    });
}

}  // namespace zem
