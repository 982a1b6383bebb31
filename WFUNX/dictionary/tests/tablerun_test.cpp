// The table runs on a fixture dictionary: create, restructure, pack, reindex, and the failure paths
// that must leave every file as it was.
#include "dictfixture.h"

#include "platform/dbe/fileswap.h"
#include "platform/macro/guarded.h"
#include "WFUNX/dictionary/installfile.h"
#include "WFUNX/dictionary/reorg.h"
#include "WFUNX/dictionary/tablerun.h"
#include "WFUNX/dictionary/workfiles.h"
#include "platform/dbe/filelock.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace dicttest {
namespace {

using zem::UtHandle;

const std::vector<std::string> kAudit = {"NEWUSER C 25 0",    "NEWDATUM D 8 0",   "NEWZEIT C 8 0",
                                         "DATAREFNR C 10 0",  "CHANGEUSER C 25 0", "CHANGEDATE D 8 0",
                                         "CHANGETIME C 8 0"};
const std::vector<std::string> kArchive = {"DELETDATE D 8 0", "DELETUSER C 25 0", "DELETTIME C 8 0"};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Event protocol rows: text, kind and the text in the place of the call stack.
std::vector<std::string> runErrorRows(const std::string& file)
{
    std::vector<std::string> rows;
    if (!xb::dbe::DbUseArea(true, "", file, "RE", true, true))
        return {"cannot open"};
    for (xb::dbe::DbGoTop(); !xb::dbe::Eof(); xb::dbe::DbSkip())
        rows.push_back(std::string(xb::rtrim(xb::dbe::FieldGet("DURCHF").toStr())) + "/" + xb::dbe::FieldGet("ART").toStr() +
                       "/" + xb::dbe::FieldGet("CALLSTACK").toStr());
    xb::dbe::DbCloseArea();
    return rows;
}

class TableRunTest : public DictFixture {
protected:
    // Replaces the fixture tables' records in Dstrucd by those of the given texts.
    void redefine(const std::vector<const char*>& texts)
    {
        std::string dict = path("Dstrucd", "S");
        ASSERT_TRUE(xb::dbe::DbUseArea(true, "", dict, "DICTEDIT", false));
        ASSERT_TRUE(xb::dbe::__dbZap());
        xb::dbe::DbCloseArea();
        std::vector<zem::DictRecord> records;
        for (const char* text : texts) {
            zem::InstallTable t;
            std::string error;
            ASSERT_TRUE(zem::parseInstallTable(text, "test", t, &error)) << error;
            records.insert(records.end(), t.records.begin(), t.records.end());
        }
        std::string why;
        ASSERT_TRUE(zem::appendRows(dict, records, why)) << why;
    }
    std::string kunden() { return path("Kunden"); }
};

TEST_F(TableRunTest, CreatesTablesWithAuditFieldsArchivesAndTags)
{
    const std::vector<std::string> kundenFields = {"KUNR C 6 0", "NAME C 20 0", "BETRAG N 8 2", "NOTIZ M 10 0"};
    EXPECT_EQ(fields(kunden()), kundenFields + kAudit);
    EXPECT_EQ(fields(path("Kunden", "M", "D", true)), kundenFields + kAudit + kArchive);
    EXPECT_EQ(tags(kunden()), (std::vector<std::string>{"KUNR", "NAME"}));
    EXPECT_TRUE(xb::dbe::checkTable(kunden()).empty());

    // DATAREFNRK counts as a listed DATAREFNR: none is added, the other audit fields are.
    std::vector<std::string> posten = fields(path("Posten", "D"));
    EXPECT_EQ(posten, (std::vector<std::string>{"ARTNR C 10 0", "DATAREFNRK C 10 0", "MENGE N 5 0", "NEWUSER C 25 0",
                                                "NEWDATUM D 8 0", "NEWZEIT C 8 0", "CHANGEUSER C 25 0",
                                                "CHANGEDATE D 8 0", "CHANGETIME C 8 0"}));
    // A parameter table gets no audit fields; its archive gets the three archive fields.
    EXPECT_EQ(fields(path("Params", "C", "P")), (std::vector<std::string>{"WERT C 10 0"}));
    EXPECT_EQ(fields(path("Params", "C", "P", true)), std::vector<std::string>{"WERT C 10 0"} + kArchive);
    EXPECT_EQ(tags(path("Params", "C", "P")), std::vector<std::string>{});

    // Creating again gives the same table.
    fill(kunden(), {{{"KUNR", Value("k1")}, {"NOTIZ", Value("bleibt")}}});
    EXPECT_EQ(UtHandle(Value(), "Dstrucd", "KUNDEN", Value(), true, true), "");
    EXPECT_EQ(fields(kunden()), kundenFields + kAudit);
    EXPECT_EQ(tags(kunden()), (std::vector<std::string>{"KUNR", "NAME"}));
    EXPECT_EQ(records(kunden(), {"KUNR", "NOTIZ"}), std::vector<std::string>{"k1|bleibt"});
}

TEST_F(TableRunTest, AuditFieldsAreAddedByGroup)
{
    struct Case {
        const char* name;
        std::vector<xb::dbe::FieldDesc> fields;
        std::string typ;
        std::vector<std::string> added;  // names behind the table's own fields
    } cases[] = {
        {"none listed", {{"A", 'C', 1, 0}}, "D",
         {"NEWUSER", "NEWDATUM", "NEWZEIT", "DATAREFNR", "CHANGEUSER", "CHANGEDATE", "CHANGETIME"}},
        {"blank kind is D", {{"A", 'C', 1, 0}}, " ",
         {"NEWUSER", "NEWDATUM", "NEWZEIT", "DATAREFNR", "CHANGEUSER", "CHANGEDATE", "CHANGETIME"}},
        {"NEWUSER alone stands for three", {{"NEWUSER", 'C', 25, 0}}, "D",
         {"DATAREFNR", "CHANGEUSER", "CHANGEDATE", "CHANGETIME"}},
        {"DATAREFNR kept in place", {{"DATAREFNR", 'C', 10, 0}, {"A", 'C', 1, 0}}, "D",
         {"NEWUSER", "NEWDATUM", "NEWZEIT", "CHANGEUSER", "CHANGEDATE", "CHANGETIME"}},
        {"CHANGEUSERX counts", {{"changeuserx", 'C', 25, 0}}, "D",
         {"NEWUSER", "NEWDATUM", "NEWZEIT", "DATAREFNR"}},
        {"kind R", {{"A", 'C', 1, 0}}, "R", {}},
    };
    for (const Case& c : cases) {
        zem::DictTable t;
        t.typ = c.typ;
        t.fields = c.fields;
        xb::dbe::Structure s = zem::tableStructure(t);
        std::vector<std::string> added;
        for (size_t i = c.fields.size(); i < s.size(); ++i)
            added.push_back(s[i].name);
        EXPECT_EQ(added, c.added) << c.name;
        EXPECT_EQ(zem::archiveStructure(t).size(), s.size() + 3) << c.name;
    }
}

TEST_F(TableRunTest, RestructurePackReindexKeepData)
{
    fill(kunden(),
         {{{"KUNR", Value("k1")}, {"NAME", Value("Müller, Anna Maria X")}, {"BETRAG", Value(12.5)},
           {"NOTIZ", Value("erste Notiz")}},
          {{"KUNR", Value("k2")}, {"NAME", Value("Gelöscht")}, {"BETRAG", Value(1.0)}},
          {{"KUNR", Value("k3")}, {"NAME", Value("Schulz")}, {"BETRAG", Value(99.99)}, {"NOTIZ", Value("dritte")}}},
         {false, true, false});

    // Remove BETRAG, widen NAME, add ORT; drop tag NAME, add tag ORT.
    redefine({R"(@ KUNDEN | Kunden
F KUNR   C  6 | Kundennummer
F NAME   C 30 | Name
F NOTIZ  M 10 | Notiz
F ORT    C 20 | Ort
I ORT  | UPPER(ORT)+KUNR | Ort
I KUNR | UPPER(KUNR) | Nummer
)",
              kPosten});
    EXPECT_EQ(UtHandle(Value(), "Dstrucd", "KUNDEN", Value(), true, true), "");
    EXPECT_EQ(fields(kunden()),
              (std::vector<std::string>{"KUNR C 6 0", "NAME C 30 0", "NOTIZ M 10 0", "ORT C 20 0"}) + kAudit);
    EXPECT_EQ(records(kunden(), {"KUNR", "NAME", "NOTIZ", "ORT"}),
              (std::vector<std::string>{"k1|Müller, Anna Maria X|erste Notiz|", "k3|Schulz|dritte|"}));
    EXPECT_EQ(tags(kunden()), (std::vector<std::string>{"ORT", "KUNR"}));
    EXPECT_TRUE(xb::dbe::checkTable(kunden()).empty());
    EXPECT_EQ(fields(path("Kunden", "M", "D", true)).back(), "DELETTIME C 8 0");

    // Pack by hand: a record marked deleted goes, tags are rebuilt from the dictionary.
    ASSERT_TRUE(xb::dbe::DbUseArea(true, "", kunden(), "K", false));
    xb::dbe::DbGoto(1);
    xb::dbe::DbDelete();
    xb::dbe::DbCloseArea();
    EXPECT_EQ(UtHandle(Value(), "Dstrucd", "kunden"), "");
    EXPECT_EQ(records(kunden(), {"KUNR"}), std::vector<std::string>{"k3"});
    EXPECT_EQ(tags(kunden()), (std::vector<std::string>{"ORT", "KUNR"}));

    // Reindex without pack: a tag added to the dictionary appears, deleted records stay marked.
    fill(kunden(), {{{"KUNR", Value("k4")}, {"NAME", Value("Zett")}}}, {true});
    redefine({R"(@ KUNDEN | Kunden
F KUNR   C  6 | Kundennummer
F NAME   C 30 | Name
F NOTIZ  M 10 | Notiz
F ORT    C 20 | Ort
I KUNR | UPPER(KUNR) | Nummer
I NAME | UPPER(NAME) | Name
I ORT  | UPPER(ORT)+KUNR | Ort
)",
              kPosten});
    EXPECT_EQ(UtHandle(Value(), "Dstrucd", "KUNDEN", Value(), false, false), "");
    EXPECT_EQ(records(kunden(), {"KUNR"}), (std::vector<std::string>{"k3", "*k4"}));
    EXPECT_EQ(tags(kunden()), (std::vector<std::string>{"KUNR", "NAME", "ORT"}));

    // No work file of any run is left beside the table.
    for (const auto& e : fsys::directory_iterator(fsys::path(kunden()).parent_path()))
        EXPECT_EQ(e.path().filename().string().find("TEMP"), std::string::npos) << e.path();
}

// A changed field takes every value it can hold whole, converted to its type; a value it cannot hold whole
// (a text cut, a number too wide or losing decimals, a text that is no number, date or logical where the
// field becomes one) stops the run before anything is replaced, and the result names the record, the
// field and the value.
TEST_F(TableRunTest, AValueTheNewStructureCannotHoldWholeStopsTheRun)
{
    const Value date(xb::Date::fromDtos("20240131"));
    struct Case {
        const char* was;  // field WERT as the dictionary lists it before and after
        Value value;
        const char* becomes;
        std::string stopped;  // what the result names ("": the run replaced the table)
        std::string stored;   // WERT afterwards, when the run replaced the table
    } cases[] = {
        {"C 40", Value("Frankfurt am Main-Niederrad Süd-West"), "C 30",
         "\"Frankfurt am Main-Niederrad Süd-West\" (36 Zeichen) passt nicht in C 30", ""},
        {"C 40", Value("Frankfurt am Main"), "C 30", "", "Frankfurt am Main"},
        {"C 14", Value("  eingerückt"), "C 12", "", "  eingerückt"},
        {"M 10", Value("eine lange Notiz"), "C 10", "\"eine lange Notiz\" (16 Zeichen) passt nicht in C 10", ""},
        {"M 10", Value("kurz"), "C 10", "", "kurz"},
        {"C 16", Value("Zeile 1\nZeile 2"), "M 10", "", "Zeile 1\nZeile 2"},
        {"N 10 2", Value(12345.67), "N 6 2", "12345.67 passt nicht in N 6 2", ""},
        {"N 8 3", Value(12.345), "N 8 2", "12.345 passt nicht in N 8 2", ""},
        {"N 8 3", Value(12.34), "N 8 2", "", "12.34"},
        {"N 8 2", Value(12.5), "N 4", "12.50 passt nicht in N 4", ""},
        {"N 8 2", Value(-123.25), "N 10 3", "", "-123.25"},
        {"C 6", Value("12"), "N 4", "", "12.00"},
        {"C 6", Value("12.5"), "N 6 2", "", "12.50"},
        {"C 6", Value(""), "N 6 2", "", "0.00"},
        {"C 6", Value("x7"), "N 4", "\"x7\" (2 Zeichen) passt nicht in N 4", ""},
        {"C 6", Value("01067"), "N 6", "\"01067\" (5 Zeichen) passt nicht in N 6", ""},
        {"N 8 2", Value(12.5), "C 10", "", "12.50"},
        {"N 8 2", Value(99999.99), "C 5", "99999.99 passt nicht in C 5", ""},
        {"D 8", date, "C 8", "", "20240131"},
        {"D 8", date, "C 6", "20240131 passt nicht in C 6", ""},
        {"C 8", Value("20240131"), "D 8", "", date.toStr()},
        {"C 10", Value("31.01.2024"), "D 8", "\"31.01.2024\" (10 Zeichen) passt nicht in D", ""},
        {"C 4", Value("ja"), "L 1", "", Value(true).toStr()},
        {"C 10", Value("vielleicht"), "L 1", "\"vielleicht\" (10 Zeichen) passt nicht in L", ""},
        {"L 1", Value(true), "N 1", "", "1.00"},
        {"N 3", Value(5.0), "L 1", "5 passt nicht in L", ""},
    };
    auto define = [&](const std::string& field) {
        redefine({("@ KUNDEN | Kunden\nF KUNR C 6 | Nummer\nF WERT " + field + " | Wert\n").c_str(), kPosten});
    };
    // KUNDEN made anew, empty, with WERT as field says.
    auto make = [&](const std::string& field) {
        xb::dbe::DbCloseAll();
        for (const auto& e : fsys::directory_iterator(fsys::path(kunden()).parent_path()))
            if (xb::upperAscii(e.path().stem().string()) == "KUNDEN")
                fsys::remove(e.path());
        define(field);
        ASSERT_EQ(UtHandle(Value(), "Dstrucd", "KUNDEN", Value(), true, true), "");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.was) + " -> " + c.becomes + " " + c.value.toStr());
        make(c.was);
        fill(kunden(), {{{"KUNR", Value("k1")}, {"WERT", c.value}}, {{"KUNR", Value("k2")}}});
        const std::vector<std::string> before = fields(kunden());
        const auto files = snapshot(root / "base");
        define(c.becomes);
        const std::string r = UtHandle(Value(), "Dstrucd", "KUNDEN", Value(), true, true);
        if (c.stopped.empty()) {
            EXPECT_EQ(r, "");
            EXPECT_EQ(records(kunden(), {"KUNR", "WERT"})[0], "k1|" + c.stored);
        } else {
            EXPECT_EQ(r, "Fehler bei der Anlage! Satz 1, Feld WERT: " + c.stopped + "; die Tabelle bleibt unverändert");
            EXPECT_EQ(fields(kunden()), before);
            const auto after = snapshot(root / "base");
            // The dictionary changed; the table's files did not, and no work file is left.
            for (const auto& [file, bytes] : files) {
                if (xb::upperAscii(file).find("KUNDEN") != std::string::npos) {
                    EXPECT_TRUE(after.count(file) && after.at(file) == bytes) << file;
                }
            }
            for (const auto& [file, bytes] : after)
                EXPECT_TRUE(files.count(file)) << file;
        }
    }

    // Several values, one in the archive: the first is named, all are counted.
    make("C 40");
    fill(kunden(), {{{"KUNR", Value("k1")}, {"WERT", Value("kurz")}},
                    {{"KUNR", Value("k2")}, {"WERT", Value("Bad Homburg vor der Höhe")}},
                    {{"KUNR", Value("k3")}, {"WERT", Value("Neustadt an der Weinstraße")}}});
    fill(path("Kunden", "M", "D", true), {{{"KUNR", Value("k9")}, {"WERT", Value("Frankfurt (Oder)-Süd")}}});
    define("C 12");
    EXPECT_EQ(UtHandle(Value(), "Dstrucd", "KUNDEN", Value(), true, true),
              "Fehler bei der Anlage! Satz 2, Feld WERT: \"Bad Homburg vor der Höhe\" (24 Zeichen) passt nicht in C 12; "
              "insgesamt 3 Werte; die Tabelle bleibt unverändert");
    EXPECT_EQ(records(kunden(), {"WERT"}),
              (std::vector<std::string>{"kurz", "Bad Homburg vor der Höhe", "Neustadt an der Weinstraße"}));
    // Only the archive's value: the archive is named.
    ASSERT_TRUE(xb::dbe::DbUseArea(true, "", kunden(), "K", false));
    ASSERT_TRUE(xb::dbe::__dbZap());
    xb::dbe::DbCloseArea();
    EXPECT_EQ(UtHandle(Value(), "Dstrucd", "KUNDEN", Value(), true, true),
              "Fehler bei der Anlage! Archiv: Satz 1, Feld WERT: \"Frankfurt (Oder)-Süd\" (20 Zeichen) passt nicht in C 12; "
              "die Tabelle bleibt unverändert");
}

TEST_F(TableRunTest, FailuresLeaveEveryFileAsItWas)
{
    fill(kunden(), {{{"KUNR", Value("k1")}, {"NAME", Value("Eins")}, {"NOTIZ", Value("memo")}},
                    {{"KUNR", Value("k2")}, {"NAME", Value("Zwei")}}},
         {false, true});
    redefine({R"(@ KUNDEN | Kunden
F KUNR   C  8 | Kundennummer
F NAME   C 20 | Name
I KUNR | UPPER(KUNR) | Nummer
)",
              kPosten});
    fsys::path base = root / "base";
    const auto before = snapshot(base);

    struct Case {
        const char* name;
        const char* failingStep;  // nullptr: none injected
        bool holdOpen;            // another work area holds the table
        bool holdArchive;
        bool create;
        std::string expected;     // the result starts with it
    } cases[] = {
        {"table in use", nullptr, true, false, true, "in Benutzung"},
        {"table in use, reorganisation", nullptr, true, false, false, "in Benutzung"},
        {"archive in use", nullptr, false, true, true, "in Benutzung"},
        {"import fails", "import", false, false, true, "Fehler bei der Anlage!"},
        {"tag fails", "tag", false, false, false, "Fehler bei der Anlage!"},
        {"archive fails", "archive", false, false, true, "Fehler bei der Anlage!"},
        {"replace refused", "replace", false, false, true, "Fehler bei der Anlage!"},
    };
    for (const Case& c : cases) {
        std::string step = c.failingStep ? c.failingStep : "";
        zem::setTableRunStepHook([step](std::string_view s) { return step.empty() || s != step; });
        if (c.holdOpen) {
            ASSERT_TRUE(xb::dbe::DbUseArea(true, "", kunden(), "HOLD", true));
        }
        if (c.holdArchive) {
            ASSERT_TRUE(xb::dbe::DbUseArea(true, "", path("Kunden", "M", "D", true), "HOLD", true));
        }
        std::string r = UtHandle(Value(), "Dstrucd", "KUNDEN", Value(), true, c.create);
        if (c.holdOpen || c.holdArchive) {
            xb::dbe::DbSelectArea("HOLD");
            xb::dbe::DbCloseArea();
        }
        EXPECT_EQ(r.substr(0, c.expected.size()), c.expected) << c.name << ": " << r;
        EXPECT_TRUE(snapshot(base) == before) << c.name;
    }
    zem::setTableRunStepHook({});

    // A key expression that does not evaluate fails the run the same way.
    redefine({R"(@ KUNDEN | Kunden
F KUNR   C  6 | Kundennummer
I BAD | NOSUCHFIELD + 1 | kaputt
)",
              kPosten});
    const auto dictionaryChanged = snapshot(base);
    std::string r = UtHandle(Value(), "Dstrucd", "KUNDEN");
    EXPECT_EQ(r.rfind("Fehler bei der Anlage!", 0), 0u) << r;
    EXPECT_TRUE(snapshot(base) == dictionaryChanged);
}

TEST_F(TableRunTest, MoveFailurePartWayRestoresTheOldFiles)
{
    fill(kunden(), {{{"KUNR", Value("k1")}, {"NOTIZ", Value("memo")}}});
    // The index cannot be moved in (a folder has its name); the table and memo moved before go back.
    fsys::path cdx = fsys::path(kunden()).replace_extension(".CDX");
    fsys::path bak = root / "saved.cdx";
    fsys::rename(cdx, bak);
    fsys::create_directory(cdx);
    fsys::path base = root / "base";
    const auto before = snapshot(base);
    std::string r = UtHandle(Value(), "Dstrucd", "KUNDEN");
    EXPECT_EQ(r.rfind("Fehler bei der Anlage!", 0), 0u) << r;
    EXPECT_TRUE(snapshot(base) == before);
    EXPECT_EQ(shown, std::vector<int>{zem::dictmsg::NotReplaced});
}

// Creating/changing, reorganising and reindexing re-create the table's files: they keep the mode and
// group the files had (a private installation stays private).
TEST_F(TableRunTest, RecreatedFilesKeepTheirModeAndGroup)
{
    fill(kunden(), {{{"KUNR", Value("k1")}, {"NAME", Value("Eins")}, {"NOTIZ", Value("Notiz")}}});
    const fsys::path dir = fsys::path(kunden()).parent_path();
    auto tableFiles = [&] {
        std::vector<fsys::path> files;
        for (const auto& e : fsys::directory_iterator(dir))
            if (xb::upperAscii(e.path().stem().string()) == "KUNDEN")
                files.push_back(e.path());
        return files;
    };
    // Root (as CI runs) can give the files another group; others keep their own.
    const gid_t group = ::geteuid() == 0 ? gid_t(4321) : ::getegid();
    for (const fsys::path& f : tableFiles()) {
        ASSERT_EQ(::chown(f.c_str(), uid_t(-1), group), 0) << f;
        ASSERT_EQ(::chmod(f.c_str(), 0660), 0) << f;
    }
    struct Run {
        const char* what;
        bool create, pack;
    };
    for (Run r : {Run{"Anlegen/Ändern", true, true}, Run{"Reorganisieren", false, true}, Run{"Reindizieren", false, false}}) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(UtHandle(Value(), "Dstrucd", "KUNDEN", Value(), r.pack, r.create), "");
        std::vector<fsys::path> files = tableFiles();
        EXPECT_EQ(files.size(), 3u);
        for (const fsys::path& f : files) {
            struct stat st {};
            ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
            EXPECT_EQ(st.st_mode & 0777, 0660u) << f;
            EXPECT_EQ(st.st_gid, group) << f;
        }
    }
    EXPECT_EQ(records(kunden(), {"KUNR", "NOTIZ"}), std::vector<std::string>{"k1|Notiz"});
}

// A run killed at any moment of its replace leaves the old or the new table, never neither: the next
// open completes what the journal lists. The killed run is a child process that rebuilds the table
// over and over; it is killed at every crash point of the move and at random moments.
TEST_F(TableRunTest, AKilledReplaceLeavesTheOldOrTheNewTable)
{
    fill(kunden(), {{{"KUNR", Value("k1")}, {"NOTIZ", Value("eins")}}, {{"KUNR", Value("k2")}, {"NAME", Value("Zwei")}}});
    const std::vector<std::string> expected{"k1||eins", "k2|Zwei|"};
    std::vector<std::string> steps{"journal", "moved-1", "moved-2", "moved-3"};
    for (int i = 0; i < 60; ++i)
        steps.push_back("");  // a random moment
    std::srand(7);
    for (const std::string& step : steps) {
        SCOPED_TRACE(step.empty() ? "random" : step);
        xb::dbe::DbCloseAll();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            static std::string crashAt;
            crashAt = step;
            xb::dbe::setCrashHook([](const char* at) {
                if (!crashAt.empty() && std::strcmp(at, crashAt.c_str()) == 0)
                    ::raise(SIGKILL);
            });
            for (;;)
                if (!UtHandle(Value(), "Dstrucd", "KUNDEN", Value(), true, true).empty())
                    ::_exit(3);
        }
        int status = 0;
        if (step.empty()) {
            std::this_thread::sleep_for(std::chrono::microseconds(2000 + std::rand() % 30000));
            ::kill(child, SIGKILL);
        } else {
            // The run stops itself at the step; a step it never reaches is a failure, not a hang.
            pid_t done = 0;
            for (int waited = 0; waited < 2000 && (done = ::waitpid(child, &status, WNOHANG)) == 0; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_NE(done, 0) << "the run never reached the step";
            if (done == 0)
                ::kill(child, SIGKILL), status = 0;
        }
        if (status == 0)
            ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run ended by itself";
        // Whatever the moment: the table opens with its records, its index agrees, no journal is left.
        EXPECT_EQ(records(kunden(), {"KUNR", "NAME", "NOTIZ"}), expected);
        EXPECT_TRUE(xb::dbe::checkTable(kunden()).empty());
        EXPECT_FALSE(fsys::exists(kunden() + ".swap"));
        EXPECT_EQ(records(path("Kunden", "M", "D", true), {"KUNR"}), std::vector<std::string>{}) << "the archive too";
        EXPECT_EQ(tags(kunden()), (std::vector<std::string>{"KUNR", "NAME"}));
    }
}

TEST_F(TableRunTest, ReorganisationRepairsADamagedIndex)
{
    fill(kunden(),
         {{{"KUNR", Value("k2")}, {"NAME", Value("Zwei")}}, {{"KUNR", Value("k1")}, {"NAME", Value("Eins")}}});
    fsys::path cdx = fsys::path(kunden()).replace_extension(".CDX");
    {
        std::fstream f(cdx, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0);
        f << std::string(512, '\xff');
    }
    std::string why;
    EXPECT_FALSE(xb::runGuarded([&] { return xb::dbe::DbUseArea(true, "", kunden(), "K", true, true); }, &why));
    EXPECT_FALSE(why.empty());
    xb::dbe::DbCloseAll();
    EXPECT_EQ(UtHandle(Value(), "Dstrucd", "KUNDEN"), "");
    EXPECT_EQ(tags(kunden()), (std::vector<std::string>{"KUNR", "NAME"}));
    EXPECT_EQ(records(kunden(), {"KUNR"}), (std::vector<std::string>{"k2", "k1"}));
}

TEST_F(TableRunTest, MissingStructureAndMissingFile)
{
    EXPECT_EQ(UtHandle(Value(), "Dstrucd", "NIXDA"), "Strukturdatei nicht gefunden NIXDA");
    fsys::remove(path("Posten", "D"));
    fsys::remove(fsys::path(path("Posten", "D")).replace_extension(".CDX"));
    EXPECT_EQ(UtHandle(Value(), "Dstrucd", "POSTEN"), "");
    EXPECT_EQ(shown, std::vector<int>{zem::dictmsg::TableMissing});
}

TEST_F(TableRunTest, WorkFilesCarryUserAndProcess)
{
    // While the run works, its files beside the table are named for this user and this process only.
    std::vector<std::string> seen;
    fsys::path dir = fsys::path(kunden()).parent_path();
    zem::setTableRunStepHook([&](std::string_view step) {
        if (step == "tag")
            for (const auto& e : fsys::directory_iterator(dir))
                if (e.path().filename().string().rfind("TEMP", 0) == 0)
                    seen.push_back(e.path().filename().string());
        return true;
    });
    EXPECT_EQ(UtHandle(Value(), "Dstrucd", "KUNDEN", Value(), true, true), "");
    zem::setTableRunStepHook({});
    ASSERT_FALSE(seen.empty());
    for (const std::string& name : seen)
        EXPECT_EQ(name.rfind("TEMP7_" + std::to_string(::getpid()) + "_", 0), 0u) << name;
}

// What runs left in a folder: the work files of a process that is gone go, with the second names of the
// files it was replacing and its lock file; those of a live process stay, on whatever station it runs (a
// process id says nothing about a process on another machine: these are of ids no process here has),
// and so do work files a move journal still lists, and work files without a lock file (nothing tells
// whose they are).
TEST_F(TableRunTest, LeftWorkFilesGoOnlyWhenTheirProcessIsGone)
{
    const fsys::path dir = fsys::path(kunden()).parent_path();
    struct Group {
        const char* stem;
        bool lockFile, held, journaled;
        bool removed;
    } groups[] = {
        {"TEMP7_4100001_1", true, false, false, true},
        {"TEMP7_4100002_1", true, true, false, false},
        {"TEMP7_4100003_1", true, false, true, false},
        {"TEMP7_4100004_1", false, false, false, false},
        {"TEMP3_4100001_12", true, false, false, true},
    };
    auto groupFiles = [&](const Group& g) {
        std::vector<fsys::path> out{dir / (std::string(g.stem) + ".DBF"), dir / (std::string(g.stem) + ".cdx"),
                                    dir / (std::string("ANDERE.DBF.") + g.stem + ".old")};
        if (g.lockFile)
            out.push_back(dir / (std::string(g.stem) + ".LCK"));
        return out;
    };
    std::vector<std::unique_ptr<LiveProcess>> holders;
    for (const Group& g : groups) {
        for (const fsys::path& f : groupFiles(g))
            std::ofstream(f) << "x";
        if (g.journaled)
            std::ofstream(dir / "ANDERE.DBF.swap") << g.stem << ".DBF\tANDERE.DBF\n";
        // A live process holds the lock file's lock until the test lets it go.
        if (g.held) {
            const fsys::path lock = dir / (std::string(g.stem) + ".LCK");
            holders.push_back(std::make_unique<LiveProcess>([lock] {
                const int fd = ::open(lock.c_str(), O_RDWR);
                return fd >= 0 && xb::dbe::lockRange(fd, 0, 1, true, false);
            }));
            ASSERT_TRUE(holders.back()->ok());
        }
    }
    zem::removeLeftWorkFiles(dir.string());
    for (const Group& g : groups)
        for (const fsys::path& f : groupFiles(g))
            EXPECT_EQ(fsys::exists(f), !g.removed) << f;
    EXPECT_TRUE(fsys::exists(dir / "ANDERE.DBF.swap")) << "the journal is the next open's";
    holders.clear();

    // Let go, the live process's files are left ones too; the journal's stay until it is done.
    EXPECT_EQ(zem::removeLeftWorkFiles(dir.string()), groupFiles(groups[1]).size());
    fsys::remove(dir / "ANDERE.DBF.swap");
    EXPECT_EQ(zem::removeLeftWorkFiles(dir.string()), groupFiles(groups[2]).size());
    EXPECT_TRUE(fsys::exists(groupFiles(groups[3])[0]));
}

// A keyword index builder: notes the selected area's alias when createindex is called.
class KeywordBuilder : public xb::Object {
public:
    std::string className() const override { return "Xfinder"; }
    bool callMethod(std::string_view name, xb::Args, Value& result) override
    {
        if (name != "createindex")
            return false;
        selected = xb::dbe::Alias();
        result = Value(true);
        return true;
    }
    std::string selected;
};

TEST_F(TableRunTest, KeywordIndexExtensionPoint)
{
    fsys::path wrt = fsys::path(kunden()).parent_path() / "kunden.wrt";
    std::ofstream(wrt) << "old";
    auto builder = std::make_shared<KeywordBuilder>();
    static std::string passedAlias;
    static Value made;
    made = Value(builder);
    Value block(xb::makeBlock([](xb::Args a) {
        passedAlias = a.empty() ? "" : a[0].toStr();
        return made;
    }));
    zem::ZemDef().set(zem::ZD::Xfinderarr,
                      Value::array({Value::array({Value("Posten"), Value()}), Value::array({Value("kunden"), block})}));
    EXPECT_EQ(UtHandle(Value(), "Dstrucd", "KUNDEN"), "");
    EXPECT_FALSE(fsys::exists(wrt));
    EXPECT_EQ(passedAlias, "KUNDEN");
    EXPECT_EQ(builder->selected, "KUNDEN");
    made = Value();
}

std::vector<std::string> g_details;
Value recordDetail(xb::Args a)
{
    // ZemDispDetails(text, draw): the text first, then the window's text object.
    bool drawSecond = a.size() > 1 && a[1].toStr() == "draw";
    g_details.push_back(drawSecond ? a[0].toStr() : "?");
    return Value();
}

TEST_F(TableRunTest, ProgressDetailsOfTagsAndPack)
{
    xb::registerFunction("ZEMDISPDETAILS", recordDetail);
    g_details.clear();
    EXPECT_EQ(UtHandle(Value("draw"), "Dstrucd", "KUNDEN"), "");
    EXPECT_EQ(g_details, (std::vector<std::string>{"Packen von Kunden", "Kunden :    1/  2", "Kunden :    2/  2"}));
}

// A thread object that asks to stop after a number of polls.
class StopAfter : public xb::Object {
public:
    explicit StopAfter(int n) : left_(n) {}
    std::string className() const override { return "ZemThread"; }
    bool callMethod(std::string_view name, xb::Args, Value& result) override
    {
        if (name != "Isterminated")
            return false;
        result = Value(--left_ <= 0);
        return true;
    }

private:
    int left_;
};

TEST_F(TableRunTest, PdDatareorgListsStopsAndLogs)
{
    // Only the listed table, in any case; the protocol names it as stored.
    EXPECT_TRUE(zem::PdDatareorg(Value(), Value::array({Value("kunden")})));
    // Every table of Dstrucd; stopped after the first one.
    EXPECT_FALSE(zem::PdDatareorg(Value(std::make_shared<StopAfter>(1)), Value()));

    EXPECT_EQ(runErrorRows(path("RunError", "C")),
              (std::vector<std::string>{"Reorganisiert/D /KUNDEN  \r\n", "Reorganisiert/D /KUNDEN  \r\nAbbruch!"}));
}

TEST_F(TableRunTest, WorklistOneEntryPerTableInMarkOrder)
{
    ASSERT_TRUE(xb::dbe::DbUseArea(true, "", path("Dstrucd", "S"), "DL", true, true));
    std::vector<uint32_t> marks;
    for (uint32_t r = xb::dbe::LastRec(); r >= 1; --r)
        marks.push_back(r);  // POSTEN's records come last in the file: marked first
    EXPECT_EQ(zem::dictWorklist("DL", marks), (std::vector<std::string>{"POSTEN  ", "KUNDEN  "}));
    xb::dbe::DbGoto(1);
    EXPECT_EQ(zem::dictWorklist("DL", {}), std::vector<std::string>{"KUNDEN  "});
    xb::dbe::DbCloseArea();
}

// Stand-ins of the mask registry and the browse lookup for the runs started from the dictionary list.
bool g_listOpen = false;
Value g_window, g_browse;
Value fakeMskGet(xb::Args) { return g_listOpen ? g_window : Value(); }
Value fakeTbGet(xb::Args) { return g_listOpen ? g_browse : Value(); }

TEST_F(TableRunTest, RunsFromTheDictionaryList)
{
    xb::registerFunction("MSKGET", fakeMskGet);
    xb::registerFunction("TBGET", fakeTbGet);
    g_listOpen = false;

    // Without the list open the run says so and does nothing.
    zem::UtReorgFile();
    EXPECT_EQ(shown, (std::vector<int>{zem::dictmsg::ReorgQuestion, 2}));

    // With the list: the tables of the marked records, each once, in the order of the first mark.
    ASSERT_TRUE(xb::dbe::DbUseArea(true, "", path("Dstrucd", "S"), "DL", true, true));
    std::vector<Value> marks;
    uint32_t kundenField = 0, postenTable = 0;
    for (xb::dbe::DbGoTop(); !xb::dbe::Eof(); xb::dbe::DbSkip()) {
        std::string key = xb::dbe::FieldGet("DBNAME").toStr() + xb::dbe::FieldGet("GEN").toStr();
        if (key == "KUNDEN  F" && !kundenField)
            kundenField = xb::dbe::RecNo();
        if (key == "POSTEN  @")
            postenTable = xb::dbe::RecNo();
    }
    xb::dbe::DbGoto(kundenField);
    auto window = std::make_shared<xb::DataObject>();
    window->setMember("ObjAlias", Value("DL"));
    auto browse = std::make_shared<xb::DataObject>();
    browse->setMember("MarkArrTb", Value::array({Value(double(postenTable)), Value(double(kundenField)),
                                                 Value(double(postenTable))}));
    g_window = Value(window);
    g_browse = Value(browse);
    g_listOpen = true;
    shown.clear();
    zem::UtCreateFile();
    g_listOpen = false;
    EXPECT_EQ(shown, (std::vector<int>{zem::dictmsg::CreateQuestion, zem::dictmsg::RunDone})) << "ends with a word";
    EXPECT_EQ(xb::dbe::RecNo(), kundenField);  // the list is back on its record
    xb::dbe::DbCloseArea();
    EXPECT_EQ(runErrorRows(path("RunError", "C")),
              std::vector<std::string>{"Angelegt/P /POSTEN  \r\nKUNDEN  \r\n"});
    EXPECT_EQ(tags(kunden()), (std::vector<std::string>{"KUNR", "NAME"}));
}

}  // namespace
}  // namespace dicttest
