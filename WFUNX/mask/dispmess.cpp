#include "WFUNX/mask/dispmess.h"

#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/shell/windowhelpers.h"
#include "platform/macro/registry.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/guithread.h"

#include <QCoreApplication>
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

// A run on the GUI thread handles no events until it ends, so the window system would never get to map and
// expose the window: its repaints went nowhere. At each repaint (at most ten a second) the events that do
// not come from the user are handled; keys and clicks wait for the run (the window is modal anyway).
void letTheWindowSystemShow() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// What the detail line shows for a detail text: trimmed, then " ...".
std::string lineText(std::string_view detail) { return xb::trimBlanks(detail) + " ..."; }

using Clock = std::chrono::steady_clock;
constexpr auto kRepaintGap = std::chrono::milliseconds(100);
constexpr xbp::XbSize kWindowSize{350, 80};
constexpr xbp::XbSize kLineSize{350, 30};

// The detail line with the state of its throttled repaint.
class ProgressLine : public XbpZemStatic {
public:
    // Paints the detail now when the last repaint is at least the gap old; otherwise the newest detail is
    // painted once the gap has passed (or by the next call after it). A run calls this for every record:
    // the text is only kept here (in the buffer of the one before) and made up for the line when painted.
    void show(std::string_view detail)
    {
        std::unique_lock lock(mu_);
        pending_.assign(detail);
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
    // A run on the GUI thread handles no events meanwhile: the line is painted at once. Another thread
    // hands the text over without waiting, so a GUI thread that waits for it cannot block it.
    void paint(const std::string& detail)
    {
        std::string text = lineText(detail);
        if (!xbp::isGuiThread()) {
            std::weak_ptr<xb::Object> weak = weak_from_this();
            xbp::postToGui([weak, text = std::move(text)] {
                if (auto line = std::dynamic_pointer_cast<ProgressLine>(weak.lock()))
                    line->setCaption(Value(text));
            });
            return;
        }
        setCaption(Value(text));
        letTheWindowSystemShow();
        if (widget())
            widget()->repaint();
    }
    std::mutex mu_;
    std::string pending_, painted_;
    Clock::time_point shown_{};
    bool scheduled_ = false;
};

}  // namespace

namespace {

// Makes the window and its detail line (GUI thread).
void openWindow(const std::shared_ptr<ProgressLine>& line, const std::string& title, xbp::PartRef own, bool hidden)
{
    xbp::PartRef parent = own && own->parent() ? own->parent() : xbp::appDesktop();
    // Centred over the owner (over the screen without one).
    const xbp::PartRef over = own ? own : xbp::appDesktop();
    const xbp::XbPoint o = own ? own->currentPos() : xbp::XbPoint{};
    const xbp::XbSize s = over->currentSize();
    const xbp::XbPoint pos{o.x + (s.w - kWindowSize.w) / 2, o.y + (s.h - kWindowSize.h) / 2};
    auto window = std::make_shared<XbpZemDialog>();
    window->configure(parent, own, pos, kWindowSize, {}, false);
    window->taskList = false;
    window->sysMenu = false;
    window->minButton = false;
    window->maxButton = false;
    window->border = xbe::bd::DLGBORDER;
    window->title = title;
    window->create();
    window->setModalState(xbe::MODALSTATE_APPLICATION);

    auto area = window->drawingArea();
    const xbp::XbSize room = area ? area->currentSize() : kWindowSize;
    line->configure(area, area, {(room.w - kLineSize.w) / 2 + 5, (room.h - kLineSize.h) / 2}, kLineSize, {}, true);
    if (line->caption.isNil())
        line->caption = Value("Initialisierung");
    line->options = xbe::so::CENTER;
    line->RootObject = Value(window);
    line->create();
    if (!hidden) {
        window->setInputFocus();
        window->show();
        window->toFront();
    }
}

void closeWindow(const std::shared_ptr<XbpZemStatic>& line)
{
    auto window = XbpZemDialog::of(line->RootObject);
    if (!window || !window->isCreated())
        return;
    window->setModalState(xbe::MODALSTATE_NONE);
    window->callSlot("close");
    window->hide();
    window->destroy();
}

}  // namespace

Value ZemDispMess(const Value& text, const Value& owner, const Value& hidden)
{
    xbp::PartRef own = xbp::partFromValue(owner);
    if (!own)
        own = std::dynamic_pointer_cast<xbp::XbpPart>(xbp::appWindow());
    auto line = std::make_shared<ProgressLine>();
    const std::string title = text.isString() ? text.asStr() : "";
    if (xbp::isGuiThread()) {
        openWindow(line, title, own, hidden.toBool());
        if (!hidden.toBool())
            letTheWindowSystemShow();
    }
    else
        // The GUI thread makes it when it gets to it; the run does not wait.
        xbp::postToGui([line, title, own, hide = hidden.toBool()] { openWindow(line, title, own, hide); });
    return Value(line);
}

void ZemDispDetails(const Value& text, const Value& line)
{
    if (!line.isObject())
        return;
    if (auto* p = dynamic_cast<ProgressLine*>(line.asObject().get())) {
        if (text.isString())
            p->show(text.asStr());
        else
            p->show(text.toStr());
    }
    else if (auto s = std::dynamic_pointer_cast<xbp::XbpStatic>(xbp::partFromValue(line)))
        s->setCaption(Value(lineText(text.toStr())));
}

void ZemDispMessClose(const Value& line)
{
    auto grp = XbpZemStatic::of(line);
    if (!grp)
        return;
    if (xbp::isGuiThread())
        closeWindow(grp);
    else
        xbp::postToGui([grp] { closeWindow(grp); });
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
