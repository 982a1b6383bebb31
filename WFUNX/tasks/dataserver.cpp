/*
 * Runs the database server as a job of its own: ZemInitDataServer starts the thread, and
 * ZemDsStart builds the status window, opens the network listener and loops until it is stopped.
 * On its passes the loop lets TaskScheduler::cycle start the system tasks that are due, while
 * requests from the network come in through TbStartSocketTAsk, which checks user, list and record
 * before it starts a stored selection. Both ways report a start to ZemDsUpdate, which moves the
 * counter and the log in the window. The threads meet in one ServerState behind a mutex.
 * TbDSShutDown stops the tasks first, then the listener and last the server's own job, whose
 * thread takes down the window and runs the end action.
 */
#include "WFUNX/tasks/dataserver.h"

#include "WFUNX/dictionary/reorg.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/registry/history.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/login.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/quiettable.h"
#include "WFUNX/shell/shelltable.h"
#include "WFUNX/shell/shutdown.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/tasks/systasks.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/tasksecret.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/tasks/serverthread.h"
#include "WFUNX/tasks/taskengine.h"
#include "WFUNX/tasks/tasklist.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/guarded.h"
#include "platform/macro/registry.h"
#include "platform/dbe/order.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/modal.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <ctime>
#include <mutex>

namespace zem {

namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
namespace dbe = xb::dbe;
using xb::arg;
using xb::Args;

namespace {

constexpr const char* kTitle = "Trevlon Datenbank Server";
constexpr const char* kTasksAlias = "DSTASKS";
// Opened for one request and closed again, apart from DSTASKS, so that a request does not move the
// record pointer the scheduler walks with.
constexpr const char* kRequestAlias = "DSREQTASK";
// The loop's wait in hundredths of a second: 300 is three seconds between two looks at the task
// table, less when an event arrives.
constexpr int kCycleHundredths = 300;
// How long the shutdown waits for the tasks it stopped.
constexpr std::chrono::seconds kTaskStopBound{30};

// Anything but a string counts as empty, so a job without a DataRefnr simply compares unequal to
// the server's key.
std::string trimmed(const Value& v) { return xb::trimBlanks(v.isString() ? v.asStr() : std::string()); }

std::string padded(const std::string& s, size_t width) { return xb::padR(s, width); }

// Takes seconds since midnight: 34265 / 3600 gives 9, 34265 / 60 = 571 and 571 % 60 gives 31, so
// the text is "09:31".
std::string hhmm(int seconds)
{
    char b[8];
    std::snprintf(b, sizeof b, "%02d:%02d", seconds / 3600 % 24, seconds / 60 % 60);
    return b;
}

std::string rightAligned(double n, int width) { return xb::xbStr(n, width, 0); }

using StaticRef = std::shared_ptr<xbp::XbpStatic>;

// What the window shows and the shutdown needs; one set per process. The controls do their widget work on the
// GUI thread themselves; the mutex guards these references and the counter. Whoever changes the controls while
// holding the mutex does so on the GUI thread.
struct ServerState {
    std::mutex mutex;
    // Starts reported since the program began. It is not reset when the server job ends, so a
    // server started again goes on from the old figure.
    double counter = 0;
    std::shared_ptr<xbp::XbpDialog> window;
    // Null while no server window stands; setCaption and the log functions then do nothing.
    StaticRef counterText, lastTaskText, statusText, activeText, ipText, userText, logGroup;
    // Distance of the next log line from the top of the group, in pixels; 5 means an empty log.
    int logOffset = 5;
    ZemThreadRef thread;
    // Owned here only while it runs: stopListener moves it out before stopping it.
    std::unique_ptr<ServerThread> listener;
    // What to do after the server's own shutdown; empty means defaultEnd.
    std::function<void()> end;
    // The server's own shutdown ended the loop: the program ends with it. A stop from outside (the
    // program's end asking its jobs to stop) leaves the ending to the one who asked.
    bool shutDown = false;
};

// Built at the first call; the language guarantees a single initialisation even when several
// threads come at once.
ServerState& state()
{
    static ServerState s;
    return s;
}

// Negative: the port from MValues is bound. Zero or more replaces it for binding only; the table's
// port must still be non-zero for a listener to be made at all.
std::atomic<int> g_bindPort{-1};

// Ends the listener without holding the mutex: a request being served needs it (ZemDsUpdate), and the stop
// waits for that request.
void stopListener(ServerState& s)
{
    std::unique_ptr<ServerThread> listener;
    {
        std::lock_guard lock(s.mutex);
        // The move leaves the shared pointer empty, so the second call, at the end of the server's
        // loop after a shutdown, finds nothing to stop.
        listener = std::move(s.listener);
    }
    if (listener)
        listener->stop();
}

void setCaption(const StaticRef& part, const std::string& text)
{
    if (part && part->isCreated())
        part->setCaption(Value(text));
}

// The parent is the owner too. Type, options and caption are set before create(), which builds the
// control from them. Positions count from the bottom left, hence the callers' subtractions from a
// height.
StaticRef makeStatic(const xbp::PartRef& parent, int x, int y, int w, int h, int type, const std::string& caption,
                     int options = xbe::so::LEFT | xbe::so::VCENTER)
{
    auto s = std::make_shared<xbp::XbpStatic>();
    s->configure(parent, parent, {x, y}, {w, h});
    s->type = type;
    s->options = options;
    s->caption = Value(caption);
    s->create();
    return s;
}

// Appends a line to the task log, clearing the log first when it is full.
void appendLog(ServerState& s, const std::string& text)
{
    // The caller holds the mutex on the GUI thread; logOffset is changed here without a lock of
    // its own.
    if (!s.logGroup || !s.logGroup->isCreated())
        return;
    const int height = s.logGroup->currentSize().h;
    // With a height of 300 the limit is 250: lines go in at offsets 5, 25 up to 245, thirteen in
    // all, the last at y = 300 - 25 - 245 = 30. The next offset, 265, empties the group and starts
    // again at the top.
    if (s.logOffset >= height - 50) {
        s.logGroup->setMember("offset_y", Value(s.logOffset));
        ZemDelStaticChild(Value(xb::ObjectRef(s.logGroup)), Value(true), Value());
        s.logOffset = 5;
    }
    // Lines run from the top of the group down.
    const int y = height - 25 - s.logOffset;
    makeStatic(s.logGroup, 10, y, 100, 18, xbe::st::TEXT, "Aufgabe :");
    makeStatic(s.logGroup, 120, y, 255, 18, xbe::st::TEXT, text);
    s.logOffset += 20;
}

void clearLog(ServerState& s)
{
    if (!s.logGroup || !s.logGroup->isCreated())
        return;
    ZemDelStaticChild(Value(xb::ObjectRef(s.logGroup)), Value(true), Value());
    // Goes with the removal of the lines; otherwise the next one would be placed below an empty
    // stretch.
    s.logOffset = 5;
}

// Writes from the offset clearLog set at the start of the shutdown. Unlike appendLog it never
// empties the group, so the names of the jobs being stopped stay readable together.
void logTaskStop(ServerState& s, const std::string& title)
{
    if (!s.logGroup || !s.logGroup->isCreated())
        return;
    const int y = s.logGroup->currentSize().h - 25 - s.logOffset;
    makeStatic(s.logGroup, 5, y, 90, 18, xbe::st::TEXT, "Aufgabe : ");
    makeStatic(s.logGroup, 100, y, 400, 18, xbe::st::TEXT, "beenden " + title);
    s.logOffset += 20;
}

void defaultEnd()
{
    // The program ends on the GUI thread, as the quit of its root window does.
    const Value root = RootWindow();
    if (!root.isObject())
        return;
    // Posted instead of called: this runs in the server's job, and the end of the program waits
    // for the running jobs. Called directly it would wait for the very thread it runs in.
    xbp::postAppEvent(xbe::U_TaskEnd, Value(xb::makeBlock([](Args) {
                          progend();
                          return Value();
                      })),
                      Value(), root.asObject());
}

// The name of the table a work area has open, as the dictionary names it.
std::string tableNameOf(const dbe::WorkArea& wa)
{
    // The file name without folder and extension in upper case: "data/tasks.dbf" gives "TASKS".
    return xb::upperAscii(std::filesystem::path(wa.path()).stem().string());
}

// The first descriptor whose MAske equals the name exactly, case included. NIL when there is none
// or the list is not set up, which startSocketTask turns into a refusal.
Value descriptorOfMask(const std::string& mask)
{
    const Value list = ZemDef().get(ZD::USrTasks);
    if (list.isArray())
        for (const Value& d : list.asArray().items)
            if (d.isObject() && memberOf(d, "MAske").isString() && memberOf(d, "MAske").asStr() == mask)
                return d;
    return Value();
}

bool userKnown(const std::string& user)
{
    if (user.empty())
        return false;
    QuietTable users("User", "DSUSER", "C", "C");
    // Upper case and padded to the full key width, so that the name must match as a whole; a
    // shorter key could also be met by a longer name that begins with it.
    return users.ok() && users.seek(Value(xb::padR(xb::upperUtf8(user), kUserNameLength)));
}

// A stored selection that a workstation started less than a day ago is still running there.
bool runningElsewhere(dbe::WorkArea& wa)
{
    // Only a record stamped as running can block a request; another status lets it through
    // whatever its date.
    if (xb::trimBlanks(wa.fieldGet(wa.fieldPos("STATUS")).toStr()) != "läuft")
        return false;
    const xb::Date day = wa.fieldGet(wa.fieldPos("DATUM")).toDate();
    if (day.empty())
        return false;
    const xb::Date today = xb::Date::today();
    // Days are turned into seconds so that midnight does no harm: started yesterday at 23:00
    // (82800), seen today at 01:00 (3600), the age is 86400 + 3600 - 82800 = 7200. A stamp ahead
    // of this clock gives a negative age and counts as still running.
    const long age = long(today.jd - day.jd) * 86400 + TaskScheduler::wallClock().now -
                     clockSeconds(wa.fieldGet(wa.fieldPos("ZEIT")).toStr());
    return age < kRunningRecordSeconds;
}

// Returns false so that a check can end with one return statement; why may be null.
bool refuse(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return false;
}

}  // namespace

TaskScheduler::Clock TaskScheduler::wallClock()
{
    // Date and seconds come from one reading of the clock, so they cannot fall on different sides
    // of midnight. localtime_r fills a local structure, as several threads ask for the time.
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return {xb::Date::fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
            local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec};
}

// One pass over the system tasks; returns the titles of those it started. The table must be open
// under alias in the calling thread, otherwise the result is empty. A given start function takes
// the place of ZemStartTask.
std::vector<std::string> TaskScheduler::cycle(const std::string& alias, Clock clock, const std::function<bool()>& stop,
                                              const Starter& start)
{
    std::vector<std::string> started;
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    if (!wa)
        return started;
    // MASKE is compared below with its trailing blanks, so the key needs the same padding to be
    // equal.
    const std::string key = padded(kSystemTaskList, 30);
    const int maskPos = wa->fieldPos("MASKE");
    const int refPos = wa->fieldPos("DATAREFNR");
    const int titlePos = wa->fieldPos("BEZEICH");
    const int functionPos = wa->fieldPos("FUNKTION");
    // Without these two fields no task can be recognised. Title and function are optional here: a
    // missing title reads as empty, a missing function as an empty name.
    if (!maskPos || !refPos)
        return started;
    // The system tasks are one scope of order MASKE; without it the whole table is walked.
    const int previous = dbe::Select();
    dbe::DbSelectArea(alias);
    dbe::OrdSetFocus(Value("MASKE"));
    // Only the order of the task area was to change; the caller gets its own selected area back.
    dbe::DbSelectArea(previous);
    const bool scoped = wa->seek(Value(key));
    // No hit means either that the order is missing or that there are no system tasks; the walk
    // over the whole table covers both.
    if (!scoped)
        wa->goTop();
    for (; !wa->eof(); wa->skip(1)) {
        // Asked before each record, so that a shutdown during the pass starts no further task from
        // it.
        if (stop && stop())
            break;
        const Value mask = wa->fieldGet(maskPos);
        if (!mask.isString() || mask.asStr() != key) {
            // In key order the first foreign record ends the scope; in an unordered walk more
            // system tasks may still follow.
            if (scoped)
                break;
            continue;
        }
        const TaskSchedule schedule = readTaskSchedule(*wa);
        if (schedule.stop)
            continue;
        const std::string refNr = wa->fieldGet(refPos).toStr();
        // A task met for the first time is entered with -1, which is no time of day. try_emplace
        // leaves an existing entry alone, so the last start is kept from pass to pass.
        auto last = starts_.try_emplace(refNr, TaskStart{-1, clock.today}).first;
        if (!systemTaskDue(schedule, clock.today, clock.now, last->second))
            continue;
        // A task whose own thread still runs is left alone, without a line in the event log per cycle.
        if (ZemThread::GetPointer(Value(refNr)) != 0)
            continue;
        const Value entry = systemTaskEntry(ZemDef().get(ZD::SysTAsks),
                                            functionPos ? wa->fieldGet(functionPos).toStr() : std::string());
        // The second element must be the block to run. An optional third one, if it is an array,
        // names the tables the task has to wait for.
        if (!entry.isArray() || entry.arrayLen() < 2 || !entry[1].isBlock())
            continue;
        // Probing the tables or starting the task may move the record pointer; both ways below
        // return to this record, as skip would otherwise continue from a wrong place.
        const uint32_t recNo = wa->recNo();
        const std::string title = titlePos ? xb::trimBlanks(wa->fieldGet(titlePos).toStr()) : std::string();
        // Asked last, only for a task that is due and not running, because it may open an attempt
        // on tables and write to the event log. A refusal leaves the last start unchanged, so the
        // task is considered again in a later pass.
        if (entry.arrayLen() >= 3 && entry[2].isArray() && !mayHaveTables(refNr, title, entry[2], clock, tableNameOf(*wa))) {
            wa->goTo(recNo);
            continue;
        }
        // Nobody at this desk waits for the job: it opens no windows of its own.
        const Value job = unattendedJob(entry[1]);
        const bool ok = start ? start(alias, job) : ZemThread::ZemStartTask(Value(alias), job);
        wa->goTo(recNo);
        // A failed start is not recorded, so the next pass can try again.
        if (!ok)
            continue;
        last->second = TaskStart{clock.now, clock.today};
        // The wait is over: the next run may test at once and has its reasons logged afresh.
        waits_.erase(refNr);
        started.push_back(title);
    }
    return started;
}

// True when no other job runs and none of the tables is in use. Otherwise it notes the time of the
// next try and, if the reason is new, logs it.
bool TaskScheduler::mayHaveTables(const std::string& refNr, const std::string& title, const Value& tables, Clock clock,
                                  const std::string& ownTable)
{
    auto it = waits_.find(refNr);
    // With a retry time of 300, a refusal at 36000 holds until 36300. The date matters late in the
    // day: 86300 + 300 = 86600 is never reached by the clock, but on the next day the date differs
    // and the test is made.
    if (it != waits_.end() && clock.today == it->second.date && clock.now < it->second.nextTry)
        return false;
    // Doubles as the verdict: still empty after the checks means the tables are free.
    std::string why;
    // Another job of this server works on the tables too (a selection, a cleanup, the other reorganisation).
    const auto jobs = runningJobs();
    // The server's own job always runs and would block each task for good, so it is left out by
    // its key. A job without a DataRefnr counts as another one.
    const bool others = std::any_of(jobs.begin(), jobs.end(), [](const ZemThreadRef& j) {
        return trimmed(j->get(ZT::DataRefnr)) != kDataServerKey;
    });
    // While other jobs run the tables are not probed at all.
    if (others) {
        why = "andere Aufgaben laufen";
    } else {
        // The server holds its own table Tasks open for its whole life: that one is not asked for.
        const std::vector<std::string> busy = probe_ ? probe_(tables, {ownTable}) : tablesInUse(tables, {ownTable});
        // Builds one text for the log: KUNDEN and ARTIKEL give "in Benutzung: KUNDEN, ARTIKEL".
        for (const std::string& name : busy)
            why += (why.empty() ? "in Benutzung: " : ", ") + name;
    }
    if (why.empty())
        return true;
    Wait& wait = waits_[refNr];
    // The wait is told once, not at every try; again only when its reason changes.
    if (wait.told != why) {
        ZemWriteEp(-1, title + " wartet auf die Tabellen (" + why + ")", art::Process);
        wait.told = why;
    }
    wait.date = clock.today;
    // Moved on at each refused try, whether or not the reason was logged again.
    wait.nextTry = clock.now + retrySeconds_;
    return false;
}

const TaskStart* TaskScheduler::lastStart(const std::string& refNr) const
{
    // Null for a task cycle has not entered yet, such as a stopped one. An entry with -1 was met
    // but not started.
    auto it = starts_.find(refNr);
    return it == starts_.end() ? nullptr : &it->second;
}

void ZemDsUpdate(const std::string& taskName)
{
    ServerState& s = state();
    // The window's controls are touched under the lock only on the GUI thread: a thread that held the lock while
    // waiting for the GUI would deadlock with a GUI caller waiting for the lock.
    xbp::onGui([&] {
        std::lock_guard lock(s.mutex);
        // Counted even when there is no window; ZemDsStart shows the figure once its controls
        // stand.
        s.counter += 1;
        if (!s.counterText)
            return;
        setCaption(s.counterText, rightAligned(s.counter, 8));
        setCaption(s.lastTaskText, taskName);
        const TaskScheduler::Clock now = TaskScheduler::wallClock();
        appendLog(s, xb::dtoc(now.today) + " " + hhmm(now.now) + " " + taskName);
    });
}

namespace {

// A refused request leaves the record it names no longer "angefordert": the list that asked shows that
// the task does not run.
void markRefused(const std::string& refNr)
{
    QuietTable tasks("TAsks", "DSREFUSED", "D");
    dbe::WorkArea* wa = tasks.ok() ? dbe::areaByAlias(tasks.alias()) : nullptr;
    const int status = wa ? wa->fieldPos("STATUS") : 0;
    if (!status)
        return;
    // Nesetorder works on the selected area, so the table is selected first.
    dbe::DbSelectArea(tasks.alias());
    Nesetorder(Value("TASKD"));
    // Only a record still waiting for its request is changed. If it is gone, has another status by
    // now or cannot be locked, it stays as it is.
    if (!tasks.seek(Value(refNr)) || trimmed(tasks.get("STATUS")) != kTaskRequested || !NeRLock(Value(tasks.alias())))
        return;
    // A failed write is taken back, and the commit and unlock below still run, so the lock does
    // not outlive this function.
    if (!wa->fieldPut(status, Value(kTaskRefused)))
        wa->rollback();
    NeCommitOrLog(Value(tasks.alias()), "Abgelehnte Aufgabe nicht vermerkt");
    NeUnlock(Value(tasks.alias()));
}

// True when the task was started or already runs here; otherwise false with the reason in why.
// User and list are checked before the table is opened.
bool startSocketTask(const std::string& refNr, const std::string& mask, const std::string& user, std::string* why)
{
    if (!userKnown(user))
        return refuse(why, "Benutzer unbekannt");
    const Value descriptor = descriptorOfMask(mask);
    if (!descriptor.isObject())
        return refuse(why, "keine Liste mit Aufgaben unter diesem Namen");
    if (!NeUse(Value("TAsks"), Value(kRequestAlias), Value("D")))
        return refuse(why, "Tabelle Tasks nicht verfügbar");
    // Closes the request's area on each way out from here on, refusals included.
    struct Close {
        ~Close()
        {
            if (dbe::Select(kRequestAlias) > 0)
                NeUse(Value(), Value(kRequestAlias));
        }
    } close;
    Nesetorder(Value("TASKD"));
    dbe::WorkArea* wa = dbe::areaByAlias(kRequestAlias);
    if (!wa || !dbe::DbSeek(Value(refNr))) {
        MskDbHistorie(Value(kRequestAlias), Value("F"), Value("Aufgabe nicht gefunden " + refNr));
        return refuse(why, "Aufgabe nicht gefunden");
    }
    // The task must belong to the list of that module (with an extra filter: to one of its lists).
    const std::string listKey = mask + "TASK";
    // For the module KUNDEN the key is "KUNDENTASK". Without an extra filter the record must carry
    // exactly that; with one, "KUNDENTASK01" passes too, as only the beginning is compared.
    const std::string taskList = xb::trimBlanks(wa->fieldGet(wa->fieldPos("MASKE")).toStr());
    const bool filtered = memberOf(descriptor, "AddiFilter").isBlock();
    if (filtered ? taskList.rfind(listKey, 0) != 0 : taskList != listKey)
        return refuse(why, "Aufgabe gehört nicht zu dieser Liste");
    // A task this server runs already answers the request too: the record the list that asked follows
    // ends with that run.
    if (ZemDef().GetPointer(Value(refNr)) != 0)
        return true;
    // Asked after the look at this server's own jobs, whose records carry the same status and
    // would otherwise be taken for a workstation's.
    if (runningElsewhere(*wa))
        return refuse(why, "Aufgabe läuft an einem Arbeitsplatz (Status \"läuft\")");

    const Value title = Value(xb::trimBlanks(wa->fieldGet(wa->fieldPos("BEZEICH")).toStr()));
    ZemThreadRef job = ZemThread::create();
    job->set(ZT::Titel, title);
    job->set(ZT::DataRefnr, Value(refNr));
    job->set(ZT::Maske, Value(mask));
    job->set(ZT::TAskObj, descriptor);
    job->set(ZT::Nachricht, Value(xb::trimBlanks(wa->fieldGet(wa->fieldPos("NACHRICHT")).toStr()) == "J"));
    job->set(ZT::SystemTask, Value(true));
    job->set(ZT::SocketTask, Value(true));
    // The criteria name the module's fields by their pick names: the list the task list builds.
    if (!memberOf(descriptor, "FieldArr").isArray() || memberOf(descriptor, "FieldArr").arrayLen() == 0)
        descriptor.asObject()->setMember("FieldArr", taskFieldArr(descriptor));
    // Stamped before the thread starts: a short job could otherwise write its final status first
    // and have it overwritten with "läuft". If the record cannot be locked, the job starts without
    // this stamp.
    if (NeRLock(Value(kRequestAlias)))
        stampTaskRecord(kRequestAlias, "läuft", false);
    job->set(ZT::StartBlock, Value(xb::makeBlock([](Args a) { return xb::callFunction("TbExecuteThread", a); })));
    // The job holds its end block, so a strong reference inside the block would keep the job alive
    // for ever. The block passes on the job's result, the job and the user who asked.
    std::weak_ptr<ZemThread> weak = job;
    job->set(ZT::EndBlock, Value(xb::makeBlock([weak, user](Args a) {
        auto j = weak.lock();
        Value args[] = {arg(a, 0), j ? Value(xb::ObjectRef(j)) : Value(), Value(user)};
        return xb::callFunction("TbEndThread", Args(args));
    })));
    job->ZemStartThread();
    // ZemStartThread returns the job either way; only started() tells whether the thread runs.
    if (!job->started())
        return refuse(why, "Aufgabe konnte nicht gestartet werden");
    ZemDsUpdate(title.asStr());
    return true;
}

}  // namespace

// Wraps startSocketTask so that each refusal, whatever its reason, also reaches the task's record.
// The reason is collected locally because why may be null.
bool TbStartSocketTAsk(const std::string& refNr, const std::string& mask, const std::string& user, std::string* why)
{
    OXA_PROC("TBSTARTSOCKETTASK");
    std::string reason;
    if (startSocketTask(refNr, mask, user, &reason))
        return true;
    // By now the request's own work area is closed again; the mark uses a separate one.
    markRefused(refNr);
    if (why)
        *why = reason;
    return false;
}

// The end block of the server's job, run in its thread. Once the object has left the context's
// registry, ZemInitDataServer can start a server again. A null thread, from a weak reference that
// has expired, is ignored.
void TbEndDbThread(const ZemThreadRef& thread)
{
    if (!thread)
        return;
    ZemDef().Delobj(thread->get(ZT::DataRefnr), xb::ObjectRef(thread));
    ZemWriteEp(-1, trimmed(thread->get(ZT::Titel)) + " gestoppt", art::Process);
}

// Called by closing the window, by its button or from a stored text. The order matters: no new
// tasks, then the running ones, then the listener, and the server's own job last, because its end
// removes the window that shows the progress.
void TbDSShutDown()
{
    OXA_PROC("TBDSSHUTDOWN");
    ServerState& s = state();
    ZemThreadRef self;
    std::shared_ptr<xbp::XbpDialog> window;
    xbp::onGui([&] {
        std::lock_guard lock(s.mutex);
        self = s.thread;
        window = s.window;
        // Set before the loop can end, since ZemDsStart reads it afterwards to decide whether the
        // program ends too.
        s.shutDown = true;
        clearLog(s);
    });
    if (window && window->isCreated())
        window->setTitle("herunterfahren ...");
    // Only a request: the loop starts no more tasks but goes on handling events and showing the
    // count while the others finish.
    if (self)
        self->set(ZT::TerminateRequest, Value(true));
    // Every task the server started is asked to stop and awaited, bounded: their records end aborted.
    std::vector<ZemThreadRef> jobs = runningJobs();
    // The server's own job would still be running throughout the wait and use up the whole bound.
    std::erase_if(jobs, [&](const ZemThreadRef& j) { return j == self; });
    xbp::onGui([&] {
        std::lock_guard lock(s.mutex);
        for (const ZemThreadRef& j : jobs)
            logTaskStop(s, trimmed(j->get(ZT::Titel)));
    });
    // When the bound of 30 seconds passes, the shutdown goes on regardless and only logs that
    // tasks are left.
    if (!jobs.empty() && !stopJobsAndWait(jobs, kTaskStopBound))
        ZemWriteEp(-1, "Datenbank Server: nicht alle Aufgaben haben sich beendet", art::Process);
    stopListener(s);
    TbStopThread(Value(kDataServerKey));
}

// The body of the server's job: returns only when the server has ended or the task table could not
// be opened. The table then stays open under DSTASKS for the scheduler until the end.
void ZemDsStart(const ZemThreadRef& thread, bool background)
{
    OXA_PROC("ZEMDSSTART");
    ServerState& s = state();
    if (!NeUse(Value("TAsks"), Value(kTasksAlias), Value("D"))) {
        Mess(Value(dsmsg::NoTaskTable));
        std::function<void()> end;
        {
            // The action is copied under the lock and called outside it, as it may itself call a
            // function that takes this mutex.
            std::lock_guard lock(s.mutex);
            end = s.end ? s.end : defaultEnd;
        }
        end();
        return;
    }
    // Zero, which also remains when MValues cannot be opened, means no listener: the server then
    // runs its system tasks only.
    int port = 0;
    std::string bind;
    {
        ShellTable values("MValues", "DSMVALUES", "M");
        if (values.ok()) {
            port = int(values.get("SOCKETPORT").toNum());
            bind = xb::trimBlanks(values.get("SOCKETBIND").toStr());
        }
    }

    GuiOpen open;
    open.titel = Value("Datenbank Server");
    open.profil = Value(kDataServerMask);
    open.statASize = Value::array({Value(750), Value(400)});
    open.disp = Value(false);
    auto window = GuiStdOPen(open);
    xb::sendMethod(Value(xb::ObjectRef(window)), "ZemMskNew");
    // Shared by the window's close and the button, so closing the window shuts the server down
    // instead of merely removing the window.
    auto shutdown = [](const Value&, const Value&, xbp::XbpPart&) {
        TbDSShutDown();
        return Value();
    };
    window->setSlot("close", shutdown);
    const xbp::PartRef area = window->drawingArea();
    const xbp::XbSize size = area->currentSize();
    const int usable = size.h - 25;

    auto button = std::make_shared<xbp::XbpPushButton>();
    button->configure(area, area, {ZemDef().fs(19).isNumeric() ? int(ZemDef().fs(19).asNum()) : 5, usable + 2},
                      {22, 22});
    button->caption = Value(49);
    button->create();
    button->setFontCompoundName("8.Helv.normal");
    button->setToolTipText("Datenbank Server herunterfahren");
    button->setSlot("activate", shutdown);

    const int half = size.w / 2;
    auto left = makeStatic(area, 5, 5, half - 2, usable - 30 + 25, xbe::st::GROUPBOX, "");
    const auto started = TaskScheduler::wallClock();
    // A null label leaves a blank line; into receives the value's control when it has to change
    // later.
    struct Line {
        const char* label;
        std::string value;
        int width;
        StaticRef* into;
    };
    StaticRef counterText, lastTaskText, statusText, activeText, portText, directText, ipText, userText;
    const Line lines[] = {
        {"Server Start :", xb::dtoc(started.today) + " " + hhmm(started.now), 220, nullptr},
        {"bearbeitet :", rightAligned(0, 8), 100, &counterText},
        {"letzte Aufgabe :", "", 220, &lastTaskText},
        {nullptr, "", 0, nullptr},
        {"Status :", "warten ...", 220, &statusText},
        {"Aktive Aufgaben :", rightAligned(0, 5), 220, &activeText},
        {nullptr, "", 0, nullptr},
        {"Port :", rightAligned(port, 5), 220, &portText},
        {"Direkt Server :", "nicht verfügbar", 220, &directText},
        {"letzte IP Adresse :", "", 220, &ipText},
        {"letzter Benutzer :", "", 220, &userText},
    };
    int y = left->currentSize().h - 30;
    for (const Line& l : lines) {
        if (l.label) {
            makeStatic(left, 10, y, 108, 18, xbe::st::TEXT, l.label);
            // The cap keeps the value inside the group: with half = 300 it is at most 170 wide and
            // ends at 290, in a group 298 wide.
            StaticRef value = makeStatic(left, 120, y, std::min(l.width, half - 130), 18, xbe::st::TEXT, l.value);
            if (l.into)
                *l.into = value;
        }
        y -= 22;
    }
    auto log = makeStatic(area, half + 5, 5, half - 15, usable - 30 + 25, xbe::st::GROUPBOX, "");

    std::unique_ptr<ServerThread> listener;
    if (port != 0) {
        std::string secret, why;
        // Without the secret no port is opened; window and scheduler work on as usual.
        if (!readTaskSecret(secret, &why)) {
            ZemWriteEp(-1, "Datenbank Server: kein Aufgabenschlüssel, Aufträge über das Netz abgeschaltet (" + why + ")",
                       art::DataServer);
        } else {
            const int bindPort = g_bindPort.load() >= 0 ? g_bindPort.load() : port;
            listener = std::make_unique<ServerThread>(ServerThread::Options{.address = bind, .port = bindPort, .secret = secret});
            // The handler before the start: a request that comes the instant the port opens is served.
            listener->setIpDisplay([ipText](const std::string& t) { setCaption(ipText, t); });
            // The handlers hold the controls themselves, so they need neither the shared state nor
            // its mutex.
            listener->setUserDisplay([userText](const std::string& t) { setCaption(userText, t); });
            listener->setExeBlock([](const TaskRequest& r, const std::string&, std::string& why) {
                return TbStartSocketTAsk(r.refNr, r.mask, r.user, &why);
            });
            if (listener->start(&why)) {
                // The port the listener reports, which differs from the table's when
                // setDataServerBindPort has replaced it.
                setCaption(portText, rightAligned(listener->port(), 5));
                setCaption(directText, "läuft ...");
            } else {
                ZemWriteEp(-1, "Datenbank Server: Port " + std::to_string(port) + " nicht verfügbar: " + why,
                           art::DataServer);
                listener.reset();
            }
        }
    }
    double counter = 0;
    {
        std::lock_guard lock(s.mutex);
        s.window = window;
        s.counterText = counterText;
        s.lastTaskText = lastTaskText;
        s.statusText = statusText;
        s.activeText = activeText;
        s.ipText = ipText;
        s.userText = userText;
        s.logGroup = log;
        s.logOffset = 5;
        s.thread = thread;
        s.listener = std::move(listener);
        // A request served since the listener started was counted without a control to show it.
        // Reading the figure under the same lock that publishes the controls includes it.
        counter = s.counter;
    }
    // After the lock is released: this is not the GUI thread, and waiting for the GUI with the
    // mutex held could deadlock with ZemDsUpdate.
    setCaption(counterText, rightAligned(counter, 8));

    // A stop request wakes the loop at once instead of at the end of its wait.
    thread->set(ZT::Eventreferenz, Value(xb::ObjectRef(window)));
    window->alwaysOnTop = true;
    // The tasks' windows may be modal (a reorganisation's progress): the stop button stays within reach.
    xbp::onGui([&] { xbp::keepUsable(window->widget()); });
    window->setModalState(2);
    if (background) {
        window->hide();
        window->setFrameState(xbe::FRAMESTATE_MINIMIZED);
    } else {
        window->show();
    }
    setCaption(statusText, "idle ...");
    if (auto root = xbp::partFromValue(RootWindow()))
        root->hide();

    TaskScheduler scheduler;
    // Two stages of stopping: TerminateRequest only keeps new tasks from starting, while
    // Isterminated also ends the loop.
    const auto terminated = [&] { return thread->Isterminated() || thread->get(ZT::TerminateRequest).toBool(); };
    while (!thread->Isterminated()) {
        ZemAppEvent(Value(kCycleHundredths), Value(0), Value(true));
        // Every job of this process but the server's own: its system tasks and the requested selections.
        auto jobs = runningJobs();
        const double others = double(std::count_if(jobs.begin(), jobs.end(), [&](const ZemThreadRef& j) { return j != thread; }));
        setCaption(activeText, rightAligned(others, 5));
        setCaption(statusText, others < 1 ? "warten ..." : "aktiv ...");
        // Back to the loop's condition: after a mere request it keeps waiting for events until the
        // stop itself arrives.
        if (terminated())
            continue;
        const auto titles = scheduler.cycle(kTasksAlias, TaskScheduler::wallClock(), terminated,
                                            [&](const std::string& alias, const Value& job) {
                                                setCaption(statusText, "Initialisierung ...");
                                                return ZemThread::ZemStartTask(Value(alias), job);
                                            });
        for (const std::string& title : titles) {
            ZemWriteEp(-1, title + " gestartet", art::Process);
            ZemDsUpdate(title);
        }
    }

    // Needed when the stop came from outside, without TbDSShutDown; after that function there is
    // nothing left to do here.
    stopListener(s);
    std::function<void()> end;
    {
        std::lock_guard lock(s.mutex);
        // Cleared before the window is destroyed, so that a late ZemDsUpdate counts but touches no
        // control.
        s.counterText = s.lastTaskText = s.statusText = s.activeText = s.ipText = s.userText = s.logGroup = nullptr;
        s.window = nullptr;
        s.thread = nullptr;
        if (s.shutDown)
            end = s.end ? s.end : defaultEnd;
        // The state outlives this job; a server started later in the same process must not inherit
        // the mark.
        s.shutDown = false;
    }
    Mskdel(Value(kDataServerMask));
    if (window->isCreated())
        window->destroy();
    NeUse(Value(), Value(kTasksAlias));
    // Last of all, with the mutex free and both window and task table closed.
    if (end)
        end();
}

void ZemInitDataServer(bool background)
{
    OXA_PROC("ZEMINITDATASERVER");
    // A second call while the server is registered does nothing, so one process runs one server.
    if (ZemDef().GetPointer(Value(kDataServerKey)) != 0)
        return;
    ZemThreadRef thread = ZemThread::create(Value(kDataServerKey), Value("000M"));
    // Both blocks are kept by the thread object itself; strong references in them would form a
    // cycle that is never freed.
    std::weak_ptr<ZemThread> weak = thread;
    thread->set(ZT::StartBlock, Value(xb::makeBlock([weak, background](Args) {
        if (auto t = weak.lock())
            ZemDsStart(t, background);
        return Value(true);
    })));
    thread->set(ZT::EndBlock, Value(xb::makeBlock([weak](Args) {
        TbEndDbThread(weak.lock());
        return Value();
    })));
    thread->set(ZT::Titel, Value(kTitle));
    // Must be set before the start, when the job is entered in the context's registry under this
    // key; the check above and TbStopThread look it up there.
    thread->set(ZT::DataRefnr, Value(kDataServerKey));
    thread->set(ZT::Nachricht, Value(false));
    thread->set(ZT::SystemTask, Value(true));
    ZemWriteEp(-1, std::string(kTitle) + " gestartet", art::Process);
    thread->ZemStartThread();
}

// Read when the server ends, so it may be set while it runs; an empty function brings back
// defaultEnd.
void setDataServerEnd(std::function<void()> end)
{
    std::lock_guard lock(state().mutex);
    state().end = std::move(end);
}

// NIL before the window is published and after the loop has ended.
Value dataServerWindow()
{
    std::lock_guard lock(state().mutex);
    return state().window ? Value(xb::ObjectRef(state().window)) : Value();
}

// Zero when no listener runs, be it for want of a port, a secret or a server.
int dataServerPort()
{
    std::lock_guard lock(state().mutex);
    return state().listener ? state().listener->port() : 0;
}

// Has to be set before the server starts, as ZemDsStart reads it once; a negative value returns to
// the table's port.
void setDataServerBindPort(int port) { g_bindPort = port; }

void registerDataServerFunctions()
{
    xb::registerFunction("ZemInitDataServer", [](Args a) {
        ZemInitDataServer(arg(a, 0).toBool());
        return Value();
    });
    xb::registerFunction("ZemDsUpdate", [](Args a) {
        ZemDsUpdate(trimmed(arg(a, 0)));
        return Value();
    });
    xb::registerFunction("TbStartSocketTAsk", [](Args a) {
        // The outcome is not handed to the stored text, which gets NIL either way; a refusal shows
        // in the task's record.
        TbStartSocketTAsk(arg(a, 0).toStr(), trimmed(arg(a, 1)), trimmed(arg(a, 2)));
        return Value();
    });
    xb::registerFunction("TbDSShutDown", [](Args) {
        TbDSShutDown();
        return Value();
    });
}

}  // namespace zem
