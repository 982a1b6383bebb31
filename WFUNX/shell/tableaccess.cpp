#include "WFUNX/shell/tableaccess.h"

#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/messages.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/error.h"
#include "platform/macro/registry.h"
#include "platform/value/collation.h"

#include <filesystem>
#include <string>

namespace zem {

namespace dbe = xb::dbe;
using xb::arg;
using xb::Args;

namespace {

bool isEmptyEntry(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// A report flag: only an explicit .F. silences.
bool reports(const Value& mess) { return !(mess.isLogical() && !mess.asBool()); }

bool flagOf(const Value& v) { return v.isLogical() && v.asBool(); }

// A record lock given up by a file lock, taken again; one lost is logged, as a later write needs it.
void relock(dbe::WorkArea& wa, uint32_t recno)
{
    if (!wa.lockRecord(recno))
        ZemWriteEp(-1, "Satzsperre nicht wiederhergestellt: " + wa.alias() + " Satz " + std::to_string(recno),
                   art::Process);
}

// Whether the thread's last open failed, for whatever reason (NetErr tells only a sharing conflict).
thread_local bool t_lastOpenFailed = false;

class ErrorBlockGuard {
public:
    explicit ErrorBlockGuard(Value block) : saved_(xb::setErrorBlock(std::move(block))) {}
    ~ErrorBlockGuard() { xb::setErrorBlock(saved_); }
    ErrorBlockGuard(const ErrorBlockGuard&) = delete;
    ErrorBlockGuard& operator=(const ErrorBlockGuard&) = delete;

private:
    Value saved_;
};

void closeAlias(const std::string& alias)
{
    int area = dbe::Select(alias);
    if (area == 0)
        return;
    int selected = dbe::Select();
    dbe::DbSelectArea(area);
    dbe::DbCloseArea();
    dbe::DbSelectArea(selected);
}

// One lock this call took, so that a failure gives back exactly these.
struct Taken {
    dbe::WorkArea* wa;
    uint32_t recno;                  // record lock; 0 for a file lock
    std::vector<uint32_t> replaced;  // record locks the file lock replaced
};

enum class LockWhat { Record, File };

// Tries one entry's lock once. held: the lock was there before the call (nothing taken).
bool tryLock(dbe::WorkArea& wa, LockWhat what, bool& held, std::vector<Taken>& taken)
{
    if (what == LockWhat::Record) {
        // The phantom record needs no lock (as RLock treats it).
        held = wa.eof() || wa.isLocked(wa.recNo());
        if (held)
            return true;
        if (!wa.lockRecord(wa.recNo()))
            return false;
        taken.push_back({&wa, wa.recNo(), {}});
        return true;
    }
    held = wa.exclusive() || wa.fileLocked();
    if (held)
        return true;
    std::vector<uint32_t> before = wa.lockedRecords();
    if (!wa.flock()) {
        // FLock gave up the record locks before it failed: take them back.
        for (uint32_t r : before)
            relock(wa, r);
        return false;
    }
    taken.push_back({&wa, 0, std::move(before)});
    return true;
}

void giveBack(std::vector<Taken>& taken)
{
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        if (it->recno != 0) {
            it->wa->unlockRecord(it->recno);
            continue;
        }
        it->wa->unlock();
        for (uint32_t r : it->replaced)
            relock(*it->wa, r);
    }
    taken.clear();
}

bool lockList(const Value& aliases, const Value& mess, const Value& delay, LockWhat what)
{
    std::vector<std::string> list = aliasList(aliases);
    RetryBudget budget(delay);
    std::vector<Taken> taken;
    bool result = false;
    // The file (and record) that could not be locked, for the clerk.
    std::string refused;
    for (const std::string& entry : list) {
        result = false;
        dbe::WorkArea* wa = dbe::areaByAlias(entry);
        if (!wa)
            break;
        refused = xb::upperUtf8(std::filesystem::path(wa->path()).filename().string());
        if (what == LockWhat::Record && !wa->eof())
            refused = std::to_string(wa->recNo()) + " der Datei " + refused;
        while (budget.more()) {
            bool held = false;
            if (tryLock(*wa, what, held, taken)) {
                result = true;
                break;
            }
            // Only a lock held elsewhere is worth another try; a write error is not.
            if (!wa->lastError() || wa->lastError()->genCode != xb::eg::LOCK)
                break;
            budget.spend(kLockPause);
        }
        if (!result)
            break;
    }
    if (!result) {
        giveBack(taken);
        if (reports(mess))
            ErrMess(Value(what == LockWhat::Record ? msg::RecordLockFailed : msg::FileLockFailed), Value(refused));
    }
    return result;
}

}  // namespace

std::vector<std::string> aliasList(const Value& aliases)
{
    std::vector<std::string> list;
    auto add = [&](std::string alias) {
        if (!isEmptyEntry(alias))
            list.push_back(std::move(alias));
    };
    if (aliases.isNil())
        add(dbe::Alias());
    else if (aliases.isString())
        add(aliases.asStr());
    else if (aliases.isArray())
        for (const Value& v : aliases.asArray().items)
            add(v.toStr());
    return list;
}

bool NeUse(const Value& file, const Value& alias, const Value& sub, const Value& fType, const Value& delay,
           const Value& exclusive, const Value& readOnly, const Value& dbe)
{
    OXA_PROC("NEUSE");
    if (!file.isString()) {
        if (alias.isString() && !isEmptyEntry(alias.asStr()))
            closeAlias(alias.asStr());
        return false;
    }
    // A run-time error breaks out of the open (an administrator sees the error handler first).
    ErrorBlockGuard guard(zemBreakBlock());
    bool ok = false, opened = false;
    xb::sequence(
        [&]() -> Value {
            ok = openTable({file, alias, sub, fType, delay, flagOf(exclusive), flagOf(readOnly), dbe.toStr()}, opened);
            // Refused without a sharing conflict: the alias asked for belongs to another table.
            if (!ok && !opened && !dbe::NetErr())
                Mess(Value(msg::OpenError));
            return Value();
        },
        [&](const Value&) -> Value {
            ok = false;
            // A table whose index failed is closed again: its alias must not stay taken by a failed open.
            if (opened)
                dbe::DbCloseArea();
            Mess(Value(msg::OpenError));
            return Value();
        });
    t_lastOpenFailed = !ok;
    return ok;
}

bool NeUseError(const Value& mess)
{
    bool flag = t_lastOpenFailed || dbe::NetErr();
    if (flag && reports(mess))
        ErrMess(Value(msg::NetError));
    return flag;
}

bool NeRLock(const Value& aliases, const Value& mess, const Value& delay)
{
    OXA_PROC("NERLOCK");
    return lockList(aliases, mess, delay, LockWhat::Record);
}

bool NeFLock(const Value& aliases, const Value& mess, const Value& delay)
{
    OXA_PROC("NEFLOCK");
    return lockList(aliases, mess, delay, LockWhat::File);
}

void NeUnlock(const Value& aliases)
{
    for (const std::string& entry : aliasList(aliases))
        if (dbe::WorkArea* wa = dbe::areaByAlias(entry))
            wa->unlock();
}

bool NeCommit(const Value& aliases)
{
    bool ok = true;
    for (const std::string& entry : aliasList(aliases)) {
        dbe::WorkArea* wa = dbe::areaByAlias(entry);
        if (!wa || !wa->commit())
            ok = false;
    }
    return ok;
}

bool NeCommitOrLog(const Value& aliases, const std::string& what)
{
    bool ok = true;
    for (const std::string& entry : aliasList(aliases)) {
        dbe::WorkArea* wa = dbe::areaByAlias(entry);
        if (wa && wa->commit())
            continue;
        ok = false;
        const std::string why = !wa ? "kein Bereich " + entry
                                    : (wa->lastError() ? wa->lastError()->description : std::string("abgelehnt"));
        ZemWriteEp(-1, what + ": " + entry + ": " + why, art::Program);
    }
    return ok;
}

Value Nesetorder(const Value& order, const Value& bag)
{
    if (order.isNil()) {
        Mess(Value(msg::NoOrder));
        return Value();
    }
    return dbe::OrdSetFocus(order, bag);
}

void registerTableAccessFunctions()
{
    xb::registerFunction("NEUSE", [](Args a) {
        return Value(NeUse(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6), arg(a, 7)));
    });
    xb::registerFunction("NEUSEERROR", [](Args a) { return Value(NeUseError(arg(a, 0))); });
    xb::registerFunction("NERLOCK", [](Args a) { return Value(NeRLock(arg(a, 0), arg(a, 1), arg(a, 2))); });
    xb::registerFunction("NEFLOCK", [](Args a) { return Value(NeFLock(arg(a, 0), arg(a, 1), arg(a, 2))); });
    xb::registerFunction("NEUNLOCK", [](Args a) {
        NeUnlock(arg(a, 0));
        return Value();
    });
    xb::registerFunction("NECOMMIT", [](Args a) { return Value(NeCommit(arg(a, 0))); });
    xb::registerFunction("NESETINDEX", [](Args a) {
        NeSetindex(arg(a, 0), arg(a, 1), arg(a, 2));
        return Value();
    });
    xb::registerFunction("NESETORDER", [](Args a) { return Nesetorder(arg(a, 0), arg(a, 1)); });
}

}  // namespace zem
