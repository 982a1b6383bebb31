/*
 * Runs the shared database session of the global ZemDef context against SQLite databases in a
 * temporary directory. ZemopenDacsession connects, or only counts one more user when a session is
 * there, and ZemEndDacSession takes a user off. The tests judge both by the object kept under
 * ZD::DacSession and the number under ZD::DacSessionCounter. As the context outlives a test, the
 * fixture and the table-driven cases reset it with Initclass and then set the path again, after
 * closing whatever connection the run before left open.
 */
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/odbcsession.h"
#include "WFUNX/shell/shell.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/registry.h"
#include "platform/odbc/dacsession.h"
#include "platform/odbc/tests/sqlitedriver.h"
#include "platform/os/os.h"
#include "platform/testsupport/tempdir.h"
#include "platform/tools/tools.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace zem;
using xb::Value;

namespace {

namespace fsys = std::filesystem;

// An installation below a temporary base path with a CONFIG directory and two SQLite databases.
class OdbcSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp and keeps the test body from running, so a machine
        // without the driver reports that one reason and not a row of failed connections.
        ASSERT_FALSE(odbctest::sqliteOdbcDriver().empty()) << odbctest::kNoDriver;
        xb::registerToolsFunctions();
        xb::os::registerOsFunctions();
        registerShellFunctions();
        ZemDef().Initclass();
        fsys::create_directories(base / "CONFIG");
        // Set after Initclass, because the reset puts the context's members back; the cases that
        // reset it again repeat this line for the same reason.
        ZemDef().set(ZD::PAth, base.string());
    }
    void TearDown() override
    {
        // A test may end, or fail halfway, with the connection open. It is closed through the
        // object itself before the reset below lets go of it.
        Value session = ZemDef().get(ZD::DacSession);
        Value ignored;
        if (session.isObject())
            session.asObject()->callMethod("disconnect", {}, ignored);
        ZemDef().Initclass();
    }

    std::string database(const char* name) const { return odbctest::sqliteConnect((base / name).string()); }
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // and the next ZemopenDacsession reads the whole text. An earlier text is replaced.
    void writeConfig(const std::string& text) { std::ofstream(GenFname("DACSESSION", "C", "T")) << text; }

    xb::odbc::DacSession* session() const
    {
        // Null stands both for no session and for an object of another type. The pointer is only
        // borrowed from the object in the context, so tests ask for it again after a call that may
        // have removed it.
        Value v = ZemDef().get(ZD::DacSession);
        return v.isObject() ? dynamic_cast<xb::odbc::DacSession*>(v.asObject().get()) : nullptr;
    }
    double count() const { return ZemDef().getNum(ZD::DacSessionCounter); }

    oxa::test::TempDir tmp_{"oxa-odbcsession"};
    fsys::path base = tmp_.path();
};

}  // namespace

TEST_F(OdbcSessionTest, CountingOpenAndEnd)
{
    enum Kind { Open, End };
    struct Step {
        Kind kind;
        std::string connect;  // "" passes NIL
        bool result;
        double count;
        bool connected;
    };
    const std::string good = database("a.db");
    // Names a driver library that does not exist, so connecting with it must fail. In the third
    // case it still yields true, which shows that the string is not tried while a session is
    // there.
    const std::string bad = "DRIVER=/nicht/da/libfehlt.so;DATABASE=x.db";
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"two calls and one end leave it open with one user",
         {{Open, good, true, 1, true}, {Open, good, true, 2, true}, {End, "", true, 1, true}}},
        {"a failing first call, then a good one counts one",
         {{Open, bad, false, 0, false}, {Open, good, true, 1, true}}},
        {"another string while connected only counts",
         {{Open, good, true, 1, true}, {Open, bad, true, 2, true}, {Open, database("b.db"), true, 3, true}}},
        {"the last end disconnects, the next call connects anew",
         {{Open, good, true, 1, true}, {End, "", true, 0, false}, {End, "", true, -1, false},
          {Open, good, true, 0, true}}},
    };
    for (const Case& c : cases) {
        // Every case starts from a count of 0 and no session; otherwise the three users left by
        // the third case would be added to the numbers expected in the fourth.
        ZemDef().Initclass();
        ZemDef().set(ZD::PAth, base.string());
        Value first;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            std::string where = std::string(c.name) + ", step " + std::to_string(i + 1);
            if (s.kind == Open)
                EXPECT_EQ(ZemopenDacsession(s.connect.empty() ? Value() : Value(s.connect)), s.result) << where;
            else
                ZemDef().ZemEndDacSession();
            EXPECT_EQ(count(), s.count) << where;
            // Fatal on purpose: the lines below use the session, and after a wrong state the
            // remaining steps would tell nothing.
            ASSERT_EQ(session() != nullptr, s.connected) << where;
            if (!session())
                continue;
            EXPECT_TRUE(session()->isConnected()) << where;
            EXPECT_TRUE(session()->getProperty(kDacSessionProperty).toBool()) << where;
            // While the connection stays open it is the same object: no call reconnects.
            if (first.isNil()) {
                first = ZemDef().get(ZD::DacSession);
            } else if (s.kind == Open && s.count > 1) {
                // Only openings that expect more than one user are compared. The one after a
                // disconnect rightly makes a new object: the last step of the fourth case expects
                // 0 and is left out.
                EXPECT_TRUE(first.identical(ZemDef().get(ZD::DacSession))) << where;
            }
        }
        Value v = ZemDef().get(ZD::DacSession);
        Value ignored;
        if (v.isObject())
            v.asObject()->callMethod("disconnect", {}, ignored);
    }
}

TEST_F(OdbcSessionTest, DefaultStringComesFromTheConfiguration)
{
    // One flag drives three checks: a good text gives true, a session and a count of 1, a bad one
    // false, no session and 0. In "blank line" a usable string stands in the second line and must
    // not be found; the "DBE=" piece, the CR and the byte-order mark must not disturb a good one.
    struct Case {
        const char* name;
        bool writeFile;
        std::string content;
        bool result;
    } cases[] = {
        {"no file", false, "", false},
        {"empty file", true, "", false},
        {"blank line", true, "   \n" + database("c.db"), false},
        {"one line", true, database("c.db") + "\n", true},
        {"engine piece and CR", true, "DBE=ODBCDBE;" + database("c.db") + "\r\n", true},
        {"byte-order mark", true, "\xEF\xBB\xBF" + database("c.db"), true},
        {"not a connection string", true, "Hier steht nichts Brauchbares", false},
    };
    for (const Case& c : cases) {
        ZemDef().Initclass();
        ZemDef().set(ZD::PAth, base.string());
        // Takes away the text of the case before, so that a case which writes no file cannot
        // connect with an old one.
        fsys::remove(GenFname("DACSESSION", "C", "T"));
        if (c.writeFile)
            writeConfig(c.content);
        EXPECT_EQ(ZemopenDacsession(), c.result) << c.name;
        EXPECT_EQ(session() != nullptr, c.result) << c.name;
        EXPECT_EQ(count(), c.result ? 1 : 0) << c.name;
        if (session())
            session()->disconnect();
    }
    // An empty text counts as no string.
    ZemDef().Initclass();
    ZemDef().set(ZD::PAth, base.string());
    writeConfig(database("d.db"));
    EXPECT_TRUE(ZemopenDacsession(Value("  ")));
    // The argument is blank and names no database, so d.db can only have come from the string in
    // the configuration file.
    EXPECT_TRUE(fsys::exists(base / "d.db"));
}

TEST_F(OdbcSessionTest, StoredTextsReachTheSharedConnection)
{
    writeConfig(database("e.db"));
    Value args[] = {Value()};
    // Called by its registered name with one NIL, the way macro code reaches it, so the
    // registration and the default string are tested along with the connection.
    Value result = xb::callFunction("ZemopenDacsession", args);
    ASSERT_TRUE(result.isLogical());
    ASSERT_TRUE(result.asBool());

    xb::odbc::DacSession* s = session();
    ASSERT_NE(s, nullptr);
    xb::odbc::ResultSet r;
    ASSERT_TRUE(s->execute("CREATE TABLE kunden (name VARCHAR(20), umsatz NUMERIC(10,2), seit DATE)", {}, r));
    // This row goes in through parameters, the next one as literals in the statement, so umlauts
    // are checked on both ways into the database.
    std::vector<Value> row = {Value("Jürgen Weiß"), Value(1234.5, 10, 2), Value(xb::Date::fromYmd(1999, 12, 31))};
    ASSERT_TRUE(s->execute("INSERT INTO kunden VALUES (?, ?, ?)", row, r)) << s->lastMessage();
    ASSERT_TRUE(s->execute("INSERT INTO kunden VALUES ('Ärger GmbH', NULL, NULL)", {}, r)) << s->lastMessage();
    // SQLite compares bytes by default: "J" is ASCII and sorts before the first byte of "Ä", so
    // Jürgen is row 0 and the row with the two NULLs is row 1.
    ASSERT_TRUE(s->execute("SELECT name, umsatz, seit FROM kunden ORDER BY name", {}, r));
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0][0].toStr(), "Jürgen Weiß");
    EXPECT_EQ(r.rows[0][1].toNum(), 1234.5);
    EXPECT_EQ(r.rows[0][2].toDate(), xb::Date::fromYmd(1999, 12, 31));
    EXPECT_EQ(r.rows[1][0].toStr(), "Ärger GmbH");
    EXPECT_TRUE(r.rows[1][1].isNil());
    EXPECT_TRUE(r.rows[1][2].isNil());

    // A refused statement leaves its reason in lastMessage and must not cost the connection.
    EXPECT_FALSE(s->execute("SELECT umsatz FROM lieferanten", {}, r));
    EXPECT_NE(s->lastMessage().find("no such table: lieferanten"), std::string::npos) << s->lastMessage();
    EXPECT_TRUE(s->isConnected());
}

// Threads that each take and give back a use of the connection, many times over, leave no user and no
// connection behind: no count is lost and no second connection replaces the first.
TEST_F(OdbcSessionTest, ThreadsOpeningAndEndingTogether)
{
    const std::string good = database("f.db");
    constexpr int kThreads = 4, kRounds = 25;
    // The threads count failures in an atomic and the main thread judges them after the join. In
    // all 4 x 25 = 100 openings must be matched by 100 ends.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                if (!ZemopenDacsession(Value(good)))
                    ++failures;
                // While this thread holds a use, the connection it got stays the context's one.
                Value s = ZemDef().get(ZD::DacSession);
                // The count may be anything from 1 to 4 here, depending on the other threads, but
                // not less than this thread's own use.
                if (!s.isObject() || ZemDef().getNum(ZD::DacSessionCounter) < 1)
                    ++failures;
                xb::odbc::ResultSet r;
                auto* dac = s.isObject() ? dynamic_cast<xb::odbc::DacSession*>(s.asObject().get()) : nullptr;
                // Compared after the statement has run, so a session exchanged by another thread
                // in the meantime would be noticed.
                if (!dac || !dac->execute("SELECT 1", {}, r) || !s.identical(ZemDef().get(ZD::DacSession)))
                    ++failures;
                ZemDef().ZemEndDacSession();
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(session(), nullptr);
}

// A connection that was closed behind the counter's back stays as it is: the call neither counts nor
// reconnects, and reports no failure.
TEST_F(OdbcSessionTest, ClosedConnectionIsNeitherCountedNorReopened)
{
    ASSERT_TRUE(ZemopenDacsession(Value(database("g.db"))));
    Value first = ZemDef().get(ZD::DacSession);
    // Closes the connection directly, without ZemEndDacSession, so the object and the count of 1
    // stay in the context.
    session()->disconnect();
    EXPECT_TRUE(ZemopenDacsession(Value(database("g.db"))));
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(first.identical(ZemDef().get(ZD::DacSession)));
    EXPECT_FALSE(session()->isConnected());
    // One end brings the count from 1 to 0 and removes the object, although its connection was
    // closed before.
    ZemDef().ZemEndDacSession();
    EXPECT_EQ(session(), nullptr);
}
