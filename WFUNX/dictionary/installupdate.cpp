#include "WFUNX/dictionary/installupdate.h"

#include "WFUNX/dictionary/installfile.h"
#include "WFUNX/dictionary/msgnumbers.h"
#include "WFUNX/dictionary/tablerun.h"
#include "WFUNX/dictionary/workfiles.h"
#include "WFUNX/shell/auditfields.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messageinstall.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/tablesleft.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/dbffile.h"
#include "platform/dbe/fileio.h"
#include "platform/dbe/filelock.h"
#include "platform/dbe/fileswap.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <sstream>

namespace zem {

namespace dbe = xb::dbe;
namespace fsys = std::filesystem;
using xb::Value;

namespace {

constexpr const char* kStampFile = "Stand.txt";    // locked for the run, in the system directory
constexpr const char* kKeptFile = "Install.txt";   // what the installation was brought up from, beside it
// The forms earlier programs shipped, before installations kept their install files (in the install folder).
constexpr const char* kEarlierForms = "earlier-forms.txt";
// What the stamp holds for programs that still compared levels with it: they take the installation for
// current and leave it alone.
constexpr const char* kLevelForEarlierPrograms = "999999\n";

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The whole file, or false: a file that cannot be read is not taken for an empty one.
bool readWhole(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream s;
    if (in.peek() != std::ifstream::traits_type::eof() && !(s << in.rdbuf()))
        return false;
    out = s.str();
    return !in.bad();
}

bool fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

std::string systemFile(const char* name) { return GenFname(name, Value("S"), Value(" "), false, Value("")); }

std::string hex(const unsigned char* bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string sha256Of(const std::string& bytes)
{
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return hex(out, sizeof out);
}

// The install files, read once: every file by its name below the folder ("dictionary/ADRESSEN.txt").
struct InstallFiles {
    std::map<std::string, std::string> files;
    std::string fingerprint;

    bool read(const std::string& folder, std::string* error)
    {
        files.clear();
        std::error_code ec;
        if (!fsys::is_directory(folder, ec))
            return fail(error, folder + ": no install folder");
        for (auto it = fsys::recursive_directory_iterator(folder, ec); !ec && it != fsys::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file() &&
                !readWhole(it->path().string(), files[fsys::relative(it->path(), folder).generic_string()]))
                return fail(error, it->path().string() + ": cannot be read");
        if (ec)
            return fail(error, folder + ": " + ec.message());
        crypto_hash_sha256_state state;
        crypto_hash_sha256_init(&state);
        for (const auto& [name, bytes] : files) {
            const std::string head = name + '\0' + std::to_string(bytes.size()) + '\0';
            crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(head.data()), head.size());
            crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        }
        unsigned char out[crypto_hash_sha256_BYTES];
        crypto_hash_sha256_final(&state, out);
        fingerprint = hex(out, sizeof out);
        return true;
    }
    // The files directly in a subfolder: {name, content}, ordered by name.
    std::vector<std::pair<std::string, std::string>> in(const std::string& folder, const std::string& ending = {}) const
    {
        std::vector<std::pair<std::string, std::string>> out;
        const std::string prefix = folder + "/";
        for (const auto& [name, bytes] : files)
            if (name.starts_with(prefix) && name.find('/', prefix.size()) == std::string::npos &&
                name.ends_with(ending))
                out.emplace_back(name.substr(prefix.size()), bytes);
        return out;
    }
    const std::string* file(const std::string& name) const
    {
        auto it = files.find(name);
        return it == files.end() ? nullptr : &it->second;
    }
};

// What the installation keeps of the install files it was brought up from: their fingerprint, the
// tables' descriptions as text and the fingerprint of each form, and the fingerprints of the install files
// it was brought up from before. Lines "fingerprint F", "earlier F", "file NAME SIZE" followed by SIZE bytes
// and a line end, "form NAME SHA256"; "#" starts a comment.
struct KeptFiles {
    bool present = false;
    std::string fingerprint;
    std::vector<std::string> earlier;  // oldest first
    std::vector<std::pair<std::string, std::string>> dictionary;
    std::map<std::string, std::string> forms;  // name in capitals, fingerprint

    // Install files the installation was brought up from once and then beyond: those of a station still
    // running an earlier program, which must not take the installation back.
    bool passed(const std::string& f) const
    {
        return std::find(earlier.begin(), earlier.end(), f) != earlier.end();
    }

    static std::string textOf(const InstallFiles& files, const KeptFiles& before)
    {
        // The install files it was brought up from before, the last ones (a few dozen) each once.
        std::vector<std::string> earlier;
        for (const std::string& f : before.earlier)
            if (f != files.fingerprint)
                earlier.push_back(f);
        if (before.present && before.fingerprint != files.fingerprint)
            earlier.push_back(before.fingerprint);
        constexpr size_t kKeep = 50;
        if (earlier.size() > kKeep)
            earlier.erase(earlier.begin(), earlier.end() - kKeep);
        std::string out = "# The install files this installation was made or last brought up from; written by the "
                          "program.\n";
        for (const std::string& f : earlier)
            out += "earlier " + f + "\n";
        out += "fingerprint " + files.fingerprint + "\n";
        for (const auto& [name, text] : files.in("dictionary", ".txt"))
            out += "file " + name + " " + std::to_string(text.size()) + "\n" + text + "\n";
        for (const auto& [name, bytes] : files.in("vorlagen"))
            out += "form " + xb::upperAscii(name) + " " + sha256Of(bytes) + "\n";
        return out;
    }
    // A record that cannot be read counts as none: the update then adds and widens only.
    void read(const std::string& text)
    {
        *this = KeptFiles();
        KeptFiles r;
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find('\n', at);
            if (end == std::string::npos)
                return;
            std::istringstream line(text.substr(at, end - at));
            at = end + 1;
            std::string word, name, value;
            line >> word >> name >> value;
            if (word.empty() || word[0] == '#')
                continue;
            if (word == "fingerprint" && !name.empty()) {
                r.fingerprint = name;
            } else if (word == "earlier" && !name.empty()) {
                r.earlier.push_back(name);
            } else if (word == "form" && !value.empty()) {
                r.forms[name] = value;
            } else if (word == "file" && !value.empty()) {
                const size_t size = size_t(std::strtoull(value.c_str(), nullptr, 10));
                if (text.size() < at + size + 1 || text[at + size] != '\n')
                    return;
                r.dictionary.emplace_back(name, text.substr(at, size));
                at += size + 1;
            } else {
                return;
            }
        }
        r.present = !r.fingerprint.empty();
        if (r.present)
            *this = std::move(r);
    }
};

KeptFiles keptFiles()
{
    KeptFiles kept;
    kept.read(readText(systemFile(kKeptFile)));
    return kept;
}

// Written beside and renamed into place: a kill or a power cut leaves the earlier record or this one.
bool writeKept(const std::string& text, std::string& why)
{
    const std::string path = systemFile(kKeptFile), work = path + ".new";
    const int fd = dbe::createWorkFile(work, why);
    if (fd < 0)
        return false;
    const bool written = dbe::writeAt(fd, text.data(), text.size(), 0) && dbe::syncData(fd, work);
    ::close(fd);
    if (!written) {
        why = work + ": not written";
        ::unlink(work.c_str());
        return false;
    }
    dbe::crashPoint("install-kept");
    if (!dbe::moveIntoPlace({{work, path}}, dbe::moveJournal(path), why)) {
        ::unlink(work.c_str());
        return false;
    }
    return true;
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

private:
    std::string alias_;
    int previous_ = 0;
    bool open_ = false;
};

std::string text(dbe::WorkArea& wa, const char* field)
{
    const int pos = wa.fieldPos(field);
    return pos ? xb::upperAscii(xb::trimBlanks(wa.fieldGet(pos).toStr())) : std::string();
}

// One dictionary record: a value for every field position (1-based); recNo 0 for one still to append.
struct Record {
    uint32_t recNo = 0;
    std::vector<Value> values;
};

// The dictionary's fields, as the records of one table are read, merged and written.
class Layout {
public:
    explicit Layout(dbe::WorkArea& wa) : wa_(wa)
    {
        for (int p = 1; p <= wa.fieldCount(); ++p)
            fields_.push_back(wa.field(p));
    }
    dbe::WorkArea& area() const { return wa_; }
    int count() const { return int(fields_.size()); }
    const dbe::FieldDesc& field(int p) const { return fields_[size_t(p - 1)]; }
    int pos(const char* name) const { return wa_.fieldPos(name); }
    std::string canonAt(const Record& r, int p) const { return canon(r.values[size_t(p)], field(p)); }
    std::string get(const Record& r, const char* name) const
    {
        const int p = pos(name);
        return p ? xb::upperAscii(canonAt(r, p)) : std::string();
    }
    bool same(const Record& a, const Record& b, int p) const { return canonAt(a, p) == canonAt(b, p); }

    // The record of an install file; false with the reason when a value does not fit the dictionary.
    bool fromInstall(const DictRecord& in, Record& out, std::string& why) const
    {
        out = Record();
        out.values.resize(fields_.size() + 1);
        for (int p = 1; p <= count(); ++p)
            out.values[size_t(p)] = wa_.blankValue(p);
        for (const auto& [name, value] : in) {
            const int p = pos(name.c_str());
            if (!p) {
                why = "das Datenlexikon hat kein Feld " + name;
                return false;
            }
            if (!installFieldValue(value, field(p), out.values[size_t(p)], why))
                return false;
        }
        return true;
    }
    // The records of a table as stored, in the dictionary's order (kind, then record number).
    std::vector<Record> stored(const std::string& table) const
    {
        std::vector<Record> out;
        std::string key = table;
        key.resize(std::max(key.size(), size_t(kDbnameWidth)), ' ');
        for (bool found = wa_.seek(Value(key)); found && !wa_.eof() && text(wa_, "DBNAME") == table; wa_.skip()) {
            if (wa_.deleted())
                continue;
            Record r;
            r.recNo = wa_.recNo();
            r.values.resize(fields_.size() + 1);
            for (int p = 1; p <= count(); ++p)
                r.values[size_t(p)] = wa_.fieldGet(p);
            out.push_back(std::move(r));
        }
        return out;
    }
    // What the table runs read of the records.
    DictTable tableOf(const std::string& name, const std::vector<Record>& records) const
    {
        InstallTable t;
        t.name = name;
        for (const Record& r : records) {
            DictRecord d;
            for (int p = 1; p <= count(); ++p)
                d[xb::upperAscii(field(p).name)] = canonAt(r, p);
            t.records.push_back(std::move(d));
        }
        return dictTableOf(t);
    }

private:
    dbe::WorkArea& wa_;
    std::vector<dbe::FieldDesc> fields_;
};

// What identifies a record within its table: the kind and the field or tag it describes; a record of
// another kind by its place among those of its kind.
std::vector<std::string> keysOf(const Layout& l, const std::vector<Record>& records)
{
    std::vector<std::string> keys;
    std::map<std::string, int> others;
    for (const Record& r : records) {
        const std::string gen = l.get(r, "GEN");
        if (gen == "F" || gen == "X" || gen == "S")
            keys.push_back(gen + ":" + l.get(r, "FELDNAME"));
        else if (gen == "I")
            keys.push_back(gen + ":" + l.get(r, "INDNAME"));
        else if (gen == "@")
            keys.push_back(gen);
        else
            keys.push_back(gen + "#" + std::to_string(++others[gen]));
    }
    return keys;
}

// How a record is named in the protocol.
std::string recordName(const Layout& l, const Record& r)
{
    const std::string gen = l.get(r, "GEN");
    if (gen == "F")
        return "Feld " + l.get(r, "FELDNAME");
    if (gen == "I")
        return "Index " + l.get(r, "INDNAME");
    if (gen == "X")
        return "Suche " + l.get(r, "FELDNAME");
    if (gen == "S")
        return "Stichwort " + l.get(r, "FELDNAME");
    if (gen == "@")
        return "Tabelleneintrag";
    return "Eintrag " + gen;
}

// A described field never narrower than another description of it (the program's, or the stored one): a
// text or a search entry takes the greater width, a number the greater count of places before and after its
// decimal point.
void widen(const Layout& l, Record& r, const Record& program)
{
    const int type = l.pos("FELDTYP"), len = l.pos("FELDLAENGE"), dec = l.pos("FELDDEZ");
    if (!type || !len || l.get(r, "FELDTYP") != l.get(program, "FELDTYP"))
        return;
    const double have = r.values[size_t(len)].toNum(), want = program.values[size_t(len)].toNum();
    const std::string gen = l.get(r, "GEN");
    if (gen == "F" && dec && l.get(r, "FELDTYP") == "N") {
        auto whole = [](double width, double places) { return width - places - (places > 0 ? 1 : 0); };
        const double haveDec = r.values[size_t(dec)].toNum(), wantDec = program.values[size_t(dec)].toNum();
        const double places = std::max(haveDec, wantDec), digits = std::max(whole(have, haveDec), whole(want, wantDec));
        r.values[size_t(dec)] = Value(places);
        r.values[size_t(len)] = Value(digits + places + (places > 0 ? 1 : 0));
    } else if ((gen == "F" && l.get(r, "FELDTYP") == "C") || gen == "I" || gen == "X" || gen == "S") {
        r.values[size_t(len)] = Value(std::max(have, want));
    }
}

// A table's records merged: the stored ones in their places, each value the program's unless the office
// changed it (it differs from the kept files' value, or no kept files tell), fields as wide as the
// program's and never narrower than stored; then the program's records the dictionary lacks, appended.
// kept names what stays against the program's files.
struct Merged {
    std::vector<Record> records;  // in the dictionary's order
    bool changed = false;
};

bool mergeTable(const Layout& l, const InstallTable& program, const InstallTable* earlier,
                const std::vector<Record>& stored, Merged& out, std::vector<std::string>& kept, std::string& why)
{
    out = Merged();
    std::vector<Record> today, before;
    for (const DictRecord& d : program.records) {
        today.emplace_back();
        if (!l.fromInstall(d, today.back(), why))
            return false;
    }
    if (earlier)
        for (const DictRecord& d : earlier->records) {
            before.emplace_back();
            if (!l.fromInstall(d, before.back(), why))
                before.pop_back();  // a value the dictionary cannot hold: counts as no kept value
        }
    const std::vector<std::string> storedKeys = keysOf(l, stored), todayKeys = keysOf(l, today),
                                   beforeKeys = keysOf(l, before);
    auto indexOf = [](const std::vector<std::string>& keys, const std::string& key, const std::vector<bool>* used) {
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key && (!used || !(*used)[i]))
                return int(i);
        return -1;
    };
    std::vector<Record> merged = stored;
    std::vector<bool> used(stored.size(), false);
    std::vector<Record> added;
    for (size_t t = 0; t < today.size(); ++t) {
        const int s = indexOf(storedKeys, todayKeys[t], &used);
        if (s < 0) {
            added.push_back(today[t]);
            continue;
        }
        used[size_t(s)] = true;
        const int b = indexOf(beforeKeys, todayKeys[t], nullptr);
        Record& r = merged[size_t(s)];
        for (int p = 1; p <= l.count(); ++p)
            if (!audit::isAuditField(l.field(p).name) && b >= 0 && l.same(r, before[size_t(b)], p))
                r.values[size_t(p)] = today[t].values[size_t(p)];
        widen(l, r, today[t]);
        widen(l, r, stored[size_t(s)]);  // a width the program's files narrow stays
        for (int p = 1; p <= l.count(); ++p)
            if (!audit::isAuditField(l.field(p).name) && !l.same(r, today[t], p))
                kept.push_back(program.name + ": " + recordName(l, r) + ", " + l.field(p).name + " \"" + l.canonAt(r, p) +
                               "\" der Installation behalten (Installationsdateien: \"" + l.canonAt(today[t], p) + "\")");
    }
    for (size_t s = 0; s < stored.size(); ++s)
        if (!used[s])
            kept.push_back(program.name + ": " + recordName(l, stored[s]) +
                           " der Installation behalten (nicht in den Installationsdateien)");
    for (size_t s = 0; s < stored.size(); ++s)
        for (int p = 1; p <= l.count() && !out.changed; ++p)
            out.changed = !audit::isAuditField(l.field(p).name) && !l.same(merged[s], stored[s], p);
    out.changed = out.changed || !added.empty();
    // Each kind's records in their order, those added behind the stored ones of their kind.
    merged.insert(merged.end(), added.begin(), added.end());
    std::stable_sort(merged.begin(), merged.end(),
                     [&](const Record& a, const Record& b) { return l.get(a, "GEN") < l.get(b, "GEN"); });
    out.records = std::move(merged);
    return true;
}

// Writes the merged records: each stored one in place, each added one appended, one commit each.
bool writeGroup(const Layout& l, const std::vector<Record>& stored, const Merged& merged, std::string& why)
{
    dbe::WorkArea& wa = l.area();
    auto failed = [&](const std::string& what) {
        why = what + (wa.lastError() ? " (" + wa.lastError()->message() + ")" : std::string());
        wa.rollback();
        wa.unlock();
        return false;
    };
    std::map<uint32_t, const Record*> before;
    for (const Record& r : stored)
        before[r.recNo] = &r;
    for (const Record& r : merged.records) {
        if (r.recNo) {
            const Record* was = before.at(r.recNo);
            bool differs = false;
            for (int p = 1; p <= l.count() && !differs; ++p)
                differs = !audit::isAuditField(l.field(p).name) && !l.same(r, *was, p);
            if (!differs)
                continue;
            if (!wa.goTo(r.recNo) || !wa.rlock())
                return failed("Eintrag " + std::to_string(r.recNo) + " im Datenlexikon ist gesperrt");
        } else if (!wa.append()) {
            return failed("kein neuer Eintrag im Datenlexikon");
        }
        for (int p = 1; p <= l.count(); ++p)
            if (!audit::isAuditField(l.field(p).name) && !wa.fieldPut(p, r.values[size_t(p)]))
                return failed("Eintrag im Datenlexikon nicht geschrieben");
        if (!wa.commit() || !wa.unlock())
            return failed("Eintrag im Datenlexikon nicht gespeichert");
    }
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

// The stamp file of the installation, locked for the run.
class StampLock {
public:
    explicit StampLock(const UpdateProgress& progress = {})
    {
        const std::string path = systemFile(kStampFile);
        std::error_code ec;
        fsys::create_directories(fsys::path(path).parent_path(), ec);
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
        if (fd_ < 0)
            return;
        // Another station brings the installation up: this one says so, again and again while it waits.
        bool locked = dbe::lockRange(fd_, 0, 1, true, false);
        while (!locked && progress && dbe::lockedElsewhere(fd_, 0)) {
            progress(kUpdateWaitText);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            locked = dbe::lockRange(fd_, 0, 1, true, false);
        }
        if (!locked && !dbe::lockRange(fd_, 0, 1, true, true)) {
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
    // Written over what it held (a shorter level number), then cut to its length.
    bool markForEarlierPrograms() const
    {
        const std::string level = kLevelForEarlierPrograms;
        return ::pwrite(fd_, level.data(), level.size(), 0) == ssize_t(level.size()) &&
               ::ftruncate(fd_, off_t(level.size())) == 0 && ::fsync(fd_) == 0;
    }

private:
    int fd_ = -1;
};

// The mark for earlier programs first: kept files recorded without it would make the next start take
// the installation for current and never mark it.
bool recordUnderLock(const StampLock& stamp, const InstallFiles& files, std::string& why)
{
    if (!stamp.markForEarlierPrograms()) {
        why = systemFile(kStampFile) + ": not written";
        return false;
    }
    return writeKept(KeptFiles::textOf(files, keptFiles()), why);
}

std::string protocolText(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += l + "\r\n";
    return out;
}

// The forms every earlier program shipped: {name in capitals, fingerprint}.
std::set<std::pair<std::string, std::string>> earlierForms(const InstallFiles& files)
{
    std::set<std::pair<std::string, std::string>> out;
    if (const std::string* list = files.file(kEarlierForms)) {
        std::istringstream in(*list);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string sha, name;
            if (words >> sha >> name && sha[0] != '#')
                out.emplace(xb::upperAscii(name), sha);
        }
    }
    return out;
}

// Writes a form whole beside its place and renames it there.
bool placeForm(const std::string& target, const std::string& bytes, std::string& why)
{
    const std::string work = target + ".new";
    std::error_code ec;
    fsys::create_directories(fsys::path(target).parent_path(), ec);
    const int fd = dbe::createWorkFile(work, why);
    if (fd < 0)
        return false;
    const bool written = dbe::writeAt(fd, bytes.data(), bytes.size(), 0) && dbe::syncData(fd, work);
    ::close(fd);
    if (!written || !dbe::moveIntoPlace({{work, target}}, dbe::moveJournal(target), why)) {
        why = target + ": " + (why.empty() ? std::string("not written") : why);
        ::unlink(work.c_str());
        return false;
    }
    return true;
}

// The program's forms: new ones added, those the office left as some program shipped them replaced,
// those the office changed kept and named.
void updateForms(const InstallFiles& files, const KeptFiles& kept, std::vector<std::string>& protocol,
                 std::vector<std::string>& keptLines, std::vector<std::string>& left, bool& complete)
{
    const auto noteForm = [&](const std::string& line, bool placed) {
        protocol.push_back(line);
        if (!placed)
            left.push_back(line);
        complete = complete && placed;
    };
    const auto earlier = earlierForms(files);
    for (const auto& [name, bytes] : files.in("vorlagen")) {
        const std::string target = GenFname(name, Value("V"), Value(" "), false, Value(""));
        const std::string existing = existingFile(target);
        const std::string upper = xb::upperAscii(name), today = sha256Of(bytes);
        std::string why;
        if (existing.empty()) {
            const bool placed = placeForm(target, bytes, why);
            noteForm("Formular " + upper + (placed ? ": neu" : ": nicht angelegt: " + why), placed);
            continue;
        }
        const std::string now = sha256Of(readText(existing));
        if (now == today)
            continue;
        auto was = kept.forms.find(upper);
        if ((was != kept.forms.end() && was->second == now) || earlier.contains({upper, now})) {
            const bool placed = placeForm(existing, bytes, why);
            noteForm("Formular " + upper + (placed ? ": erneuert" : ": nicht erneuert: " + why), placed);
        } else {
            keptLines.push_back("Formular " + upper + " der Installation behalten (geändert; die Installationsdateien "
                                "bringen eine andere Fassung)");
        }
    }
}

}  // namespace

bool installFingerprint(const std::string& installFolder, std::string& out, std::string* error)
{
    InstallFiles files;
    if (!files.read(installFolder, error))
        return false;
    out = files.fingerprint;
    return true;
}

bool recordInstallFiles(const std::string& installFolder, std::string* error)
{
    InstallFiles files;
    if (!files.read(installFolder, error))
        return false;
    StampLock stamp;
    std::string why;
    if (!stamp.ok() || !recordUnderLock(stamp, files, why))
        return fail(error, systemFile(kKeptFile) + ": the install files cannot be recorded" +
                               (why.empty() ? std::string() : ": " + why));
    return true;
}

std::string installationFingerprint() { return keptFiles().fingerprint; }

std::string leftText(const InstallationUpdate& u)
{
    std::string out;
    for (const std::string& line : u.left)
        out += (out.empty() ? "" : "; ") + line;
    return out;
}

InstallationUpdate updateInstallation(const std::string& base, const std::string& installFolder,
                                      const UpdateProgress& progress)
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

    clearTablesLeft();
    InstallFiles files;
    if (!files.read(installFolder, &u.error)) {
        u.result = UpdateResult::Failed;
        return u;
    }
    u.to = files.fingerprint;
    // Another station that started at the same time waits here until this one is done.
    StampLock stamp(progress);
    if (!stamp.ok()) {
        u.result = UpdateResult::Failed;
        u.error = systemFile(kStampFile) + ": cannot be locked";
        return u;
    }
    const KeptFiles kept = keptFiles();
    u.from = kept.fingerprint;
    if (kept.present && (kept.fingerprint == files.fingerprint || kept.passed(files.fingerprint)))
        return u;

    std::vector<InstallTable> tables, earlier;
    std::vector<MessageText> messages;
    if (!parseInstallTables(files.in("dictionary", ".txt"), tables, &u.error) ||
        (files.file("messages.txt") && !parseMessageTexts(*files.file("messages.txt"), messages, &u.error))) {
        u.result = UpdateResult::Failed;
        return u;
    }
    // Kept files that no longer parse tell nothing: the dictionary then takes additions and widenings only.
    if (kept.present && !parseInstallTables(kept.dictionary, earlier, nullptr))
        earlier.clear();
    bool complete = true;
    std::vector<std::string> keptLines;
    auto note = [&](const std::string& line, bool done) {
        u.protocol.push_back(line);
        if (!done)
            u.left.push_back(line);
        complete = complete && done;
    };
    // The progress window's line for a table's run (NIL without a window).
    auto show = [&](const std::string& what) { return progress ? progress(what) : Value(); };
    TableRunOptions rebuild;
    rebuild.pack = false;
    rebuild.create = true;
    rebuild.keepEveryRecord = true;
    const auto clients = clientsOf(tables);
    std::set<std::string> folders;

    // One table: its records merged in its dictionary, its files brought up in every place they live, then
    // its description written.
    auto bringUp = [&](const InstallTable& t) {
        const std::string dictionary = dictionaryFor(dictTableOf(t).dir);
        std::vector<Record> stored;
        Merged merged;
        DictTable dt;
        std::vector<std::string> keptHere;
        {
            DictionaryArea dict(dictionary);
            if (!dict.area()) {
                note(t.name + ": " + dictionary + " nicht zu öffnen", false);
                u.tablesLeft.push_back(t.name);
                return false;
            }
            const Layout layout(*dict.area());
            stored = layout.stored(t.name);
            std::string why;
            if (!mergeTable(layout, t, findTable(earlier, t.name), stored, merged, keptHere, why)) {
                note(t.name + ": Beschreibung nicht aktualisiert: " + why, false);
                u.tablesLeft.push_back(t.name);
                return false;
            }
            dt = layout.tableOf(t.name, merged.records);
        }
        bool done = true;
        if (!dt.fields.empty()) {
            std::set<std::string> places;
            for (const auto& [number, groupNumber] : clients) {
                ctx.set(ZD::MAndNr, Value(number));
                ctx.set(ZD::Gruppe, Value(groupNumber));
                const std::string path = tableFiles(dt).table;
                if (!places.insert(path).second)
                    continue;  // a table of the data root or the system, or of a group already done
                // What a run killed here left behind goes (each folder once).
                if (const std::string dir = fsys::path(path).parent_path().string(); folders.insert(dir).second)
                    removeLeftWorkFiles(dir);
                const std::string where = dt.dir == "M" || dt.dir == "G"
                                              ? t.name + " (" + (dt.dir == "M" ? number : groupNumber) + ")"
                                              : t.name;
                const Difference diff = differenceOf(dt);
                std::string r;
                const char* what = diff.missing ? "angelegt" : diff.fields ? "umgebaut" : "Indizes neu aufgebaut";
                if (diff.inUse)
                    r = std::string(runresult::InUse) + ", nicht geprüft";
                else if (!diff.why.empty())
                    r = diff.why;
                else if (!diff.missing && !diff.fields && !diff.tags)
                    continue;
                else {
                    TableRunOptions options = rebuild;
                    options.create = diff.missing || diff.fields;
                    options.draw = show(where);
                    r = runTable(dt, options);
                }
                note(where + ": " + (r.empty() ? std::string(what) : r), r.empty());
                if (!r.empty()) {
                    u.tablesLeft.push_back(where);
                    noteTableLeft(existingFile(path));
                    done = false;
                }
            }
        }
        // A description that names what a table lacks waits until every file of the table has it.
        if (!done)
            return false;
        keptLines.insert(keptLines.end(), keptHere.begin(), keptHere.end());
        if (!merged.changed)
            return true;
        DictionaryArea dict(dictionary);
        std::string why;
        if (!dict.area()) {
            why = dictionary + " nicht zu öffnen";
        } else {
            // Merged again against the dictionary as it stands now: the run above may have rebuilt the
            // dictionary itself with other fields, and records are written by their fields' places.
            const Layout layout(*dict.area());
            std::vector<Record> now = layout.stored(t.name);
            Merged again;
            std::vector<std::string> sameLines;
            if (mergeTable(layout, t, findTable(earlier, t.name), now, again, sameLines, why) &&
                writeGroup(layout, now, again, why)) {
                note(t.name + ": Beschreibung aktualisiert", true);
                return true;
            }
        }
        note(t.name + ": Beschreibung nicht aktualisiert: " + why, false);
        u.tablesLeft.push_back(t.name);
        return false;
    };

    // The dictionaries first, described by themselves; while one of them cannot be brought up, no other
    // description is written into it.
    std::set<std::string> dictionaries;
    bool dictionariesDone = true;
    for (const char* name : {kDataDictionary, kSystemDictionary})
        if (const InstallTable* d = findTable(tables, name)) {
            dictionaries.insert(d->name);
            dictionariesDone = bringUp(*d) && dictionariesDone;
        }
    if (dictionariesDone)
        for (const InstallTable& t : tables)
            if (!dictionaries.contains(t.name))
                bringUp(t);

    // The forms under the client the update started with, not the last one the tables were brought up for.
    ctx.set(ZD::MAndNr, client);
    ctx.set(ZD::Gruppe, group);
    updateForms(files, kept, u.protocol, keptLines, u.left, complete);

    int changed = 0;
    std::string why;
    if (!messages.empty() && !MessageUpdate(messages, changed, &why))
        note("Meldungen: " + why, false);
    else if (changed > 0)
        note("Meldungen: " + std::to_string(changed) + " neu geschrieben", true);

    u.protocol.insert(u.protocol.end(), keptLines.begin(), keptLines.end());
    if (complete && !recordUnderLock(stamp, files, why))
        note(systemFile(kKeptFile) + ": der Stand kann nicht vermerkt werden: " + why, false);
    u.result = complete ? UpdateResult::Updated : UpdateResult::Incomplete;
    const std::string files12 = u.to.substr(0, 12);
    ZemWriteEp(-1,
               complete ? "Installation auf den Stand der Installationsdateien " + files12 + " gebracht"
                        : "Installation nicht vollständig auf den Stand der Installationsdateien " + files12 + " gebracht",
               "D", Value(protocolText(u.protocol)));
    return u;
}

void tellIncompleteUpdate(const InstallationUpdate& update)
{
    if (update.result != UpdateResult::Incomplete)
        return;
    std::string tables;
    for (const std::string& t : update.tablesLeft)
        tables += (tables.empty() ? "" : ", ") + t;
    Mess(Value(dictmsg::UpdateIncomplete), Value(tables.empty() ? leftText(update) : tables));
}

}  // namespace zem
