#include "platform/xbp/eventqueue.h"

#include "platform/macro/error.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/part.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <map>

namespace xb::xbp {
namespace {

struct ThreadEvents {
    EventQueueRef queue;
    AppEventRec last;
    ObjectRef appWindow;
    int keyState = 0;  // of the last input event taken
};
thread_local ThreadEvents t_events;

// The last event each thread took, for threads that watch another one (tool tips watch the GUI thread).
std::mutex g_lastMu;
std::map<int, AppEventRec> g_last;

void noteTaken(const AppEventRec& ev)
{
    t_events.last = ev;
    if (ev.keyState >= 0)
        t_events.keyState = ev.keyState;
    // A wait that timed out took nothing: a watcher still sees the event taken before it.
    if (ev.event == xbe::None)
        return;
    std::lock_guard lock(g_lastMu);
    g_last[threadId()] = ev;
}

void wakeGui()
{
    if (auto* app = QCoreApplication::instance())
        if (auto* d = QAbstractEventDispatcher::instance(app->thread()))
            d->wakeUp();
}

// Whether anything can still post to this thread's queue while it waits: a queued event, a part of this
// thread not destroyed, a holder of the queue that is not a part (another thread; the caller's own
// reference and the thread's make two), or, on the GUI thread, a shown window whose input and timers the
// wait processes. Parts are counted apart: a destroyed window that the last event taken keeps alive
// still holds the queue. Another thread keeps counting the application as a source: the window list is
// the GUI thread's to read.
bool hasEventSource(const EventQueueRef& queue)
{
    if (queue->size() > 0 || queue->liveParts() > 0 || queue.use_count() - queue->heldByParts() > 2)
        return true;
    if (!QCoreApplication::instance())
        return false;
    if (!isGuiThread())
        return true;
    for (const QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible())
            return true;
    return false;
}

}  // namespace

void EventQueue::post(AppEventRec ev)
{
    {
        std::lock_guard lock(mu_);
        items_.push_back(std::move(ev));
    }
    cv_.notify_all();
    if (gui_ && !isGuiThread())
        wakeGui();
}

bool EventQueue::tryTake(AppEventRec& out)
{
    std::lock_guard lock(mu_);
    if (items_.empty())
        return false;
    out = std::move(items_.front());
    items_.pop_front();
    return true;
}

bool EventQueue::take(AppEventRec& out, std::optional<std::chrono::steady_clock::time_point> deadline)
{
    using namespace std::chrono;
    if (gui_ && isGuiThread()) {
        // Queued events come first; Qt's events are processed while the queue is empty.
        for (;;) {
            if (tryTake(out))
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (tryTake(out))
                return true;
            auto now = steady_clock::now();
            if (deadline && now >= *deadline)
                return false;
            // A timer ends the wait at the deadline; a post from another thread wakes the dispatcher.
            QTimer timer;
            timer.setSingleShot(true);
            if (deadline)
                timer.start(int(std::min<long long>(duration_cast<milliseconds>(*deadline - now).count(), 1 << 30)) + 1);
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
    }
    std::unique_lock lock(mu_);
    auto ready = [this] { return !items_.empty(); };
    if (deadline) {
        if (!cv_.wait_until(lock, *deadline, ready))
            return false;
    } else {
        cv_.wait(lock, ready);
    }
    out = std::move(items_.front());
    items_.pop_front();
    return true;
}

bool EventQueue::peek(AppEventRec& out) const
{
    std::lock_guard lock(mu_);
    if (items_.empty())
        return false;
    out = items_.front();
    return true;
}

size_t EventQueue::size() const
{
    std::lock_guard lock(mu_);
    return items_.size();
}

EventQueueRef currentEventQueue()
{
    if (!t_events.queue) {
        t_events.queue = std::make_shared<EventQueue>();
        t_events.queue->gui_ = isGuiThread();
    }
    return t_events.queue;
}

int appEvent(Value& mp1, Value& mp2, ObjectRef& obj, double timeoutHundredths)
{
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (timeoutHundredths > 0)  // also false for NaN
        deadline = std::chrono::steady_clock::now() +
                   std::chrono::microseconds(static_cast<long long>(
                       std::min(timeoutHundredths, kMaxAppEventTimeout) * 10000.0));
    EventQueueRef queue = currentEventQueue();
    AppEventRec ev;
    // With no event source a wait without a limit would never end.
    if (!deadline && !hasEventSource(queue)) {
        xb::raiseError(makeError(eg::UNSUPPORTED, 0, "AppEvent", "no event source: the wait would never end"));
        ev = {};
    } else if (!queue->take(ev, deadline)) {
        ev = {};
    }
    mp1 = ev.mp1;
    mp2 = ev.mp2;
    obj = ev.obj;
    noteTaken(ev);
    return ev.event;
}

bool postAppEvent(int event, Value mp1, Value mp2, ObjectRef obj)
{
    EventQueueRef q;
    if (auto* part = dynamic_cast<XbpPart*>(obj.get()))
        q = part->eventQueue();
    if (!q)
        q = currentEventQueue();
    q->post({event, std::move(mp1), std::move(mp2), std::move(obj)});
    return true;
}

bool postInputEvent(int event, Value mp1, Value mp2, ObjectRef obj, int keyState)
{
    EventQueueRef q;
    if (auto* part = dynamic_cast<XbpPart*>(obj.get()))
        q = part->eventQueue();
    if (!q)
        q = currentEventQueue();
    q->post({event, std::move(mp1), std::move(mp2), std::move(obj), std::max(0, keyState)});
    return true;
}

int appKeyState(int key)
{
    int modifier = 0;
    switch (key) {
    case xbe::vk(0x10): case xbe::vk(0xA0): case xbe::vk(0xA1): modifier = xbe::K_Shift; break;
    case xbe::vk(0x11): case xbe::vk(0xA2): case xbe::vk(0xA3): modifier = xbe::K_Ctrl; break;
    case xbe::vk(0x12): case xbe::vk(0xA4): case xbe::vk(0xA5): modifier = xbe::K_Alt; break;
    default: return 0;
    }
    return (t_events.keyState & modifier) ? 1 : 0;
}

namespace {
int report(const AppEventRec& ev, Value* mp1, Value* mp2, ObjectRef* obj)
{
    if (mp1)
        *mp1 = ev.mp1;
    if (mp2)
        *mp2 = ev.mp2;
    if (obj)
        *obj = ev.obj;
    return ev.event;
}
}  // namespace

int nextAppEvent(Value* mp1, Value* mp2, ObjectRef* obj)
{
    AppEventRec ev;
    currentEventQueue()->peek(ev);
    return report(ev, mp1, mp2, obj);
}

int lastAppEvent(Value* mp1, Value* mp2, ObjectRef* obj, int thread)
{
    if (thread == 0)
        return report(t_events.last, mp1, mp2, obj);
    AppEventRec ev;
    {
        std::lock_guard lock(g_lastMu);
        if (auto it = g_last.find(thread); it != g_last.end())
            ev = it->second;
    }
    return report(ev, mp1, mp2, obj);
}

void dispatchAppEvent(const AppEventRec& ev)
{
    if (!ev.obj)
        return;
    if (auto* part = dynamic_cast<XbpPart*>(ev.obj.get())) {
        part->handleEvent(ev.event, ev.mp1, ev.mp2);
        return;
    }
    Value args[] = {Value(ev.event), ev.mp1, ev.mp2};
    Value ignored;
    ev.obj->callMethod("handleEvent", Args(args, 3), ignored);
}

namespace {
std::mutex g_keyHandlersMu;
std::map<int, Value> g_keyHandlers;
}  // namespace

Value setAppEvent(int key)
{
    std::lock_guard lock(g_keyHandlersMu);
    auto it = g_keyHandlers.find(key);
    return it == g_keyHandlers.end() ? Value() : it->second;
}

Value setAppEvent(int key, const Value& handler)
{
    std::lock_guard lock(g_keyHandlersMu);
    Value old;
    if (auto it = g_keyHandlers.find(key); it != g_keyHandlers.end()) {
        old = it->second;
        g_keyHandlers.erase(it);
    }
    if (!handler.isNil())
        g_keyHandlers[key] = handler;
    return old;
}

int dispatchPendingEvents(const std::function<void(const AppEventRec&)>& dispatch)
{
    if (isGuiThread())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    int n = 0;
    AppEventRec ev;
    auto q = currentEventQueue();
    auto now = std::chrono::steady_clock::now();
    while (q->take(ev, now)) {
        noteTaken(ev);
        if (dispatch)
            dispatch(ev);
        else
            dispatchAppEvent(ev);
        ++n;
        if (isGuiThread())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return n;
}

ObjectRef setAppWindow(ObjectRef window)
{
    auto old = t_events.appWindow;
    if (window)
        t_events.appWindow = std::move(window);
    return old;
}

ObjectRef appWindow() { return t_events.appWindow; }

}  // namespace xb::xbp
