#include "WFUNX/shell/shutdown.h"

#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/lingering.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/upcalls.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/shell/zemthread.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/collation.h"
#include "platform/value/hook.h"
#include "platform/value/text.h"
#include "platform/xbp/eventqueue.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace zem {

using xb::Value;

namespace {

std::mutex g_mutex;
xb::Hook<void(const Value&)> g_aliasRegistryRemove;
std::chrono::milliseconds g_workerStopBound{std::chrono::seconds(10)};

// Set while progend ends the program: an event handled during the wait for the workers may call it again.
std::atomic<bool> g_ending{false};

struct EndingGuard {
    EndingGuard() { g_ending = true; }
    ~EndingGuard() { g_ending = false; }
};

// Asks every worker of the context's registry to stop and returns the keys it stands under. The entries
// are copied under the context's lock: ending workers remove their own while we walk.
std::vector<Value> askWorkersToStop()
{
    std::vector<Value> entries;
    ZemDef().locked([&] {
        Value registry = ZemDef().GetThreadArr();
        if (registry.isArray())
            entries = registry.asArray().items;
    });
    std::vector<Value> keys;
    for (const Value& entry : entries) {
        if (!entry.isArray() || entry.arrayLen() < 2 || !entry[1].isObject())
            continue;
        Value ignored;
        entry[1].asObject()->callMethod("terminate", {}, ignored);
        keys.push_back(entry[0]);
    }
    return keys;
}

// A worker polls its stop flag between records; quitting under it could cut a write in half. The wait
// keeps handling the thread's events, so that a worker waiting for this (GUI) thread can finish.
bool waitForWorkers(const std::vector<Value>& keys, const std::vector<ZemThreadRef>& jobs)
{
    std::chrono::milliseconds bound;
    {
        std::lock_guard lock(g_mutex);
        bound = g_workerStopBound;
    }
    // Every running job, system tasks and unregistered scans included, besides the registry's workers.
    for (const ZemThreadRef& job : jobs)
        job->terminate();
    return waitHandlingEvents(
        [&] {
            for (const ZemThreadRef& job : jobs)
                if (job->active())
                    return false;
            for (const Value& key : keys)
                if (ZemDef().GetPointer(key) > 0)
                    return false;
            return true;
        },
        bound);
}

void endSqlSession()
{
    Value session;
    ZemDef().locked([&] {
        session = ZemDef().get(ZD::DacSession);
        if (session.isObject())
            ZemDef().set(ZD::DacSession, Value());
    });
    // The use counter stays as it is: nothing runs after the end.
    if (session.isObject()) {
        Value ignored;
        session.asObject()->callMethod("disconnect", {}, ignored);
    }
}

// A data server leaves its print job to the end of the process.
void closePrintJob()
{
    if (ZemDef().getBool(ZD::IsDataServer))
        return;
    const Value job = ZemDef().get(ZD::PrintDummy);
    if (job.isNil())
        return;
    upcalls::llJobClose(job);
    upcalls::llModuleExit();
}

void removeFromAliasRegistry(const Value& browseNr)
{
    if (auto fn = g_aliasRegistryRemove.get())
        fn(browseNr);
}

}  // namespace

bool stopWorkersAndWait()
{
    std::vector<ZemThreadRef> jobs = runningJobs();
    return waitForWorkers(askWorkersToStop(), jobs);
}

bool closingAllowed()
{
    Value root = ZemDef().get(ZD::ZemMainDialog);
    Value cargo;
    if (root.isObject())
        root.asObject()->getMember("cargo", cargo);
    return cargo.isNil() || (cargo.isLogical() && cargo.asBool());
}

void setClosingAllowed(bool allowed)
{
    Value root = ZemDef().get(ZD::ZemMainDialog);
    if (root.isObject())
        root.asObject()->setMember("cargo", Value(allowed));
}

void progend()
{
    OXA_PROC("PROGEND");
    if (g_ending)
        return;
    upcalls::closeAllMasks();
    if (!closingAllowed()) {
        // The masks that closed stay closed; the next call tries the others again.
        setClosingAllowed(true);
        return;
    }
    EndingGuard ending;
    stopWorkersAndWait();
    endSqlSession();
    closePrintJob();
    // Postings whose files are still going to the disk are marked done before their log closes.
    upcalls::settlePostings();
    closeLingering();
    xb::dbe::DbCloseAll();
    xb::dbe::DbSelectArea(1);
    ZemQuit(0);
}

void AppQuit(const Value& ask)
{
    OXA_PROC("APPQUIT");
    Value focus = xb::callIfRegistered("SetAppFocus");
    setClosingAllowed(true);
    bool asking = !(ask.isLogical() && !ask.asBool());
    if (!asking || Mess_Jn(Value(msg::QuitQuestion)))
        progend();
    if (focus.isObject()) {
        Value args[] = {focus};
        xb::callIfRegistered("SetAppFocus", xb::Args(args));
    }
}

void TbShutDown()
{
    OXA_PROC("TBSHUTDOWN");
    askWorkersToStop();
    progend();
}

bool Modulclose(const Value& mask, const Value& aliases, const Value& browseNr, const Value& hide)
{
    OXA_PROC("MODULCLOSE");
    const Value window = upcalls::maskGet(mask);
    if (!window.isObject())
        return false;
    Value closeArgs[] = {aliases, browseNr, hide};
    Value closed;
    if (!window.asObject()->callMethod("ZemClose", xb::Args(closeArgs), closed))
        return false;
    return closed.toBool();
}

void Aliasclose(const Value& browseNr, const Value& aliases)
{
    OXA_PROC("ALIASCLOSE");
    Value list = aliases;
    if (list.isNil()) {
        list = upcalls::maskAliases(browseNr, Value());
        if (list.isNil())
            return;
    }
    std::vector<Value> items;
    if (list.isArray())
        items = list.asArray().items;
    else if (list.isString())
        items.push_back(list);
    // The client's parameter record stays open; only its own alias is spared, not every alias that
    // begins with it.
    const std::string keep = xb::upperUtf8(xb::trimBlanks(ZemDef().getStr(ZD::ValAlias)));
    for (const Value& item : items) {
        if (!item.isString())
            continue;
        std::string alias = xb::trimBlanks(item.asStr());
        if (alias.empty() || (!keep.empty() && xb::upperUtf8(alias) == keep))
            continue;
        if (xb::dbe::Select(alias) != 0)
            NeUse(Value(), Value(alias));
    }
    if (!browseNr.isNil())
        removeFromAliasRegistry(browseNr);
}

void setAliasRegistryRemove(std::function<void(const Value& browseNr)> delObj)
{
    g_aliasRegistryRemove.set(std::move(delObj));
}

void setWorkerStopBound(std::chrono::milliseconds bound)
{
    std::lock_guard lock(g_mutex);
    g_workerStopBound = bound;
}

namespace {

using xb::arg;

Value fnProgend(xb::Args)
{
    progend();
    return Value();
}

Value fnAppQuit(xb::Args a)
{
    AppQuit(arg(a, 0));
    return Value();
}

Value fnTbShutDown(xb::Args)
{
    TbShutDown();
    return Value();
}

// Modulclose(mask, aliases, browseNr, threads, details, parentMask, hide)
Value fnModulclose(xb::Args a) { return Value(Modulclose(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 6))); }

Value fnAliasclose(xb::Args a)
{
    Aliasclose(arg(a, 0), arg(a, 1));
    return Value();
}

}  // namespace

void registerShutdownFunctions()
{
    xb::registerFunction("progend", fnProgend);
    xb::registerFunction("AppQuit", fnAppQuit);
    xb::registerFunction("TbShutDown", fnTbShutDown);
    xb::registerFunction("Modulclose", fnModulclose);
    xb::registerFunction("Aliasclose", fnAliasclose);
}

}  // namespace zem
