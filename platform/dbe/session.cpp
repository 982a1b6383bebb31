/*
 * Keeps the open tables of each thread in a map from area number to WorkArea, with one number
 * selected as current. The area functions work on the calling thread's map alone and take no lock
 * for it, while engine settings and hooks are shared by the process behind a mutex, an atomic or a
 * Hook. Compiled texts reach fields through EngineFieldAccess, which looks areas up in the same
 * map. dbeSys() has to run before that works, as it installs this access and the index hook that
 * DbUseArea() calls.
 */
#include "platform/dbe/session.h"

#include "platform/dbe/dbe.h"
#include "platform/dbe/enginenote.h"
#include "platform/dbe/order.h"
#include "platform/dbe/tablefiles.h"
#include "platform/macro/fieldaccess.h"
#include "platform/value/hook.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace xb::dbe {

namespace detail {

Session::~Session()
{
    // Areas close before the thread ends so that pending buffers reach the file.
    areas.clear();
}

Session& session()
{
    thread_local Session s;
    return s;
}

int selectRaw(int area)
{
    Session& s = session();
    int prev = s.current;
    s.current = area;
    return prev;
}

uint64_t nextStamp()
{
    // Shared by all threads. The first stamp handed out is 1, which leaves 0 free for areaStamp()
    // to mean that no table is open.
    static std::atomic<uint64_t> stamp{0};
    return ++stamp;
}

// Takes the lowest gap: with areas 1, 2 and 4 open the new one is 3, alias __TMP3. The selected
// area stays as it was, and the index open hook is not called.
int addTemporaryArea(std::unique_ptr<WorkArea> wa)
{
    Session& s = session();
    int n = 1;
    while (s.areas.count(n))
        ++n;
    wa->setArea(n);
    wa->setAlias("__TMP" + std::to_string(n));
    s.areas[n] = Slot{std::move(wa), nextStamp()};
    return n;
}

}  // namespace detail

using detail::session;

namespace {

std::atomic<bool> g_deletedHidden{false};
std::mutex g_engineMutex;
std::string g_defaultEngine = "FOXCDX";
std::map<std::pair<int, int>, Value> g_dbeSettings;
xb::Hook<bool(WorkArea&, LockKind, int)> g_retryHook;
xb::Hook<void(const std::string&)> g_noteHook;
std::atomic<IndexOpenHook> g_indexOpenHook{nullptr};

// Field access for compiled texts: routes alias->field to the calling thread's work areas.
class EngineFieldAccess : public FieldAccess {
public:
    int areaOf(std::string_view alias) override
    {
        if (alias.empty())
            return current() ? Select() : 0;
        return Select(alias);
    }
    // Closing a table and opening another under the same number gives a new stamp, so a caller can
    // tell that a number it remembered now means another table.
    uint64_t areaStamp(int area) override
    {
        auto& areas = session().areas;
        auto it = areas.find(area);
        return it == areas.end() ? 0 : it->second.stamp;
    }
    int fieldPos(int area, std::string_view name) override
    {
        WorkArea* wa = areaAt(area);
        return wa ? wa->fieldPos(name) : 0;
    }
    // False means only that the area holds no table. A failed read is raised here, and what
    // raiseError() returns becomes the field's value, with true as the result.
    bool fieldGet(int area, int pos, Value& out) override
    {
        WorkArea* wa = areaAt(area);
        if (!wa)
            return false;
        if (wa->fieldGet(pos, out))
            return true;
        out = raiseError(wa->lastError());
        return true;
    }
    bool fieldPut(int area, int pos, const Value& v) override
    {
        WorkArea* wa = areaAt(area);
        if (!wa)
            return false;
        if (!wa->fieldPut(pos, v))
            raiseError(wa->lastError());
        return true;
    }
    int selectArea(int area) override { return detail::selectRaw(area); }
};

}  // namespace

void dbeSys()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static EngineFieldAccess access;
        setFieldAccess(&access);
        registerDbeFunctions();
        // Every program with the engine opens structural indexes with their tables.
        registerOrderFunctions();
    });
}

// The four accepted names all select the same engine; an unknown name is ignored without an error.
// The result is the previous default either way.
std::string dbeSetDefault(std::string_view name)
{
    std::lock_guard lock(g_engineMutex);
    std::string prev = g_defaultEngine;
    std::string n = upperAscii(name);
    if (n == "FOXCDX" || n == "FOXDBE" || n == "DBFCDX" || n == "CDXDBE")
        g_defaultEngine = "FOXCDX";
    return prev;
}

Value dbeInfo(int component, int item, const Value& newValue)
{
    std::lock_guard lock(g_engineMutex);
    Value& slot = g_dbeSettings[{component, item}];
    Value prev = slot;
    // NIL asks for the setting without changing it, so a stored value cannot be set back to NIL
    // through this call.
    if (!newValue.isNil())
        slot = newValue;
    return prev;
}

bool deletedHidden() { return g_deletedHidden.load(std::memory_order_relaxed); }
bool setDeletedHidden(bool on) { return g_deletedHidden.exchange(on); }

void setLockRetryHook(LockRetryHook hook) { g_retryHook.set(std::move(hook)); }

bool retryLock(WorkArea& wa, LockKind kind, int attempt)
{
    LockRetryHook hook = g_retryHook.get();
    return hook && hook(wa, kind, attempt);
}

void setIndexOpenHook(IndexOpenHook hook) { g_indexOpenHook = hook; }

void setEngineNoteHook(EngineNoteHook hook) { g_noteHook.set(std::move(hook)); }

void engineNote(const std::string& text)
{
    if (EngineNoteHook hook = g_noteHook.get())
        hook(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

WorkArea* current() { return areaAt(session().current); }

WorkArea* areaAt(int area)
{
    auto& areas = session().areas;
    auto it = areas.find(area);
    return it == areas.end() ? nullptr : it->second.wa.get();
}

// Only the name searched for is trimmed and put in upper case; an area is found only if its own
// alias is already stored that way.
WorkArea* areaByAlias(std::string_view alias)
{
    std::string a = upperAscii(alltrim(alias));
    for (auto& [n, slot] : session().areas)
        if (slot.wa->alias() == a)
            return slot.wa.get();
    return nullptr;
}

WorkArea* requireCurrent(std::string_view operation)
{
    WorkArea* wa = current();
    if (!wa) {
        ErrorRef e = makeError(eg::NOTABLE, 0, operation, "no table in use in the current work area");
        e->subSystem = "DBFDBE";
        raiseError(e);
    }
    return wa;
}

namespace {

int lowestFreeArea()
{
    auto& areas = session().areas;
    int n = 1;
    while (areas.count(n))
        ++n;
    return n;
}

}  // namespace

// NetErr() turns true only when the open fails on sharing, and that case raises no error, so the
// caller must test for it. The area is chosen, and a table in it closed, before the open is tried:
// a later failure leaves the selected area empty.
bool DbUseArea(bool newArea, std::string_view driver, std::string_view file, std::string_view alias, bool shared,
               bool readOnly)
{
    auto& s = session();
    s.netErr = false;
    if (!driver.empty()) {
        std::string d = upperAscii(driver);
        if (d != "FOXCDX" && d != "FOXDBE" && d != "DBFCDX" && d != "CDXDBE") {
            ErrorRef e = makeError(eg::UNSUPPORTED, 0, "DbUseArea", "unknown database engine " + d);
            raiseError(e);
            return false;
        }
    }
    if (newArea)
        s.current = lowestFreeArea();
    else if (current())
        DbCloseArea();
    OpenSpec request{std::string(file), std::string(alias), shared, readOnly};
    // Must stay one expression: without an alias the view points into the temporary string from
    // aliasFromPath(), which lives only to the end of the statement.
    std::string a = upperAscii(alltrim(alias.empty() ? std::string_view(aliasFromPath(resolveTableFile(file)))
                                                         : alias));
    // Checked after the current table was closed, so a table can be reopened in its own area under
    // the same alias.
    if (areaByAlias(a)) {
        ErrorRef e = makeError(eg::DUPALIAS, 0, "DbUseArea", "alias already in use: " + a);
        e->subSystem = "DBFDBE";
        raiseError(e);
        return false;
    }
    ErrorRef err;
    bool shareFailure = false;
    auto wa = WorkArea::open(request, err, &shareFailure);
    if (!wa) {
        if (shareFailure) {
            s.netErr = true;
            return false;
        }
        raiseError(err);
        return false;
    }
    int area = s.current;
    wa->setArea(area);
    WorkArea* raw = wa.get();
    // Listed before the hook runs, because compiled index keys find the area's fields through this
    // map. If the hook fails, the entry is erased again, which closes the table.
    s.areas[area] = detail::Slot{std::move(wa), detail::nextStamp()};
    if (IndexOpenHook hook = g_indexOpenHook.load()) {
        if (!hook(*raw)) {
            s.areas.erase(area);
            return false;
        }
        if (raw->indexLayer())
            raw->goTop();
    }
    return true;
}

// A pending edit is written before its area leaves the session: the index keys of the record are
// computed from the area's fields, which a compiled key finds only while the area is still listed.
static void closeAreaSlot(int area)
{
    auto& areas = session().areas;
    auto it = areas.find(area);
    if (it == areas.end())
        return;
    it->second.wa->unlock();
    areas.erase(it);
}

void DbCloseArea()
{
    closeAreaSlot(session().current);
}

void DbCloseAll()
{
    // The numbers are collected first, since closeAreaSlot() erases from the map and would
    // invalidate the iterator of a loop over it.
    std::vector<int> numbers;
    for (const auto& [n, slot] : session().areas)
        numbers.push_back(n);
    for (int n : numbers)
        closeAreaSlot(n);
}

int DbSelectArea(int area)
{
    // Zero or less selects the lowest free area. A positive number is taken as it is, whether or
    // not a table is open there.
    if (area <= 0)
        area = lowestFreeArea();
    session().current = area;
    return area;
}

int DbSelectArea(std::string_view alias)
{
    WorkArea* wa = areaByAlias(alias);
    if (!wa) {
        ErrorRef e = makeError(eg::NOALIAS, 0, "DbSelectArea", "alias not found: " + std::string(alias));
        e->subSystem = "DBFDBE";
        raiseError(e);
        return session().current;
    }
    session().current = wa->area();
    return wa->area();
}

int Select() { return session().current; }

int Select(std::string_view alias)
{
    WorkArea* wa = areaByAlias(alias);
    return wa ? wa->area() : 0;
}

std::string Alias(int area)
{
    WorkArea* wa = areaAt(area == 0 ? session().current : area);
    return wa ? wa->alias() : std::string();
}

bool Used() { return current() != nullptr; }
bool NetErr() { return session().netErr; }
void setNetErr(bool on) { session().netErr = on; }

}  // namespace xb::dbe
