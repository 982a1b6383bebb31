/*
 * Checks the ODBC layer from two sides: tables of cases for the plain text and number helpers, and
 * live statements against a SQLite file reached through the ODBC driver. The fixture gives each
 * live test its own temporary database and an open connection, and every test creates the tables
 * it needs before using them. Setup statements go through run and reads through select, while the
 * tests call the connection directly where a failure, a row count or an early stop is the point.
 * The last test reaches the same database through DacSession, whose methods are called by name
 * with Values as arguments.
 */
#include "platform/odbc/dacsession.h"
#include "platform/odbc/odbc.h"
#include "platform/odbc/tests/sqlitedriver.h"
#include "platform/testsupport/tempdir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <limits>
#include <thread>

using xb::Date;
using xb::Value;
using namespace xb::odbc;

namespace {

namespace fsys = std::filesystem;

// A fresh SQLite database in a temporary directory, connected.
class OdbcTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so a missing driver is reported
    // once with its own message and not as a string of failing statements.
    void SetUp() override
    {
        ASSERT_FALSE(odbctest::sqliteOdbcDriver().empty()) << odbctest::kNoDriver;
        Error error;
        ASSERT_TRUE(db.connect(connectString(), &error)) << error.text();
    }
    // Runs even when SetUp failed before connecting, so it relies on disconnect being harmless on
    // a closed connection.
    void TearDown() override
    {
        db.disconnect();
    }

    // Gives the same database file on every call within a test, which lets a second connection or
    // a reconnect find the tables already created.
    std::string connectString() const { return odbctest::sqliteConnect((dir / "test.db").string()); }

    // ASSERT_TRUE returns only from this helper, not from the calling test. A failed statement
    // marks the test as failed, but the lines after the call still run.
    void run(std::string_view sql, std::vector<Value> params = {})
    {
        ResultSet r;
        Error error;
        ASSERT_TRUE(db.execute(sql, params, r, &error)) << sql << ": " << error.text();
    }

    // Uses EXPECT_TRUE because gtest's fatal ASSERT macros need a function returning void. After a
    // failure the result is still returned and may hold no rows, so check the size before indexing
    // when the row count is in doubt.
    ResultSet select(std::string_view sql, std::vector<Value> params = {})
    {
        ResultSet r;
        Error error;
        EXPECT_TRUE(db.execute(sql, params, r, &error)) << sql << ": " << error.text();
        return r;
    }

    void createArticles()
    {
        // Between them the columns produce every type letter: C for name, N for preis and menge, D
        // for datum and geaendert, L for aktiv, M for notiz.
        run("CREATE TABLE artikel (name VARCHAR(30), preis NUMERIC(10,2), menge INTEGER, datum DATE, "
            "geaendert DATETIME, aktiv BIT, notiz TEXT)");
    }

    // The order of these members matters. dir is initialised from tmp_, so it must come after it,
    // and members are destroyed in reverse, so db is gone before the directory object that holds
    // its file.
    oxa::test::TempDir tmp_{"oxa-odbc"};
    fsys::path dir = tmp_.path();
    Connection db;
};

}  // namespace

TEST(OdbcText, DriverConnectStringDropsTheEnginePiece)
{
    // The key is matched in any case and with blanks around it, and a trailing semicolon
    // disappears. Braces protect their content: in "PWD={a;DBE=b};UID=sa" the inner semicolon does
    // not split the piece, so the DBE inside the password stays.
    struct Case {
        const char* given;
        const char* expected;
    } cases[] = {
        {"DBE=ODBCDBE;DRIVER=SQL Server;SERVER=10.0.0.5", "DRIVER=SQL Server;SERVER=10.0.0.5"},
        {"DRIVER=x;dbe=odbcdbe;DATABASE=y", "DRIVER=x;DATABASE=y"},
        {" DBE = ODBCDBE ;DSN=zem", "DSN=zem"},
        {"DSN=zem;", "DSN=zem"},
        {"DRIVER={SQLite;3};DATABASE=a.db", "DRIVER={SQLite;3};DATABASE=a.db"},
        {"PWD={a;DBE=b};UID=sa", "PWD={a;DBE=b};UID=sa"},
        {"DBE=ODBCDBE", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(driverConnectString(c.given), c.expected) << c.given;
}

TEST(OdbcText, TextFromDriverTakesUtf8OrWindows1252)
{
    // In "M\xFCller" the byte FC cannot start a UTF-8 sequence, so the text is read as
    // Windows-1252, where FC is ü and 80 is €. The literal with \x9F is split before "e" because e
    // is a hex digit and would otherwise be taken into the escape.
    struct Case {
        const char* bytes;
        const char* expected;
    } cases[] = {
        {"Meyer", "Meyer"},
        {"M\xC3\xBCller Stra\xC3\x9F" "e", "Müller Straße"},  // valid UTF-8 stays
        {"M\xFCller", "Müller"},                              // a lone ü byte is Windows-1252
        {"Preis 5 \x80", "Preis 5 €"},
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                     // the replacement character itself is UTF-8
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textFromDriver(c.bytes), c.expected) << c.bytes;
}

TEST(OdbcText, NumberFromDriverKeepsLengthAndDecimals)
{
    struct Case {
        const char* text;
        bool ok;
        double number;
    } cases[] = {
        {"1234.50", true, 1234.5},
        {"-0.05", true, -0.05},
        {"+7", true, 7},
        {"  42.00  ", true, 42},
        {".5", true, 0.5},
        {"12,50", false, 0},  // a decimal comma is no ODBC number text
        {"", false, 0},
        {"abc", false, 0},
        {"1.5x", false, 0},
    };
    for (const Case& c : cases) {
        // Starts with a recognisable text so that a rejected input can be shown to leave the
        // output value untouched.
        Value v("unchanged");
        EXPECT_EQ(numberFromDriver(c.text, 12, 2, v), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(v.toStr(), "unchanged") << c.text;
            continue;
        }
        // Width and decimals come from the arguments 12 and 2, not from the text: ".5" becomes 0.5
        // with width 12 and two decimals, just as "1234.50" does.
        ASSERT_TRUE(v.isNumeric()) << c.text;
        EXPECT_DOUBLE_EQ(v.asNum(), c.number) << c.text;
        EXPECT_EQ(v.width(), 12) << c.text;
        EXPECT_EQ(v.decimals(), 2) << c.text;
    }
}

TEST_F(OdbcTest, ParametersRoundTripWithTypesAndNull)
{
    createArticles();
    run("INSERT INTO artikel VALUES (?, ?, ?, ?, ?, ?, ?)",
        {Value("Müller – Größe ½"), Value(12.5, 10, 2), Value(42), Value(Date::fromYmd(2024, 2, 29)),
         Value(Date::fromYmd(2023, 12, 31)), Value(true), Value("Zeile 1\nZeile 2")});
    run("INSERT INTO artikel VALUES (?, ?, ?, ?, ?, ?, ?)",
        {Value(), Value(), Value(), Value(Date()), Value(), Value(false), Value()});

    // SQLite sorts NULL below every number, so descending order on menge puts the filled row (42)
    // at index 0 and the row of NULLs at index 1. The checks below depend on that.
    ResultSet r = select("SELECT name, preis, menge, datum, geaendert, aktiv, notiz FROM artikel ORDER BY menge DESC");
    ASSERT_EQ(r.rows.size(), 2u);
    // The entries must stand in the order of the select list, since index i picks the column, the
    // value of the first row and the value of the second row alike.
    struct ColumnCase {
        const char* name;
        char type;
        Value first;
    } cases[] = {
        {"name", 'C', Value("Müller – Größe ½")},
        {"preis", 'N', Value(12.5)},
        {"menge", 'N', Value(42)},
        {"datum", 'D', Value(Date::fromYmd(2024, 2, 29))},
        {"geaendert", 'D', Value(Date::fromYmd(2023, 12, 31))},
        {"aktiv", 'L', Value(true)},
        {"notiz", 'M', Value("Zeile 1\nZeile 2")},
    };
    ASSERT_EQ(r.columns.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const ColumnCase& c = cases[i];
        EXPECT_EQ(r.columns[i].name, c.name);
        EXPECT_EQ(r.columns[i].type, c.type) << c.name;
        const Value& got = r.rows[0][i];
        ASSERT_EQ(got.type(), c.first.type()) << c.name;
        EXPECT_TRUE(got.identical(c.first)) << c.name;
        // NULL, and the empty date sent as NULL, come back as NIL; the logical false is a value.
        if (c.type == 'L')
            EXPECT_TRUE(r.rows[1][i].identical(Value(false))) << c.name;
        else
            EXPECT_TRUE(r.rows[1][i].isNil()) << c.name << " is " << r.rows[1][i].typeName();
    }
    EXPECT_EQ(r.columns[2].len, 11);
    EXPECT_EQ(r.rows[0][2].decimals(), 0);
}

TEST_F(OdbcTest, TextInTheStatementAndNumbersInSql)
{
    run("CREATE TABLE t (k INTEGER, s VARCHAR(20), x DOUBLE)");
    run("INSERT INTO t VALUES (1, 'Äpfel', -0.25), (2, 'Bäcker', 1e10), (3, 'Öl', 0)");
    // The pattern %l matches "Äpfel" and "Öl" but not "Bäcker", so rows 1 and 3 come back in the
    // order of k. The computed column of the second one is 3 * 2 = 6, and its name is the alias.
    ResultSet r = select("SELECT s, x, k * 2 AS doppelt FROM t WHERE s LIKE ? ORDER BY k", {Value("%l")});
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0][0].toStr(), "Äpfel");
    EXPECT_DOUBLE_EQ(r.rows[0][1].toNum(), -0.25);
    EXPECT_EQ(r.rows[1][0].toStr(), "Öl");
    EXPECT_EQ(r.columns[2].name, "doppelt");
    EXPECT_EQ(r.rows[1][2].toNum(), 6);

    // A value compared through a parameter stays a literal, quote and all.
    run("INSERT INTO t VALUES (4, ?, 0)", {Value("O'Brien; DROP TABLE t")});
    // Finding the row with k = 4 shows that the text was stored unchanged and also that table t
    // still exists.
    r = select("SELECT k FROM t WHERE s = ?", {Value("O'Brien; DROP TABLE t")});
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0].toNum(), 4);
}

// Long texts are read in pieces; a piece may end inside a character.
TEST_F(OdbcTest, TextsOfEveryLength)
{
    run("CREATE TABLE t (k INTEGER, s TEXT)");
    // Mixes one-byte x with two-byte ä: each group of seven characters takes 13 bytes, an odd
    // number, so the ä start at odd offsets in one group and at even offsets in the next. In all,
    // 715 x and 4286 ä make 9287 bytes.
    std::string umlauts;
    for (int i = 0; i < 5001; ++i)
        umlauts += i % 7 == 0 ? "x" : "ä";
    // 70004 bytes with a distinct ending, so a lost or misplaced tail would show in the
    // comparison.
    std::string longest(70000, 'z');
    longest += "Ende";  // appended, not concatenated: GCC 12 warns falsely on operator+ with a temporary here
    // The index of a case is stored as k, and the ORDER BY k below brings the rows back in the
    // order of this array.
    const std::string cases[] = {"", " ", std::string(4095, 'a'), std::string(4096, 'b'), umlauts, longest};
    for (size_t i = 0; i < std::size(cases); ++i)
        run("INSERT INTO t VALUES (?, ?)", {Value(int(i)), Value(cases[i])});
    ResultSet r = select("SELECT s FROM t ORDER BY k");
    ASSERT_EQ(r.rows.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Stops the test on a value that is not a string before asStr is used on it.
        ASSERT_TRUE(r.rows[i][0].isString()) << "case " << i;
        EXPECT_EQ(r.rows[i][0].asStr(), cases[i]) << "case " << i;
    }
}

TEST_F(OdbcTest, RowCountAndEarlyStop)
{
    run("CREATE TABLE t (k INTEGER)");
    for (int i = 1; i <= 5; ++i)
        run("INSERT INTO t VALUES (?)", {Value(i)});
    ResultSet changed;
    // Of the values 1 to 5 only 3, 4 and 5 are greater than 2, hence a row count of 3. An UPDATE
    // yields no result columns.
    ASSERT_TRUE(db.execute("UPDATE t SET k = k + 10 WHERE k > ?", std::vector<Value>{Value(2)}, changed));
    EXPECT_EQ(changed.rowCount, 3);
    EXPECT_TRUE(changed.columns.empty());

    int seen = 0;
    std::vector<Column> columns;
    // The first row makes seen 1 and returns true, the second makes it 2 and returns false, which
    // ends the fetch with three rows unread. The query still counts as successful and the columns
    // are filled in. A null rowCount means the caller does not want it.
    ASSERT_TRUE(db.query("SELECT k FROM t ORDER BY k", {}, [&](const Row&) { return ++seen < 2; }, &columns,
                         nullptr));
    EXPECT_EQ(seen, 2);
    ASSERT_EQ(columns.size(), 1u);
    // The connection is free again for the next statement.
    EXPECT_EQ(select("SELECT COUNT(*) FROM t").rows[0][0].toNum(), 5);
}

TEST_F(OdbcTest, FailuresCarryTheDiagnosticAndChangeNothing)
{
    run("CREATE TABLE t (k INTEGER, s VARCHAR(10))");
    run("INSERT INTO t VALUES (1, 'a')");
    // operation names the step that failed: "execute" when the statement itself is refused,
    // "parameter 2" when the second value cannot be bound. Markers are counted from 1, and arrays,
    // objects and non-finite numbers are refused as parameters.
    struct Case {
        const char* sql;
        std::vector<Value> params;
        const char* operation;
        const char* inText;
    } cases[] = {
        {"SELEC * FROM t", {}, "execute", "syntax error"},
        {"SELECT * FROM fehlt", {}, "execute", "no such table: fehlt"},
        {"INSERT INTO t VALUES (?, ?)", {Value(2), Value::array({Value(1)})}, "parameter 2", "Array"},
        {"INSERT INTO t VALUES (?, ?)", {Value(2), Value(std::numeric_limits<double>::infinity())},
         "parameter 2", "not finite"},
        {"INSERT INTO t VALUES (?, ?)", {Value(3), Value(std::make_shared<xb::DataObject>())}, "parameter 2",
         "Object"},
    };
    for (const Case& c : cases) {
        ResultSet r;
        Error error;
        EXPECT_FALSE(db.execute(c.sql, c.params, r, &error)) << c.sql;
        EXPECT_EQ(error.operation, c.operation) << c.sql;
        EXPECT_NE(error.text().find(c.inText), std::string::npos) << c.sql << " gave " << error.text();
        EXPECT_FALSE(error.diagnostics.empty()) << c.sql;
    }
    // Only the row inserted at the start is left, so the refused inserts with k = 2 and k = 3
    // wrote nothing, although their first parameter was valid.
    ResultSet r = select("SELECT k, s FROM t");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][1].toStr(), "a");
}

TEST_F(OdbcTest, ConnectFailuresAndClosedConnection)
{
    // "DBE=ODBCDBE" consists of nothing but the engine piece, so no connection string remains for
    // the driver manager and the error has to say it is empty.
    struct Case {
        std::string connect;
        const char* inText;
    } cases[] = {
        {"DRIVER=/nicht/da/libfehlt.so;DATABASE=x.db", ""},
        {"DBE=ODBCDBE", "empty"},
        {"DSN=OxaGibtEsNicht", ""},
    };
    for (const Case& c : cases) {
        Connection other;
        Error error;
        EXPECT_FALSE(other.connect(c.connect, &error)) << c.connect;
        EXPECT_FALSE(other.isConnected()) << c.connect;
        EXPECT_EQ(error.operation, "connect") << c.connect;
        EXPECT_FALSE(error.diagnostics.empty()) << c.connect;
        EXPECT_NE(error.text().find(c.inText), std::string::npos) << error.text();
    }

    db.disconnect();
    EXPECT_FALSE(db.isConnected());
    ResultSet r;
    Error error;
    EXPECT_FALSE(db.execute("SELECT 1", r, &error));
    EXPECT_NE(error.text().find("not connected"), std::string::npos);
    db.disconnect();  // a second disconnect is harmless
    // The same object can connect again after being closed, and the fixture's TearDown then closes
    // it.
    EXPECT_TRUE(db.connect(connectString(), &error)) << error.text();
    EXPECT_TRUE(db.isConnected());
}

TEST_F(OdbcTest, TransactionCommitAndRollback)
{
    run("CREATE TABLE t (k INTEGER)");
    ASSERT_TRUE(db.beginTransaction());
    run("INSERT INTO t VALUES (1)");
    ASSERT_TRUE(db.rollback());
    // The row was inserted inside the transaction, so a count of 0 shows that the rollback undid
    // it and that the connection still takes statements.
    EXPECT_EQ(select("SELECT COUNT(*) FROM t").rows[0][0].toNum(), 0);

    ASSERT_TRUE(db.beginTransaction());
    run("INSERT INTO t VALUES (2)");
    ASSERT_TRUE(db.commit());
    // Back in auto-commit: a second connection sees the row.
    Connection other;
    // db would see its own insert even before a commit, so only a separate connection can show
    // that the row was really committed.
    ASSERT_TRUE(other.connect(connectString()));
    ResultSet r;
    ASSERT_TRUE(other.execute("SELECT k FROM t", r));
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0].toNum(), 2);
}

// Threads sharing one connection run their statements one after the other; the driver's handles are
// not made for concurrent use.
TEST_F(OdbcTest, ThreadsShareOneConnection)
{
    run("CREATE TABLE t (thread INTEGER, k INTEGER)");
    constexpr int kThreads = 4, kRows = 50;
    std::vector<std::thread> threads;
    // Atomic because all worker threads add to it; the checks on the result wait until they have
    // finished.
    std::atomic<int> failures{0};
    // t is captured by value because the loop goes on changing it while the threads run;
    // everything else is shared by reference.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread counts only the rows carrying its own number, so after inserting row k
            // it must find exactly k + 1, whatever the other threads have written meanwhile. The
            // single r is reused, so the SELECT must not leave anything of the INSERT in it.
            for (int k = 0; k < kRows; ++k) {
                ResultSet r;
                if (!db.execute("INSERT INTO t VALUES (?, ?)", std::vector<Value>{Value(t), Value(k)}, r))
                    ++failures;
                if (!db.execute("SELECT COUNT(*) FROM t WHERE thread = ?", std::vector<Value>{Value(t)}, r) ||
                    r.rows.size() != 1 || r.rows[0][0].toNum() != k + 1)
                    ++failures;
            }
        });
    // Joining comes before the checks and before the captured locals go out of scope, since the
    // threads use them by reference.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures, 0);
    // 4 threads with 50 rows each leave 200 rows, so no insert was lost.
    EXPECT_EQ(select("SELECT COUNT(*) FROM t").rows[0][0].toNum(), kThreads * kRows);
}

TEST_F(OdbcTest, SessionObjectForStoredTexts)
{
    run("CREATE TABLE t (k INTEGER, s VARCHAR(10))");
    auto session = std::make_shared<DacSession>(connectString());
    ASSERT_TRUE(session->isConnected()) << session->lastMessage();
    // callMethod returns whether the method name is known; what the method itself achieved is in
    // result. A failing SQL statement therefore still passes the check in here and is judged by
    // its return value.
    auto call = [&](const char* method, std::vector<Value> args = {}) {
        Value result;
        EXPECT_TRUE(session->callMethod(method, args, result)) << method;
        return result;
    };
    // Method names are matched in any case: this one is written isConnected further down, and
    // getproperty reads what setProperty stored under the same number.
    EXPECT_TRUE(call("ISCONNECTED").toBool());
    EXPECT_TRUE(call("setProperty", {Value(65547), Value(true)}).isNil());
    EXPECT_TRUE(call("getproperty", {Value(65547)}).toBool());

    // The statement's parameters travel as one array in the second argument, bound to the ?
    // markers in order. The return value is the number of rows changed, here 1.
    EXPECT_EQ(call("executeStatement", {Value("INSERT INTO t VALUES (?, ?)"),
                                        Value::array({Value(1), Value("Köln")})})
                  .toNum(),
              1);
    EXPECT_EQ(call("getLastMessage").toStr(), "");
    // -1 reports the failure, and the driver's text has to be fetched separately with
    // getLastMessage.
    EXPECT_EQ(call("executeStatement", {Value("INSERT INTO fehlt VALUES (1)")}).toNum(), -1);
    EXPECT_NE(call("getLastMessage").toStr().find("no such table"), std::string::npos);
    // A statement that is not a string is also answered with -1, while the unknown method name
    // below makes callMethod itself return false.
    EXPECT_EQ(call("executeStatement", {Value(5)}).toNum(), -1);
    Value ignored;
    EXPECT_FALSE(session->callMethod("gibtsnicht", {}, ignored));

    ResultSet r;
    // Reads through the session's C++ call what was written through callMethod; both work on the
    // same connection.
    ASSERT_TRUE(session->execute("SELECT s FROM t", {}, r));
    // at() throws when the row is missing, which gtest reports as a failure, where plain indexing
    // would be undefined behaviour.
    EXPECT_EQ(r.rows.at(0).at(0).toStr(), "Köln");
    EXPECT_EQ(call("getLastMessage").toStr(), "");

    call("disconnect");
    EXPECT_FALSE(call("isConnected").toBool());

    // A failed connect in the constructor does not throw. The object exists unconnected, and its
    // message names the operation "connect".
    DacSession failed("DRIVER=/nicht/da.so");
    EXPECT_FALSE(failed.isConnected());
    EXPECT_NE(failed.lastMessage().find("connect"), std::string::npos);
}
