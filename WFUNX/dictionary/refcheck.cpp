/*
 * Fills identity and reference fields of one data table at a time, walking all its records. Both
 * checks first pass through openTarget, which finds the table in the dictionary and opens it
 * exclusively, and both return a result line for the protocol. Work areas opened on the way belong
 * to a CheckAreas object on the stack, so each early return closes them. UtCheckRef picks the
 * check by kind and hands it to runFromDictList, which calls it once per table.
 */
#include "WFUNX/dictionary/refcheck.h"

#include "WFUNX/dictionary/dictionary.h"
#include "WFUNX/dictionary/msgnumbers.h"
#include "WFUNX/dictionary/reorg.h"
#include "WFUNX/dictionary/tablerun.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

namespace zem {

namespace dbe = xb::dbe;
using xb::Value;

namespace {

// V and U fill the same field from different keys, so running both lets the later one overwrite
// the earlier wherever its own key is filled and found.
const RefKind kKinds[] = {
    {'A', "DATAREFNRA", "WArtikel", "Waan", "Artnr", ""},
    {'K', "DATAREFNRK", "Adressen", "AdrKunr", "Kunr", ""},
    {'L', "DATAREFNRL", "Adressen", "AdrFlagL", "Lnr", "J"},
    {'V', "DATAREFNRV", "Adressen", "AdrFlagV", "Vernr", "J"},
    {'U', "DATAREFNRV", "Adressen", "AdrFlagA", "Anr", "J"},
};

// Work areas opened for one table's check; all closed when it ends, the caller's area selected again.
class CheckAreas {
public:
    CheckAreas() : previous_(dbe::Select()) {}
    ~CheckAreas()
    {
        // Closes in reverse order of opening and passes over an alias that is no longer open. The
        // caller's area is selected last, after all closing is done.
        for (auto it = aliases_.rbegin(); it != aliases_.rend(); ++it)
            if (dbe::areaByAlias(*it))
                NeUse(Value(), Value(*it));
        dbe::DbSelectArea(previous_);
    }
    // Opens like NeUse; the new alias, "" when it failed.
    std::string open(const Value& file, const Value& sub = Value(), const Value& typ = Value(),
                     bool exclusive = false)
    {
        if (!NeUse(file, Value(), sub, typ, Value(), Value(exclusive)))
            return {};
        // NeUse leaves the new area selected, so its alias must be read here, before anything else
        // changes the selection.
        aliases_.push_back(dbe::Alias());
        return aliases_.back();
    }

private:
    int previous_;
    std::vector<std::string> aliases_;
};

// Steps shared by both checks: the table's "@" record, its file, the exclusive open. Returns false with
// the result line set when the check ends there.
bool openTarget(CheckAreas& areas, const std::string& dictFile, const std::string& dbFile, std::string& result,
                std::string& alias)
{
    const std::string dict = areas.open(Value(dictFile), Value("S"));
    if (dict.empty())
        return false;
    DictTable table;
    if (!readDictTable(dict, dbFile, table)) {
        result = runresult::NoStructure + dbFile;
        return false;
    }
    // With result still empty, runDictTables writes the bare table name and does not list the
    // table as left undone.
    if (!xb::fileExists(tableFiles(table).table))
        return false;
    result = dbFile;
    alias = areas.open(Value(table.dbname), Value(table.dir), Value(table.typ), true);
    if (alias.empty()) {
        result += std::string(" ") + runresult::InUse;
        return false;
    }
    // Order 0 walks the records in their physical sequence. The checks write fields during the
    // walk, and under an index on such a field a record would move while it is being passed.
    if (dbe::WorkArea* wa = dbe::areaByAlias(alias))
        if (dbe::OrderLayer* l = dbe::OrderLayer::of(*wa))
            l->setFocus(*wa, 0);
    return true;
}

void showRecord(const Value& draw, uint32_t rec) { dictProgress(draw, "Satz : " + xb::xbStr(double(rec), 8, 0)); }

}  // namespace

const RefKind* refKind(char letter)
{
    for (const RefKind& k : kKinds)
        if (k.letter == letter)
            return &k;
    return nullptr;
}

std::string UtCheckHandle(const Value& draw, const std::string& dictFile, const std::string& dbFile)
{
    OXA_PROC("UTCHECKHANDLE");
    CheckAreas areas;
    std::string result, alias;
    if (!openTarget(areas, dictFile, dbFile, result, alias))
        return result;
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    const int pos = wa->fieldPos("DATAREFNR");
    if (!pos)
        return result + " Dataref fehlt";
    DataRefCounter counter;
    if (!counter.open())
        return result;
    bool skipped = false;
    for (wa->goTop(); !wa->eof(); wa->skip()) {
        showRecord(draw, wa->recNo());
        const Value v = wa->fieldGet(pos);
        // Only blank text is filled: an existing identity is kept, as other tables may refer to
        // it, and a field that is not text is passed over.
        if (!v.isString() || !xb::trimBlanks(v.asStr()).empty())
            continue;
        // One identity per lock of the counter: appends elsewhere draw from the same counter.
        if (!counter.lock()) {
            skipped = true;
            continue;
        }
        const std::optional<long long> n = counter.draw();
        // A failed draw, write or commit marks the run as faulty but does not end it; the counter
        // is unlocked in either case before the next record.
        if (!n || !wa->fieldPut(pos, Value(DataRefCounter::text(*n))) || !wa->commit())
            skipped = true;
        counter.unlock();
    }
    return result + (skipped ? " Fehler!" : " OK!");
}

// Takes the key from each record, seeks it in the lookup table under the order of the kind and
// copies the DATAREFNR found there into the target field. An existing reference is overwritten; a
// record with a blank key keeps what it has.
std::string UtCheckDataHandle(const Value& draw, const std::string& dictFile, const std::string& dbFile,
                              const std::string& kindText)
{
    OXA_PROC("UTCHECKDATAHANDLE");
    CheckAreas areas;
    std::string result, alias;
    if (!openTarget(areas, dictFile, dbFile, result, alias))
        return result;
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    // Only the first letter counts, in either case. An empty kind becomes a blank, which is not in
    // kKinds, so target stays 0 and the return below also protects the later uses of kind. The
    // cast is needed because std::toupper is undefined for negative char values.
    const RefKind* kind = refKind(kindText.empty() ? ' ' : char(std::toupper(static_cast<unsigned char>(kindText[0]))));
    const int target = kind ? wa->fieldPos(kind->field) : 0;
    if (!target)
        return result + " Dataref für " + kindText + " fehlt";
    const int key = wa->fieldPos(kind->key);
    if (!key)
        return result + " Feld " + kind->key + " fehlt";
    const std::string lookupAlias = areas.open(Value(kind->lookup));
    dbe::WorkArea* lookup = lookupAlias.empty() ? nullptr : dbe::areaByAlias(lookupAlias);
    dbe::OrderLayer* order = lookup ? dbe::OrderLayer::of(*lookup) : nullptr;
    const int orderNr = order ? order->orderByName(kind->order) : 0;
    const int source = lookup ? lookup->fieldPos("DATAREFNR") : 0;
    // Never seek in another work area: without its table, order or identity field the pass ends here.
    if (!lookup)
        return result + " " + kind->lookup + " nicht geöffnet";
    if (!orderNr || !order->setFocus(*lookup, orderNr))
        return result + " " + kind->lookup + " ohne Index " + kind->order;
    if (!source)
        return result + " " + kind->lookup + " ohne DATAREFNR";
    // The target's own work area stays selected for the record locks of the lookup table below.
    wa = dbe::areaByAlias(alias);
    bool skipped = false;
    for (wa->goTop(); !wa->eof(); wa->skip()) {
        showRecord(draw, wa->recNo());
        const std::string value = wa->fieldGet(key).toStr();
        if (xb::trimBlanks(value).empty())
            continue;
        // For kind L, Lnr "70012" is sought as "J70012" in order AdrFlagL. A miss adds "*J70012*"
        // to the result line and leaves the target field as it was; misses alone still end in "
        // OK!".
        const std::string sought = kind->prefix + value;
        if (!lookup->seek(Value(sought)) || lookup->eof()) {
            result += "*" + sought + "*";
            continue;
        }
        if (!NeRLock(Value(lookupAlias), Value(false))) {
            skipped = true;
            continue;
        }
        if (!wa->fieldPut(target, lookup->fieldGet(source)) || !wa->commit())
            skipped = true;
        (void)NeCommit(Value(lookupAlias));  // the lookup table holds no edit of this pass
        NeUnlock(Value(lookupAlias));
    }
    // " Fehler!" means at least one record could not be locked or written; the records done before
    // and after it keep their new references.
    return result + (skipped ? " Fehler!" : " OK!");
}

void UtCheckRef(const Value& mask, const Value& browse, const Value& dictFile, const Value& kindArg)
{
    OXA_PROC("UTCHECKREF");
    // A missing or empty kind becomes one blank, the value the handler below compares with to
    // choose the identity check.
    std::string kind = kindArg.isString() && !kindArg.asStr().empty() ? kindArg.asStr() : std::string(" ");
    runFromDictList({mask, browse, dictFile, dictmsg::CheckQuestion, "Datenrefrenz prüfen " + kind, "Geprüft", false,
                     [kind](const Value& draw, const std::string& dict, const std::string& name) {
                         return kind == " " ? UtCheckHandle(draw, dict, name)
                                            : UtCheckDataHandle(draw, dict, name, kind);
                     }});
}

}  // namespace zem
