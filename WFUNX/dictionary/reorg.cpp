/*
 * Runs a handler over a list of dictionary tables, one after the other, and records the outcome in
 * the event log. The table names come either from the marks in the open dictionary list
 * (dictWorklist, used by runFromDictList) or from the dictionary itself (reorgTables, used by
 * PdDatareorg). Both ways meet in runDictTables, which collects the protocol and the tables that
 * returned a text. Windows and browses are reached by registered name through guarded calls, so a
 * run also works where these are absent.
 */
#include "WFUNX/dictionary/reorg.h"

#include "WFUNX/dictionary/dictionary.h"
#include "platform/macro/guarded.h"
#include "WFUNX/dictionary/tablerun.h"
#include "WFUNX/dictionary/workfiles.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/shell/zemthread.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/tablefiles.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/value/object.h"

#include <algorithm>
#include <optional>
#include <set>

namespace zem {

namespace dbe = xb::dbe;
using xb::Value;

namespace {

const char* const kCrLf = "\r\n";

// Calls a function of a later subsystem (progress window, mask registry) when it is registered; NIL
// when it is not or when it fails.
Value callGuarded(const char* name, std::vector<Value> args)
{
    // Stays NIL if the call inside the guard fails, so callers can test or pass on the result
    // without handling errors themselves.
    Value result;
    xb::runGuarded([&] {
        result = xb::callIfRegistered(name, xb::Args(args.data(), args.size()));
        return true;
    });
    return result;
}

// Gives NIL for anything that is not an object and for a failed read, so a window or browse that
// was not found can be passed straight in.
Value member(const Value& object, const char* name)
{
    Value out;
    if (object.isObject() && object.asObject())
        xb::runGuarded([&] { return object.asObject()->getMember(name, out); });
    return out;
}

Value method(const Value& object, const char* name)
{
    Value out;
    if (object.isObject() && object.asObject())
        xb::runGuarded([&] { return object.asObject()->callMethod(name, {}, out); });
    return out;
}

std::string defaultText(const Value& v, const char* fallback)
{
    // Text of blanks alone and values that are not text take the fallback; " 055 " becomes "055".
    std::string s(xb::alltrim(v.isString() ? v.asStr() : std::string()));
    return s.empty() ? fallback : s;
}

}  // namespace

// Collects the names that have a table record first, then goes through the marks and keeps their
// order. This moves the record pointer of the list, so the caller has to remember and restore its
// position.
std::vector<std::string> dictWorklist(const std::string& alias, const std::vector<uint32_t>& marks)
{
    std::vector<std::string> out;
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    int pos = wa ? wa->fieldPos("DBNAME") : 0;
    if (!pos)
        return out;
    std::vector<uint32_t> records = marks;
    // Without marks the run takes just the record the list stands on.
    if (records.empty())
        records.push_back(wa->recNo());
    // Only names with a table record are tables: column entries of a list have none.
    std::set<std::string> tables;
    // Without a GEN field the set stays empty and so does the worklist. Names on both sides come
    // from the same field, so any padding matches without trimming.
    if (const int gen = wa->fieldPos("GEN"); gen > 0)
        for (uint32_t r = 1; r <= wa->lastRec(); ++r)
            if (wa->goTo(r) && !wa->deleted() && xb::trimBlanks(wa->fieldGet(gen).toStr()) == "@")
                tables.insert(xb::upperAscii(wa->fieldGet(pos).toStr()));
    for (uint32_t r : records) {
        if (!wa->goTo(r) || wa->eof())
            continue;
        std::string name = xb::upperAscii(wa->fieldGet(pos).toStr());
        // Marks on several records of one table give one entry, so a table is not handled twice in
        // a run.
        if (tables.count(name) && std::find(out.begin(), out.end(), name) == out.end())
            out.push_back(name);
    }
    return out;
}

DictRunResult runDictTables(const Value& draw, const std::string& dictFile, const std::vector<std::string>& tables,
                            bool pack, bool create, const std::function<bool()>& stop)
{
    return runDictTables(
        draw, tables,
        [&](const std::string& name) { return UtHandle(draw, dictFile, name, Value(), pack, create); }, stop);
}

// The protocol gets each name on its own line, followed by the handler's text if there is one;
// such a table also goes into answered. The stop function is asked after a table, never in the
// middle of one, so a started table is finished. A stop seen after the last table still sets
// stopped.
DictRunResult runDictTables(const Value& draw, const std::vector<std::string>& tables, const DictTableHandler& handle,
                            const std::function<bool()>& stop)
{
    DictRunResult r;
    for (const std::string& name : tables) {
        dictProgress(draw, name);
        std::string result = handle(name);
        r.protocol += name + kCrLf;
        if (!result.empty()) {
            r.protocol += result + kCrLf;
            r.answered.push_back(xb::trimBlanks(name));
        }
        if (stop && stop()) {
            r.protocol += "Abbruch!";
            r.stopped = true;
            break;
        }
    }
    return r;
}

bool PdDatareorg(const Value& thread, const Value& tables) { return PdDatareorg(thread, tables, nullptr); }

namespace {

// The tables a reorganisation of the list takes (every table of Dstrucd for an empty list or NIL), as the
// dictionary spells them, in its order; with their descriptions when described is given. Nothing when the
// dictionary cannot be opened.
std::optional<std::vector<std::string>> reorgTables(const Value& tables, std::vector<DictTable>* described = nullptr)
{
    // Stays empty when tables is not an array, and an empty list means every table below.
    std::vector<std::string> wanted;
    for (size_t i = 0; tables.isArray() && i < tables.arrayLen(); ++i)
        wanted.push_back(xb::upperAscii(xb::alltrim(tables[i].toStr())));

    std::vector<std::string> names;
    int previous = dbe::Select();
    if (!NeUse(Value(kDataDictionary), Value(), Value("S"))) {
        dbe::DbSelectArea(previous);
        return std::nullopt;
    }
    std::string alias = dbe::Alias();
    if (dbe::WorkArea* wa = dbe::areaByAlias(alias)) {
        int name = wa->fieldPos("DBNAME"), gen = wa->fieldPos("GEN");
        for (wa->goTop(); name && gen && !wa->eof(); wa->skip()) {
            if (wa->fieldGet(gen).toStr() != "@")
                continue;
            std::string stored = wa->fieldGet(name).toStr();
            std::string key = xb::upperAscii(xb::alltrim(stored));
            if (wanted.empty() || std::find(wanted.begin(), wanted.end(), key) != wanted.end())
                names.push_back(stored);
        }
        // Done after the walk, because readDictTable is given the same work area whose record
        // position the walk depends on. A table whose description cannot be read is left out, so
        // described can be shorter than names and must not be matched to it by index.
        if (described)
            for (const std::string& n : names) {
                DictTable t;
                if (xb::runGuarded([&] { return readDictTable(alias, n, t); }))
                    described->push_back(std::move(t));
            }
    }
    NeUse(Value(), Value(alias));
    dbe::DbSelectArea(previous);
    return names;
}

}  // namespace

// Tries to open each table file exclusively and reports those refused because another user has
// them open. Any other failure to open does not count as in use, and tables without a file are
// passed over. Names in leftOut must be trimmed and in upper case, as they are compared unchanged.
// The list is also empty when the dictionary cannot be opened.
std::vector<std::string> tablesInUse(const Value& tables, const std::vector<std::string>& leftOut)
{
    std::vector<DictTable> described;
    reorgTables(tables, &described);
    std::vector<std::string> busy;
    for (const DictTable& t : described) {
        const std::string name = xb::upperAscii(xb::alltrim(t.dbname));
        if (std::find(leftOut.begin(), leftOut.end(), name) != leftOut.end())
            continue;
        const std::string path = existingFile(tableFiles(t).table);
        if (path.empty())
            continue;
        // One try, no waiting: the caller asks again later.
        xb::ErrorRef err;
        bool share = false;
        if (!dbe::WorkArea::open({path, "", false, false}, err, &share) && share)
            busy.push_back(name);
    }
    return busy;
}

// Reorganises the tables with packing and without creating missing ones. False means only that the
// run was stopped. When the dictionary cannot be opened it returns true, writes no log row and
// leaves protocol unchanged.
bool PdDatareorg(const Value& thread, const Value& tables, std::string* protocol)
{
    const std::optional<std::vector<std::string>> listed = reorgTables(tables);
    if (!listed)
        return true;
    const std::vector<std::string>& names = *listed;

    // Run for nobody at this desk, the run shows no progress window: its protocol row tells what it did.
    Value draw = jobUnattended() ? Value() : callGuarded("ZEMDISPMESS", {Value("Dateien Reorg ")});
    // Stays empty when no thread object is given; runDictTables tests for that before calling it.
    std::function<bool()> stop;
    if (thread.isObject())
        stop = [&] { return method(thread, "Isterminated").toBool(); };
    DictRunResult run = runDictTables(draw, kDataDictionary, names, true, false, stop);
    ZemWriteEp(-1, "Reorganisiert", "D", Value(run.protocol));
    if (!draw.isNil())
        callGuarded("ZEMDISPMESSCLOSE", {draw});
    if (protocol)
        *protocol = run.protocol;
    return !run.stopped;
}

// The order matters: the question comes before anything is touched, and the marks and the list
// position are read before the handlers run. Afterwards the log row is written, the list is put
// back and refreshed, the progress window closes, and the parameter table is reopened before the
// closing message.
void runFromDictList(const DictListRun& run)
{
    std::string mask = defaultText(run.mask, "055");
    Value browseNr = run.browse.isNumeric() ? run.browse : Value(55);
    std::string dict = defaultText(run.dict, kDataDictionary);
    if (!Mess_Jn(Value(run.question), false, Value(), true))
        return;
    Value window = callGuarded("MSKGET", {Value(mask)});
    std::string alias(xb::alltrim(member(window, "ObjAlias").toStr()));
    dbe::WorkArea* list = alias.empty() ? nullptr : dbe::areaByAlias(alias);
    if (!window.isObject() || !list) {
        Mess(Value("Die Liste der Datendateien ist nicht geöffnet."));
        return;
    }
    // The client's parameter table is closed for runs that may rebuild or export it.
    std::string valAlias = ZemDef().getStr(ZD::ValAlias);
    if (run.closeParams && !valAlias.empty())
        NeUse(Value(), Value(valAlias));
    // dictWorklist moves this record pointer, so the position is taken before it runs.
    uint32_t remembered = list->recNo();
    Value browse = callGuarded("TBGET", {browseNr});
    std::vector<uint32_t> marks;
    Value markArr = member(browse, "MarkArrTb");
    for (size_t i = 0; markArr.isArray() && i < markArr.arrayLen(); ++i)
        marks.push_back(uint32_t(markArr[i].asNum()));
    Value draw = callGuarded("ZEMDISPMESS", {Value(run.title), window});
    dictProgress(draw, "Initialisierung");
    std::vector<std::string> tables = dictWorklist(alias, marks);
    DictRunResult result =
        runDictTables(draw, tables, [&](const std::string& name) { return run.handle(draw, dict, name); });
    ZemWriteEp(-1, run.verb, "P", Value(result.protocol));
    // The area is looked up again by alias, since a handler may have closed it and the earlier
    // pointer would then dangle.
    if ((list = dbe::areaByAlias(alias)))
        list->goTo(remembered);
    method(browse, "refreshall");
    callGuarded("ZEMDISPMESSCLOSE", {draw});
    // Reopened under the same condition as it was closed. The new area may have another alias, so
    // the stored one is replaced.
    if (run.closeParams && !valAlias.empty() && NeUse(Value("MValues")))
        ZemDef().set(ZD::ValAlias, Value(dbe::Alias()));
    // The run ends with a word: without it the user cannot tell a finished run from one that did nothing,
    // nor one that left a table as it was from one that did it.
    if (run.sayDone) {
        // Three tables of which two returned a text read "Angelegt: 3 Dateien, nicht ausgeführt:
        // KUNDE, ARTIKEL". The count is that of the tables picked, including those a stop kept
        // from being reached.
        std::string left;
        for (const std::string& name : result.answered)
            left += (left.empty() ? ", nicht ausgeführt: " : ", ") + name;
        Mess(Value(dictmsg::RunDone), Value(std::string(run.verb) + ": " + std::to_string(tables.size()) +
                                        (tables.size() == 1 ? " Datei" : " Dateien") + left +
                                        (result.stopped ? ", abgebrochen" : "")));
    }
}

// Creates without packing. The parameter table is closed for the run, since it may be among the
// tables to be created.
void UtCreateFile(const Value& mask, const Value& browse, const Value& dictFile)
{
    runFromDictList({mask, browse, dictFile, dictmsg::CreateQuestion, "Dateien Anlegen", "Angelegt", true,
                     [](const Value& draw, const std::string& dict, const std::string& name) {
                         return UtHandle(draw, dict, name, Value(), false, true);
                     },
                     true});
}

// The counterpart of UtCreateFile: packs, creates nothing and leaves the parameter table open.
void UtReorgFile(const Value& mask, const Value& browse, const Value& dictFile)
{
    runFromDictList({mask, browse, dictFile, dictmsg::ReorgQuestion, "Dateien Reorg ", "Reorganisiert", false,
                     [](const Value& draw, const std::string& dict, const std::string& name) {
                         return UtHandle(draw, dict, name, Value(), true, false);
                     },
                     true});
}

}  // namespace zem
