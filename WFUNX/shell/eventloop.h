// The program's one event pump, ZemAppEvent, and the user and client change it returns for.
//
// The loop reaches services of later subsystems through the shell's hooks (upcalls.h): MskCloseAll (close
// every mask but the root window) and MnChangeUser (Alt+F2); ZemChangeInsert (Insert) and SetAppFocus
// (Alt+H/F/I/Z, F10 focus the root window) by their names.
#pragma once

#include "platform/value/value.h"

#include <functional>
#include <string_view>

namespace xb::xbp {
struct AppEventRec;
}

namespace zem {

// ZemAppEvent([time], [undo], [exit]) on the calling thread's event queue.
// - time: the longest wait for one event in hundredths of a second, 0 without limit; NIL: undo × 100.
// - undo: the idle refresh interval of the auto-refreshing browsers in seconds, 0 off; NIL: the context's
//   ZemTrefresh. The refresh runs when a wait times out more than undo seconds after the last event that
//   was not mouse motion (or after the last refresh); the clock starts anew with every call.
// - exit: NIL or true handles one event (or one timeout); false loops until a user or client change is
//   flagged, or until Alt+F2 or Alt+F3 was handled.
// User events 50002 and 50005 evaluate their first parameter with the event's object. Every event that
// arrived goes on to its object's handleEvent, except Alt+F2 and Alt+F3, which end the call.
// Returns {event, mp1, mp2, object} of the last pass; the event is 0 for a timeout.
xb::Value ZemAppEvent(const xb::Value& time = xb::Value(), const xb::Value& undo = xb::Value(),
                      const xb::Value& exit = xb::Value());

// Hands one event on as ZemAppEvent does: the block of a job's end event (U_TaskEnd, U_BrowseEnd) runs
// first, with the event's object, and is dropped when that window was destroyed meanwhile. A loop that
// takes events while jobs run dispatches through this, or a job's result would never be applied.
void ZemDispatchEvent(const xb::xbp::AppEventRec& ev);
// Dispatches every pending event of the calling thread through ZemDispatchEvent; returns how many.
int ZemDispatchPending();

// Close all masks and, when every mask agreed, flag the change for the main program. Neither asks.
void USerchange();
void Mandantchange();

// The main program's flags S_newUSer and S_newMandant: it resets them, the changes above set them.
bool userChangeFlagged();
void setUserChangeFlag(bool on);
bool clientChangeFlagged();
// Off also drops a reopen request: the next pass of the client loop has begun.
void setClientChangeFlag(bool on);
// After a client was chosen outside the main loop (the menu's client change): the event loop returns and
// the client loop's next pass opens the new client's parameter record, without a choice of its own.
void reopenClientParameters();
bool clientReopenFlagged();

// The loop's clock in seconds since midnight, read once when a call starts and once after every wait.
// An empty function restores the wall clock; tests install their own.
using EventClock = std::function<double()>;
void setEventClock(EventClock clock);

// The browser class's TbUpdate: redraws every browser whose automatic refresh is on. The browses
// install it; without one the idle refresh does nothing.
void setBrowseRefresh(std::function<void()> tbUpdate);
// The lists' look at what this program wrote (the browses install it): asked for from any thread after a
// write, it runs on the GUI thread in the event loop once the event in hand is handled, never in the middle
// of a step that lets events through. One request stands for any number of writes.
void setBrowseLook(std::function<void()> look);
void requestBrowseLook();
// The lists' work left for the moments no event waits (a count in the status row), done in short steps
// on the calling thread: work(false) tells whether a step waits, work(true) takes one and tells whether
// another waits. While one waits, the loop's wait for an event is cut into short ones with a step between.
void setBrowseWork(std::function<bool(bool run)> work);

void registerEventLoopFunctions();

}  // namespace zem
