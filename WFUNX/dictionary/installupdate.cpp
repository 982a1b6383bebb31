#include "WFUNX/dictionary/installupdate.h"

#include "WFUNX/dictionary/installfile.h"
#include "WFUNX/dictionary/tablerun.h"
#include "WFUNX/dictionary/workfiles.h"
#include "WFUNX/shell/auditfields.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messageinstall.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/dbffile.h"
#include "platform/dbe/filelock.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace zem {

namespace dbe = xb::dbe;
namespace fsys = std::filesystem;
using xb::Value;

namespace {

constexpr const char* kLevelFile = "level.txt";    // in the install folder
constexpr const char* kStampFile = "Stand.txt";    // in the installation's system directory

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

std::string stampPath() { return GenFname(kStampFile, Value("S"), Value(" "), false, Value("")); }

int levelOf(const std::string& text)
{
    std::istringstream in(text);
    int level = 0;
    return in >> level ? std::max(level, 0) : 0;
}

// A value as the comparison of dictionary records reads it: texts trimmed, numbers by the field's decimals.
std::string canon(const Value& v, const dbe::FieldDesc& f)
{
    switch (f.type) {
    case 'N':
    case 'F': {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", std::max(f.dec, 0), v.isNumeric() ? v.asNum() : 0.0);
        return buf;
    }
    case 'D': return v.isDate() ? v.asDate().toDtos() : std::string();
    case 'L': return v.toBool() ? "T" : "F";
    default: return xb::trimBlanks(v.isNil() ? std::string() : v.toStr());
    }
}

const InstallTable* findTable(const std::vector<InstallTable>& tables, const std::string& name)
{
    for (const InstallTable& t : tables)
        if (t.name == xb::upperAscii(name))
            return &t;
    return nullptr;
}

// A dictionary open shared in a work area of its own, with its tag, under an alias of its own.
class DictionaryArea {
public:
    explicit DictionaryArea(const std::string& name) : alias_("UPD_" + xb::upperAscii(name))
    {
        previous_ = dbe::Select();
        open_ = NeUse(Value(name), Value(alias_), Value("S"));
    }
    ~DictionaryArea()
    {
        if (open_)
            NeUse(Value(), Value(alias_));
        dbe::DbSelectArea(previous_);
    }
    DictionaryArea(const DictionaryArea&) = delete;
    DictionaryArea& operator=(const DictionaryArea&) = delete;
    dbe::WorkArea* area() const { return open_ ? dbe::areaByAlias(alias_) : nullptr; }
    const std::string& alias() const { return alias_; }

private:
    std::string alias_;
    int previous_ = 0;
    bool open_ = false;
};

// One dictionary record wanted: a value for every field position (1-based; audit fields left alone).
using Record = std::vector<Value>;

std::string text(dbe::WorkArea& wa, const char* field)
{
    const int pos = wa.fieldPos(field);
    return pos ? xb::upperAscii(xb::trimBlanks(wa.fieldGet(pos).toStr())) : std::string();
}

// Brings the records of one table in the dictionary to those of its install file; fields the installation
// described beyond them stay, behind them. changed tells whether anything was written.
bool updateGroup(dbe::WorkArea& wa, const InstallTable& table, bool& changed, std::string& why)
{
    changed = false;
    // The group as it stands, in the dictionary's order (kind, then record number).
    std::vector<uint32_t> existing;
    std::vector<Record> stored;
    std::set<std::string> installFields;
    for (const DictRecord& r : table.records)
        if (auto g = r.find("GEN"); g != r.end() && xb::upperAscii(g->second) == "F")
            if (auto f = r.find("FELDNAME"); f != r.end())
                installFields.insert(xb::upperAscii(f->second));
    std::vector<Record> kept;
    const int fields = wa.fieldCount();
    std::string key = table.name;
    key.resize(std::max(key.size(), size_t(kDbnameWidth)), ' ');
    for (bool found = wa.seek(Value(key)); found && !wa.eof() && text(wa, "DBNAME") == table.name; wa.skip()) {
        if (wa.deleted())
            continue;
        Record rec(size_t(fields) + 1);
        for (int p = 1; p <= fields; ++p)
            rec[size_t(p)] = wa.fieldGet(p);
        existing.push_back(wa.recNo());
        if (text(wa, "GEN") == "F" && !installFields.contains(text(wa, "FELDNAME")))
            kept.push_back(rec);
        stored.push_back(std::move(rec));
    }
    // The records wanted: those of the install file, then the fields only the installation describes,
    // in the dictionary's order.
    std::vector<std::pair<std::string, Record>> wanted;
    for (const DictRecord& r : table.records) {
        Record rec(size_t(fields) + 1);
        for (int p = 1; p <= fields; ++p)
            rec[size_t(p)] = wa.blankValue(p);
        for (const auto& [name, value] : r) {
            const int p = wa.fieldPos(name);
            if (!p) {
                why = "das Datenlexikon hat kein Feld " + name;
                return false;
            }
            if (!installFieldValue(value, wa.field(p), rec[size_t(p)], why))
                return false;
        }
        wanted.emplace_back(xb::upperAscii(r.count("GEN") ? r.at("GEN") : std::string()), std::move(rec));
    }
    for (Record& rec : kept)
        wanted.emplace_back("F", std::move(rec));
    std::stable_sort(wanted.begin(), wanted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    // Compared kind by kind, each in its order: what the records say, audit fields aside.
    const int gen = wa.fieldPos("GEN");
    if (!gen) {
        why = "das Datenlexikon hat kein Feld GEN";
        return false;
    }
    auto canonical = [&](const Record& r) {
        std::vector<std::string> out;
        for (int p = 1; p <= fields; ++p)
            if (!audit::isAuditField(wa.field(p).name))
                out.push_back(canon(r[size_t(p)], wa.field(p)));
        return out;
    };
    std::map<std::string, std::vector<std::vector<std::string>>> was, will;
    for (const Record& r : stored)
        was[xb::upperAscii(canon(r[size_t(gen)], wa.field(gen)))].push_back(canonical(r));
    for (const auto& [kind, r] : wanted)
        will[kind].push_back(canonical(r));
    if (was == will)
        return true;

    // Written in place, record by record in ascending numbers, so that each kind keeps its order; more
    // records are appended, fewer leave the rest deleted.
    std::sort(existing.begin(), existing.end());
    auto put = [&](const Record& rec) {
        for (int p = 1; p <= fields; ++p)
            if (!audit::isAuditField(wa.field(p).name) && !wa.fieldPut(p, rec[size_t(p)]))
                return false;
        return true;
    };
    auto failed = [&](const std::string& what) {
        why = what + (wa.lastError() ? " (" + wa.lastError()->message() + ")" : std::string());
        wa.rollback();
        wa.unlock();
        return false;
    };
    for (size_t i = 0; i < std::max(existing.size(), wanted.size()); ++i) {
        if (i < existing.size()) {
            if (!wa.goTo(existing[i]) || !wa.rlock())
                return failed("Eintrag " + std::to_string(existing[i]) + " im Datenlexikon ist gesperrt");
        } else if (!wa.append()) {
            return failed("kein neuer Eintrag im Datenlexikon");
        }
        if (i < wanted.size() ? !put(wanted[i].second) : !wa.deleteRecord())
            return failed("Eintrag im Datenlexikon nicht geschrieben");
        if (!wa.commit() || !wa.unlock())
            return failed("Eintrag im Datenlexikon nicht gespeichert");
    }
    changed = true;
    return true;
}

// What differs between a table's file and its description: a described field the file lacks or holds
// otherwise (fields the file has beyond them do not count), and the tags.
struct Difference {
    bool missing = false;
    bool inUse = false;
    bool fields = false;
    bool tags = false;
    std::string why;
};

Difference differenceOf(const DictTable& table)
{
    Difference d;
    const std::string path = existingFile(tableFiles(table).table);
    if (path.empty()) {
        d.missing = true;
        return d;
    }
    // Read in a registered area with its structural index: the tags' keys name the table's fields.
    const int previous = dbe::Select();
    if (!dbe::DbUseArea(true, "", path, "UPD_DIFF", true, true)) {
        d.inUse = dbe::NetErr();
        d.why = path + " nicht zu öffnen";
        dbe::DbSelectArea(previous);
        return d;
    }
    dbe::WorkArea& wa = *dbe::current();
    for (const dbe::FieldDesc& f : table.fields) {
        const int p = wa.fieldPos(f.name);
        const dbe::FieldDesc* has = p ? &wa.field(p) : nullptr;
        const char want = f.type == 'F' ? 'N' : f.type, got = has && has->type == 'F' ? 'N' : has ? has->type : ' ';
        d.fields = d.fields || !has || want != got || (!dbe::isMemoType(f.type) && (has->len != f.len || has->dec != f.dec));
    }
    std::vector<std::pair<std::string, std::string>> tags, wanted;
    if (const dbe::OrderLayer* orders = dbe::OrderLayer::of(wa))
        for (int n = 1; n <= orders->orderCount(); ++n)
            tags.emplace_back(xb::upperAscii(orders->orderName(n)), xb::upperAscii(xb::trimBlanks(orders->keyText(n))));
    for (const DictTag& t : table.tags)
        wanted.emplace_back(xb::upperAscii(t.name), xb::upperAscii(xb::trimBlanks(t.key)));
    d.tags = tags != wanted;
    dbe::DbCloseArea();
    dbe::DbSelectArea(previous);
    return d;
}

// The clients of the installation: {client number, group} of each client whose data directory exists;
// the context's own when the client table lists none.
std::vector<std::pair<std::string, std::string>> clientsOf(const std::vector<InstallTable>& tables)
{
    std::vector<std::pair<std::string, std::string>> out;
    if (const InstallTable* t = findTable(tables, "MANDANT")) {
        const std::string path = existingFile(tableFiles(dictTableOf(*t)).table);
        xb::ErrorRef err;
        if (auto wa = path.empty() ? nullptr : dbe::WorkArea::open({path, "", true, true}, err)) {
            for (uint32_t r = 1; r <= wa->lastRec(); ++r) {
                if (!wa->goTo(r) || wa->deleted())
                    continue;
                const std::string client = text(*wa, "MANDNR"), group = text(*wa, "GROUPNR");
                if (!client.empty())
                    out.emplace_back(client, group.empty() ? client : group);
            }
        }
    }
    if (out.empty())
        out.emplace_back(ZemDef().getStr(ZD::MAndNr), ZemDef().getStr(ZD::Gruppe));
    // A client whose data directory is gone has no tables to bring up (the context's client is set to
    // each in turn to name it; the caller puts its own back).
    std::erase_if(out, [](const auto& c) {
        ZemDef().set(ZD::MAndNr, Value(c.first));
        std::error_code ec;
        return !fsys::is_directory(fsys::path(GenFname("MValues", Value("M"))).parent_path(), ec);
    });
    return out;
}

// The level file of the installation, locked for the run.
class StampLock {
public:
    StampLock()
    {
        const std::string path = stampPath();
        std::error_code ec;
        fsys::create_directories(fsys::path(path).parent_path(), ec);
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
        if (fd_ >= 0 && !dbe::lockRange(fd_, 0, 1, true, true)) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~StampLock()
    {
        if (fd_ >= 0)
            ::close(fd_);  // the lock goes with the descriptor
    }
    StampLock(const StampLock&) = delete;
    StampLock& operator=(const StampLock&) = delete;
    bool ok() const { return fd_ >= 0; }
    int level() const
    {
        char buf[32] = {};
        const ssize_t n = ::pread(fd_, buf, sizeof buf - 1, 0);
        return n > 0 ? levelOf(std::string(buf, size_t(n))) : 0;
    }
    bool record(int level) const
    {
        const std::string text = std::to_string(level) + "\n";
        return ::ftruncate(fd_, 0) == 0 && ::pwrite(fd_, text.data(), text.size(), 0) == ssize_t(text.size()) &&
               ::fsync(fd_) == 0;
    }

private:
    int fd_ = -1;
};

std::string protocolText(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += l + "\r\n";
    return out;
}

}  // namespace

bool readInstallLevel(const std::string& installFolder, InstallLevel& out, std::string* error)
{
    out = InstallLevel();
    const fsys::path file = fsys::path(installFolder) / kLevelFile;
    std::error_code ec;
    if (!fsys::exists(file, ec))
        return true;
    std::istringstream in(readText(file.string()));
    for (std::string line; std::getline(in, line);) {
        const std::string t = xb::trimBlanks(line);
        if (t.empty() || t[0] == '#')
            continue;
        const size_t bar = t.find('|');
        out.level = levelOf(t.substr(0, bar));
        out.fingerprint = bar == std::string::npos ? std::string() : xb::trimBlanks(t.substr(bar + 1));
        if (out.level > 0)
            return true;
        break;
    }
    return fail(error, file.string() + ": expected \"LEVEL | FINGERPRINT\"");
}

bool installFingerprint(const std::string& installFolder, std::string& out, std::string* error)
{
    std::vector<InstallTable> tables;
    if (!loadInstallTables((fsys::path(installFolder) / "dictionary").string(), tables, error))
        return false;
    std::vector<MessageText> messages;
    const std::string messageFile = (fsys::path(installFolder) / "messages.txt").string();
    if (xb::fileExists(messageFile) && !parseMessageTexts(readText(messageFile), messages, error))
        return false;
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](const std::string& bytes) {
        for (unsigned char c : bytes)
            hash = (hash ^ c) * 1099511628211ull;
        hash = (hash ^ 0xffu) * 1099511628211ull;
    };
    for (const InstallTable& t : tables) {
        mix(t.name);
        for (const DictRecord& r : t.records)
            for (const auto& [name, value] : r)
                mix(name + "=" + value);
    }
    for (const MessageText& m : messages)
        mix(std::string(1, m.table) + std::to_string(m.number) + "|" + m.heading + "|" + m.text);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    out = hex;
    return true;
}

int installationLevel() { return levelOf(readText(stampPath())); }

bool recordInstallationLevel(int level, std::string* error)
{
    StampLock stamp;
    if (!stamp.ok() || !stamp.record(level))
        return fail(error, stampPath() + ": the level cannot be recorded");
    return true;
}

InstallationUpdate updateInstallation(const std::string& base, const std::string& installFolder)
{
    InstallationUpdate u;
    ZemDefClass& ctx = ZemDef();
    const Value client = ctx.get(ZD::MAndNr), group = ctx.get(ZD::Gruppe);
    ctx.set(ZD::PAth, Value(base));
    struct Restore {
        ZemDefClass& ctx;
        Value client, group;
        ~Restore()
        {
            ctx.set(ZD::MAndNr, client);
            ctx.set(ZD::Gruppe, group);
        }
    } restore{ctx, client, group};

    InstallLevel target;
    if (!readInstallLevel(installFolder, target, &u.error)) {
        u.result = UpdateResult::Failed;
        return u;
    }
    u.to = target.level;
    // Another station that started at the same time waits here until this one is done.
    StampLock stamp;
    if (!stamp.ok()) {
        u.result = UpdateResult::Failed;
        u.error = stampPath() + ": cannot be locked";
        return u;
    }
    u.from = stamp.level();
    if (u.from >= u.to)
        return u;

    std::vector<InstallTable> tables;
    std::vector<MessageText> messages;
    const std::string messageFile = (fsys::path(installFolder) / "messages.txt").string();
    if (!loadInstallTables((fsys::path(installFolder) / "dictionary").string(), tables, &u.error) ||
        (xb::fileExists(messageFile) && !parseMessageTexts(readText(messageFile), messages, &u.error))) {
        u.result = UpdateResult::Failed;
        return u;
    }
    bool complete = true;
    auto note = [&](const std::string& line, bool done) {
        u.protocol.push_back(line);
        complete = complete && done;
    };
    TableRunOptions rebuild;
    rebuild.pack = false;
    rebuild.create = true;
    rebuild.keepEveryRecord = true;

    // The dictionaries first: their own fields, then the descriptions of every table.
    std::set<std::string> dictionaries;
    for (const char* name : {kDataDictionary, kSystemDictionary}) {
        const InstallTable* d = findTable(tables, name);
        if (!d)
            continue;
        dictionaries.insert(d->name);
        const DictTable dt = dictTableOf(*d);
        const Difference diff = differenceOf(dt);
        if (diff.missing || diff.fields || diff.tags) {
            const std::string r = runTable(dt, rebuild);
            note(d->name + ": " + (r.empty() ? std::string("umgebaut") : r), r.empty());
        }
    }
    if (!complete) {
        u.result = UpdateResult::Incomplete;
        ZemWriteEp(-1, "Installation nicht auf Stand " + std::to_string(u.to) + " gebracht", "D",
                   Value(protocolText(u.protocol)));
        return u;
    }
    for (const char* name : {kDataDictionary, kSystemDictionary}) {
        DictionaryArea dict(name);
        dbe::WorkArea* wa = dict.area();
        if (!wa) {
            note(std::string(name) + ": nicht zu öffnen", false);
            continue;
        }
        for (const InstallTable& t : tables) {
            if (xb::upperAscii(dictionaryFor(dictTableOf(t).dir)) != xb::upperAscii(name))
                continue;
            bool changed = false;
            std::string why;
            if (!updateGroup(*wa, t, changed, why))
                note(t.name + ": Beschreibung nicht aktualisiert: " + why, false);
            else if (changed)
                note(t.name + ": Beschreibung aktualisiert", true);
        }
    }

    // Every table as its dictionary now describes it, in each directory it lives in.
    const auto clients = clientsOf(tables);
    for (const InstallTable& t : tables) {
        if (dictionaries.contains(t.name))
            continue;
        DictTable dt;
        {
            const DictTable described = dictTableOf(t);
            DictionaryArea dict(dictionaryFor(described.dir));
            if (!dict.area() || !readDictTable(dict.alias(), t.name, dt)) {
                note(t.name + ": keine Beschreibung im Datenlexikon", false);
                continue;
            }
        }
        if (dt.fields.empty())
            continue;  // nothing to build a file from
        std::set<std::string> places;
        for (const auto& [number, groupNumber] : clients) {
            ctx.set(ZD::MAndNr, Value(number));
            ctx.set(ZD::Gruppe, Value(groupNumber));
            const std::string path = tableFiles(dt).table;
            if (!places.insert(path).second)
                continue;  // a table of the data root or the system, or of a group already done
            const std::string where = dt.dir == "M" || dt.dir == "G" ? t.name + " (" + (dt.dir == "M" ? number : groupNumber) + ")" : t.name;
            const Difference diff = differenceOf(dt);
            if (diff.inUse) {
                note(where + ": " + runresult::InUse + ", nicht geprüft", false);
                continue;
            }
            if (!diff.why.empty()) {
                note(where + ": " + diff.why, false);
                continue;
            }
            if (!diff.missing && !diff.fields && !diff.tags)
                continue;
            TableRunOptions options = rebuild;
            options.create = diff.missing || diff.fields;
            const std::string r = runTable(dt, options);
            const char* done = diff.missing ? "angelegt" : diff.fields ? "umgebaut" : "Indizes neu aufgebaut";
            note(where + ": " + (r.empty() ? std::string(done) : r), r.empty());
        }
    }

    int changed = 0;
    std::string why;
    if (!messages.empty() && !MessageUpdate(messages, changed, &why))
        note("Meldungen: " + why, false);
    else if (changed > 0)
        note("Meldungen: " + std::to_string(changed) + " neu geschrieben", true);

    if (complete && !stamp.record(u.to))
        note(stampPath() + ": der Stand kann nicht vermerkt werden", false);
    u.result = complete ? UpdateResult::Updated : UpdateResult::Incomplete;
    ZemWriteEp(-1,
               complete ? "Installation von Stand " + std::to_string(u.from) + " auf Stand " + std::to_string(u.to) +
                              " gebracht"
                        : "Installation nicht vollständig auf Stand " + std::to_string(u.to) + " gebracht",
               "D", Value(protocolText(u.protocol)));
    return u;
}

}  // namespace zem
