#include "WFUNX/dictionary/installation.h"

#include "WFUNX/dictionary/installfile.h"
#include "WFUNX/dictionary/installupdate.h"
#include "WFUNX/dictionary/password.h"
#include "WFUNX/dictionary/profileinstall.h"
#include "WFUNX/dictionary/tablerun.h"
#include "WFUNX/dictionary/workfiles.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messageinstall.h"
#include "WFUNX/shell/tasksecret.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/tablefiles.h"
#include "platform/dbe/workarea.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace zem {

namespace dbe = xb::dbe;
namespace fsys = std::filesystem;
using xb::Value;

namespace {

const char* const kDemoClient = "M0001";

}  // namespace

bool appendRows(const std::string& path, const std::vector<DictRecord>& rows, std::string& why)
{
    if (rows.empty())
        return true;
    ExclusiveArea area(path);
    if (!area.open(why))
        return false;
    dbe::WorkArea& wa = *area.area();
    for (const DictRecord& row : rows) {
        if (!wa.append()) {
            why = path + ": append refused";
            return false;
        }
        for (const auto& [name, text] : row) {
            int pos = wa.fieldPos(name);
            if (!pos) {
                why = path + ": no field " + name;
                return false;
            }
            Value v;
            if (!installFieldValue(text, wa.field(pos), v, why))
                return false;
            if (!wa.fieldPut(pos, v)) {
                why = path + ": " + name + ": " + (wa.lastError() ? wa.lastError()->message() : "value refused");
                return false;
            }
        }
    }
    if (!wa.commit()) {
        why = path + ": commit failed";
        return false;
    }
    return true;
}

namespace {

const InstallTable* findTable(const std::vector<InstallTable>& tables, const std::string& name)
{
    for (const InstallTable& t : tables)
        if (t.name == xb::upperAscii(name))
            return &t;
    return nullptr;
}

bool fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

// The number of an identity field value (C "0000000004" or N), 0 when it holds none.
long long identityOf(const Value& v)
{
    return (long long)(v.isString() ? xb::xbVal(v.asStr()).asNum() : v.toNum());
}

// The identity counter holds the last number given: it must not lie below an identity a delivered row
// holds, else the first appends of the new installation draw that number again. Raises the counter to
// the highest delivered identity, then checks every table built against it.
bool settleIdentityCounter(const std::vector<InstallTable>& tables, std::string& why)
{
    const InstallTable* counterTable = findTable(tables, "DataRef");
    if (!counterTable)
        return true;
    long long highest = 0;
    for (const InstallTable& t : tables)
        for (const DictRecord& row : t.rows)
            if (auto it = row.find("DATAREFNR"); it != row.end() && &t != counterTable)
                highest = std::max(highest, identityOf(Value(it->second)));
    long long counter = 0;
    {
        ExclusiveArea area(tableFiles(dictTableOf(*counterTable)).table);
        if (!area.open(why))
            return false;
        dbe::WorkArea& wa = *area.area();
        int pos = wa.fieldPos("DATAREFNR");
        if (!pos || !wa.goTop() || wa.eof()) {
            why = "DataRef: no counter record";
            return false;
        }
        counter = identityOf(wa.fieldGet(pos));
        if (highest > counter) {
            counter = highest;
            if (!wa.rlock() || !wa.fieldPut(pos, Value(double(counter))) || !wa.commit()) {
                why = "DataRef: the counter cannot be written";
                return false;
            }
        }
    }
    for (const InstallTable& t : tables) {
        if (&t == counterTable || t.rows.empty())
            continue;
        std::string path = tableFiles(dictTableOf(t)).table;
        ExclusiveArea area(path);
        if (!area.open(why))
            return false;
        dbe::WorkArea& wa = *area.area();
        int pos = wa.fieldPos("DATAREFNR");
        if (!pos)
            continue;
        for (uint32_t r = 1; r <= wa.lastRec(); ++r) {
            wa.goTo(r);
            if (long long id = identityOf(wa.fieldGet(pos)); id > counter) {
                why = t.name + " record " + std::to_string(r) + " holds identity " + std::to_string(id) +
                      " above the counter " + std::to_string(counter);
                return false;
            }
        }
    }
    return true;
}

// Copies every file of an install folder into the directory of a kind, named as GenFname names it there:
// the report projects of install/vorlagen into the templates directory (SYSTEM/VORLAGEN), where the
// forms of the form table find them; the configuration files of install/config into CONFIG; the map
// pictures of install/karte into the graphics directory. what names the kind of file in a failure.
bool copyInstallFiles(const std::string& folder, const char* dirKind, const char* what, std::string& why)
{
    std::error_code ec;
    if (!fsys::is_directory(folder, ec))
        return true;
    for (const auto& entry : fsys::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file())
            continue;
        const std::string target = GenFname(entry.path().filename().string(), Value(dirKind), Value(" "), false, Value(""));
        fsys::create_directories(fsys::path(target).parent_path(), ec);
        if (ec || !fsys::copy_file(entry.path(), target, fsys::copy_options::overwrite_existing, ec)) {
            why = std::string(what) + " " + entry.path().filename().string() + " not copied to " + target +
                  (ec ? ": " + ec.message() : std::string());
            return false;
        }
    }
    if (ec) {
        why = folder + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

bool installationExists(const std::string& base)
{
    std::string saved = ZemDef().getStr(ZD::PAth);
    ZemDef().set(ZD::PAth, Value(base));
    std::string dict = GenFname(kDataDictionary, Value("S"));
    ZemDef().set(ZD::PAth, Value(saved));
    return xb::fileExists(dict);
}

// The data folder is shared by a group: what a new installation creates is for owner and group only
// (mail settings, password hashes). Directories get the set-group-id bit so that later files keep the
// group.
static void restrictToGroup(const std::string& base)
{
    std::error_code ec;
    auto restrict = [&](const fsys::path& p) {
        auto perms = fsys::status(p, ec).permissions();
        if (ec)
            return;
        perms &= ~fsys::perms::others_all;
        if (fsys::is_directory(p, ec))
            perms |= fsys::perms::set_gid;
        fsys::permissions(p, perms, ec);
    };
    restrict(base);
    for (auto it = fsys::recursive_directory_iterator(base, ec); !ec && it != fsys::recursive_directory_iterator();
         it.increment(ec))
        restrict(it->path());
}

bool createInstallation(const std::string& base, const std::string& installFolder, std::string* error,
                        std::vector<std::string>* protocol)
{
    if (installationExists(base))
        return fail(error, base + " holds an installation already");
    // Files made while the installation is built are never readable by others, not even for a moment.
    struct Umask {
        mode_t previous = ::umask(007);
        ~Umask() { ::umask(previous); }
    } umaskDuringBuild;
    struct Restrict {
        const std::string& base;
        ~Restrict() { restrictToGroup(base); }
    } restrictAfterBuild{base};
    std::vector<InstallTable> tables;
    if (!loadInstallTables((fsys::path(installFolder) / "dictionary").string(), tables, error))
        return false;
    const InstallTable* dicts[] = {findTable(tables, kDataDictionary), findTable(tables, kSystemDictionary)};
    if (!dicts[0] || !dicts[1])
        return fail(error, "the install files describe no Dstrucd or Dstrucs");

    ZemDef().set(ZD::PAth, Value(base));
    ZemDef().set(ZD::MAndNr, Value(kDemoClient));
    ZemDef().set(ZD::Gruppe, Value(kDemoClient));
    auto note = [&](const std::string& line) {
        if (protocol)
            protocol->push_back(line);
    };

    // The dictionaries are built from their own descriptions, then filled with every table's records.
    TableRunOptions create;
    create.pack = false;
    create.create = true;
    for (const InstallTable* d : dicts) {
        std::string r = runTable(dictTableOf(*d), create);
        if (!r.empty())
            return fail(error, d->name + ": " + r);
        note(d->name);
    }
    for (const InstallTable* d : dicts) {
        std::vector<DictRecord> records;
        for (const InstallTable& t : tables)
            if (xb::upperAscii(dictionaryFor(dictTableOf(t).dir)) == d->name)
                records.insert(records.end(), t.records.begin(), t.records.end());
        std::string why;
        if (!appendRows(tableFiles(dictTableOf(*d)).table, records, why))
            return fail(error, why);
    }

    for (const InstallTable& t : tables) {
        if (&t == dicts[0] || &t == dicts[1])
            continue;
        DictTable table = dictTableOf(t);
        std::string r = UtHandle(Value(), dictionaryFor(table.dir), t.name, Value(), false, true);
        if (!r.empty())
            return fail(error, t.name + ": " + r);
        note(t.name);
    }
    std::string messages = (fsys::path(installFolder) / "messages.txt").string();
    if (fsys::exists(messages) && !MessageInstall(messages, error))
        return false;
    for (const InstallTable& t : tables) {
        std::string why;
        if (!appendRows(tableFiles(dictTableOf(t)).table, t.rows, why))
            return fail(error, why);
    }
    if (std::string why; !settleIdentityCounter(tables, why))
        return fail(error, why);
    std::string profiles = (fsys::path(installFolder) / "tbprofil.txt").string();
    if (fsys::exists(profiles) && findTable(tables, "TbProfil") && !installColumnProfiles(profiles, error))
        return false;
    if (std::string why; !copyInstallFiles((fsys::path(installFolder) / "vorlagen").string(), "V", "report project", why))
        return fail(error, why);
    if (std::string why; !copyInstallFiles((fsys::path(installFolder) / "config").string(), "C", "configuration file", why) ||
                         !copyInstallFiles((fsys::path(installFolder) / "karte").string(), "K", "map picture", why))
        return fail(error, why);
    // Workstations sign their task requests to the data server with it.
    if (!createTaskSecret(error))
        return false;
    // Made from these install files: a later program whose files differ brings it up to those.
    if (!recordInstallFiles(installFolder, error))
        return false;
    return !findTable(tables, "User") || setUserPassword(kDemoUser, kDemoPassword, error);
}

bool setUserPassword(const std::string& user, const std::string& password, std::string* error)
{
    std::string hash = hashPassword(password);
    if (hash.empty())
        return fail(error, "the password cannot be hashed");
    ExclusiveArea area(GenFname("User", Value("C"), Value("C")));
    std::string why;
    if (!area.open(why))
        return fail(error, why);
    dbe::WorkArea& wa = *area.area();
    int name = wa.fieldPos("USER"), pass = wa.fieldPos("PASSWORT");
    if (!name || !pass)
        return fail(error, "table User has no fields USER and PASSWORT");
    std::string wanted = xb::upperAscii(user);
    for (wa.goTop(); !wa.eof(); wa.skip())
        if (xb::upperAscii(xb::alltrim(wa.fieldGet(name).toStr())) == wanted) {
            if (!wa.fieldPut(pass, Value(hash)) || !wa.commit())
                return fail(error, "the password cannot be stored");
            return true;
        }
    return fail(error, "no user " + user);
}

}  // namespace zem
