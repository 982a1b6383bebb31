#include "WFUNX/dictionary/tablerun.h"

#include "platform/macro/guarded.h"
#include "WFUNX/dictionary/workfiles.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/tablecreate.h"
#include "platform/dbe/tablefiles.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/files.h"
#include "platform/value/block.h"
#include "platform/value/hook.h"

#include <charconv>
#include <cstdio>
#include <filesystem>

namespace zem {

namespace dbe = xb::dbe;
namespace fsys = std::filesystem;
using xb::Value;

namespace {

xb::Hook<bool(std::string_view)> g_stepHook;

constexpr const char* lostValues = " Werte passten nicht in die neue Struktur";

bool stepAllowed(std::string_view step)
{
    TableRunStepHook hook = g_stepHook.get();
    return !hook || hook(step);
}

// A progress detail: the run's text, a blank, the counter and the total right-aligned in width places.
// Made for every record of a copy, so in one allocation.
std::string counterText(const std::string& text, long n, long total, int width)
{
    std::string out;
    out.reserve(text.size() + 2 + 2 * size_t(std::max(width, 20)));
    out.append(text);
    auto number = [&](long v) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        const size_t len = size_t(end - digits);
        if (len < size_t(width))
            out.append(size_t(width) - len, ' ');
        out.append(digits, len);
    };
    out += ' ';
    number(n);
    out += '/';
    number(total);
    return out;
}

// Opens a table exclusively, unregistered (no index is attached: a damaged index must not stop its own
// rebuild), retrying a sharing conflict within the open budget of the table access.
std::unique_ptr<dbe::WorkArea> openExclusive(const std::string& path, bool& inUse, std::string& why)
{
    RetryBudget budget{Value()};
    std::unique_ptr<dbe::WorkArea> wa;
    tryOpen(path, budget, true, [&](bool& conflict) {
        xb::ErrorRef err;
        wa = dbe::WorkArea::open({path, "", false, false}, err, &conflict);
        inUse = conflict;
        if (wa)
            return true;
        why = err ? err->message() : path;
        return false;
    });
    return wa;
}

// A value of one field type made fit for a field of another; NIL leaves the new field empty.
Value convertValue(const Value& v, char from, const dbe::FieldDesc& to)
{
    char t = to.type == 'F' ? 'N' : to.type;
    if (from == 'F')
        from = 'N';
    if (from == t || (from == 'M' && t == 'C') || (from == 'C' && t == 'M'))
        return v;
    std::string s;
    switch (from) {
    case 'C':
    case 'M': s = xb::trimBlanks(v.toStr()); break;
    case 'N': {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", v.decimals() > 0 ? v.decimals() : 0, v.asNum());
        s = buf;
        break;
    }
    case 'D': s = v.toDate().empty() ? std::string() : v.toDate().toDtos(); break;
    case 'L': s = v.toBool() ? "T" : "F"; break;
    default: return Value();
    }
    switch (t) {
    case 'C':
    case 'M': return Value(s);
    case 'N': return s.empty() ? Value() : Value(std::strtod(s.c_str(), nullptr));
    case 'D': return s.size() == 8 ? Value(xb::Date::fromDtos(s)) : Value();
    case 'L': return Value(!s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'J' || s[0] == 'j' || s[0] == 'Y'));
    default: return Value();
    }
}

struct Copier {
    const DictTable& table;
    const TableRunOptions& options;

    // Copies the records of source (nullptr: none) into target, fields matched by name. dropDeleted
    // leaves out records marked deleted; otherwise they stay marked. Values that do not fit are counted.
    bool copy(dbe::WorkArea* source, dbe::WorkArea& target, bool dropDeleted, std::string& why, size_t& lost)
    {
        if (!source)
            return true;
        std::vector<std::pair<int, int>> map;  // source position, target position
        for (int i = 1; i <= target.fieldCount(); ++i)
            if (int s = source->fieldPos(target.field(i).name))
                map.emplace_back(s, i);
        uint32_t total = source->lastRec();
        std::string progress = table.description + " : ";
        bool showProgress = !options.draw.isNil() && xb::isFunctionRegistered("ZEMDISPDETAILS");
        for (uint32_t r = 1; r <= total; ++r) {
            if (!source->goTo(r)) {
                why = source->lastError() ? source->lastError()->message() : "cannot read record " + std::to_string(r);
                return false;
            }
            if (showProgress)
                dictProgress(options.draw, counterText(progress, long(r), long(total), 10));
            bool deleted = source->deleted();
            if (deleted && dropDeleted)
                continue;
            if (!target.append()) {
                why = target.lastError() ? target.lastError()->message() : "append refused";
                return false;
            }
            for (auto [s, t] : map) {
                Value v = convertValue(source->fieldGet(s), source->field(s).type, target.field(t));
                if (!v.isNil() && !target.fieldPut(t, v)) {
                    ++lost;
                    if (!target.fieldPut(t, target.blankValue(t))) {
                        why = target.lastError() ? target.lastError()->message() : "field refused";
                        return false;
                    }
                }
            }
            if (deleted && !target.deleteRecord()) {
                why = target.lastError() ? target.lastError()->message() : "cannot mark a record deleted";
                return false;
            }
        }
        if (!target.commit()) {
            why = target.lastError() ? target.lastError()->message() : "commit failed";
            return false;
        }
        return true;
    }

    // Builds the dictionary's tags, in dictionary order, into the structural index of the work table.
    bool buildTags(dbe::WorkArea& wa, std::string& why)
    {
        if (table.tags.empty())
            return true;
        dbe::OrderLayer& orders = dbe::OrderLayer::ensure(wa);
        std::string progress = table.description + " : ";
        int n = 0;
        for (const DictTag& tag : table.tags) {
            ++n;
            dictProgress(options.draw, counterText(progress, n, long(table.tags.size()), 3));
            if (!stepAllowed("tag")) {
                why = "tag " + tag.name + " not built";
                return false;
            }
            dbe::OrderCreateSpec request;
            request.tag = tag.name;
            request.keyText = tag.key;
            request.restricted = true;  // the key text comes from the dictionary's table
            std::string raised;
            bool ok = xb::runGuarded([&] { return orders.create(wa, request); }, &raised);
            if (!ok) {
                why = "tag " + tag.name + " (" + tag.key + "): " +
                      (!raised.empty() ? raised : orders.error() ? orders.error()->message() : "not built");
                return false;
            }
        }
        return true;
    }

    // Builds the new contents of one table file into work files; the old file stays open read-only in
    // source (exclusively, so nobody else changes it meanwhile).
    bool build(WorkFiles& work, dbe::WorkArea* source, const dbe::Structure& structure, bool dropDeleted,
               bool withTags, std::string& why, size_t& lost)
    {
        xb::ErrorRef err;
        // A rebuilt table keeps its code page; a new one gets the dictionary's.
        xb::CodePage cp = source ? source->codePage() : table.codePage;
        if (!dbe::createTable(work.table(), structure, err, cp)) {
            why = err ? err->message() : "cannot create " + work.table();
            return false;
        }
        // The work table is a registered area while the tags are built: key expressions name its fields.
        ExclusiveArea guard(work.table());
        if (!guard.open(why))
            return false;
        if (!stepAllowed("import")) {
            why = "records not copied";
            return false;
        }
        if (!copy(source, *guard.area(), dropDeleted, why, lost))
            return false;
        if (withTags && !buildTags(*guard.area(), why))
            return false;
        return true;
    }
};

// The fields of the old file that the new structure lacks, appended to it: nothing the table holds is lost.
void keepFieldsOf(dbe::WorkArea& source, dbe::Structure& structure)
{
    for (const dbe::FieldDesc& f : source.structure()) {
        bool listed = false;
        for (const dbe::FieldDesc& n : structure)
            listed = listed || xb::upperAscii(n.name) == xb::upperAscii(f.name);
        if (!listed)
            structure.push_back(f);
    }
}

// The keyword index of a table, when an extension registered a builder for it in XfinderArr.
void keywordIndex(const DictTable& table, const TableRunOptions& options)
{
    Value list = ZemDef().get(ZD::Xfinderarr);
    if (!list.isArray())
        return;
    for (size_t i = 0; i < list.arrayLen(); ++i) {
        const Value& pair = list[i];
        if (!pair.isArray() || pair.arrayLen() < 2 ||
            xb::upperAscii(xb::alltrim(pair[0].toStr())) != table.dbname)
            continue;
        std::error_code ec;
        fsys::remove(xb::resolvePath(GenFname(table.dbname + ".wrt", Value(table.dir), Value(" "))), ec);
        dictProgress(options.draw, "Such Index");
        // The builder sees the table under its own name and works with its area selected.
        ExclusiveArea area(tableFiles(table).table, table.dbname);
        std::string why;
        if (!area.open(why))
            return;
        Value block = pair[1];
        Value alias(area.area()->alias());
        xb::runGuarded([&] {
            area.area()->evalHere(xb::makeBlock([&](xb::Args) {
                Value builder = xb::evalBlockWith(block, alias);
                Value ignored;
                if (builder.isObject() && builder.asObject())
                    builder.asObject()->callMethod("createindex", {}, ignored);
                return Value();
            }));
            return true;
        });
        return;
    }
}

}  // namespace

void setTableRunStepHook(TableRunStepHook hook) { g_stepHook.set(std::move(hook)); }

void dictProgress(const Value& draw, std::string text)
{
    if (draw.isNil())
        return;
    Value args[] = {Value(std::move(text)), draw};
    xb::runGuarded([&] {
        xb::callIfRegistered("ZEMDISPDETAILS", xb::Args(args, 2));
        return true;
    });
}

std::string runTable(const DictTable& table, const TableRunOptions& options)
{
    TableRunOptions opt = options;
    if (opt.create && table.fields.empty())
        opt.create = false;  // nothing to create from; packing stays as asked
    if (opt.create)
        opt.pack = false;    // a rebuilt table has no deleted records left anyway
    TableFiles files = tableFiles(table);
    std::string oldTable = existingFile(files.table);
    if (!opt.create && oldTable.empty()) {
        Mess(Value(dictmsg::TableMissing), Value(table.dbname));
        return {};
    }
    std::string oldArchive = opt.create ? existingFile(files.archive) : std::string();

    // Exclusive opens first: until both are held, nothing is deleted, created or replaced.
    std::string why;
    bool inUse = false;
    std::unique_ptr<dbe::WorkArea> source, archiveSource;
    if (!oldTable.empty() && !(source = openExclusive(oldTable, inUse, why)))
        return inUse ? runresult::InUse : std::string(runresult::CreateFailed) + " " + why;
    if (!oldArchive.empty() && !(archiveSource = openExclusive(oldArchive, inUse, why)))
        return inUse ? runresult::InUse : std::string(runresult::CreateFailed) + " " + why;

    if (opt.pack)
        dictProgress(opt.draw, "Packen von " + table.description);
    Copier copier{table, opt};
    size_t lost = 0;
    WorkFiles work(files.table);
    dbe::Structure structure = opt.create ? tableStructure(table) : source->structure();
    if (opt.create && opt.keepEveryRecord && source)
        keepFieldsOf(*source, structure);
    bool dropDeleted = (opt.create || opt.pack) && !opt.keepEveryRecord;
    if (!work.prepare(why) || !copier.build(work, source.get(), structure, dropDeleted, true, why, lost))
        return std::string(runresult::CreateFailed) + " " + why;

    std::unique_ptr<WorkFiles> archiveWork;
    if (opt.create) {
        archiveWork = std::make_unique<WorkFiles>(files.archive);
        if (!stepAllowed("archive")) {
            return std::string(runresult::CreateFailed) + " archive not built";
        }
        dbe::Structure archived = archiveStructure(table);
        if (opt.keepEveryRecord && archiveSource)
            keepFieldsOf(*archiveSource, archived);
        if (!archiveWork->prepare(why) || !copier.build(*archiveWork, archiveSource.get(), archived,
                                                        !opt.keepEveryRecord, false, why, lost))
            return std::string(runresult::CreateFailed) + " " + why;
    }
    if (opt.keepEveryRecord && lost > 0)
        return std::string(runresult::CreateFailed) + " " + std::to_string(lost) + lostValues;

    // The new files are complete: replace the old ones, all or none.
    std::vector<WorkFiles*> sets{&work};
    if (archiveWork)
        sets.push_back(archiveWork.get());
    for (WorkFiles* s : sets)
        s->keepModes();
    if (!stepAllowed("replace") || !WorkFiles::replaceAll(sets, why)) {
        Mess(Value(dictmsg::NotReplaced), Value(table.dbname));
        return std::string(runresult::CreateFailed) + (why.empty() ? "" : " " + why);
    }
    source.reset();
    archiveSource.reset();

    keywordIndex(table, opt);
    if (lost > 0)
        return std::to_string(lost) + lostValues;
    return {};
}

std::string UtHandle(const Value& draw, const std::string& dictFile, const std::string& dbFile, const Value&,
                     bool pack, bool create)
{
    std::string dict = dictFile.empty() ? kDataDictionary : dictFile;
    int previous = dbe::Select();
    if (!NeUse(Value(dict), Value(), Value("S")))
        return {};
    std::string alias = dbe::Alias();
    DictTable table;
    bool found = xb::runGuarded([&] { return readDictTable(alias, dbFile, table); });
    NeUse(Value(), Value(alias));
    dbe::DbSelectArea(previous);
    if (!found)
        return runresult::NoStructure + dbFile;
    TableRunOptions options;
    options.pack = pack;
    options.create = create;
    options.draw = draw;
    return runTable(table, options);
}

}  // namespace zem
