// An installation made by an earlier version, brought up to today's install files: an installation built
// from the files of an earlier commit (the fixture install-6924cca: TASKS.STATUS C 10, no message 2705, the
// old text of 1516) gets today's messages and structures once, keeping every record and value, with one
// event-log row; an installation made today reads as current; a table another station holds is left, with
// its description, for the next run. The dictionary and the forms are the office's too: what it changed
// through the dictionary (widths, tags, fields, pick names) and the forms it changed stay, with and without
// the install files the installation kept; and any change of an install file is met by the next run.
#include "dictfixture.h"

#include "WFUNX/dictionary/installfile.h"
#include "WFUNX/dictionary/installupdate.h"
#include "WFUNX/dictionary/tablerun.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/messageinstall.h"
#include "WFUNX/dictionary/workfiles.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/dbe/filelock.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <functional>

#include <sodium.h>

namespace dicttest {
namespace {

fsys::path oldInstall() { return fsys::path(OXA_SOURCE_DIR) / "WFUNX/dictionary/tests/fixtures/install-6924cca"; }

std::string keptFile() { return zem::GenFname("Install.txt", Value("S"), Value(" "), false, Value("")); }

std::string readAll(const fsys::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const fsys::path& p, const std::string& bytes)
{
    fsys::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::string fingerprintOf(const fsys::path& folder)
{
    std::string f, error;
    EXPECT_TRUE(zem::installFingerprint(folder.string(), f, &error)) << error;
    return f;
}

// The text of message number in the repository's messages.txt.
std::string shippedMessage(char table, int number)
{
    std::vector<zem::MessageText> texts;
    EXPECT_TRUE(zem::parseMessageTexts(readAll(repoInstall() / "messages.txt"), texts, nullptr));
    for (const auto& t : texts)
        if (t.table == table && t.number == number)
            return t.text;
    return "(not shipped)";
}

// The event-log rows whose text holds what.
std::vector<std::string> eventRows(const std::string& what)
{
    std::vector<std::string> out;
    for (const std::string& r : records(zem::GenFname("RunError", Value("C")), {"DURCHF", "CALLSTACK"}))
        if (r.find(what) != std::string::npos)
            out.push_back(r);
    return out;
}

// A table's description as the dictionary holds it.
zem::DictTable described(const char* table, const char* dictionary = "Dstrucd")
{
    zem::DictTable t;
    EXPECT_TRUE(zem::NeUse(Value(dictionary), Value("DICT"), Value("S")));
    EXPECT_TRUE(zem::readDictTable("DICT", table, t));
    zem::NeUse(Value(), Value("DICT"));
    return t;
}

// A value of a table's dictionary record, found by its kind and its field or tag name ("" when none).
std::string dictValue(const char* table, char gen, const std::string& name, const char* field)
{
    std::string out = "(no record)";
    EXPECT_TRUE(zem::NeUse(Value("Dstrucd"), Value("DICT"), Value("S")));
    xb::dbe::WorkArea* wa = xb::dbe::areaByAlias("DICT");
    const std::string key = zem::dictKey(table, gen);
    for (bool found = wa->seek(Value(key)); found && !wa->eof(); wa->skip()) {
        auto text = [&](const char* f) { return xb::trimBlanks(wa->fieldGet(wa->fieldPos(f)).toStr()); };
        if (xb::upperAscii(xb::padR(text("DBNAME"), 8) + text("GEN")) != key)
            break;
        if (text(gen == 'I' ? "INDNAME" : "FELDNAME") == name) {
            const Value v = wa->fieldGet(wa->fieldPos(field));
            out = v.isNumeric() ? std::to_string(int(v.asNum())) : xb::trimBlanks(v.toStr());
            break;
        }
    }
    zem::NeUse(Value(), Value("DICT"));
    return out;
}

// The administrator's changes, as the dictionary mask saves them: one record changed under its lock, or a
// new record appended to the dictionary.
void editDictionary(const char* table, char gen, const std::string& name, const std::map<std::string, Value>& values)
{
    ASSERT_TRUE(zem::NeUse(Value("Dstrucd"), Value("DICT"), Value("S")));
    xb::dbe::WorkArea* wa = xb::dbe::areaByAlias("DICT");
    const std::string key = zem::dictKey(table, gen);
    bool done = false;
    for (bool found = wa->seek(Value(key)); found && !wa->eof() && !done; wa->skip()) {
        const std::string field = xb::trimBlanks(wa->fieldGet(wa->fieldPos(gen == 'I' ? "INDNAME" : "FELDNAME")).toStr());
        if (field != name)
            continue;
        ASSERT_TRUE(wa->rlock());
        for (const auto& [f, v] : values)
            ASSERT_TRUE(wa->fieldPut(wa->fieldPos(f), v)) << f;
        ASSERT_TRUE(wa->commit());
        wa->unlock();
        done = true;
    }
    zem::NeUse(Value(), Value("DICT"));
    ASSERT_TRUE(done) << table << " " << gen << " " << name;
}

void appendDictionary(const std::map<std::string, Value>& values)
{
    ASSERT_TRUE(zem::NeUse(Value("Dstrucd"), Value("DICT"), Value("S")));
    ASSERT_TRUE(xb::dbe::DbAppend());
    for (const auto& [f, v] : values)
        xb::dbe::FieldPut(f, v);
    xb::dbe::DbCommit();
    zem::NeUse(Value(), Value("DICT"));
}

using InstallUpdate = DictRuntimeTest;

TEST_F(InstallUpdate, AnInstallationOfAnEarlierCommitIsBroughtUpOnceKeepingItsRecords)
{
    const std::string base = (root / "base").string();
    std::string error;
    ASSERT_TRUE(zem::createInstallation(base, oldInstall().string(), &error)) << error;
    EXPECT_EQ(zem::installationFingerprint(), fingerprintOf(oldInstall())) << "made from the earlier files";
    const std::string tasks = path("Tasks", "D");
    ASSERT_EQ(fields(tasks).at(10), "STATUS C 10 0");
    // The installation's own field on TASKS, described in its dictionary and holding a value; a record
    // marked deleted.
    appendDictionary({{"DBNAME", Value("TASKS")}, {"GEN", Value("F")}, {"FELDNAME", Value("NOTIZ")},
                      {"FELDTYP", Value("C")}, {"FELDLAENGE", Value(20.0)}});
    ASSERT_EQ(zem::UtHandle(Value(), "Dstrucd", "TASKS", Value(), false, true), "");
    fill(tasks, {{{"BEZEICH", Value("Eigene Aufgabe")}, {"STATUS", Value("abgelehnt")}, {"NOTIZ", Value("bleibt")}},
                 {{"BEZEICH", Value("Gelöschte Aufgabe")}, {"NOTIZ", Value("auch")}}},
         {false, true});
    const std::vector<std::string> columns = {"DATAREFNR", "MASKE", "BEZEICH", "STATUS", "DATUM", "ANZAHL", "NOTIZ"};
    const std::vector<std::string> before = records(tasks, columns);
    ASSERT_EQ(before.size(), 10u);
    EXPECT_EQ(zem::MessLookup("M", 2705).text, "") << "no 2705 yet";

    zem::InstallationUpdate u = zem::updateInstallation(base, repoInstall().string());
    ASSERT_EQ(u.result, zem::UpdateResult::Updated) << u.error << ::testing::PrintToString(u.protocol);
    EXPECT_EQ(u.from, fingerprintOf(oldInstall()));
    EXPECT_EQ(u.to, fingerprintOf(repoInstall()));
    EXPECT_EQ(zem::installationFingerprint(), fingerprintOf(repoInstall()));
    // A station still running a program that counted levels takes the installation for current.
    EXPECT_EQ(readAll(zem::GenFname("Stand.txt", Value("S"), Value(" "), false, Value(""))), "999999\n");

    // Today's messages, the new ones and the changed ones.
    EXPECT_EQ(zem::MessLookup("M", 2705).text, shippedMessage('M', 2705));
    EXPECT_EQ(zem::MessLookup("M", 1516).text, shippedMessage('M', 1516));
    EXPECT_EQ(zem::MessLookup("E", 77).text, shippedMessage('E', 77));
    // Today's structure: every record and value as it was, the deleted one still marked, the
    // installation's own field still there.
    const std::vector<std::string> after = fields(tasks);
    EXPECT_NE(std::find(after.begin(), after.end(), "STATUS C 12 0"), after.end()) << ::testing::PrintToString(after);
    EXPECT_EQ(records(tasks, columns), before);
    EXPECT_EQ(described("TASKS").fields.back().name, "NOTIZ");
    // "angefordert" is stored whole and found again by its text.
    ASSERT_TRUE(xb::dbe::DbUseArea(true, "", tasks, "TASKS", true, false));
    xb::dbe::DbGoto(1);
    ASSERT_TRUE(xb::dbe::DbRLock(1));
    xb::dbe::FieldPut("STATUS", Value("angefordert"));
    xb::dbe::DbCommit();
    xb::dbe::DbCloseArea();
    std::vector<std::string> requested;
    for (const std::string& r : records(tasks, {"STATUS", "BEZEICH"}))
        if (r.starts_with("angefordert|"))
            requested.push_back(r);
    EXPECT_EQ(requested.size(), 1u) << ::testing::PrintToString(records(tasks, {"STATUS"}));
    // Tables new to the installation are there, with their tags; the forms too.
    EXPECT_EQ(tags(path("Wartikel", "G")), (std::vector<std::string>{"WAAN", "WADREF", "AKNAME", "WAISBN"}));
    EXPECT_EQ(readAll(zem::GenFname("Mahn1.lst", Value("V"), Value(" "), false, Value(""))),
              readAll(repoInstall() / "vorlagen" / "MAHN1.LST"));
    EXPECT_EQ(readAll(zem::GenFname("Laender.lst", Value("V"), Value(" "), false, Value(""))),
              readAll(repoInstall() / "vorlagen" / "LAENDER.LST"));
    EXPECT_EQ(eventRows("Installation auf den Stand der Installationsdateien " + u.to.substr(0, 12)).size(), 1u);

    // Once: a second run finds the installation current and writes nothing.
    const auto files = snapshot(root / "base");
    u = zem::updateInstallation(base, repoInstall().string());
    EXPECT_EQ(u.result, zem::UpdateResult::Current);
    EXPECT_TRUE(u.protocol.empty()) << ::testing::PrintToString(u.protocol);
    EXPECT_TRUE(snapshot(root / "base") == files);
}

// An installation made from today's files that keeps none (as one made before they were kept): a run
// finds nothing to rebuild or rewrite, and records the files.
TEST_F(InstallUpdate, AnInstallationOfTodaysFilesHasNothingToBringUp)
{
    const std::string base = (root / "base").string();
    std::string error;
    ASSERT_TRUE(zem::createInstallation(base, repoInstall().string(), &error)) << error;
    EXPECT_EQ(zem::installationFingerprint(), fingerprintOf(repoInstall()));
    fsys::remove(keptFile());
    EXPECT_EQ(zem::installationFingerprint(), "");
    const zem::InstallationUpdate u = zem::updateInstallation(base, repoInstall().string());
    EXPECT_EQ(u.result, zem::UpdateResult::Updated) << u.error;
    EXPECT_TRUE(u.protocol.empty()) << ::testing::PrintToString(u.protocol);
    EXPECT_EQ(zem::installationFingerprint(), fingerprintOf(repoInstall()));
}

// A station that holds TASKS open, a record of it locked (a station still running the earlier program,
// editing a task): TASKS is left as it was, its description too (a station reading the dictionary meanwhile
// finds the fields the table has), the install files are not recorded, the event log names it; once it is
// let go, the next run brings table and description up.
TEST_F(InstallUpdate, ATableInUseElsewhereIsLeftWithItsDescriptionForTheNextRun)
{
    const std::string base = (root / "base").string();
    std::string error;
    ASSERT_TRUE(zem::createInstallation(base, oldInstall().string(), &error)) << error;
    zem::ZemDef().set(zem::ZD::NetDelay, Value(0.3));
    const std::string tasks = path("Tasks", "D");
    const std::vector<std::string> columns = {"DATAREFNR", "BEZEICH", "STATUS"};
    const std::vector<std::string> before = records(tasks, columns);
    auto statusWidth = [] {
        for (const auto& f : described("TASKS").fields)
            if (f.name == "STATUS")
                return f.len;
        return 0;
    };
    {
        oxa::test::HeldElsewhere held(tasks, 1);
        ASSERT_TRUE(held.held());
        const zem::InstallationUpdate u = zem::updateInstallation(base, repoInstall().string());
        EXPECT_EQ(u.result, zem::UpdateResult::Incomplete) << ::testing::PrintToString(u.protocol);
        EXPECT_EQ(u.tablesLeft, std::vector<std::string>{"TASKS"});
        EXPECT_EQ(u.left, std::vector<std::string>{"TASKS: in Benutzung"});
        EXPECT_EQ(zem::installationFingerprint(), fingerprintOf(oldInstall()));
        EXPECT_EQ(fields(tasks).at(10), "STATUS C 10 0");
        EXPECT_EQ(statusWidth(), 10) << "the description goes with its table";
        const auto rows = eventRows("nicht vollständig auf den Stand");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_NE(rows[0].find("TASKS: in Benutzung"), std::string::npos) << rows[0];
        EXPECT_EQ(zem::MessLookup("M", 2705).text, shippedMessage('M', 2705)) << "what could be done is done";
    }
    const zem::InstallationUpdate u = zem::updateInstallation(base, repoInstall().string());
    EXPECT_EQ(u.result, zem::UpdateResult::Updated) << ::testing::PrintToString(u.protocol);
    EXPECT_EQ(u.protocol, (std::vector<std::string>{"TASKS: umgebaut", "TASKS: Beschreibung aktualisiert"}));
    EXPECT_EQ(zem::installationFingerprint(), fingerprintOf(repoInstall()));
    EXPECT_EQ(statusWidth(), 12);
    EXPECT_EQ(records(tasks, columns), before);
}

// Small install folders of an earlier and of today's program: the dictionaries, the event log, the
// customers (as below) and three forms.
const char* kEarlierCustomers = R"(@ KUNDEN | Kunden
F KUNR   C  6 | Kundennummer | Pickname=Nr.
F NAME   C 20 | Name | Pickname=Name
F ORT    C 20 | Ort | Pickname=Ort
F BETRAG N  8 2 | Betrag | Pickname=Betrag
F ALT    C 10 | Altfeld
I KUNR | UPPER(KUNR) | Nummer
I NAME | UPPER(NAME)+KUNR | Name
I ALT  | ALT | Alt
)";
// Today's: the description and two texts changed, KUNR narrower, NAME widened less and ORT more than the
// office did, BETRAG with more places, a field and a tag added, ALT no longer shipped.
const char* kTodaysCustomers = R"(@ KUNDEN | Kundenstamm
F KUNR   C  5 | Kundennummer | Pickname=Kd.-Nr.
F NAME   C 25 | Name | Pickname=Name
F ORT    C 30 | Ort | Pickname=Wohnort
F BETRAG N 10 3 | Betrag
F MAIL   C 40 | E-Mail | Pickname=E-Mail
I KUNR | UPPER(KUNR) | Kundennummer
I NAME | UPPER(NAME)+KUNR | Name
I MAIL | UPPER(MAIL) | E-Mail
)";

void writeInstallFolder(const fsys::path& folder, const char* customers, const std::string& message2068,
                        const std::map<std::string, std::string>& forms)
{
    for (const char* f : {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt"})
        writeAll(folder / "dictionary" / f, readAll(repoInstall() / "dictionary" / f));
    writeAll(folder / "dictionary" / "KUNDEN.txt", customers);
    writeAll(folder / "messages.txt", "M 2068 | ohne | " + message2068 + "\nM 2770 | ohne | &MSG& blieb\n");
    for (const auto& [name, bytes] : forms)
        writeAll(folder / "vorlagen" / name, bytes);
}

std::string sha256(const std::string& bytes)
{
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    std::string hex;
    for (unsigned char c : out) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", c);
        hex += b;
    }
    return hex;
}

// The office widened NAME and stores a name longer than shipped, named ORT "Stadt", added a tag and a
// field of its own and changed form A with the designer; today's program changes the customers as above and
// forms A and B, and adds C. With the install files kept, every value the office left takes today's; without
// (an installation made before they were kept) the dictionary takes additions and widenings only, and a form
// is taken as unchanged when it is one some earlier program shipped.
TEST_F(InstallUpdate, WhatTheOfficeChangedInTheDictionaryAndTheFormsStays)
{
    struct Case {
        bool keptFiles;
        const char* description;
        const char* numberHeading;
        const char* amountHeading;
    };
    for (const Case c : {Case{true, "Kundenstamm", "Kd.-Nr.", ""}, Case{false, "Kunden", "Nr.", "Betrag"}}) {
        SCOPED_TRACE(c.keptFiles ? "with the install files kept" : "an installation that keeps none");
        const fsys::path dir = root / (c.keptFiles ? "kept" : "none");
        const std::map<std::string, std::string> earlierForms = {{"A.LST", "{\"form\": \"A\"}\n"},
                                                                 {"B.LST", "{\"form\": \"B\"}\n"}};
        writeInstallFolder(dir / "earlier", kEarlierCustomers, "fehlt", earlierForms);
        const std::map<std::string, std::string> todaysForms = {{"A.LST", "{\"form\": \"A\", \"v\": 2}\n"},
                                                                {"B.LST", "{\"form\": \"B\", \"v\": 2}\n"},
                                                                {"C.LST", "{\"form\": \"C\"}\n"}};
        writeInstallFolder(dir / "today", kTodaysCustomers, "fehlt noch", todaysForms);
        writeAll(dir / "today" / "earlier-forms.txt",
                 "# earlier forms\n" + sha256(earlierForms.at("A.LST")) + "  A.LST\n" + sha256(earlierForms.at("B.LST")) +
                     "  B.LST\n");
        const std::string base = (dir / "base").string();
        std::string error;
        ASSERT_TRUE(zem::createInstallation(base, (dir / "earlier").string(), &error)) << error;
        const std::string customers = path("Kunden");

        // The administrator's changes, then "Dateien Anlegen" for the table.
        editDictionary("KUNDEN", 'F', "NAME", {{"FELDLAENGE", Value(30.0)}});
        editDictionary("KUNDEN", 'F', "ORT", {{"PICKNAME", Value("Stadt")}});
        appendDictionary({{"DBNAME", Value("KUNDEN")}, {"GEN", Value("I")}, {"INDNAME", Value("ORTIDX")},
                          {"INDEXKEY", Value("UPPER(ORT)")}, {"BEZEICH", Value("Stadt")}});
        appendDictionary({{"DBNAME", Value("KUNDEN")}, {"GEN", Value("F")}, {"FELDNAME", Value("TREUE")},
                          {"FELDTYP", Value("C")}, {"FELDLAENGE", Value(5.0)}, {"PICKNAME", Value("Treue")}});
        ASSERT_EQ(zem::UtHandle(Value(), "Dstrucd", "KUNDEN", Value(), false, true), "");
        const std::string longName = "Buchhandlung am Schlossberg X";  // 29 characters
        fill(customers, {{{"KUNR", Value("100")}, {"NAME", Value(longName)}, {"ORT", Value("Freiburg")},
                          {"BETRAG", Value(12345.67)}, {"ALT", Value("alt")}, {"TREUE", Value("gold")}},
                         {{"KUNR", Value("101")}, {"NAME", Value("Kurz")}}});
        const std::string officeForm = "{\"form\": \"A\", \"office\": true}\n";
        writeAll(zem::GenFname("A.LST", Value("V"), Value(" "), false, Value("")), officeForm);
        if (!c.keptFiles)
            fsys::remove(keptFile());
        const std::vector<std::string> columns = {"KUNR", "NAME", "ORT", "BETRAG", "ALT", "TREUE"};
        const std::vector<std::string> before = records(customers, columns);

        const zem::InstallationUpdate u = zem::updateInstallation(base, (dir / "today").string());
        ASSERT_EQ(u.result, zem::UpdateResult::Updated) << u.error << ::testing::PrintToString(u.protocol);
        // Every record and value whole; nothing narrowed, dropped or replaced that the office set.
        EXPECT_EQ(records(customers, columns), before);
        EXPECT_EQ(records(customers, {"NAME"}).at(0), longName);
        const std::vector<std::string> structure = fields(customers);
        for (const char* f : {"KUNR C 6 0", "NAME C 30 0", "ORT C 30 0", "BETRAG N 10 3", "MAIL C 40 0", "ALT C 10 0", "TREUE C 5 0"})
            EXPECT_NE(std::find(structure.begin(), structure.end(), f), structure.end())
                << f << " in " << ::testing::PrintToString(structure);
        EXPECT_EQ(tags(customers), (std::vector<std::string>{"KUNR", "NAME", "ALT", "ORTIDX", "MAIL"}));
        const zem::DictTable d = described("KUNDEN");
        EXPECT_EQ(d.description, c.description);
        EXPECT_EQ(d.tags.size(), 5u);
        EXPECT_EQ(dictValue("KUNDEN", 'F', "KUNR", "FELDLAENGE"), "6") << "never narrowed";
        EXPECT_EQ(dictValue("KUNDEN", 'F', "NAME", "FELDLAENGE"), "30");
        EXPECT_EQ(dictValue("KUNDEN", 'F', "ORT", "FELDLAENGE"), "30");
        EXPECT_EQ(dictValue("KUNDEN", 'F', "ORT", "PICKNAME"), "Stadt");
        EXPECT_EQ(dictValue("KUNDEN", 'F', "KUNR", "PICKNAME"), c.numberHeading);
        EXPECT_EQ(dictValue("KUNDEN", 'F', "BETRAG", "PICKNAME"), c.amountHeading);
        EXPECT_EQ(dictValue("KUNDEN", 'F', "TREUE", "PICKNAME"), "Treue");
        EXPECT_EQ(dictValue("KUNDEN", 'I', "ORTIDX", "INDEXKEY"), "UPPER(ORT)");
        EXPECT_EQ(dictValue("KUNDEN", 'F', "MAIL", "PICKNAME"), "E-Mail");
        // The office's form stays, the others are today's.
        auto form = [](const char* name) { return readAll(zem::GenFname(name, Value("V"), Value(" "), false, Value(""))); };
        EXPECT_EQ(form("A.LST"), officeForm);
        EXPECT_EQ(form("B.LST"), todaysForms.at("B.LST"));
        EXPECT_EQ(form("C.LST"), todaysForms.at("C.LST"));
        EXPECT_EQ(zem::MessLookup("M", 2068).text, "fehlt noch");
        // The event-log row names what was kept against the program's files.
        const auto rows = eventRows("Installation auf den Stand der Installationsdateien");
        ASSERT_EQ(rows.size(), 1u);
        for (const char* kept : {"KUNDEN: Feld KUNR, FELDLAENGE \"6\" der Installation behalten (Installationsdateien: \"5\")",
                                 "KUNDEN: Feld NAME, FELDLAENGE \"30\" der Installation behalten (Installationsdateien: \"25\")",
                                 "KUNDEN: Feld ORT, PICKNAME \"Stadt\" der Installation behalten",
                                 "KUNDEN: Index ORTIDX der Installation behalten", "KUNDEN: Feld TREUE der Installation behalten",
                                 "KUNDEN: Feld ALT der Installation behalten", "Formular A.LST der Installation behalten",
                                 "Formular B.LST: erneuert", "Formular C.LST: neu"})
            EXPECT_NE(rows[0].find(kept), std::string::npos) << kept << "\n" << rows[0];
        EXPECT_EQ(zem::installationFingerprint(), fingerprintOf(dir / "today"));
        xb::dbe::DbCloseAll();
    }
}

// The repository's install files as an earlier version had them, in a folder of the test: ADRESSEN.OPLIMIT
// a text of 11 characters, and no level (made before levels were kept).
fsys::path earlierInstall(const fsys::path& root)
{
    const fsys::path folder = root / "earlier";
    fsys::copy(repoInstall(), folder, fsys::copy_options::recursive);
    fsys::remove(folder / "level.txt");
    const fsys::path file = folder / "dictionary" / "ADRESSEN.txt";
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::string t = text.str();
    const std::string line = "F OPLIMIT    N  11 2 |";
    const size_t at = t.find(line);
    EXPECT_NE(at, std::string::npos) << "ADRESSEN.txt lists OPLIMIT otherwise now";
    if (at != std::string::npos)
        t.replace(at, line.size(), "F OPLIMIT    C  11   |");
    std::ofstream(file, std::ios::binary) << t;
    return folder;
}

// Writes one field of a record of a table, as a clerk's mask would.
void store(const std::string& table, uint32_t record, const char* field, const Value& v)
{
    xb::ErrorRef err;
    auto wa = xb::dbe::WorkArea::open({table, "", true, false}, err);
    ASSERT_TRUE(wa && wa->goTo(record) && wa->rlock()) << table;
    ASSERT_TRUE(wa->fieldPut(wa->fieldPos(field), v));
    ASSERT_TRUE(wa->commit());
}

// An office's credit limit typed as "5000 EUR" into what was a text field: the update, which makes it a
// number, stops ADRESSEN before anything is replaced, and its protocol, the event log and the lines of
// what it left name the table, the record, the field and the value. Corrected, the next start brings
// ADRESSEN up.
TEST_F(InstallUpdate, AValueTheNewStructureCannotHoldStopsItsTableAndIsNamed)
{
    const std::string base = (root / "base").string();
    std::string error;
    ASSERT_TRUE(zem::createInstallation(base, earlierInstall(root).string(), &error)) << error;
    const std::string addresses = path("Adressen");
    auto has = [&](const std::string& field) {
        const std::vector<std::string> f = fields(addresses);
        return std::find(f.begin(), f.end(), field) != f.end();
    };
    ASSERT_TRUE(has("OPLIMIT C 11 0"));
    store(addresses, 2, "OPLIMIT", Value("5000 EUR"));
    const std::vector<std::string> columns = {"KUNR", "NAME", "ORT", "OPLIMIT"};
    const std::vector<std::string> before = records(addresses, columns);
    const auto files = snapshot(fsys::path(addresses).parent_path());

    zem::InstallationUpdate u = zem::updateInstallation(base, repoInstall().string());
    EXPECT_EQ(u.result, zem::UpdateResult::Incomplete);
    const std::string line = "ADRESSEN (M0001): Fehler bei der Anlage! Satz 2, Feld OPLIMIT: \"5000 EUR\" (8 Zeichen) "
                             "passt nicht in N 11 2; die Tabelle bleibt unverändert";
    EXPECT_EQ(u.left, std::vector<std::string>{line}) << ::testing::PrintToString(u.protocol);
    EXPECT_EQ(zem::leftText(u), line);
    EXPECT_EQ(records(addresses, columns), before);
    EXPECT_TRUE(snapshot(fsys::path(addresses).parent_path()) == files) << "ADRESSEN and its folder as they were";
    const auto rows = eventRows("nicht vollständig auf den Stand");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].find(line), std::string::npos) << rows[0];

    store(addresses, 2, "OPLIMIT", Value("5000"));
    u = zem::updateInstallation(base, repoInstall().string());
    EXPECT_EQ(u.result, zem::UpdateResult::Updated) << ::testing::PrintToString(u.protocol);
    EXPECT_TRUE(u.left.empty());
    EXPECT_TRUE(has("OPLIMIT N 11 2"));
    EXPECT_EQ(records(addresses, {"OPLIMIT"})[1], "5000.00");
}

// An office widened ADRESSEN.ORT to 40 or OPLIMIT to N 13 2 (its dictionary record, then the dictionary's
// table run) and stored a longer town or a larger limit; an update to install files that list ORT with 30
// and OPLIMIT with N 11 2 never cuts it: it leaves ADRESSEN as it is and names the value with its record
// and field, or it keeps the wider field.
TEST_F(InstallUpdate, AnOfficesWiderFieldIsNeverCutByTheUpdate)
{
    struct Case {
        const char* field;
        double width;
        uint32_t record;
        Value value;
        std::string named;
    } cases[] = {
        {"ORT", 40, 1, Value("Frankfurt am Main-Niederrad Süd-West"),
         "Satz 1, Feld ORT: \"Frankfurt am Main-Niederrad Süd-West\" (36 Zeichen) passt nicht in C 30"},
        {"OPLIMIT", 13, 2, Value(1234567890.12), "Satz 2, Feld OPLIMIT: 1234567890.12 passt nicht in N 11 2"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const std::string base = (root / ("base" + std::to_string(++n))).string();
        std::string error;
        ASSERT_TRUE(zem::createInstallation(base, repoInstall().string(), &error)) << error;
        ASSERT_TRUE(zem::NeUse(Value("Dstrucd"), Value("DICT"), Value("S")));
        xb::dbe::WorkArea* dict = xb::dbe::current();
        auto text = [&](const char* f) { return xb::trimBlanks(dict->fieldGet(dict->fieldPos(f)).toStr()); };
        for (dict->goTop(); !dict->eof() && !(text("DBNAME") == "ADRESSEN" && text("GEN") == "F" && text("FELDNAME") == c.field);)
            dict->skip(1);
        ASSERT_TRUE(!dict->eof() && dict->rlock());
        ASSERT_TRUE(dict->fieldPut(dict->fieldPos("FELDLAENGE"), Value(c.width)));
        ASSERT_TRUE(dict->commit());
        zem::NeUse(Value(), Value("DICT"));
        ASSERT_EQ(zem::UtHandle(Value(), "Dstrucd", "ADRESSEN", Value(), false, true), "");
        const std::string addresses = path("Adressen");
        store(addresses, c.record, c.field, c.value);
        const std::vector<std::string> before = records(addresses, {"KUNR", c.field});
        fsys::remove(keptFile());

        const zem::InstallationUpdate u = zem::updateInstallation(base, repoInstall().string());
        EXPECT_EQ(records(addresses, {"KUNR", c.field}), before) << ::testing::PrintToString(u.protocol);
        if (!u.left.empty()) {
            EXPECT_EQ(u.left, std::vector<std::string>{"ADRESSEN (M0001): Fehler bei der Anlage! " + c.named +
                                                        "; die Tabelle bleibt unverändert"});
        }
        xb::dbe::DbCloseAll();
    }
}

// Whatever file of the install folder changes, the next run meets it, with nothing else raised: a message
// text, a picture of a field, a form, even a comment (the run then finds nothing to do and records the
// files).
TEST_F(InstallUpdate, AnyChangeOfTheInstallFilesIsMetByTheNextRun)
{
    const fsys::path folder = root / "install";
    writeInstallFolder(folder, kEarlierCustomers, "fehlt", {{"A.LST", "{\"form\": \"A\"}\n"}});
    const std::string base = (root / "base").string();
    std::string error;
    ASSERT_TRUE(zem::createInstallation(base, folder.string(), &error)) << error;
    struct Change {
        const char* what;
        std::function<void()> change;
        std::function<bool()> met;
    };
    auto form = [] { return readAll(zem::GenFname("A.LST", Value("V"), Value(" "), false, Value(""))); };
    const std::vector<Change> changes = {
        {"a message text", [&] { writeAll(folder / "messages.txt", "M 2068 | ohne | fehlt ganz\n"); },
         [] { return zem::MessLookup("M", 2068).text == "fehlt ganz"; }},
        {"a picture",
         [&] {
             std::string t = kEarlierCustomers;
             t.replace(t.find("Pickname=Ort"), 12, "Pickname=Ort | Picture=@!");
             writeAll(folder / "dictionary" / "KUNDEN.txt", t);
         },
         [] { return dictValue("KUNDEN", 'F', "ORT", "PICTURE") == "@!"; }},
        {"a form", [&] { writeAll(folder / "vorlagen" / "A.LST", "{\"form\": \"A\", \"v\": 3}\n"); },
         [&] { return form() == "{\"form\": \"A\", \"v\": 3}\n"; }},
        {"a comment", [&] { writeAll(folder / "dictionary" / "KUNDEN.txt", std::string("# Kunden\n") + readAll(folder / "dictionary" / "KUNDEN.txt")); },
         [] { return true; }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_NE(zem::installationFingerprint(), fingerprintOf(folder));
        const zem::InstallationUpdate u = zem::updateInstallation(base, folder.string());
        EXPECT_EQ(u.result, zem::UpdateResult::Updated) << u.error << ::testing::PrintToString(u.protocol);
        EXPECT_TRUE(c.met()) << ::testing::PrintToString(u.protocol);
        EXPECT_EQ(zem::installationFingerprint(), fingerprintOf(folder));
        EXPECT_EQ(zem::updateInstallation(base, folder.string()).result, zem::UpdateResult::Current);
    }
}

// Stations are updated one after the other: a station still running the earlier program, whose install
// files the installation was brought up from before today's, leaves it as it is, with today's descriptions,
// forms and texts; a second earlier station too.
TEST_F(InstallUpdate, AStationStillRunningTheEarlierProgramLeavesTheInstallationAsItIs)
{
    writeInstallFolder(root / "earlier", kEarlierCustomers, "fehlt", {{"A.LST", "{\"form\": \"A\"}\n"}});
    writeInstallFolder(root / "today", kTodaysCustomers, "fehlt noch", {{"A.LST", "{\"form\": \"A\", \"v\": 2}\n"}});
    const std::string base = (root / "base").string();
    std::string error;
    ASSERT_TRUE(zem::createInstallation(base, (root / "earlier").string(), &error)) << error;
    ASSERT_EQ(zem::updateInstallation(base, (root / "today").string()).result, zem::UpdateResult::Updated);
    const auto files = snapshot(root / "base");
    for (int station = 1; station <= 2; ++station) {
        const zem::InstallationUpdate u = zem::updateInstallation(base, (root / "earlier").string());
        EXPECT_EQ(u.result, zem::UpdateResult::Current) << ::testing::PrintToString(u.protocol);
        EXPECT_TRUE(snapshot(root / "base") == files);
    }
    EXPECT_EQ(zem::installationFingerprint(), fingerprintOf(root / "today"));
    EXPECT_EQ(zem::updateInstallation(base, (root / "today").string()).result, zem::UpdateResult::Current);
}

// Runs the update in a child process that first makes its conditions (prepare returns false when it
// cannot: the test is skipped); the lines of what the update left come back. The parent's files are the
// child's unless prepare gives the child a view of its own.
struct ChildUpdate {
    bool skipped = false;
    std::vector<std::string> left;
};
ChildUpdate updateInChild(const std::string& base, const std::function<bool()>& prepare)
{
    ChildUpdate out;
    int pipeFd[2];
    if (::pipe(pipeFd) != 0)
        return out;
    xb::dbe::DbCloseAll();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFd[0]);
        if (!prepare())
            ::_exit(77);
        const zem::InstallationUpdate u = zem::updateInstallation(base, repoInstall().string());
        std::string text;
        for (const std::string& l : u.left)
            text += l + "\n";
        (void)!::write(pipeFd[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipeFd[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipeFd[0], buf, sizeof buf)) > 0;)
        text.append(buf, size_t(n));
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    out.skipped = WIFEXITED(status) && WEXITSTATUS(status) == 77;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);)
        out.left.push_back(l);
    return out;
}

// A mount namespace of the calling process's own, in which it may mount (as root, or as root of a user
// namespace of its own); false when the system allows neither.
bool ownMounts()
{
    if (::geteuid() == 0)
        return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    auto put = [](const char* file, const std::string& text) {
        std::ofstream f(file);
        f << text;
        return bool(f);
    };
    return put("/proc/self/setgroups", "deny") && put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// The calling process (root, as CI runs) without the rights that pass over a file's mode: a read-only file
// is one for it too.
bool withoutOverride()
{
    if (::geteuid() != 0)
        return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        data[cap / 32].effective &= ~(1u << (cap % 32));
    return ::syscall(SYS_capset, &header, data) == 0;
}

// A table the update cannot bring up says why, in the lines of what it left (and so in the event log and
// the start's message): another station holds it, the disk is full, the table is read-only, a value does
// not fit (see above); never only "in use".
TEST_F(InstallUpdate, EachTableLeftNamesItsCause)
{
    const std::string base = (root / "base").string();
    std::string error;
    ASSERT_TRUE(zem::createInstallation(base, earlierInstall(root).string(), &error)) << error;
    const std::string addresses = path("Adressen");
    const fsys::path folder = fsys::path(addresses).parent_path();
    const std::string name = "ADRESSEN (M0001): ";
    auto leftFor = [&](const std::vector<std::string>& left) {
        for (const std::string& l : left)
            if (l.starts_with(name))
                return l.substr(name.size());
        return std::string("(not left) ") + ::testing::PrintToString(left);
    };
    const std::vector<std::string> before = records(addresses, {"KUNR", "OPLIMIT"});

    {
        oxa::test::HeldElsewhere held(addresses, 1);
        ASSERT_TRUE(held.held());
        zem::ZemDef().set(zem::ZD::NetDelay, Value(0.3));
        const zem::InstallationUpdate u = zem::updateInstallation(base, repoInstall().string());
        EXPECT_EQ(leftFor(u.left), "in Benutzung");
    }

    // The client's folder on a file system of its own that is full: the new files find no room.
    const fsys::path room = root / "room";
    fsys::create_directories(room);
    const ChildUpdate full = updateInChild(base, [&] {
        uintmax_t size = 0;
        for (const auto& e : fsys::recursive_directory_iterator(folder))
            if (e.is_regular_file())
                size += e.file_size();
        const std::string options = "size=" + std::to_string(size + (1 << 20));
        if (!ownMounts() || ::mount("tmpfs", room.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return false;
        fsys::copy(folder, room, fsys::copy_options::recursive);
        if (::mount(room.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        // Filled to the last block.
        const int fd = ::open((folder / "FILLER").c_str(), O_WRONLY | O_CREAT, 0600);
        const std::string block(1 << 16, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        const std::string bit(512, 'x');
        while (::write(fd, bit.data(), bit.size()) > 0) {
        }
        ::close(fd);
        return true;
    });
    if (full.skipped) {
        ADD_FAILURE() << "no mount namespace of its own: the full disk is not tried";
    } else {
        EXPECT_TRUE(leftFor(full.left).starts_with("Fehler bei der Anlage! Datenträger voll (")) << leftFor(full.left);
    }

    // ADRESSEN read-only (for root too: the update runs without the rights that pass over a mode).
    struct stat mode {};
    ASSERT_EQ(::stat(addresses.c_str(), &mode), 0);
    const ChildUpdate readOnly =
        updateInChild(base, [&] { return ::chmod(addresses.c_str(), 0444) == 0 && withoutOverride(); });
    ASSERT_FALSE(readOnly.skipped);
    EXPECT_TRUE(leftFor(readOnly.left).starts_with("Fehler bei der Anlage! keine Schreibberechtigung (")) << leftFor(readOnly.left);
    ::chmod(addresses.c_str(), mode.st_mode & 07777);
    EXPECT_EQ(records(addresses, {"KUNR", "OPLIMIT"}), before);
}

// The work files (and lock files) below a folder whose names begin with prefix.
std::vector<std::string> workFiles(const fsys::path& dir, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const auto& e : fsys::recursive_directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.starts_with(prefix) || n.find("." + prefix) != std::string::npos)
            out.push_back(fsys::relative(e.path(), dir).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// An update killed while it builds a table's new files leaves them behind; the next start's update
// removes them, and leaves the work files of a run still going in the same folder (another station's).
TEST_F(InstallUpdate, WhatAKilledUpdateLeftGoesWithTheNext)
{
    const std::string base = (root / "base").string();
    std::string error;
    ASSERT_TRUE(zem::createInstallation(base, earlierInstall(root).string(), &error)) << error;
    const std::string addresses = path("Adressen");
    xb::dbe::DbCloseAll();
    const pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        zem::setTableRunStepHook([](std::string_view step) {
            if (step == "tag")
                ::raise(SIGKILL);
            return true;
        });
        zem::updateInstallation(base, repoInstall().string());
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(killed, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the update ended by itself";
    const std::string dead = "TEMP7_" + std::to_string(killed) + "_";
    ASSERT_FALSE(workFiles(base, dead).empty());

    // Another run, alive, in the folder of the table the killed one was building.
    std::string folder;
    for (const std::string& f : workFiles(base, dead))
        folder = (fsys::path(base) / f).parent_path().string();
    LiveProcess live([folder] {
        static std::unique_ptr<zem::WorkFiles> work;
        work = std::make_unique<zem::WorkFiles>((fsys::path(folder) / "ANDERE.DBF").string());
        std::string why;
        return work->prepare(why) && bool(std::ofstream(work->table()) << "x");
    });
    ASSERT_TRUE(live.ok());
    const std::string alive = "TEMP7_" + std::to_string(live.pid()) + "_";
    const std::vector<std::string> running = workFiles(base, alive);
    EXPECT_EQ(running.size(), 2u) << ::testing::PrintToString(running);

    const zem::InstallationUpdate u = zem::updateInstallation(base, repoInstall().string());
    EXPECT_EQ(u.result, zem::UpdateResult::Updated) << ::testing::PrintToString(u.protocol);
    EXPECT_EQ(workFiles(base, dead), std::vector<std::string>{});
    EXPECT_EQ(workFiles(base, alive), running);
    live.end();
    EXPECT_EQ(workFiles(base, alive), running) << "a process that ends without removing its own leaves them";
    EXPECT_EQ(zem::removeLeftWorkFiles(folder), running.size()) << "for the next run";
}

}  // namespace
}  // namespace dicttest
