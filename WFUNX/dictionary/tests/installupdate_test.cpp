// An installation made by an earlier version, brought up to today's install files: the level file names
// the install files as they are; an installation built from the files of an earlier commit (the fixture
// install-6924cca: TASKS.STATUS C 10, no message 2705, the old text of 1516) gets today's messages and
// structures once, keeping every record and value, with one event-log row; an installation made today
// reads as current; a table another station holds is left for the next run.
#include "dictfixture.h"

#include "WFUNX/dictionary/installfile.h"
#include "WFUNX/dictionary/installupdate.h"
#include "WFUNX/dictionary/tablerun.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/messageinstall.h"
#include "WFUNX/testsupport/heldelsewhere.h"

namespace dicttest {
namespace {

fsys::path oldInstall() { return fsys::path(OXA_SOURCE_DIR) / "WFUNX/dictionary/tests/fixtures/install-6924cca"; }

std::string stampFile() { return zem::GenFname("Stand.txt", Value("S"), Value(" "), false, Value("")); }

// The text of message number in the repository's messages.txt.
std::string shippedMessage(char table, int number)
{
    std::ifstream in(repoInstall() / "messages.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::vector<zem::MessageText> texts;
    EXPECT_TRUE(zem::parseMessageTexts(s.str(), texts, nullptr));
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

int level()
{
    zem::InstallLevel l;
    EXPECT_TRUE(zem::readInstallLevel(repoInstall().string(), l, nullptr));
    return l.level;
}

TEST(InstallLevel, TheLevelFileNamesTheInstallFilesAsTheyAre)
{
    zem::InstallLevel l;
    std::string error, fingerprint;
    ASSERT_TRUE(zem::readInstallLevel(repoInstall().string(), l, &error)) << error;
    ASSERT_TRUE(zem::installFingerprint(repoInstall().string(), fingerprint, &error)) << error;
    EXPECT_GE(l.level, 1);
    EXPECT_EQ(l.fingerprint, fingerprint)
        << "The tables' descriptions or the messages of install/ changed: raise the level in install/level.txt to "
        << l.level + 1 << " and give it the fingerprint " << fingerprint
        << ", so that installations made from the earlier files are brought up to them.";
}

using InstallUpdate = DictRuntimeTest;

TEST_F(InstallUpdate, AnInstallationOfAnEarlierCommitIsBroughtUpOnceKeepingItsRecords)
{
    const std::string base = (root / "base").string();
    std::string error;
    ASSERT_TRUE(zem::createInstallation(base, oldInstall().string(), &error)) << error;
    EXPECT_EQ(zem::installationLevel(), 0) << "made before levels were kept";
    const std::string tasks = path("Tasks", "D");
    ASSERT_EQ(fields(tasks).at(10), "STATUS C 10 0");
    // The installation's own field on TASKS, described in its dictionary and holding a value; a record
    // marked deleted.
    ASSERT_TRUE(zem::NeUse(Value("Dstrucd"), Value("DICT"), Value("S")));
    ASSERT_TRUE(xb::dbe::DbAppend());
    xb::dbe::FieldPut("DBNAME", Value("TASKS"));
    xb::dbe::FieldPut("GEN", Value("F"));
    xb::dbe::FieldPut("FELDNAME", Value("NOTIZ"));
    xb::dbe::FieldPut("FELDTYP", Value("C"));
    xb::dbe::FieldPut("FELDLAENGE", Value(20.0));
    xb::dbe::DbCommit();
    zem::NeUse(Value(), Value("DICT"));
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
    EXPECT_EQ(u.from, 0);
    EXPECT_EQ(u.to, level());
    EXPECT_EQ(zem::installationLevel(), level());

    // Today's messages, the new ones and the changed ones.
    EXPECT_EQ(zem::MessLookup("M", 2705).text, shippedMessage('M', 2705));
    EXPECT_EQ(zem::MessLookup("M", 1516).text, shippedMessage('M', 1516));
    EXPECT_EQ(zem::MessLookup("E", 77).text, shippedMessage('E', 77));
    // Today's structure: every record and value as it was, the deleted one still marked, the
    // installation's own field still there.
    const std::vector<std::string> after = fields(tasks);
    EXPECT_NE(std::find(after.begin(), after.end(), "STATUS C 12 0"), after.end()) << ::testing::PrintToString(after);
    EXPECT_EQ(records(tasks, columns), before);
    ASSERT_TRUE(zem::NeUse(Value("Dstrucd"), Value("DICT"), Value("S")));
    zem::DictTable described;
    EXPECT_TRUE(zem::readDictTable("DICT", "TASKS", described));
    zem::NeUse(Value(), Value("DICT"));
    EXPECT_EQ(described.fields.back().name, "NOTIZ");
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
    // Tables new to the installation are there, with their tags.
    EXPECT_EQ(tags(path("Wartikel", "G")), (std::vector<std::string>{"WAAN", "WADREF", "AKNAME", "WAISBN"}));
    EXPECT_EQ(eventRows("auf Stand " + std::to_string(level()) + " gebracht").size(), 1u);

    // Once: a second run finds the installation current and writes nothing.
    const auto files = snapshot(root / "base");
    u = zem::updateInstallation(base, repoInstall().string());
    EXPECT_EQ(u.result, zem::UpdateResult::Current);
    EXPECT_TRUE(u.protocol.empty()) << ::testing::PrintToString(u.protocol);
    EXPECT_TRUE(snapshot(root / "base") == files);
}

// An installation made from today's files, its level erased: a run finds nothing to rebuild or rewrite.
TEST_F(InstallUpdate, AnInstallationOfTodaysFilesHasNothingToBringUp)
{
    const std::string base = (root / "base").string();
    std::string error;
    ASSERT_TRUE(zem::createInstallation(base, repoInstall().string(), &error)) << error;
    EXPECT_EQ(zem::installationLevel(), level());
    fsys::remove(stampFile());
    const zem::InstallationUpdate u = zem::updateInstallation(base, repoInstall().string());
    EXPECT_EQ(u.result, zem::UpdateResult::Updated) << u.error;
    EXPECT_TRUE(u.protocol.empty()) << ::testing::PrintToString(u.protocol);
    EXPECT_EQ(zem::installationLevel(), level());
}

// A station that holds TASKS open, a record of it locked (a station still running the earlier program,
// editing a task): TASKS is left as it was
// and the level stays, the event log names it; once it is let go, the next run brings it up.
TEST_F(InstallUpdate, ATableInUseElsewhereIsLeftForTheNextRun)
{
    const std::string base = (root / "base").string();
    std::string error;
    ASSERT_TRUE(zem::createInstallation(base, oldInstall().string(), &error)) << error;
    zem::ZemDef().set(zem::ZD::NetDelay, Value(0.3));
    const std::string tasks = path("Tasks", "D");
    const std::vector<std::string> columns = {"DATAREFNR", "BEZEICH", "STATUS"};
    const std::vector<std::string> before = records(tasks, columns);
    {
        oxa::test::HeldElsewhere held(tasks, 1);
        ASSERT_TRUE(held.held());
        const zem::InstallationUpdate u = zem::updateInstallation(base, repoInstall().string());
        EXPECT_EQ(u.result, zem::UpdateResult::Incomplete) << ::testing::PrintToString(u.protocol);
        EXPECT_EQ(zem::installationLevel(), 0);
        EXPECT_EQ(fields(tasks).at(10), "STATUS C 10 0");
        const auto rows = eventRows("nicht vollständig auf Stand");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_NE(rows[0].find("TASKS: in Benutzung"), std::string::npos) << rows[0];
        EXPECT_EQ(zem::MessLookup("M", 2705).text, shippedMessage('M', 2705)) << "what could be done is done";
    }
    const zem::InstallationUpdate u = zem::updateInstallation(base, repoInstall().string());
    EXPECT_EQ(u.result, zem::UpdateResult::Updated) << ::testing::PrintToString(u.protocol);
    EXPECT_EQ(u.protocol, std::vector<std::string>{"TASKS: umgebaut"});
    EXPECT_EQ(zem::installationLevel(), level());
    EXPECT_EQ(records(tasks, columns), before);
}

}  // namespace
}  // namespace dicttest
