// Background jobs: ZemThread runs one job in a thread of its own, with the keys under which it is found
// while it runs, the mask that owns it, the callable that does the work and the one that takes its
// result, a cooperative stop flag and a wake-up event for a window that waits for it.
//
// A job is found in up to three lists, each guarded by a mutex:
// - the application context's thread registry {DataRefnr, object}, for jobs with a DataRefnr, from
//   before the thread starts until after its end block;
// - the class registry ZemThreadContainer, for the scheduled system tasks started by ZemStartTask;
// - the process-wide list of every running job by owner mask (system tasks included), which the closing
//   of a mask and the end of the program use to ask the jobs to stop and wait for them.
//
// The start callable, the end block and the end action run in the job's thread. A job stops only by
// itself: its loops poll Isterminated. Widgets stay on the GUI thread: a job that shows a window goes
// through the GUI layer, which does the widget work there.
#pragma once

#include "platform/value/object.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zem {

using xb::Value;

// The exported members in declaration order, with the names stored texts use.
#define ZEMTHREAD_MEMBERS(X)                                                                                \
    X(Thread) X(Alias) X(Maske) X(Dialogmaske) X(Titel) X(File) X(SocketTask) X(SystemTask) X(DataRefnr)     \
    X(Nachricht) X(ResultArr) X(VorgabeArr) X(Anwendung) X(ParentTb) X(MainTb) X(TAskObj) X(TerminateRequest) \
    X(Prioritaet) X(ZemRealTask) X(StartBlock) X(EndBlock) X(Eventreferenz)

enum class ZT {
#define ZEMTHREAD_ENUM(name) name,
    ZEMTHREAD_MEMBERS(ZEMTHREAD_ENUM)
#undef ZEMTHREAD_ENUM
        Count
};

class ZemThread;
using ZemThreadRef = std::shared_ptr<ZemThread>;

class ZemThread : public xb::Object {
public:
    // init(mask, owner mask): the platform thread is made but not started; priority one step below normal.
    static ZemThreadRef create(const Value& mask = Value(), const Value& ownerMask = Value());
    ~ZemThread() override;

    Value get(ZT member) const;
    void set(ZT member, const Value& v);
    static const char* memberName(ZT member);

    // Starts StartBlock with this object as its one argument, the end action ZemEndThread in place
    // before the job can end. Returns the object (started or not: see started()).
    ZemThread& ZemStartThread();
    // The end action of a job started with ZemStartThread. In the job's thread: terminate, the end block
    // with the job's result, out of the context's registry, the owner mask's count lowered. From another
    // thread: waits until the job has ended (its own thread runs the end action, once).
    void ZemEndThread();
    // The end action of a scheduled system task (in its thread): the task record gets its status and
    // next date, the object leaves the class registry. From another thread: waits as ZemEndThread does.
    void ZemStopThread();
    // Posts the wake-up event (134267737) to Eventreferenz, when there is one.
    ZemThread& ZemExitEvent();
    // Asks the job to stop: the wake-up event, then the stop flag. Any thread.
    void terminate();
    bool Isterminated() const { return terminated_.load(); }
    // Clears both stop flags and the presets.
    ZemThread& reset();

    // The platform thread: started and not yet ended.
    bool active() const;
    // The value the job's callable returned (NIL while it runs).
    Value result() const;
    // Waits until the job has ended, at most timeout (zero: without limit). True when it has ended (or
    // never started). Nothing is pumped: use waitForJobs on a thread whose events a job may need.
    bool synchronize(std::chrono::milliseconds timeout = std::chrono::milliseconds(0)) const;
    // True when the last ZemStartThread or ZemStartTask got the thread running.
    bool started() const;
    // Platform priority, as the runtime counts: 0 normal, -1 and -2 below. Applied when the thread starts.
    void setPriority(int priority);

    std::string className() const override { return "ZemThread"; }
    bool getMember(std::string_view name, Value& out) override;
    bool setMember(std::string_view name, const Value& v) override;
    bool callMethod(std::string_view name, xb::Args args, Value& result) override;

    // Class registry of the scheduled system tasks (positions 1-based, 0 = none; keys compared exactly).
    static int GetPointer(const Value& refNr);
    static int NewPointer(const ZemThreadRef& thread);
    static int SetObj(int position, const ZemThreadRef& thread);
    static ZemThreadRef Getobj(int position);
    static std::vector<ZemThreadRef> GetThreadArr();
    static void Delobj(const Value& refNr);
    // Starts a scheduled system task over the task record on which the work area alias stands. False when
    // the task is running already or its thread could not start; true otherwise (also when the callable
    // is no block: that is only logged).
    static bool ZemStartTask(const Value& taskAlias, const Value& callable);

    struct State;

private:
    ZemThread();
    bool startWith(const Value& callable, bool systemTask);
    void endAction();
    void stopAction();
    void finishPlatformThread();
    void runEnd(void (ZemThread::*action)());

    mutable std::mutex mutex_;
    Value members_[size_t(ZT::Count)];
    std::atomic<bool> terminated_{false};
    std::atomic<bool> terminateRequest_{false};
    std::atomic<bool> endDone_{false};
    int priority_ = -1;
    std::shared_ptr<State> state_;
};

// The class object, ZemThread() in stored texts: new(mask, owner), the class registry's methods and
// ZemStartTask.
Value ZemThreadClass();

// Every running job, or those owned by the mask (Dialogmaske compared exactly), in start order.
std::vector<ZemThreadRef> runningJobs();
std::vector<ZemThreadRef> runningJobs(const Value& ownerMask);
// Asks the jobs to stop and waits until they have ended, at most bound, handling the calling thread's
// events meanwhile (a job may wait for this thread). False when one still ran at the bound.
bool stopJobsAndWait(const std::vector<ZemThreadRef>& jobs, std::chrono::milliseconds bound);
// Waits until every job thread has left, thread-local values included (the program's exit waits up to two
// seconds for them); false when the bound passes first.
bool waitForJobThreadsGone(std::chrono::milliseconds bound);
// Waits until done() holds, at most bound, handling the calling thread's events meanwhile.
bool waitHandlingEvents(const std::function<bool()>& done, std::chrono::milliseconds bound);

// The stamp of a task run on the task record of alias, locked by the caller: status, counts emptied,
// station, date, time and user; at the end of a system task's run also the next due date (the day of the
// end; + 1 when daily, + 7 when weekly, weekly winning). Committed and unlocked; the caller's selected
// area stays selected. Every start and end of a run is written through one of the two stamps.
void stampTaskRecord(const std::string& alias, const char* status, bool withNextDate);

// The end of a stored selection. Completed: status "OK", the counts, the text of the conditions applied
// and the three array memos (the preset record numbers, the matching record numbers, and one pair
// {DATAREFNR, result value} per match, a date value as "#DAT" + the date in display form). Aborted:
// status "Abbruch" and all of these emptied.
struct SelectionEnd {
    bool completed = false;
    double found = 0;     // Anzahl: records that met the conditions
    double examined = 0;  // VAnzahl: the preset list's length, else the module table's record count
    std::string applied;  // Angewendet
    Value preset;         // Vorgabe
    Value matches;        // Ergebnis
    Value data;           // Data
};
void stampTaskRecord(const std::string& alias, const SelectionEnd& end);

// A job run for nobody at this desk (a system task the data server's scheduler starts) opens no windows of
// its own: what it does goes to the event log. Marks the calling thread while the object lives.
class UnattendedJob {
public:
    UnattendedJob();
    ~UnattendedJob();
    UnattendedJob(const UnattendedJob&) = delete;
    UnattendedJob& operator=(const UnattendedJob&) = delete;

private:
    bool previous_;
};
// Whether the calling thread runs such a job.
bool jobUnattended();
// The callable run with the thread marked unattended (a block taking the job's arguments).
Value unattendedJob(const Value& callable);

// For tests: the platform refuses to start threads while this is set.
void setThreadStartRefused(bool refused);

void registerThreadFunctions();

}  // namespace zem
