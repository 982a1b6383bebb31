#include "WFUNX/shell/zemthread.h"

#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/shelltable.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/upcalls.h"
#include "WFUNX/shell/winapi.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/callstack.h"
#include "platform/macro/compare.h"
#include "platform/macro/guarded.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/eventqueue.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace zem {

namespace dbe = xb::dbe;
using xb::Args;

// What the job's thread and the object share: the object may go before the thread has left.
struct ZemThread::State {
    std::mutex mu;
    std::condition_variable cv;
    bool started = false;
    bool ended = false;
    std::thread::id id;
    Value result;
};

namespace {

const char* const kMemberNames[] = {
#define ZEMTHREAD_NAME(name) #name,
    ZEMTHREAD_MEMBERS(ZEMTHREAD_NAME)
#undef ZEMTHREAD_NAME
};

constexpr const char* kTaskTable = "TAsks";

std::mutex g_classMutex;
std::vector<ZemThreadRef> g_container;  // ZemThreadContainer: the running system tasks

std::mutex g_runningMutex;
std::vector<ZemThreadRef> g_running;  // every running job, in start order

std::atomic<bool> g_startRefused{false};

// Job threads still close their work areas and drop their thread's values after their job has ended, and the
// C library runs its own per-thread clean-ups (Qt's thread data among them) after those. A thread is counted from
// its start until its last thread-local value is gone, and joined after that, so that a program or test leaving
// does not destroy what any of these still touch. Never destroyed, for the same reason: a thread still running at
// the program's end keeps its handle.
struct ThreadLives {
    std::mutex mu;
    std::condition_variable cv;
    int live = 0;
    std::vector<std::thread> threads;       // started and not joined yet
    std::vector<std::thread::id> left;      // past their last thread-local value
};
ThreadLives& threadLives()
{
    static auto* lives = new ThreadLives;
    return *lives;
}

// Joins the threads that have left their code; the lock is given up while joining (those threads take it no
// more).
void joinLeft(ThreadLives& l, std::unique_lock<std::mutex>& lock)
{
    std::vector<std::thread> done;
    for (auto it = l.left.begin(); it != l.left.end();) {
        auto t = std::find_if(l.threads.begin(), l.threads.end(), [&](const std::thread& h) { return h.get_id() == *it; });
        if (t == l.threads.end()) {
            ++it;
            continue;
        }
        done.push_back(std::move(*t));
        l.threads.erase(t);
        it = l.left.erase(it);
    }
    lock.unlock();
    for (auto& t : done)
        t.join();
    lock.lock();
}

void waitForThreadsAtExit() { waitForJobThreadsGone(std::chrono::seconds(2)); }

// Made first in a job's thread, so that it is the last of its thread-local values to go.
struct ThreadLife {
    ~ThreadLife()
    {
        auto& l = threadLives();
        {
            std::lock_guard lock(l.mu);
            --l.live;
            l.left.push_back(std::this_thread::get_id());
        }
        l.cv.notify_all();
    }
};

std::string trimmed(const Value& v) { return xb::trimBlanks(v.toStr()); }

// The thread wrapper's event-log lines carry no message number.
void logLine(const std::string& text) { ZemWriteEp(-1, text, "P "); }

void addRunning(const ZemThreadRef& t)
{
    std::lock_guard lock(g_runningMutex);
    g_running.push_back(t);
}

void removeRunning(const ZemThread* t)
{
    std::lock_guard lock(g_runningMutex);
    std::erase_if(g_running, [t](const ZemThreadRef& r) { return r.get() == t; });
}

void removeFromContainer(const ZemThread* t)
{
    std::lock_guard lock(g_classMutex);
    std::erase_if(g_container, [t](const ZemThreadRef& r) { return r.get() == t; });
}

// The owner mask's count of running threads, kept by the mask registry.
void maskThreadCount(const Value& mask, bool up)
{
    if (!mask.isNil())
        upcalls::maskThreads(mask, up);
}

// The platform's priorities count down from 0 (normal); a nice value counts up.
void applyPriority(int priority)
{
    if (priority >= 0)
        return;
    pid_t tid = ::gettid();
    errno = 0;
    int nice = ::getpriority(PRIO_PROCESS, id_t(tid));
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, id_t(tid), nice - priority);
}

bool isTrue(const Value& v) { return v.isLogical() && v.asBool(); }

// The platform thread as the member Thread shows it: active, result, synchronize, setPriority.
class PlatformThread : public xb::Object {
public:
    explicit PlatformThread(std::weak_ptr<ZemThread> owner) : owner_(std::move(owner)) {}
    std::string className() const override { return "Thread"; }
    bool callMethod(std::string_view name, Args a, Value& result) override
    {
        auto t = owner_.lock();
        std::string m = xb::upperAscii(name);
        if (m == "ACTIVE")
            result = Value(t && t->active());
        else if (m == "RESULT")
            result = t ? t->result() : Value();
        else if (m == "SYNCHRONIZE")
            result = Value(!t || t->synchronize(std::chrono::milliseconds(int64_t(xb::arg(a, 0).toNum() * 10))));
        else if (m == "SETPRIORITY") {
            if (t)
                t->setPriority(int(xb::arg(a, 0).toNum()));
            result = Value(true);
        } else if (m == "SETINTERVAL")
            result = Value();
        else
            return false;
        return true;
    }
    bool getMember(std::string_view name, Value& out) override { return callMethod(name, {}, out); }

private:
    std::weak_ptr<ZemThread> owner_;
};

}  // namespace

namespace {

// Writes the fields of a stamp on the locked task record, then station, date, time and user; commits,
// unlocks and selects the caller's area again.
void stamp(const std::string& alias, const std::function<void()>& fields)
{
    const int previous = dbe::Select();
    xb::runGuarded([&] {
        dbe::DbSelectArea(alias);
        fields();
        dbe::FieldPut("STATION", Value(NetName()));
        dbe::FieldPut("DATUM", Value(xb::Date::today()));
        dbe::FieldPut("ZEIT", Value(xb::timeString()));
        dbe::FieldPut("USER", ZemDef().get(ZD::User));
        return true;
    });
    NeCommitOrLog(Value(alias), "Aufgabenstempel nicht gespeichert");
    NeUnlock(Value(alias));
    xb::runGuarded([&] { return dbe::DbSelectArea(previous) >= 0; });
}

void putCounts(double found, double examined, const std::string& applied)
{
    dbe::FieldPut("VANZAHL", Value(examined));
    dbe::FieldPut("ANGEWENDET", Value(applied));
    dbe::FieldPut("ANZAHL", Value(found));
}

// The pairs of Data with their date values as "#DAT" + the date in display form.
Value withDatesMarked(const Value& pairs)
{
    if (!pairs.isArray())
        return Value::array();
    std::vector<Value> out;
    for (const Value& p : pairs.asArray().items) {
        if (p.isArray() && p.arrayLen() >= 2 && p[1].isDate())
            out.push_back(Value::array({p[0], Value("#DAT" + xb::dtoc(p[1].asDate()))}));
        else
            out.push_back(p);
    }
    return Value::array(std::move(out));
}

std::string memoOf(const Value& list) { return list.isArray() ? AtoMemo(list) : std::string(); }

// A task table of an older structure may lack the result memos: the rest of the stamp is written all the same.
void putMemo(const char* field, const std::string& text)
{
    if (dbe::FieldPos(field) > 0)
        dbe::FieldPut(field, Value(text));
}

}  // namespace

void stampTaskRecord(const std::string& alias, const char* status, bool withNextDate)
{
    stamp(alias, [&] {
        putCounts(0, 0, "");
        dbe::FieldPut("STATUS", Value(status));
        if (withNextDate) {
            const xb::Date today = xb::Date::today();
            xb::Date next = today;
            if (trimmed(dbe::FieldGet("JEDENTAG")) == "J")
                next = xb::Date(today.jd + 1);
            if (trimmed(dbe::FieldGet("JEDEWOCHE")) == "J")
                next = xb::Date(today.jd + 7);
            dbe::FieldPut("NDATUM", Value(next));
        }
    });
}

void stampTaskRecord(const std::string& alias, const SelectionEnd& end)
{
    stamp(alias, [&] {
        if (end.completed)
            putCounts(end.found, end.examined, end.applied);
        else
            putCounts(0, 0, "");
        dbe::FieldPut("STATUS", Value(end.completed ? "OK" : "Abbruch"));
        putMemo("VORGABE", end.completed ? memoOf(end.preset) : std::string());
        putMemo("ERGEBNIS", end.completed ? memoOf(end.matches) : std::string());
        putMemo("DATA", end.completed ? memoOf(withDatesMarked(end.data)) : std::string());
    });
}

ZemThread::ZemThread() : state_(std::make_shared<State>()) {}

ZemThread::~ZemThread() = default;

ZemThreadRef ZemThread::create(const Value& mask, const Value& ownerMask)
{
    ZemThreadRef t(new ZemThread());
    t->members_[size_t(ZT::Thread)] = Value(xb::ObjectRef(std::make_shared<PlatformThread>(t)));
    t->members_[size_t(ZT::VorgabeArr)] = Value::array();
    t->members_[size_t(ZT::Anwendung)] = Value("");
    t->members_[size_t(ZT::Maske)] = mask;
    t->members_[size_t(ZT::Dialogmaske)] = ownerMask;
    t->members_[size_t(ZT::Nachricht)] = Value(false);
    return t;
}

const char* ZemThread::memberName(ZT member) { return kMemberNames[size_t(member)]; }

Value ZemThread::get(ZT member) const
{
    if (member == ZT::TerminateRequest)
        return Value(terminateRequest_.load());
    std::lock_guard lock(mutex_);
    return members_[size_t(member)];
}

void ZemThread::set(ZT member, const Value& v)
{
    if (member == ZT::TerminateRequest) {
        terminateRequest_ = isTrue(v);
        return;
    }
    std::lock_guard lock(mutex_);
    members_[size_t(member)] = v;
}

bool ZemThread::active() const
{
    std::lock_guard lock(state_->mu);
    return state_->started && !state_->ended;
}

Value ZemThread::result() const
{
    std::lock_guard lock(state_->mu);
    return state_->result;
}

bool ZemThread::started() const
{
    std::lock_guard lock(state_->mu);
    return state_->started;
}

bool ZemThread::synchronize(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(state_->mu);
    auto ended = [this] { return !state_->started || state_->ended; };
    if (timeout.count() <= 0) {
        state_->cv.wait(lock, ended);
        return true;
    }
    return state_->cv.wait_for(lock, timeout, ended);
}

void ZemThread::setPriority(int priority)
{
    std::lock_guard lock(mutex_);
    priority_ = priority;
}

ZemThread& ZemThread::ZemExitEvent()
{
    Value window = get(ZT::Eventreferenz);
    if (window.isObject())
        xb::xbp::postAppEvent(xb::xbe::U_WakeUp, Value(), Value(), window.asObject());
    return *this;
}

void ZemThread::terminate()
{
    // The flag first: a loop woken by the event must find it set, or it waits out its whole cycle again.
    terminated_ = true;
    ZemExitEvent();
}

ZemThread& ZemThread::reset()
{
    terminated_ = false;
    terminateRequest_ = false;
    std::lock_guard lock(mutex_);
    members_[size_t(ZT::VorgabeArr)] = Value::array();
    members_[size_t(ZT::Anwendung)] = Value("");
    return *this;
}

// Registers the job, then starts its thread; a job that ends at once finds its entries in place. When the
// platform refuses the thread, the registrations are undone.
bool ZemThread::startWith(const Value& callable, bool systemTask)
{
    {
        std::lock_guard lock(state_->mu);
        if (state_->started)
            return false;  // an ended object is not started again
        state_->started = true;
    }
    auto self = std::static_pointer_cast<ZemThread>(shared_from_this());
    const Value refNr = get(ZT::DataRefnr), owner = get(ZT::Dialogmaske);
    if (!systemTask) {
        if (!refNr.isNil())
            ZemDef().NewPointer(Value::array({refNr, Value(xb::ObjectRef(self))}));
        maskThreadCount(owner, true);
    }
    addRunning(self);

    int priority;
    {
        std::lock_guard lock(mutex_);
        priority = priority_;
    }
    bool running = false;
    if (!g_startRefused) {
        static const bool exitWaits = std::atexit(waitForThreadsAtExit) == 0;
        (void)exitWaits;
        auto& lives = threadLives();
        std::unique_lock livesLock(lives.mu);
        // Threads of ended jobs are joined as new ones start, so that their stacks do not pile up.
        joinLeft(lives, livesLock);
        try {
            lives.threads.emplace_back([self, state = state_, callable, systemTask, priority]() mutable {
                thread_local ThreadLife life;
                (void)life;
                {
                    std::lock_guard lock(state->mu);
                    state->id = std::this_thread::get_id();
                }
                applyPriority(priority);
                Value result;
                try {
                    Value arg{xb::ObjectRef(self)};
                    result = xb::evalBlock(callable, Args(&arg, 1));
                } catch (...) {
                    // Nothing may leave a thread; the job counts as broken off.
                    result = Value(false);
                    logLine(trimmed(self->get(ZT::Titel)) + " Abbruch");
                }
                {
                    std::lock_guard lock(state->mu);
                    state->result = result;
                }
                if (systemTask)
                    self->stopAction();
                else
                    self->endAction();
                self.reset();
                {
                    std::lock_guard lock(state->mu);
                    state->ended = true;
                }
                state->cv.notify_all();
            });
            ++lives.live;
            running = true;
        } catch (const std::system_error&) {
            running = false;
        }
    }
    if (running)
        return true;

    removeRunning(this);
    if (!systemTask) {
        if (!refNr.isNil())
            ZemDef().Delobj(refNr, self);
        maskThreadCount(owner, false);
    }
    std::lock_guard lock(state_->mu);
    state_->started = false;
    state_->ended = true;
    return false;
}

ZemThread& ZemThread::ZemStartThread()
{
    startWith(get(ZT::StartBlock), false);
    return *this;
}

void ZemThread::finishPlatformThread()
{
    std::lock_guard lock(mutex_);
    members_[size_t(ZT::Thread)] = Value();
}

// An end action runs in the job's thread; called from elsewhere it waits until the job's own thread has
// run it (once), handling the caller's events meanwhile.
void ZemThread::runEnd(void (ZemThread::*action)())
{
    bool own;
    {
        std::lock_guard lock(state_->mu);
        if (!state_->started || state_->ended)
            return;
        own = state_->id == std::this_thread::get_id();
    }
    if (own)
        (this->*action)();
    else
        waitHandlingEvents([this] { return synchronize(std::chrono::milliseconds(1)); }, std::chrono::milliseconds(0));
}

void ZemThread::ZemEndThread() { runEnd(&ZemThread::endAction); }

void ZemThread::ZemStopThread() { runEnd(&ZemThread::stopAction); }

void ZemThread::endAction()
{
    if (endDone_.exchange(true))
        return;
    terminate();
    const Value endBlock = get(ZT::EndBlock);
    if (endBlock.isBlock()) {
        Value r = result();
        try {
            xb::evalBlock(endBlock, Args(&r, 1));
        } catch (...) {
            logLine(trimmed(get(ZT::Titel)) + " Abbruch");
        }
    }
    // The entry stays in the context's registry while the end block runs.
    const Value refNr = get(ZT::DataRefnr);
    if (!refNr.isNil())
        ZemDef().Delobj(refNr, shared_from_this());
    maskThreadCount(get(ZT::Dialogmaske), false);
    finishPlatformThread();
    removeRunning(this);
}

// Writes the end of a scheduled run into the task record, in a work area of the task's own thread.
void ZemThread::stopAction()
{
    if (endDone_.exchange(true))
        return;
    OXA_PROC("ZEMSTOPTHREAD");
    const Value refNr = get(ZT::DataRefnr);
    const std::string title = trimmed(get(ZT::Titel));
    const Value r = result();
    {
        ShellTable table(kTaskTable, "", "D");
        bool found = false;
        if (table.ok()) {
            const std::string alias = dbe::Alias();
            xb::runGuarded([&] {
                dbe::DbSelectArea(alias);
                dbe::DbGoTop();
                while (!dbe::Eof() && !xb::valuesExactEqual(dbe::FieldGet("DATAREFNR"), refNr))
                    dbe::DbSkip();
                found = !dbe::Eof();
                return true;
            });
            if (!found) {
                logLine(title + ": kann nicht beendet werden");
            } else if (NeRLock(Value(alias))) {
                const bool broken = r.isLogical() && !r.asBool();
                if (broken)
                    logLine(title + " Abbruch");
                stampTaskRecord(alias, broken ? "Abbruch!" : "OK!", true);
            }
        } else {
            logLine(title + ": kann nicht beendet werden");
        }
    }
    finishPlatformThread();
    // Removed last: a second start of the task is refused until its record is written.
    removeFromContainer(this);
    removeRunning(this);
}

bool ZemThread::ZemStartTask(const Value& taskAlias, const Value& callable)
{
    OXA_PROC("ZEMSTARTTASK");
    const std::string alias = trimmed(taskAlias);
    Value title, refNr;
    const int previous = dbe::Select();
    xb::runGuarded([&] {
        dbe::DbSelectArea(alias);
        title = dbe::FieldGet("BEZEICH");
        refNr = dbe::FieldGet("DATAREFNR");
        return true;
    });
    xb::runGuarded([&] { return dbe::DbSelectArea(previous) >= 0; });

    ZemThreadRef t;
    bool running = false;
    {
        // The check and the entry are one step: two starts of one task cannot both pass.
        std::lock_guard lock(g_classMutex);
        running = std::any_of(g_container.begin(), g_container.end(),
                              [&](const ZemThreadRef& r) { return xb::valuesExactEqual(r->get(ZT::DataRefnr), refNr); });
        if (!running && callable.isBlock()) {
            t = create();
            t->set(ZT::Titel, title);
            t->set(ZT::DataRefnr, refNr);
            t->set(ZT::SystemTask, Value(true));
            g_container.push_back(t);
        }
    }
    if (running) {
        logLine(trimmed(title) + ": Fehler bei der Ausführung");
        return false;
    }
    if (!t) {
        logLine(trimmed(title) + ": nicht gefunden");
        return true;
    }
    if (NeRLock(Value(alias)))
        stampTaskRecord(alias, "läuft", false);
    if (t->startWith(callable, true))
        return true;
    // A task whose thread could not start is not running: it must not block its next start.
    removeFromContainer(t.get());
    logLine(trimmed(title) + " Abbruch");
    if (NeRLock(Value(alias)))
        stampTaskRecord(alias, "Abbruch!", false);
    return false;
}

int ZemThread::GetPointer(const Value& refNr)
{
    std::lock_guard lock(g_classMutex);
    for (size_t i = 0; i < g_container.size(); ++i)
        if (xb::valuesExactEqual(g_container[i]->get(ZT::DataRefnr), refNr))
            return int(i + 1);
    return 0;
}

int ZemThread::NewPointer(const ZemThreadRef& thread)
{
    std::lock_guard lock(g_classMutex);
    g_container.push_back(thread);
    return int(g_container.size());
}

int ZemThread::SetObj(int position, const ZemThreadRef& thread)
{
    std::lock_guard lock(g_classMutex);
    if (position >= 1 && size_t(position) <= g_container.size() && thread)
        g_container[size_t(position - 1)] = thread;
    return int(g_container.size());
}

ZemThreadRef ZemThread::Getobj(int position)
{
    std::lock_guard lock(g_classMutex);
    return position >= 1 && size_t(position) <= g_container.size() ? g_container[size_t(position - 1)] : nullptr;
}

std::vector<ZemThreadRef> ZemThread::GetThreadArr()
{
    std::lock_guard lock(g_classMutex);
    return g_container;
}

void ZemThread::Delobj(const Value& refNr)
{
    std::lock_guard lock(g_classMutex);
    auto it = std::find_if(g_container.begin(), g_container.end(),
                           [&](const ZemThreadRef& r) { return xb::valuesExactEqual(r->get(ZT::DataRefnr), refNr); });
    if (it != g_container.end())
        g_container.erase(it);
}

std::vector<ZemThreadRef> runningJobs()
{
    std::lock_guard lock(g_runningMutex);
    return g_running;
}

std::vector<ZemThreadRef> runningJobs(const Value& ownerMask)
{
    std::vector<ZemThreadRef> jobs;
    for (const ZemThreadRef& t : runningJobs())
        if (xb::valuesExactEqual(t->get(ZT::Dialogmaske), ownerMask))
            jobs.push_back(t);
    return jobs;
}

bool waitHandlingEvents(const std::function<bool()>& done, std::chrono::milliseconds bound)
{
    const bool limited = bound.count() > 0;
    const auto giveUp = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (limited && std::chrono::steady_clock::now() >= giveUp)
            return false;
        // A short wait for one event keeps this thread answering a job that waits for it.
        xb::xbp::AppEventRec ev;
        ev.event = xb::xbp::appEvent(ev.mp1, ev.mp2, ev.obj, 1);
        if (ev.event != 0)
            xb::xbp::dispatchAppEvent(ev);
    }
    return true;
}

bool waitForJobThreadsGone(std::chrono::milliseconds bound)
{
    auto& l = threadLives();
    std::unique_lock lock(l.mu);
    const bool gone = l.cv.wait_for(lock, bound, [&] { return l.live == 0; });
    joinLeft(l, lock);
    return gone;
}

bool stopJobsAndWait(const std::vector<ZemThreadRef>& jobs, std::chrono::milliseconds bound)
{
    for (const ZemThreadRef& t : jobs)
        t->terminate();
    return waitHandlingEvents(
        [&jobs] {
            return std::all_of(jobs.begin(), jobs.end(), [](const ZemThreadRef& t) { return !t->active(); });
        },
        bound);
}

void setThreadStartRefused(bool refused) { g_startRefused = refused; }

namespace {
thread_local bool t_unattended = false;
}

UnattendedJob::UnattendedJob() : previous_(t_unattended) { t_unattended = true; }
UnattendedJob::~UnattendedJob() { t_unattended = previous_; }
bool jobUnattended() { return t_unattended; }

Value unattendedJob(const Value& callable)
{
    if (!callable.isBlock())
        return callable;
    return Value(xb::makeBlock([callable](Args a) {
        UnattendedJob mark;
        return xb::evalBlock(callable, a);
    }));
}

namespace {

int memberIndex(std::string_view name)
{
    const std::string key = xb::upperAscii(name);
    for (size_t i = 0; i < size_t(ZT::Count); ++i)
        if (xb::upperAscii(kMemberNames[i]) == key)
            return int(i);
    return -1;
}

ZemThreadRef threadOf(const Value& v)
{
    return v.isObject() ? std::dynamic_pointer_cast<ZemThread>(v.asObject()) : nullptr;
}

Value objectValue(const ZemThreadRef& t) { return t ? Value(xb::ObjectRef(t)) : Value(); }

class ZemThreadClassObject : public xb::Object {
public:
    std::string className() const override { return "ZemThread"; }
    bool callMethod(std::string_view name, Args a, Value& result) override
    {
        const std::string m = xb::upperAscii(name);
        if (m == "NEW")
            result = objectValue(ZemThread::create(xb::arg(a, 0), xb::arg(a, 1)));
        else if (m == "INITCLASS")
            result = Value();
        else if (m == "GETPOINTER")
            result = Value(ZemThread::GetPointer(xb::arg(a, 0)));
        else if (m == "NEWPOINTER")
            result = Value(threadOf(xb::arg(a, 0)) ? ZemThread::NewPointer(threadOf(xb::arg(a, 0)))
                                                   : int(ZemThread::GetThreadArr().size()));
        else if (m == "SETOBJ")
            result = Value(ZemThread::SetObj(int(xb::arg(a, 0).toNum()), threadOf(xb::arg(a, 1))));
        else if (m == "GETOBJ")
            result = objectValue(ZemThread::Getobj(int(xb::arg(a, 0).toNum())));
        else if (m == "GETTHREADARR") {
            result = Value::array();
            for (const ZemThreadRef& t : ZemThread::GetThreadArr())
                result.asArray().items.push_back(objectValue(t));
        } else if (m == "DELOBJ") {
            ZemThread::Delobj(xb::arg(a, 0));
            result = Value();
        } else if (m == "ZEMSTARTTASK")
            result = Value(ZemThread::ZemStartTask(xb::arg(a, 0), xb::arg(a, 1)));
        else
            return false;
        return true;
    }
};

}  // namespace

bool ZemThread::getMember(std::string_view name, Value& out)
{
    int i = memberIndex(name);
    if (i < 0)
        return false;
    out = get(ZT(i));
    return true;
}

bool ZemThread::setMember(std::string_view name, const Value& v)
{
    int i = memberIndex(name);
    if (i < 0 || ZT(i) == ZT::Thread)
        return false;
    set(ZT(i), v);
    return true;
}

bool ZemThread::callMethod(std::string_view name, Args, Value& result)
{
    const std::string m = xb::upperAscii(name);
    result = Value();
    if (m == "ZEMSTARTTHREAD" || m == "ZEMEXITEVENT" || m == "RESET") {
        if (m == "ZEMSTARTTHREAD")
            ZemStartThread();
        else if (m == "ZEMEXITEVENT")
            ZemExitEvent();
        else
            reset();
        result = Value(shared_from_this());
    } else if (m == "ZEMENDTHREAD")
        ZemEndThread();
    else if (m == "ZEMSTOPTHREAD")
        ZemStopThread();
    else if (m == "TERMINATE")
        terminate();
    else if (m == "ISTERMINATED")
        result = Value(Isterminated());
    else
        return false;
    return true;
}

Value ZemThreadClass()
{
    static Value cls{xb::ObjectRef(std::make_shared<ZemThreadClassObject>())};
    return cls;
}

void registerThreadFunctions()
{
    xb::registerFunction("ZemThread", [](Args) { return ZemThreadClass(); });
}

}  // namespace zem
