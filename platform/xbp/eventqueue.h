// The application event queues: one per thread. Parts deliver to the queue of the thread that created
// them; AppEvent takes from the calling thread's queue.
#pragma once

#include "platform/value/object.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace xb::xbp {

struct AppEventRec {
    int event = 0;
    Value mp1;
    Value mp2;
    ObjectRef obj;
    // Of a key or mouse event: the modifier keys held when it happened, as the sum of xbe::K_Shift,
    // K_Alt and K_Ctrl; -1 for every other event.
    int keyState = -1;
};

class EventQueue {
public:
    void post(AppEventRec ev);
    // Takes the next event; waits until the deadline (none: forever). False on timeout.
    bool take(AppEventRec& out, std::optional<std::chrono::steady_clock::time_point> deadline);
    bool peek(AppEventRec& out) const;
    size_t size() const;
    bool isGuiQueue() const { return gui_; }
    // The XbpParts that hold the queue, and those of them not yet destroyed: a live part can still post to
    // it; a destroyed one may live on (the last event taken keeps its object) but is no event source.
    void partHolds() { ++heldByParts_; }
    void partReleases() { --heldByParts_; }
    void partCreated() { ++liveParts_; }
    void partGone() { --liveParts_; }
    int liveParts() const { return liveParts_; }
    int heldByParts() const { return heldByParts_; }

private:
    friend std::shared_ptr<EventQueue> currentEventQueue();
    bool tryTake(AppEventRec& out);
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<AppEventRec> items_;
    bool gui_ = false;
    std::atomic<int> liveParts_{0};
    std::atomic<int> heldByParts_{0};
};
using EventQueueRef = std::shared_ptr<EventQueue>;

// The calling thread's queue (created on first use).
EventQueueRef currentEventQueue();

// The longest wait AppEvent takes, in hundredths of a second (100 days); longer timeouts are clamped.
inline constexpr double kMaxAppEventTimeout = 100.0 * 86400 * 100;

// AppEvent: the next event of the calling thread, waiting at most timeout hundredths of a second
// (0 = without limit). Returns 0 on timeout, mp1/mp2/obj then NIL. On the GUI thread, Qt's events are
// processed while waiting. Without an event source (no application; no event queued, no part of the
// thread that is not destroyed, nothing but parts holding the queue) a wait without limit is refused with
// a run-time error and returns 0.
int appEvent(Value& mp1, Value& mp2, ObjectRef& obj, double timeoutHundredths = 0);
// PostAppEvent: to the queue of the thread that created obj (a part), else the calling thread's.
bool postAppEvent(int event, Value mp1 = {}, Value mp2 = {}, ObjectRef obj = {});
// An input event with the modifier keys held when it happened (a sum of xbe::K_Shift, K_Alt, K_Ctrl).
bool postInputEvent(int event, Value mp1, Value mp2, ObjectRef obj, int keyState);
// AppKeyState: 1 while the key is held, 0 otherwise, for the modifier keys Shift (65552, also left and
// right 65696/65697), Ctrl (65553, 65698/65699) and Alt (65554, 65700/65701). The answer comes from the
// last key or mouse event the calling thread took from its queue, not from the keyboard now: a queued
// click is handled with the keys held when it was made. Other keys answer 0.
int appKeyState(int key);
// NextAppEvent: the event AppEvent would return next, without taking it; 0 when none is waiting.
int nextAppEvent(Value* mp1 = nullptr, Value* mp2 = nullptr, ObjectRef* obj = nullptr);
// LastAppEvent: the event AppEvent returned last on this thread (0 after a wait that timed out), or the
// last event the thread with the runtime's number `thread` (threadId()) took from its queue; a wait of
// that thread that timed out took none and changes nothing.
int lastAppEvent(Value* mp1 = nullptr, Value* mp2 = nullptr, ObjectRef* obj = nullptr, int thread = 0);

// SetAppEvent(key): the handler registered for a key code, NIL when none (the system registers none).
// With a handler (NIL removes the registration) it registers that one and returns the previous.
Value setAppEvent(int key);
Value setAppEvent(int key, const Value& handler);

// Hands an event to its object (handleEvent); events without an object are dropped.
void dispatchAppEvent(const AppEventRec& ev);
// Processes Qt's pending events (on the GUI thread) and dispatches every event queued for the calling
// thread until none is left; returns how many were dispatched. For modal loops and tests. A dispatcher
// given takes the place of dispatchAppEvent (the application's own handling of its user events).
int dispatchPendingEvents(const std::function<void(const AppEventRec&)>& dispatch = {});

// The thread's application window (SetAppWindow returns the previous one).
ObjectRef setAppWindow(ObjectRef window);
ObjectRef appWindow();

}  // namespace xb::xbp
