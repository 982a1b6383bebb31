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
#include "platform/value/codepage.h"
#include "platform/value/hook.h"
#include "platform/value/text.h"

#include <charconv>
#include <cerrno>
#include <optional>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace zem {

namespace dbe = xb::dbe;
namespace fsys = std::filesystem;
using xb::Value;

namespace {

xb::Hook<bool(std::string_view)> g_stepHook;

bool stepAllowed(std::string_view step)
{
    TableRunStepHook hook = g_stepHook.get();
    return !hook || hook(step);
}

// The result of a run that failed for why (the system's words): the cause a clerk can act on first,
// where why shows one (a full disk; a file or folder without write access).
std::string failedResult(const std::string& why)
{
    auto names = [&](std::initializer_list<int> codes) {
        for (int code : codes)
            if (why.find(std::strerror(code)) != std::string::npos)
                return true;
        return false;
    };
    const char* cause = names({ENOSPC, EDQUOT}) ? runresult::DiskFull
                        : names({EACCES, EPERM, EROFS}) || why.find("no write access") != std::string::npos
                            ? runresult::NotWritable
                            : nullptr;
    return std::string(runresult::CreateFailed) + " " + (cause ? std::string(cause) + " (" + why + ")" : why);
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

// The type a conversion reads a field as: F is N.
char baseType(char type) { return type == 'F' ? 'N' : type; }

bool isText(char type) { return type == 'C' || type == 'M'; }

// A text as a logical: T/J/Y (and their words) true, F/N and an empty text false, anything else none.
std::optional<bool> logicalOfText(std::string_view text)
{
    const std::string t = xb::upperAscii(xb::trimBlanks(text));
    for (const char* yes : {"T", ".T.", "J", "JA", "Y", "YES", "WAHR"})
        if (t == yes)
            return true;
    for (const char* no : {"", "F", ".F.", "N", "NEIN", "NO", "FALSCH"})
        if (t == no)
            return false;
    return std::nullopt;
}

// A value of the field from made fit for a field of another type; NIL leaves the new field empty.
Value convertValue(const Value& v, const dbe::FieldDesc& fromField, const dbe::FieldDesc& to)
{
    const char t = baseType(to.type), from = baseType(fromField.type);
    if (from == t || (isText(from) && isText(t)))
        return v;
    // A logical is 1 or 0 as a number, and a number other than 0 is true.
    if (from == 'L' && t == 'N')
        return Value(v.toBool() ? 1.0 : 0.0);
    if (from == 'N' && t == 'L')
        return Value(v.asNum() != 0);
    std::string s;
    switch (from) {
    case 'C':
    case 'M': s = xb::trimBlanks(v.toStr()); break;
    case 'N': {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", std::max(fromField.dec, 0), v.asNum());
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
    case 'L': return Value(logicalOfText(s).value_or(false));
    default: return Value();
    }
}

// A value as its own field holds it, for comparing it with what another structure made of it: texts
// without trailing blanks, numbers at the field's decimals, dates as YYYYMMDD.
std::string canonical(const Value& v, const dbe::FieldDesc& f)
{
    switch (baseType(f.type)) {
    case 'C':
    case 'M': return std::string(xb::rtrim(v.isNil() ? std::string() : v.toStr()));
    case 'N':
    case 'I':
    case 'Y':
    case 'B': {
        if (!v.isNumeric())
            return {};
        const int dec = f.type == 'I' ? 0 : f.type == 'Y' ? 4 : std::max(f.dec, 0);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", dec, v.asNum());
        return buf;
    }
    case 'D':
    case 'T': return v.isDate() && !v.asDate().empty() ? v.asDate().toDtos() : std::string();
    case 'L': return v.toBool() ? "T" : "F";
    default: return v.isNil() ? std::string() : v.toStr();
    }
}

// Whether the field to holds every value of the field from as it is: the same kind of field, no
// narrower, with no fewer places before or after the decimal point, or a memo.
bool holdsEveryValue(const dbe::FieldDesc& from, const dbe::FieldDesc& to)
{
    const char f = baseType(from.type), t = baseType(to.type);
    if (t == 'M')
        return true;
    if (f != t)
        return false;
    auto whole = [](const dbe::FieldDesc& d) { return d.dec > 0 ? d.len - d.dec - 1 : d.len; };
    switch (f) {
    case 'C': return to.len >= from.len;
    case 'N': return to.dec >= from.dec && whole(to) >= whole(from);
    default: return true;
    }
}

// Whether stored, what the field to holds after old of the field from was put into it, is old whole:
// read back into the old field's type it reads as old did. A text becomes a number only as it is
// written (no leading zeros dropped, no decimals lost or added beyond its own) and a logical only from
// the words logicalOfText knows.
bool heldWhole(const Value& old, const dbe::FieldDesc& from, const Value& stored, const dbe::FieldDesc& to)
{
    const char f = baseType(from.type), t = baseType(to.type);
    if (isText(f) && t == 'N') {
        const std::string text = xb::trimBlanks(old.toStr());
        const size_t point = text.find('.');
        const int dec = point == std::string::npos ? 0 : int(text.size() - point - 1);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", dec, stored.isNumeric() ? stored.asNum() : 0.0);
        return text == buf;
    }
    if (isText(f) && t == 'L') {
        const std::optional<bool> meant = logicalOfText(old.toStr());
        return meant && *meant == stored.toBool();
    }
    return canonical(convertValue(stored, to, from), from) == canonical(old, from);
}

// "C 30", "N 8 2", "D": a field's type and width as the dictionary lists them.
std::string fieldKind(const dbe::FieldDesc& f)
{
    std::string s(1, f.type);
    if (f.type == 'C' || baseType(f.type) == 'N')
        s += " " + std::to_string(f.len);
    if (baseType(f.type) == 'N' && f.dec > 0)
        s += " " + std::to_string(f.dec);
    return s;
}

// The first value a copy could not carry whole, and how many there were.
struct Unheld {
    size_t count = 0;
    std::string first;

    void note(const std::string& where, uint32_t record, const dbe::FieldDesc& from, const Value& old,
              const dbe::FieldDesc& to)
    {
        if (count++ > 0)
            return;
        std::string shown;
        if (isText(baseType(from.type))) {
            const std::string text(xb::rtrim(old.toStr()));
            const size_t chars = xb::utf8Length(text);
            constexpr size_t kShown = 60;
            // Plain quotes: the protocol's code page has no typographic ones.
            shown = "\"" + xb::escapeControls(text.substr(0, xb::utf8Offset(text, kShown))) +
                    (chars > kShown ? "..." : "") + "\" (" + std::to_string(chars) + " Zeichen)";
        } else {
            shown = canonical(old, from);
        }
        first = where + "Satz " + std::to_string(record) + ", Feld " + from.name + ": " + shown +
                " passt nicht in " + fieldKind(to);
    }
    // The result of a run stopped for them.
    std::string result() const
    {
        return std::string(runresult::CreateFailed) + " " + first +
               (count > 1 ? "; insgesamt " + std::to_string(count) + " Werte" : std::string()) +
               "; die Tabelle bleibt unverändert";
    }
};

struct Copier {
    const DictTable& table;
    const TableRunOptions& options;
    Unheld unheld;  // values the new structure cannot hold whole

    // Copies the records of source (nullptr: none) into target, fields matched by name. dropDeleted
    // leaves out records marked deleted; otherwise they stay marked. A value the target cannot hold
    // whole is noted (where names the file for the protocol) and its field left empty.
    bool copy(dbe::WorkArea* source, dbe::WorkArea& target, bool dropDeleted, const std::string& where,
              std::string& why)
    {
        if (!source)
            return true;
        struct Pair {
            int source, target;
            bool check;  // the target may not hold every value: each is read back
        };
        std::vector<Pair> map;
        for (int i = 1; i <= target.fieldCount(); ++i)
            if (int s = source->fieldPos(target.field(i).name))
                map.push_back({s, i, !holdsEveryValue(source->field(s), target.field(i))});
        uint32_t total = source->lastRec();
        std::string progress = table.description + (where.empty() ? "" : " (Archiv)") + " : ";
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
            for (const Pair& p : map) {
                const dbe::FieldDesc& from = source->field(p.source);
                const dbe::FieldDesc& to = target.field(p.target);
                const Value old = source->fieldGet(p.source);
                const Value v = convertValue(old, from, to);
                // The engine refuses a number too wide but cuts a text: what it stored is read back.
                const bool held = v.isNil() ? canonical(old, from).empty()
                                            : target.fieldPut(p.target, v) &&
                                                  (!p.check || heldWhole(old, from, target.fieldGet(p.target), to));
                if (held)
                    continue;
                unheld.note(where, r, from, old, to);
                if (!target.fieldPut(p.target, target.blankValue(p.target))) {
                    why = target.lastError() ? target.lastError()->message() : "field refused";
                    return false;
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
               bool withTags, const std::string& where, std::string& why)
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
        if (!copy(source, *guard.area(), dropDeleted, where, why))
            return false;
        // Tags are not built for files that will not replace the old ones.
        if (withTags && unheld.count == 0 && !buildTags(*guard.area(), why))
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
        return inUse ? runresult::InUse : failedResult(why);
    if (!oldArchive.empty() && !(archiveSource = openExclusive(oldArchive, inUse, why)))
        return inUse ? runresult::InUse : failedResult(why);

    if (opt.pack)
        dictProgress(opt.draw, "Packen von " + table.description);
    Copier copier{table, opt, {}};
    WorkFiles work(files.table);
    dbe::Structure structure = opt.create ? tableStructure(table) : source->structure();
    if (opt.create && opt.keepEveryRecord && source)
        keepFieldsOf(*source, structure);
    bool dropDeleted = (opt.create || opt.pack) && !opt.keepEveryRecord;
    if (!work.prepare(why) || !copier.build(work, source.get(), structure, dropDeleted, true, "", why))
        return failedResult(why);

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
                                                        !opt.keepEveryRecord, false, "Archiv: ", why))
            return failedResult(why);
    }
    // A value the new files cannot hold whole: they go, the old ones stay as they are.
    if (copier.unheld.count > 0)
        return copier.unheld.result();

    // The new files are complete: replace the old ones, all or none.
    std::vector<WorkFiles*> sets{&work};
    if (archiveWork)
        sets.push_back(archiveWork.get());
    for (WorkFiles* s : sets)
        s->keepModes();
    if (!stepAllowed("replace") || !WorkFiles::replaceAll(sets, why)) {
        Mess(Value(dictmsg::NotReplaced), Value(table.dbname));
        return why.empty() ? std::string(runresult::CreateFailed) : failedResult(why);
    }
    source.reset();
    archiveSource.reset();

    keywordIndex(table, opt);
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
