#include "WFUNX/shell/records.h"

#include "WFUNX/shell/auditfields.h"
#include "WFUNX/shell/datarefhold.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/lingering.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/tablefiles.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/error.h"
#include "platform/macro/registry.h"
#include "platform/os/os.h"
#include "platform/tools/dates.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/collation.h"
#include "platform/value/hook.h"
#include "platform/value/text.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include <sys/stat.h>

namespace zem {

namespace dbe = xb::dbe;
using xb::arg;
using xb::Args;

namespace {

xb::Hook<void(const std::string&, const std::string&, const std::string&)> g_history;
std::atomic<long long> g_dataRefWaitMs{10000};

// Private aliases of the tables these functions open for a moment, so that a caller's own work area on
// the same file (under the alias derived from its name) never clashes with them.
constexpr const char* kCounterAlias = "NEDATAREF";
constexpr const char* kArchiveAlias = "NEDELARCH";

bool reports(const Value& mess) { return !(mess.isLogical() && !mess.asBool()); }
bool flagOr(const Value& v, bool dflt) { return v.isLogical() ? v.asBool() : dflt; }

class SelectionGuard {
public:
    SelectionGuard() : area_(dbe::Select()) {}
    ~SelectionGuard() { dbe::DbSelectArea(area_); }
    SelectionGuard(const SelectionGuard&) = delete;
    SelectionGuard& operator=(const SelectionGuard&) = delete;

private:
    int area_;
};

// Writes a field when the table has it; a value the field refuses is raised.
bool put(dbe::WorkArea& wa, std::string_view name, const Value& v)
{
    int pos = wa.fieldPos(name);
    if (pos == 0 || wa.fieldPut(pos, v))
        return true;
    xb::raiseError(wa.lastError());
    return false;
}

void stamp(dbe::WorkArea& wa, const char* user, const char* date, const char* time)
{
    put(wa, user, Value(ZemDef().getStr(ZD::User)));
    put(wa, date, Value(xb::Date::today()));
    put(wa, time, Value(xb::timeString()));
}

// User, date and time of a group of stamps, when the table has them.
void stamp(dbe::WorkArea& wa, const std::array<audit::Field, 3>& group)
{
    if (wa.fieldPos(group[0].name) != 0)
        stamp(wa, group[0].name, group[1].name, group[2].name);
}

}  // namespace

void StampChange(dbe::WorkArea& wa)
{
    stamp(wa, audit::kChanged);
}

namespace {

// The counter a DataRefHold keeps open for its thread, and the identities it has taken but not given yet
// (next to last).
struct HeldCounter {
    int depth = 0;
    std::unique_ptr<DataRefCounter> counter;
    int block = 1;
    long long next = 0, last = -1;
    std::map<std::string, std::string> tables;  // key -> alias, kept open until the hold ends
    // keepRest: the counter is opened when first needed (lazy), the rest kept at the end for the next hold.
    bool keepRest = false, lazy = false;
    // The tables linger after the outermost hold (lingerTables).
    bool linger = false;
    std::string counterFile;
};
thread_local HeldCounter t_held;
// A hold's table lingers under its key with this in front.
const std::string kLingerKey = "hold:";
// The identities a hold with keepRest left unused, and the counter file they were drawn from.
struct KeptRest {
    std::string counterFile;
    long long next = 0, last = -1;
};
thread_local KeptRest t_rest;

// The counter file a kept block belongs to: its path and the file itself (a counter made anew under the
// same name starts another numbering).
std::string counterFileKey()
{
    const std::string path = xb::dbe::resolveTableFile(GenFname("DataRef", Value("D")));
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return path + "|" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// The counter of the thread's hold, opened now when the hold put that off; null without one.
DataRefCounter* heldCounter()
{
    // A counter opened on the thread meanwhile is left to its owner, as at the hold's start.
    if (t_held.depth > 0 && !t_held.counter && std::exchange(t_held.lazy, false) && !dbe::areaByAlias(kCounterAlias)) {
        const int selected = dbe::Select();
        auto counter = std::make_unique<DataRefCounter>();
        if (counter->open())
            t_held.counter = std::move(counter);
        dbe::DbSelectArea(selected);
    }
    return t_held.counter.get();
}

// Adds count to the counter (its lock held) and writes it to disk; the first of the numbers, nullopt when
// not written.
std::optional<long long> advance(long long count)
{
    dbe::WorkArea* wa = dbe::areaByAlias(kCounterAlias);
    int pos = wa ? wa->fieldPos("DATAREFNR") : 0;
    if (pos == 0)
        return std::nullopt;
    const long long first = (long long)(wa->fieldGet(pos).toNum()) + 1;
    if (!wa->fieldPut(pos, Value(double(first + count - 1))) || !wa->commitDurable()) {
        wa->rollback();
        return std::nullopt;
    }
    return first;
}

// A new block for the thread's hold, its counter locked by the caller; the first of it (the caller's),
// nullopt when not written.
std::optional<long long> drawBlock()
{
    const std::optional<long long> n = advance(t_held.block);
    if (n) {
        t_held.next = *n + 1;
        t_held.last = *n + t_held.block - 1;
    }
    return n;
}

}  // namespace

DataRefHold::DataRefHold(int block, bool keepRest)
{
    // A counter opened on the thread before the hold is left to its owner.
    if (t_held.depth++ > 0 || dbe::areaByAlias(kCounterAlias))
        return;
    if (keepRest) {
        t_held.keepRest = true;
        t_held.block = std::max(block, 1);
        t_held.counterFile = counterFileKey();
        if (!t_held.counterFile.empty() && t_rest.counterFile == t_held.counterFile && t_rest.next <= t_rest.last) {
            t_held.next = t_rest.next;
            t_held.last = t_rest.last;
        }
        t_rest = KeptRest{};
        t_held.lazy = true;
        return;
    }
    const int selected = dbe::Select();
    auto counter = std::make_unique<DataRefCounter>();
    if (counter->open()) {
        t_held.counter = std::move(counter);
        t_held.block = std::max(block, 1);
    }
    dbe::DbSelectArea(selected);
}

DataRefHold::~DataRefHold()
{
    if (--t_held.depth > 0)
        return;
    const int selected = dbe::Select();
    if (t_held.keepRest && t_held.next <= t_held.last)
        t_rest = {t_held.counterFile, t_held.next, t_held.last};
    // The identities taken and not given go back while they are still the counter's last.
    else if (t_held.counter && t_held.next <= t_held.last && t_held.counter->lock()) {
        dbe::WorkArea* wa = dbe::areaByAlias(kCounterAlias);
        const int pos = wa->fieldPos("DATAREFNR");
        if (pos != 0 && (long long)(wa->fieldGet(pos).toNum()) == t_held.last &&
            (!wa->fieldPut(pos, Value(double(t_held.next - 1))) || !wa->commitDurable()))
            wa->rollback();
        t_held.counter->unlock();
    }
    for (const auto& [key, alias] : t_held.tables)
        if (dbe::areaByAlias(alias) && !(t_held.linger && linger(kLingerKey + key, alias)))
            NeUse(Value(), Value(alias));
    t_held = HeldCounter{};
    dbe::DbSelectArea(selected);
}

std::optional<long long> DataRefHold::take()
{
    if (t_held.depth == 0)
        return std::nullopt;
    if (t_held.next <= t_held.last)
        return t_held.next++;
    if (!heldCounter())
        return std::nullopt;
    const int selected = dbe::Select();
    std::optional<long long> n;
    if (t_held.counter->lock())
        n = drawBlock();
    t_held.counter->unlock();
    dbe::DbSelectArea(selected);
    return n;
}

std::string DataRefHold::keptOpen(const std::string& key, const std::function<bool()>& open)
{
    if (t_held.depth == 0)
        return {};
    if (const auto it = t_held.tables.find(key); it != t_held.tables.end()) {
        if (dbe::areaByAlias(it->second))
            return it->second;
        t_held.tables.erase(it);
    }
    if (std::string alias = takeLingering(kLingerKey + key); !alias.empty())
        return t_held.tables[key] = alias;
    const int selected = dbe::Select();
    std::string alias;
    if (open())
        alias = t_held.tables[key] = dbe::Alias();
    dbe::DbSelectArea(selected);
    return alias;
}

void DataRefHold::lingerTables()
{
    if (t_held.depth > 0)
        t_held.linger = true;
}

DataRefCounter::~DataRefCounter()
{
    if (open_) {
        NeUnlock(Value(kCounterAlias));
        NeUse(Value(), Value(kCounterAlias));
    }
}

bool DataRefCounter::open()
{
    // A hold of this thread has it open already under the same alias: used, and left open when this one
    // goes (each draw locks and unlocks it).
    if (t_held.counter && dbe::areaByAlias(kCounterAlias))
        return true;
    open_ = NeUse(Value("DataRef"), Value(kCounterAlias), Value("D"));
    return open_;
}

// Each try is one NeRLock with a bounded budget (also when NetDelay says "no limit"), until the wait is
// over: a busy counter must not hold the calling thread for long.
bool DataRefCounter::lock()
{
    double netDelay = ZemDef().getNum(ZD::NetDelay);
    Value budget(netDelay > 0 ? netDelay : 10.0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_dataRefWaitMs.load());
    while (!NeRLock(Value(kCounterAlias), Value(false), budget))
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
    dbe::WorkArea* wa = dbe::areaByAlias(kCounterAlias);
    return wa && !wa->eof();
}

void DataRefCounter::unlock() { NeUnlock(Value(kCounterAlias)); }

std::optional<long long> DataRefCounter::draw() { return advance(1); }

std::string DataRefCounter::text(long long n) { return BtoNull(std::to_string(n), 10); }

namespace {

bool appendOne(dbe::WorkArea& wa, const std::string& alias, const Value& mess, RetryBudget& budget,
               bool history, bool dataRef)
{
    // The counter a hold keeps open, else one opened for this append.
    std::unique_ptr<DataRefCounter> own;
    DataRefCounter* counter = nullptr;
    // An identity the hold has taken already is given without the counter.
    const bool taken = dataRef && wa.fieldPos("DATAREFNR") != 0 && t_held.depth > 0 && t_held.next <= t_held.last;
    if (dataRef && wa.fieldPos("DATAREFNR") != 0 && !taken) {
        if (heldCounter()) {
            counter = t_held.counter.get();
        } else {
            own = std::make_unique<DataRefCounter>();
            if (own->open()) {
                counter = own.get();
            } else {
                // Without the counter table the record is still appended; the reference check of the data
                // dictionary numbers it later.
                own.reset();
                if (reports(mess))
                    Mess(Value(msg::NoDataRef));
            }
        }
    }
    const auto release = [&] {
        if (counter)
            counter->unlock();
        own.reset();
        counter = nullptr;
    };

    // Each try locks the counter, appends and keeps the lock only when the append succeeded (the number
    // is drawn right after it): a busy counter leaves no record behind, and a busy table never holds the
    // counter while it waits, which would stop the appends to every other table.
    bool appended = false;
    while (budget.more()) {
        if (counter && !counter->lock()) {
            release();
            if (reports(mess))
                Mess(Value(msg::NoDataRef));
            return false;
        }
        // A file lock the caller holds stays: it guards a search-then-append against other stations.
        appended = wa.append(!wa.fileLocked());
        dbe::setNetErr(wa.netError());
        if (appended || !wa.netError())
            break;
        if (counter)
            counter->unlock();
        budget.spend(kAppendPause);
    }
    if (!appended) {
        release();
        if (!wa.netError())
            xb::raiseError(wa.lastError());
        return false;
    }

    stamp(wa, audit::kCreated);
    bool numbered = false;
    if (taken) {
        put(wa, "DATAREFNR", Value(DataRefCounter::text(t_held.next++)));
        numbered = true;
    } else if (counter) {
        std::optional<long long> n;
        if (counter == t_held.counter.get()) {
            // The hold's block at once; the first is this record's.
            n = drawBlock();
        } else {
            n = counter->draw();
        }
        release();
        if (!n) {
            // The new record exists already; it goes away as a deleted blank one.
            takeBackRow(wa);
            if (reports(mess))
                Mess(Value(msg::NoDataRef));
            return false;
        }
        put(wa, "DATAREFNR", Value(DataRefCounter::text(*n)));
        numbered = true;
    }
    // Not committed here: on disk the new record stays deleted until the caller's values are written
    // with it, so that a crash before then leaves no live blank record.
    if (numbered && history && ZemDef().getBool(ZD::DoDbhistorie))
        MskDbHistorie(alias, "N", "angelegt");
    return true;
}

// One entry of a deletion: where its work area goes afterwards and the archive row made for it.
struct Deletion {
    std::string alias;
    dbe::WorkArea* wa = nullptr;
    uint32_t next = 0;
    std::string archive;       // the archive's path
    uint32_t archiveRow = 0;   // its row of this deletion, 0 while none was written
};

// Copies the current record of d's table into its deleted archive; false with the reason in German when
// no complete archive row could be written (then none is left behind).
// A deleted-records archive open for a moment under a private alias, or for the run of a DataRefHold
// (under an alias of its own per archive); "" when it cannot be opened.
class ArchiveArea {
public:
    explicit ArchiveArea(const std::string& path)
    {
        alias_ = DataRefHold::keptOpen("deleted:" + path, [&] {
            return NeUse(Value(path), Value(kArchiveAlias + std::to_string(++s_kept)));
        });
        held_ = !alias_.empty();
        if (!held_ && NeUse(Value(path), Value(kArchiveAlias)))
            alias_ = kArchiveAlias;
    }
    ~ArchiveArea()
    {
        if (!held_ && !alias_.empty())
            NeUse(Value(), Value(alias_));
    }
    ArchiveArea(const ArchiveArea&) = delete;
    ArchiveArea& operator=(const ArchiveArea&) = delete;
    const std::string& alias() const { return alias_; }
    bool held() const { return held_; }

private:
    static inline int s_kept = 0;
    std::string alias_;
    bool held_ = false;
};

bool archive(Deletion& d, const Value& dataRefNr, std::string& why)
{
    d.archive = deletedArchivePath(d.wa->path());
    if (!xb::fileExists(d.archive)) {
        why = "die Löschhistorie " + d.archive + " fehlt";
        return false;
    }
    const ArchiveArea area(d.archive);
    if (area.alias().empty()) {
        why = "die Löschhistorie " + d.archive + " ist gesperrt oder beschädigt";
        return false;
    }
    const Value alias(area.alias());
    bool ok = false;
    if (NeAppend(alias, Value(false), Value(), Value(false), Value(false))) {
        dbe::WorkArea* wa = dbe::areaByAlias(area.alias());
        ok = CopyRec(Value(d.alias), Value(), Value(), alias);
        if (ok && !dataRefNr.isNil())
            ok = put(*wa, "DATAREFNR", dataRefNr);
        if (ok && wa->fieldPos("DELETUSER") != 0)
            stamp(*wa, "DELETUSER", "DELETDATE", "DELETTIME");
        ok = ok && NeCommit(alias);
        // The copy is on disk before the record it keeps is deleted, as closing the archive would make it:
        // at once, or inside a sync batch (a run deleting many) ahead of the batch's other files.
        if (ok && area.held())
            ok = wa->commitAhead();
        if (ok) {
            d.archiveRow = wa->recNo();
        } else {
            // The deletion stops and logs why.
            wa->rollback();
            takeBackRow(*wa);
        }
        NeUnlock(alias);
        if (!ok)
            why = "der Satz konnte nicht in " + d.archive + " geschrieben werden";
    } else {
        why = "die Löschhistorie " + d.archive + " nimmt keinen Satz an (gesperrt)";
    }
    return ok;
}

// Takes back the archive row of a deletion that did not happen.
void dropArchiveRow(const Deletion& d)
{
    if (d.archiveRow == 0)
        return;
    const ArchiveArea area(d.archive);
    dbe::WorkArea* wa = area.alias().empty() ? nullptr : dbe::areaByAlias(area.alias());
    if (wa && wa->goTo(d.archiveRow))
        takeBackRow(*wa);
}

}  // namespace

void setMskDbHistorie(DbHistoryWriter writer) { g_history.set(std::move(writer)); }

void MskDbHistorie(const std::string& alias, const std::string& action, const std::string& text)
{
    if (DbHistoryWriter writer = g_history.get())
        writer(alias, action, text);
}

void setDataRefWait(std::chrono::milliseconds wait) { g_dataRefWaitMs = wait.count(); }

bool NeAppend(const Value& aliases, const Value& mess, const Value& delay, const Value& history,
              const Value& dataRef)
{
    OXA_PROC("NEAPPEND");
    SelectionGuard selection;
    RetryBudget budget(delay);
    bool result = false;
    for (const std::string& entry : aliasList(aliases)) {
        result = false;
        if (dbe::WorkArea* wa = dbe::areaByAlias(entry))
            result = appendOne(*wa, entry, mess, budget, flagOr(history, false), flagOr(dataRef, true));
    }
    return result;
}

std::string deletedArchivePath(const std::string& tablePath)
{
    const std::filesystem::path table(tablePath);
    return dbe::resolveTableFile((table.parent_path() / "DELETED" / table.filename()).string());
}

std::string recordNaming(const std::string& alias)
{
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    if (!wa || wa->eof())
        return {};
    // The fields of the controlling key (else the first), in the order the key names them.
    std::string key;
    if (dbe::OrderLayer* l = dbe::OrderLayer::of(*wa); l && l->orderCount() > 0)
        key = l->keyText(l->focus() > 0 ? l->focus() : 1);
    std::vector<int> fields;
    std::string word;
    const auto take = [&] {
        if (int pos = word.empty() ? 0 : wa->fieldPos(word);
            pos > 0 && std::find(fields.begin(), fields.end(), pos) == fields.end())
            fields.push_back(pos);
        word.clear();
    };
    for (char c : key + " ") {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_')
            word += c;
        else
            take();
    }
    std::string text;
    for (int pos : fields) {
        const std::string v = xb::trimBlanks(xb::displayValue(wa->fieldGet(pos)));
        if (!v.empty())
            text += (text.empty() ? "" : " / ") + v;
    }
    return text.empty() ? "Nr. " + std::to_string(wa->recNo()) : "\"" + text + "\"";
}

bool NeDelete(const Value& aliases, const Value& mess, const Value& skip, const Value& delay, const Value& file,
              const Value& historie)
{
    OXA_PROC("NEDELETE");
    SelectionGuard selection;
    const bool ask = reports(mess);
    const Value question = mess.isNumeric() ? mess : Value(msg::DeleteQuestion);
    const std::vector<std::string> listed = aliasList(aliases);
    if (ask && !Mess_Jn(question, false, Value(recordNaming(listed.empty() ? std::string() : listed.front())), true))
        return false;
    if (!NeRLock(aliases, Value(false), delay)) {
        if (ask)
            ErrMess(Value(msg::DeleteLockFailed));
        return false;
    }
    const bool archiveOn = file.isString() && file.asStr().find_first_not_of(' ') != std::string::npos && flagOr(historie, true) &&
                           ZemDef().getBool(ZD::DoDelhistorie);
    // Every record is archived before any is deleted: no archive copy, no deletion.
    std::vector<Deletion> list;
    for (const std::string& entry : aliasList(aliases)) {
        dbe::WorkArea* wa = dbe::areaByAlias(entry);
        if (!wa)
            continue;
        Deletion& d = list.emplace_back();
        d.alias = entry;
        d.wa = wa;
        if (flagOr(skip, true)) {
            uint32_t here = wa->recNo();
            wa->skip(1);
            d.next = wa->eof() ? 0 : wa->recNo();
            wa->goTo(here);
        }
        if (!archiveOn)
            continue;
        Value dataRefNr;
        if (int pos = wa->fieldPos("DATAREFNR"))
            dataRefNr = wa->fieldGet(pos);
        std::string why;
        if (!archive(d, dataRefNr, why)) {
            for (const Deletion& done : list)
                dropArchiveRow(done);
            NeUnlock(aliases);
            ZemWriteEp(-1, "Nicht gelöscht (" + entry + "): " + why, art::Process);
            if (ask)
                MessShow("E", Value(msg::ArchiveCopyFailed), false, false, Value(why));
            return false;
        }
    }
    bool deleted = true;
    for (const Deletion& d : list) {
        if (archiveOn && ZemDef().getBool(ZD::DoDbhistorie))
            MskDbHistorie(d.alias, "L", "gelöscht");
        deleted = d.wa->deleteRecord() && deleted;
        if (d.next != 0)
            d.wa->goTo(d.next);
        else
            d.wa->goTop();
    }
    bool committed = NeCommit(aliases) && deleted;
    NeUnlock(aliases);
    return committed;
}

namespace {

// The event-log row of a row that stays: the table's file, the record, why.
void logKeptRow(const dbe::WorkArea& wa, uint32_t recno, const xb::ErrorRef& error, const char* otherwise)
{
    RunErrorRow row;
    const std::string file = xb::upperUtf8(std::filesystem::path(wa.path()).filename().string());
    row.durchf = "Angefangener Satz " + std::to_string(recno) + " in " + file + " nicht zurückgenommen";
    row.datei = wa.path();
    row.beschreib = error ? error->description : std::string(otherwise);
    if (error) {
        row.fehlerCode = xb::xbStr(error->genCode, 10, 0);
        row.subSystem = error->subSystem;
        row.subCode = xb::xbStr(error->subCode, 5, 0);
        row.msDos = xb::xbStr(error->osCode, 10, 0);
    }
    row.info = xb::os::osText();
    row.callStack = xb::callStackText(0);
    row.art = art::Program;
    appendRunError(row);
}

}  // namespace

bool takeBackRow(dbe::WorkArea& wa, TakeBack how)
{
    const uint32_t recno = wa.recNo();
    if (wa.eof()) {
        logKeptRow(wa, recno, nullptr, "kein aktueller Satz");
        return false;
    }
    // A lock the caller gave up meanwhile (an unlock whose write failed drops it) is taken again for the
    // take-back alone; only a lock held elsewhere is worth another try.
    const bool held = wa.isLocked(recno);
    bool locked = held;
    RetryBudget budget{Value()};
    while (!locked && budget.more()) {
        locked = wa.lockRecord(recno);
        if (locked || !wa.lastError() || wa.lastError()->genCode != xb::eg::LOCK)
            break;
        budget.spend(kLockPause);
    }
    const bool done =
        locked && wa.deleteRecord() && (how == TakeBack::Commit ? wa.commit() : wa.writeCurrent());
    const xb::ErrorRef error = done ? nullptr : wa.lastError();
    if (locked && !held)
        wa.unlockRecord(recno);
    if (!done)
        logKeptRow(wa, recno, error, "abgelehnt");
    return done;
}

CopyMap CopyRecMap(dbe::WorkArea& source, dbe::WorkArea& target, const Value& noCopy)
{
    // Never the identity and the audit stamps.
    std::vector<std::string> excluded;
    for (const std::string& name : aliasList(noCopy.isNil() ? Value::array() : noCopy))
        excluded.push_back(xb::upperUtf8(name));
    CopyMap map;
    for (int pos = 1; pos <= target.fieldCount(); ++pos) {
        const std::string& name = target.field(pos).name;
        const std::string upper = xb::upperUtf8(name);
        if (audit::isAuditField(upper) || std::find(excluded.begin(), excluded.end(), upper) != excluded.end())
            continue;
        if (int from = source.fieldPos(name))
            map.emplace_back(from, pos);
    }
    return map;
}

namespace {

// Every value is read before any is written, so that a record can be copied onto another of its table.
std::vector<std::pair<int, Value>> copiedValues(dbe::WorkArea& source, const CopyMap& map)
{
    std::vector<std::pair<int, Value>> values;
    values.reserve(map.size());
    for (const auto& [from, to] : map)
        values.emplace_back(to, source.fieldGet(from));
    return values;
}

bool putCopied(dbe::WorkArea& target, const std::vector<std::pair<int, Value>>& values)
{
    for (const auto& [pos, v] : values)
        if (!target.fieldPut(pos, v)) {
            xb::raiseError(target.lastError());
            return false;
        }
    return true;
}

}  // namespace

bool CopyRec(dbe::WorkArea& source, dbe::WorkArea& target, const CopyMap& map)
{
    return putCopied(target, copiedValues(source, map));
}

bool CopyRec(const Value& source, const Value& noCopy, const Value& rec, const Value& target)
{
    dbe::WorkArea* src = source.isString() ? dbe::areaByAlias(source.asStr()) : dbe::current();
    dbe::WorkArea* dst = rec.isNumeric() ? src : target.isString() ? dbe::areaByAlias(target.asStr()) : dbe::current();
    if (!src || !dst)
        return false;
    const CopyMap map = CopyRecMap(*src, *dst, noCopy);
    uint32_t back = dst->recNo();
    if (rec.isNumeric())
        src->goTo(uint32_t(rec.asNum()));
    const auto values = copiedValues(*src, map);
    if (rec.isNumeric())
        dst->goTo(back);
    return putCopied(*dst, values);
}

void registerRecordFunctions()
{
    xb::registerFunction("NEAPPEND", [](Args a) {
        return Value(NeAppend(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4)));
    });
    xb::registerFunction("NEDELETE", [](Args a) {
        return Value(NeDelete(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5)));
    });
    xb::registerFunction("COPYREC", [](Args a) {
        (void)CopyRec(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));  // a refused value is raised
        return Value();
    });
}

}  // namespace zem
