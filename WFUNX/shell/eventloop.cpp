#include "WFUNX/shell/eventloop.h"

#include "WFUNX/shell/shutdown.h"
#include "WFUNX/shell/upcalls.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/value/block.h"
#include "platform/value/hook.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/part.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace zem {

using xb::Value;
namespace xbe = xb::xbe;

namespace {

// Set on the GUI thread, read by every thread that runs the loop on its own queue.
std::atomic<bool> g_newUser{false};
std::atomic<bool> g_newMandant{false};
std::atomic<bool> g_reopenClient{false};

xb::Hook<double()> g_clock;
xb::Hook<void()> g_browseRefresh;
xb::Hook<void()> g_browseLook;
std::atomic<bool> g_lookRequested{false};
xb::Hook<bool(bool)> g_browseWork;

// A look for an event while the lists' work waits, in hundredths of a second (Qt's events are taken).
constexpr double kWorkPoll = 0.001;

EventClock currentClock()
{
    if (EventClock clock = g_clock.get())
        return clock;
    return [] { return xb::secondsOfDay(); };
}

void refreshBrowses()
{
    if (auto fn = g_browseRefresh.get())
        fn();
}

void lookIfRequested()
{
    if (!g_lookRequested.exchange(false))
        return;
    if (auto fn = g_browseLook.get())
        fn();
}

bool browseWork(bool run)
{
    auto fn = g_browseWork.get();
    return fn && fn(run);
}

enum class KeyAction { ToggleInsert, ChangeUser, ChangeClient, FocusRoot };

struct GlobalKey {
    int key;
    KeyAction action;
};

// Looked up in this order; the first match acts.
constexpr GlobalKey kGlobalKeys[] = {
    {xbe::K_INS, KeyAction::ToggleInsert},
    {xbe::alt(xbe::fkey(2)), KeyAction::ChangeUser},
    {xbe::alt(xbe::fkey(3)), KeyAction::ChangeClient},
    {xbe::altLetter('H'), KeyAction::FocusRoot},
    {xbe::altLetter('F'), KeyAction::FocusRoot},
    {xbe::altLetter('I'), KeyAction::FocusRoot},
    {xbe::altLetter('Z'), KeyAction::FocusRoot},
    {xbe::fkey(10), KeyAction::FocusRoot},
};

// Runs the action of a global key; true when the loop ends at once without passing the key on.
bool globalKey(int key)
{
    for (const GlobalKey& g : kGlobalKeys) {
        if (g.key != key)
            continue;
        switch (g.action) {
        case KeyAction::ToggleInsert:
            xb::callIfRegistered("ZemChangeInsert");
            return false;
        case KeyAction::ChangeUser:
            upcalls::changeUser();
            return true;
        case KeyAction::ChangeClient:
            Mandantchange();
            return true;
        case KeyAction::FocusRoot: {
            // The root window holds the main menu.
            Value args[] = {ZemDef().get(ZD::ZemMainDialog)};
            if (args[0].isObject())
                xb::callIfRegistered("SetAppFocus", xb::Args(args));
            return false;
        }
        }
    }
    return false;
}

// The steps both changes share: close the masks, and flag only when none refused.
void requestChange(std::atomic<bool>& flag)
{
    upcalls::closeAllMasks();
    if (closingAllowed())
        flag = true;
}

}  // namespace

Value ZemAppEvent(const Value& time, const Value& undo, const Value& exit)
{
    OXA_PROC("ZEMAPPEVENT");
    EventClock clock = currentClock();
    double lastActivity = clock();
    double interval = undo.isNil() ? ZemDef().getNum(ZD::ZemTrefresh) : undo.toNum();
    double wait = time.isNil() ? interval * 100 : time.toNum();
    bool onePass = !(exit.isLogical() && !exit.asBool());

    // A wait for one event ends at until, however it is cut for the lists' work.
    using Steady = std::chrono::steady_clock;
    const bool limited = wait > 0;
    const auto waitEnd = [&] {
        return Steady::now() +
               std::chrono::microseconds(limited ? int64_t(std::min(wait, xb::xbp::kMaxAppEventTimeout) * 10000.0) : 0);
    };
    Steady::time_point until = waitEnd();
    xb::xbp::AppEventRec ev;
    for (;;) {
        ev = {};
        const bool work = browseWork(false);
        // What is left of the caller's wait once a pass ran the lists' work.
        const double left =
            limited ? std::max(kWorkPoll, std::chrono::duration<double>(until - Steady::now()).count() * 100.0) : wait;
        ev.event = xb::xbp::appEvent(ev.mp1, ev.mp2, ev.obj, work ? kWorkPoll : left);
        double now = clock();
        if (ev.event == xbe::None) {
            if (interval != 0) {
                // The time of day starts again at 0 after midnight.
                if (now < lastActivity)
                    lastActivity = now;
                if (now - interval > lastActivity) {
                    lastActivity = now;
                    refreshBrowses();
                }
            }
            if (work) {
                browseWork(true);
                lookIfRequested();
                // No event yet, and the caller's wait goes on.
                if (!limited || Steady::now() < until)
                    continue;
            }
        } else {
            // Moving the mouse is not activity: the refresh comes at its first pause.
            if (ev.event != xbe::M_Motion)
                lastActivity = now;
            if (ev.event == xbe::P_Keyboard && ev.mp1.isNumeric() && globalKey(int(ev.mp1.asNum())))
                break;
            ZemDispatchEvent(ev);
        }
        lookIfRequested();
        if (onePass || g_newUser || g_newMandant || g_reopenClient)
            break;
        until = waitEnd();
    }
    return Value::array({Value(ev.event), ev.mp1, ev.mp2, ev.obj ? Value(ev.obj) : Value()});
}

void ZemDispatchEvent(const xb::xbp::AppEventRec& ev)
{
    const bool jobBlock = ev.event == xbe::U_TaskEnd || ev.event == xbe::U_BrowseEnd;
    if (!jobBlock) {
        xb::xbp::dispatchAppEvent(ev);
        return;
    }
    // A job's late block for a window that was closed meanwhile is dropped.
    auto part = std::dynamic_pointer_cast<xb::xbp::XbpPart>(ev.obj);
    if (part && part->status() == xb::xbp::PartStatus::Destroyed)
        return;
    xb::evalBlockWith(ev.mp1, ev.obj ? Value(ev.obj) : Value());
    xb::xbp::dispatchAppEvent(ev);
}

int ZemDispatchPending() { return xb::xbp::dispatchPendingEvents(ZemDispatchEvent); }

void USerchange()
{
    OXA_PROC("USERCHANGE");
    requestChange(g_newUser);
}

void Mandantchange()
{
    OXA_PROC("MANDANTCHANGE");
    requestChange(g_newMandant);
}

bool userChangeFlagged() { return g_newUser; }
void setUserChangeFlag(bool on) { g_newUser = on; }
bool clientChangeFlagged() { return g_newMandant; }
void setClientChangeFlag(bool on)
{
    g_newMandant = on;
    if (!on)
        g_reopenClient = false;
}
void reopenClientParameters() { g_reopenClient = true; }
bool clientReopenFlagged() { return g_reopenClient; }

void setEventClock(EventClock clock) { g_clock.set(std::move(clock)); }

void setBrowseRefresh(std::function<void()> tbUpdate) { g_browseRefresh.set(std::move(tbUpdate)); }

void setBrowseLook(std::function<void()> look) { g_browseLook.set(std::move(look)); }

void setBrowseWork(std::function<bool(bool run)> work) { g_browseWork.set(std::move(work)); }

void requestBrowseLook()
{
    if (g_lookRequested.exchange(true))
        return;
    // A write on the GUI thread happens while the loop handles an event: it looks when that is done. A
    // worker's write wakes the loop's wait (a modal loop waiting for a key of its own never sees this).
    if (!xb::xbp::isGuiThread())
        xb::xbp::postToGui([] { xb::xbp::postAppEvent(xbe::U_WakeUp); });
}

namespace {

Value fnZemAppEvent(xb::Args a) { return ZemAppEvent(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2)); }

Value fnUSerchange(xb::Args)
{
    USerchange();
    return Value();
}

Value fnMandantchange(xb::Args)
{
    Mandantchange();
    return Value();
}

}  // namespace

void registerEventLoopFunctions()
{
    xb::registerFunction("ZemAppEvent", fnZemAppEvent);
    xb::registerFunction("USerchange", fnUSerchange);
    xb::registerFunction("Mandantchange", fnMandantchange);
}

}  // namespace zem
