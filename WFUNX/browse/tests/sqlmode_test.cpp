// SQL mode: task conditions in TasksE run as one query on a SQLite database through the SQLite ODBC driver;
// the browse shows the rows it returns.
#include "WFUNX/browsetools/clipprofiles.h"
#include "WFUNX/browsetools/colprofiles.h"
#include "WFUNX/browse/sqlmode.h"
#include "WFUNX/browse/tests/searchfixture.h"
#include "WFUNX/controls/tests/gallery.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/tasks/zemtasks.h"
#include "platform/odbc/odbc.h"
#include "platform/odbc/tests/sqlitedriver.h"
#include "platform/os/os.h"
#include "platform/value/block.h"
#include "platform/value/object.h"

#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

namespace {

using xb::Value;
using zem::SqlCriterionRow;
using zem::TB;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace fsys = std::filesystem;

// One row of KUNDSQL, with the members in the column order of CREATE TABLE. umsatz is a double so
// that it is bound as a number; the texts are literals and need no owner.
struct Customer {
    const char* name;
    const char* ort;
    const char* plz;
    double umsatz;
};

// In the database's row order.
const Customer kCustomers[] = {
    {"MEYER", "BERLIN", "10115", 50}, {"MEYERHOFF", "HAMBURG", "20095", 150}, {"O'NEIL", "KÖLN", "50667", 100},
    {"SCHULZ", "BERLIN", "", 0},      {"A_B", "BONN", "53111", 10},           {"AXB", "BONN", "53113", 20},
    {"100%IG", "ESSEN", "45127", 30}, {"1000ER", "ESSEN", "45128", 40},
};
// What a run shows when nothing is filtered. Vectors compare in order and the statements have no
// ORDER BY, so this must follow the order of kCustomers; a new customer also changes many of the
// expected lists in the cases below.
const std::vector<std::string> kAll = {"MEYER", "MEYERHOFF", "O'NEIL", "SCHULZ", "A_B", "AXB", "100%IG", "1000ER"};

// The search tests' installation with the customers table added, filled with two customers of its own
// (what the list shows until a query succeeds), and a SQLite database of kCustomers named by
// DACSESSION.TXT.
class SqlModeTest : public searchtest::SearchFixture {
protected:
    std::vector<std::string> fixtureTables() const override { return {"BUECHER.txt", "KUNDSQL.txt"}; }
    // A failed ASSERT in here skips the test body. The driver is checked first, so a machine
    // without it gets kNoDriver as the reason rather than a later connection error.
    void SetUp() override
    {
        ASSERT_FALSE(odbctest::sqliteOdbcDriver().empty()) << odbctest::kNoDriver;
        SearchFixture::SetUp();
        // The condition objects are the selection engine's.
        zem::registerTaskClassFunctions();
        // The column list of a SQL run is the browse tools' (the program registers them at start).
        zem::registerClipProfileFunctions();
        zem::registerColumnProfileFunctions();
        ASSERT_TRUE(zem::NeUse(Value("KUNDSQL"), Value("KUNDSQL")));
        // Neither name occurs in kCustomers, so shownNames() tells at once whether the browse
        // stands on its own table or on a query's result.
        for (const char* name : {"DBF-EINS", "DBF-ZWEI"}) {
            ASSERT_TRUE(dbe::DbAppend());
            dbe::FieldPut("NAME", Value(name));
        }
        dbe::DbCommit();

        connect = odbctest::sqliteConnect((tmp.path() / "kunden.db").string());
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before a run needs the connection string.
        std::ofstream(zem::GenFname("DACSESSION", Value("C"), Value("T"))) << connect << "\n";
        xb::odbc::Connection db;
        ASSERT_TRUE(db.connect(connect));
        xb::odbc::ResultSet ignored;
        ASSERT_TRUE(db.execute("CREATE TABLE KUNDSQL (NAME VARCHAR(20), ORT VARCHAR(20), PLZ VARCHAR(5), "
                               "UMSATZ NUMERIC(12,2))",
                               ignored));
        for (const Customer& c : kCustomers) {
            // Bound values rather than SQL text: the quote in O'NEIL needs no doubling, and the
            // turnover arrives as a number.
            const Value row[] = {Value(c.name), Value(c.ort), Value(c.plz), Value(c.umsatz)};
            ASSERT_TRUE(db.execute("INSERT INTO KUNDSQL VALUES (?, ?, ?, ?)", row, ignored));
        }
    }
    // Also runs after a SetUp that stopped at an ASSERT, so nothing here may count on the database
    // or on connect.
    void TearDown() override
    {
        SearchFixture::TearDown();
        zem::ZemDef().Initclass();
    }

    // The list "T46" over KUNDSQL with its standard columns: name and place.
    std::shared_ptr<XbpZemBrowse> customers(int nr = 46)
    {
        // A second call in the same test puts its browse into the same dialog. The checks are
        // EXPECT because ASSERT cannot be used in a function that returns a value.
        if (!dialog) {
            dialog = std::make_shared<zem::XbpZemDialog>();
            dialog->configure(nullptr, nullptr, {40, 40}, {520, 300}, {}, true);
            dialog->setTitle("Kunden");
            EXPECT_TRUE(dialog->create());
            dialog->m(zem::ZM::ZemMaske) = Value("T46");
        }
        auto b = std::make_shared<XbpZemBrowse>();
        b->m(TB::TBProNr) = Value(nr);
        b->m(TB::TbAlias) = Value("KUNDSQL");
        b->m(TB::DialogObj) = Value(xb::ObjectRef(dialog));
        b->m(TB::TBSearchFile) = Value("KUNDSQL");
        b->m(TB::TBSql) = Value(true);
        // The columns are stored as memo text, not as an array; TbGenColumns below gets them back
        // through MemotoA. A test later compares TbActCols with exactly this text.
        b->m(TB::TbStdCols) = Value(zem::AtoMemo(Value::array({col("NAME", "Name"), col("ORT", "Ort")})));
        b->configure(dialog->drawingArea(), nullptr, {5, 5}, {500, 260}, {}, true);
        EXPECT_TRUE(b->create());
        b->TbGenColumns(Value::array({zem::MemotoA(b->m(TB::TbStdCols).asStr())}), Value(true), Value(false));
        XbpZemBrowse::Register(b);
        browses.push_back(b);
        return b;
    }
    // Field first, heading last: the reverse of the entries in captions().
    static Value col(const char* code, const char* heading) { return Value::array({Value(code), Value(""), Value(heading)}); }

    // The task's conditions as TasksE records; other tasks' rows around them.
    static void writeConditions(const std::string& refNr, const std::vector<SqlCriterionRow>& rows)
    {
        // Opening TasksE changes the selected work area, so the caller's area is noted here and
        // selected again at the end. A failed ASSERT leaves only this helper; the calling test
        // goes on.
        const int previous = dbe::Select();
        ASSERT_TRUE(zem::NeUse(Value("TasksE"), Value("TASKSE"), Value("D")));
        auto add = [](const std::string& ref, const SqlCriterionRow& r) {
            ASSERT_TRUE(dbe::DbAppend());
            dbe::FieldPut("REFERENZ", Value(ref));
            dbe::FieldPut("FELD", Value(r.feld));
            dbe::FieldPut("OPERATOR", Value(r.op));
            dbe::FieldPut("WERT", Value(r.wert));
            dbe::FieldPut("LOGIK", Value(r.logik));
            dbe::FieldPut("PARAMETER", Value(r.parameter));
        };
        // The neighbours would change the result if a run picked them up: NAME = x, linked by AND
        // to NAME = mey, would find nobody instead of MEYER and MEYERHOFF.
        add("0000000001", {"NAME", "x", "=", "", ""});
        // The order of appending matters, because the link in a row joins it to the row after it.
        for (const auto& r : rows)
            add(refNr, r);
        add("9999999999", {"ORT", "y", "=", "", ""});
        dbe::DbCommit();
        // The area must not stay open: the failure test counts the open areas before it writes
        // conditions and expects the same number after each run.
        dbe::DbCloseArea();
        dbe::DbSelectArea(previous);
    }
    // Empties the whole table, neighbours included. writeConditions() only appends, so a test that
    // runs several sets under one task number must call this in between, or the earlier conditions
    // still apply.
    static void clearConditions()
    {
        const int previous = dbe::Select();
        ASSERT_TRUE(zem::NeUse(Value("TasksE"), Value("TASKSE"), Value("D"), Value(), Value(), Value(true)));
        dbe::__dbZap();
        dbe::DbCloseArea();
        dbe::DbSelectArea(previous);
    }

    // The names of the rows the browse's alias holds, in its order.
    static std::vector<std::string> shownNames(const XbpZemBrowse& b)
    {
        std::vector<std::string> out;
        // Looked up by name on each call, because a successful run gives the browse another alias.
        // A missing area yields a marker, so that it cannot be mistaken for an empty result.
        dbe::WorkArea* wa = dbe::areaByAlias(b.alias());
        if (!wa)
            return {"<no area>"};
        for (wa->goTop(); !wa->eof(); wa->skip(1))
            out.push_back(xb::trimBlanks(wa->fieldGet(wa->fieldPos("NAME")).toStr()));
        // Leaves the area on its first row, not on the row where it stood before the call.
        wa->goTop();
        return out;
    }
    // A message box's text without the line breaks (";") of its wrapping.
    static std::string unwrapped(std::string text)
    {
        // Removes each semicolon, also one that belongs to the text: the refused field NAME;DROP
        // therefore has to be looked for as NAMEDROP.
        std::erase(text, ';');
        return text;
    }
    // Compares the values by their text only; whether 20 was bound as text or as a number does not
    // show here.
    static std::vector<std::string> texts(const std::vector<Value>& params)
    {
        std::vector<std::string> out;
        for (const Value& v : params)
            out.push_back(v.toStr());
        return out;
    }
    // Handed directly to TbSqlCriteria. DATAREFNR is not a column of the SQLite table, so a case
    // that is also run must not use it.
    static std::vector<std::string> fieldsOfTable() { return {"NAME", "ORT", "PLZ", "UMSATZ", "DATAREFNR"}; }
    // Only the direct call of TbSqlCriteria gets this list. TBExecuteSQL is not given it and has
    // to resolve Wohnort and Nachname by itself, although the headings of the browse are Name and
    // Ort.
    static Value captions()
    {
        return Value::array({Value::array({Value("Nachname"), Value(""), Value("NAME")}),
                             Value::array({Value("Wohnort"), Value(""), Value("ORT")})});
    }

    // Kept after SetUp so that a test can open a second connection to the same database and change
    // it behind the browse's back.
    std::string connect;
};

// Each case is checked twice with the same rows: first the statement and its values as the two
// functions build them, then the rows that a complete run through TasksE and the database shows. A
// new case needs both expectations.
TEST_F(SqlModeTest, ConditionsBecomeOneStatementWithBoundValues)
{
    // The escape sign keeps % and _ in a value literal. The value 100% becomes 100!%%: the first %
    // is escaped, the last is the wildcard of the prefix match, so 100%IG is found and 1000ER is
    // not.
    const std::string like = " LIKE ? ESCAPE '!'";
    const std::string from = "SELECT * FROM KUNDSQL";
    struct Case {
        const char* what;
        std::vector<SqlCriterionRow> rows;  // feld, wert, operator, logik, parameter
        std::string where;                  // after " WHERE "; "" for none
        // In the order of the question marks, trimmed and in upper case. For == the length of the
        // parameter's text counts, not its content: 12345 has five characters, so mey becomes MEY
        // and two blanks; 123456789 has nine, so meyerhoffxx is cut to MEYERHOFF.
        std::vector<std::string> params;
        // The case with four conditions shows the precedence: SCHULZ comes from Berlin AND S,
        // MEYER from MEY AND 1, while MEYERHOFF fails on 20095. Read strictly from left to right,
        // SCHULZ would be lost, since its PLZ is empty. The UMSATZ cases rely on the NUMERIC
        // column: SQLite compares by number, so 100 is not below 20 although it sorts first as
        // text.
        std::vector<std::string> names;
    } cases[] = {
        {"= is a prefix match", {{"name", "mey", "=", "", ""}}, "NAME" + like, {"MEY%"}, {"MEYER", "MEYERHOFF"}},
        {"== without a parameter compares the whole value", {{"NAME", "meyer", "==", "", ""}}, "NAME=?", {"MEYER"},
         {"MEYER"}},
        {"== pads the value to the parameter's length", {{"NAME", "mey", "==", "", "12345"}}, "NAME=?", {"MEY  "}, {}},
        {"== cuts the value to the parameter's length", {{"NAME", "meyerhoffxx", "==", "", "123456789"}}, "NAME=?",
         {"MEYERHOFF"}, {"MEYERHOFF"}},
        {"<>", {{"ORT", " berlin ", "<>", "", ""}}, "ORT<>?", {"BERLIN"},
         {"MEYERHOFF", "O'NEIL", "A_B", "AXB", "100%IG", "1000ER"}},
        {"<", {{"NAME", "b", "<", "", ""}}, "NAME<?", {"B"}, {"A_B", "AXB", "100%IG", "1000ER"}},
        {"<= on a number", {{"UMSATZ", "20", "<=", "", ""}}, "UMSATZ<=?", {"20"}, {"SCHULZ", "A_B", "AXB"}},
        {">", {{"UMSATZ", "100", ">", "", ""}}, "UMSATZ>?", {"100"}, {"MEYERHOFF"}},
        {">=", {{"UMSATZ", "100", ">=", "", ""}}, "UMSATZ>=?", {"100"}, {"MEYERHOFF", "O'NEIL"}},
        {"$ contains", {{"NAME", "eye", "$", "", ""}}, "NAME" + like, {"%EYE%"}, {"MEYER", "MEYERHOFF"}},
        {"!$ does not contain", {{"NAME", "eye", "!$", "", ""}}, "NAME NOT LIKE ? ESCAPE '!'", {"%EYE%"},
         {"O'NEIL", "SCHULZ", "A_B", "AXB", "100%IG", "1000ER"}},
        {"an empty value is compared with a blank", {{"PLZ", "", ">", "", ""}}, "PLZ>?", {" "},
         {"MEYER", "MEYERHOFF", "O'NEIL", "A_B", "AXB", "100%IG", "1000ER"}},
        {"an empty operator tests nothing", {{"NAME", "egal", "", "", ""}}, "1=1", {}, kAll},
        {"ODER links to the next; the last link is dropped",
         {{"NAME", "mey", "=", "oder", ""}, {"ORT", "köln", "=", "UND", ""}}, "NAME" + like + " OR ORT" + like,
         {"MEY%", "KÖLN%"}, {"MEYER", "MEYERHOFF", "O'NEIL"}},
        {"UND binds before ODER; an empty link is AND",
         {{"ORT", "berlin", "=", "UND", ""}, {"NAME", "s", "=", "ODER", ""}, {"NAME", "mey", "=", "", ""},
          {"PLZ", "1", "=", "", ""}},
         "ORT" + like + " AND NAME" + like + " OR NAME" + like + " AND PLZ" + like, {"BERLIN%", "S%", "MEY%", "1%"},
         {"MEYER", "SCHULZ"}},
        {"captions name their fields", {{"Wohnort", "ham", "=", "", ""}, {"NACHNAME ", "m", "=", "", ""}},
         "ORT" + like + " AND NAME" + like, {"HAM%", "M%"}, {"MEYERHOFF"}},
        {"a quote in a value is only a value", {{"NAME", "o'neil", "=", "", ""}}, "NAME" + like, {"O'NEIL%"},
         {"O'NEIL"}},
        {"% in a value matches only itself", {{"NAME", "100%", "=", "", ""}}, "NAME" + like, {"100!%%"}, {"100%IG"}},
        {"_ in a value matches only itself", {{"NAME", "a_", "=", "", ""}}, "NAME" + like, {"A!_%"}, {"A_B"}},
        {"no rows", {{"NAME", "zzz", "=", "", ""}}, "NAME" + like, {"ZZZ%"}, {}},
        {"conditions with empty fields only: every row", {{"", "x", "=", "", ""}, {"  ", "y", "<>", "UND", ""}}, "",
         {}, kAll},
    };
    // One browse serves all cases, so each run also has to replace the result of the case before.
    auto b = customers();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> refused;
        const auto criteria = zem::TbSqlCriteria(c.rows, captions(), fieldsOfTable(), refused);
        EXPECT_TRUE(refused.empty());
        // The name goes in in lower case on purpose of the check below: the statement must carry
        // it in upper case.
        const zem::SqlStatement s = zem::TbSqlStatement("kundsql", criteria);
        EXPECT_EQ(s.text, c.where.empty() ? from : from + " WHERE " + c.where);
        EXPECT_EQ(texts(s.params), c.params);

        clearConditions();
        writeConditions("0000000046", c.rows);
        messages.clear();
        b->TBExecuteSQL(Value("0000000046"));
        EXPECT_TRUE(messages.empty()) << (messageTexts.empty() ? "" : messageTexts.back());
        // Holds for a query that finds nobody too: the browse then stands on an empty result, not
        // on its own table.
        EXPECT_TRUE(b->alias().starts_with("SQL46_")) << b->alias();
        EXPECT_EQ(shownNames(*b), c.names);
    }
}

TEST_F(SqlModeTest, ConditionObjectsCarryTheRowAsTheEngineReadsIt)
{
    std::vector<std::string> refused;
    // The order is field, value, operator, link, parameter. Each has blanks around it and lower
    // case where it has letters, so the checks below show trimming, upper case and the step from
    // caption to field in one go.
    const auto criteria = zem::TbSqlCriteria({{" wohnort ", " köln ", " = ", " oder ", " ab,c "}}, captions(),
                                             fieldsOfTable(), refused);
    ASSERT_EQ(criteria.size(), 1u);
    const Value c = criteria[0];
    auto get = [&](const char* name) { return xb::readMember(c, name); };
    EXPECT_EQ(c.asObject()->className(), "ZemTbSelParameter");
    EXPECT_EQ(get("CompareData").toStr(), "KÖLN");
    EXPECT_EQ(get("CompareOperator").toStr(), "=");
    EXPECT_EQ(get("CompareLogic").toStr(), "ODER");
    EXPECT_EQ(get("CompareParameter").toStr(), "AB,C");
    EXPECT_EQ(get("CompareFunction").toStr(), "ORT");
    EXPECT_EQ(get("CompareTyp").toStr(), "C");
    // KÖLN and AB,C both have four characters, so this does not tell which of them is measured. It
    // does rule out a count of bytes for KÖLN, which takes five in UTF-8.
    EXPECT_EQ(get("CompareLen").toNum(), 4);
    EXPECT_FALSE(get("CompareIntern").toBool());
    EXPECT_EQ(get("CompareDataArr").arrayLen(), 0u);
}

TEST_F(SqlModeTest, RefusedConditionsRunNothing)
{
    struct Case {
        const char* what;
        SqlCriterionRow row;
        // Field, operator and value as they were entered, not in upper case: the x stays small.
        std::string named;  // in the message
    } cases[] = {
        {"a field the table does not have", {"GIBTSNICHT", "x", "=", "", ""}, "GIBTSNICHT = x"},
        {"a caption of no field (a criterion function)", {"Umsatz Zeitraum", "1", ">", "", ""}, "Umsatz Zeitraum > 1"},
        {"a column name that is no plain name", {"NAME;DROP", "x", "=", "", ""}, "NAMEDROP = x"},
        {"an operator the statement does not know", {"NAME", "x", "~", "", ""}, "NAME ~ x"},
        {"an operator that is SQL text", {"NAME", "x", "OR", "", ""}, "NAME OR x"},
    };
    auto b = customers();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearConditions();
        // The first condition is valid and would find MEYER and MEYERHOFF. One refused condition
        // must stop the whole run, not just drop out of the statement.
        writeConditions("0000000046", {{"NAME", "mey", "=", "UND", ""}, c.row});
        messages.clear();
        messageTexts.clear();
        b->TBExecuteSQL(Value("0000000046"));
        EXPECT_EQ(messages, std::vector<int>{zem::sqlmode::CriterionRefused});
        EXPECT_EQ(b->alias(), "KUNDSQL");
        EXPECT_EQ(shownNames(*b), (std::vector<std::string>{"DBF-EINS", "DBF-ZWEI"}));
        ASSERT_FALSE(messageTexts.empty());
        EXPECT_NE(unwrapped(messageTexts.back()).find(c.named), std::string::npos) << messageTexts.back();
    }
}

// The three failures build on each other and cannot be reordered freely: no conditions, then
// conditions without a database table, then no connection settings. After each the browse, the
// open areas and the messages are checked.
TEST_F(SqlModeTest, FailuresLeaveTheBrowseOnItsTable)
{
    auto b = customers();
    // Only this process's result files: other test processes share the temporary directory.
    auto resultFiles = [] {
        std::set<std::string> out;
        // For process 4711 this matches names that contain SQL46_ and end in _4711.dbf. It has to
        // follow the naming of the result files: if nothing matches, the two sets are equal
        // without proving anything.
        const std::string own = "_" + std::to_string(long(getpid())) + ".dbf";
        for (const auto& e : fsys::directory_iterator(xb::os::tempPath())) {
            const std::string name = e.path().filename().string();
            if (name.find("SQL46_") != std::string::npos && name.ends_with(own))
                out.insert(name);
        }
        return out;
    };
    const std::set<std::string> filesBefore = resultFiles();
    // A baseline rather than a fixed number, since the fixture has areas open already. The count
    // in check() must use the same range, 1 to 299.
    const int areasBefore = [] {
        int n = 0;
        for (int a = 1; a < 300; ++a)
            n += dbe::areaAt(a) ? 1 : 0;
        return n;
    }();
    // A message of 0 means that none may appear, and a null inText skips the look at the text. The
    // ASSERT inside ends only this lambda, not the test.
    auto check = [&](const char* what, int message, const char* inText) {
        SCOPED_TRACE(what);
        messages.clear();
        messageTexts.clear();
        b->TBExecuteSQL(Value("0000000046"));
        EXPECT_EQ(messages, message ? std::vector<int>{message} : std::vector<int>{});
        if (inText) {
            ASSERT_FALSE(messageTexts.empty());
            EXPECT_NE(unwrapped(messageTexts.back()).find(inText), std::string::npos) << messageTexts.back();
        }
        EXPECT_EQ(b->alias(), "KUNDSQL");
        EXPECT_EQ(shownNames(*b), (std::vector<std::string>{"DBF-EINS", "DBF-ZWEI"}));
        int areas = 0;
        for (int a = 1; a < 300; ++a)
            areas += dbe::areaAt(a) ? 1 : 0;
        EXPECT_EQ(areas, areasBefore);
    };
    // Differs from conditions whose fields are all empty, which show every customer: with no
    // condition rows at all nothing is run, and no message appears.
    check("a task without conditions", 0, nullptr);

    writeConditions("0000000046", {{"NAME", "mey", "=", "", ""}});
    {
        // The condition itself stays valid, so the run gets as far as the database and fails
        // there. The connection lives only in this block and is gone before the run.
        xb::odbc::Connection db;
        ASSERT_TRUE(db.connect(connect));
        xb::odbc::ResultSet ignored;
        ASSERT_TRUE(db.execute("DROP TABLE KUNDSQL", ignored));
    }
    check("the database refuses the statement: the driver's text is shown", zem::sqlmode::StatementFailed,
          "no such table");

    // The run before still reached the database, so the settings have to be read anew for each run
    // for this one to fail.
    fsys::remove(zem::GenFname("DACSESSION", Value("C"), Value("T")));
    check("no connection", zem::sqlmode::StatementFailed, "keine Verbindung");

    // Each failure is in the event log with its reason.
    std::vector<std::string> logged;
    ASSERT_TRUE(zem::NeUse(Value("RunError"), Value("RUNREAD"), Value("C")));
    for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip())
        if (const std::string text = dbe::FieldGet("DURCHF").toStr(); text.starts_with("TBExecuteSQL"))
            logged.push_back(xb::trimBlanks(dbe::FieldGet("MS_DOS").toStr()) + " " + text);
    zem::NeUse(Value(), Value("RUNREAD"));
    // Two entries for three runs: the task without conditions logs nothing. The entries are read
    // in record order, so the missing table comes first.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_TRUE(logged[0].starts_with("2110 TBExecuteSQL: ")) << logged[0];
    EXPECT_NE(logged[0].find("no such table"), std::string::npos) << logged[0];
    EXPECT_NE(logged[1].find("2110 TBExecuteSQL: keine Verbindung"), std::string::npos) << logged[1];
    // Nothing of the failed runs is left in the temporary folder.
    EXPECT_EQ(resultFiles(), filesBefore);
}

TEST_F(SqlModeTest, StandardColumnsGoToThisBrowseAndANewRunReplacesTheResult)
{
    // Another list under the number the standard layout once went to.
    auto other = customers(10560);
    other->m(TB::TbActCols) = Value("anders");
    auto b = customers();
    // Emptied so that the standard columns found here afterwards can only come from the run.
    b->m(TB::TbActCols) = Value();
    writeConditions("0000000046", {{"Wohnort", "berlin", "=", "", ""}});
    b->TBExecuteSQL(Value("0000000046"));
    ASSERT_TRUE(messages.empty()) << messageTexts.back();
    EXPECT_EQ(shownNames(*b), (std::vector<std::string>{"MEYER", "SCHULZ"}));
    EXPECT_EQ(b->m(TB::TbActCols).toStr(), b->m(TB::TbStdCols).toStr());
    EXPECT_EQ(other->m(TB::TbActCols).toStr(), "anders");
    ASSERT_EQ(b->colCount(), 2);
    // The columns read the result: the top row's name.
    dbe::areaByAlias(b->alias())->goTop();
    // The block reads the current row of the result, which is why the area is put on its top row
    // first. Columns count from 1, so this is NAME.
    EXPECT_EQ(xb::trimBlanks(xb::evalBlock(b->getColumn(1)->dataLink).toStr()), "MEYER");
    EXPECT_EQ(zem::MskAliasget(Value(46), Value(zem::slot::SqlResult)).toStr(), b->alias());
    zem::test::saveGallery(dialog, "browse_sql_result");

    // Alias and path are copied now, because the next run closes this area and deletes its file.
    const std::string first = b->alias();
    const std::string firstFile = dbe::areaByAlias(first)->path();
    clearConditions();
    // No name equals A, so the first condition lets everybody through and the turnover decides:
    // 150 and 100 pass. The empty link counts as AND.
    writeConditions("0000000046", {{"NAME", "a", "<>", "", ""}, {"UMSATZ", "100", ">=", "", ""}});
    b->TBExecuteSQL(Value("0000000046"));
    EXPECT_NE(b->alias(), first);
    EXPECT_EQ(shownNames(*b), (std::vector<std::string>{"MEYERHOFF", "O'NEIL"}));
    // The result's fields keep the database's values: text with an umlaut, numbers.
    dbe::WorkArea* result = dbe::areaByAlias(b->alias());
    // Records count from 1, so this is O'NEIL with KÖLN and 100.
    result->goTo(2);
    EXPECT_EQ(xb::trimBlanks(result->fieldGet(result->fieldPos("ORT")).toStr()), "KÖLN");
    EXPECT_EQ(result->fieldGet(result->fieldPos("UMSATZ")).toNum(), 100);
    EXPECT_EQ(result->field(result->fieldPos("UMSATZ")).type, 'N');
    EXPECT_EQ(dbe::areaByAlias(first), nullptr);
    EXPECT_FALSE(fsys::exists(firstFile));
    // Without a slot the call returns the list's registered aliases as an array. A single entry
    // shows that the first result was taken out and not merely joined by the second.
    const Value registered = zem::MskAliasget(Value(46));
    ASSERT_EQ(registered.arrayLen(), 1u);
    EXPECT_EQ(registered[0].toStr(), b->alias());

    // Closing the list takes its result table with it.
    const std::string lastFile = dbe::areaByAlias(b->alias())->path();
    const std::string last = b->alias();
    b->Destroy();
    EXPECT_EQ(dbe::areaByAlias(last), nullptr);
    EXPECT_FALSE(fsys::exists(lastFile));
}

// A task started from the task list of a list in SQL mode runs as the query and nothing else.
TEST_F(SqlModeTest, AStartedTaskRunsAsTheQuery)
{
    auto b = customers();
    writeConditions("0000000046", {{"Wohnort", "bonn", "=", "", ""}});
    // The area stays open on the new record, as it would under a task list. Its DATAREFNR must
    // equal the number the conditions were written under, since that links the task to them.
    ASSERT_TRUE(zem::NeUse(Value("Tasks"), Value("TASKS"), Value("D")));
    ASSERT_TRUE(dbe::DbAppend());
    dbe::FieldPut("DATAREFNR", Value("0000000046"));
    dbe::FieldPut("BEZEICH", Value("Kunden in Bonn"));
    dbe::DbCommit();
    // Never configured or created: the start needs only the list's number and alias, not a window.
    auto taskList = std::make_shared<XbpZemBrowse>();
    taskList->m(TB::TBProNr) = Value(160);
    taskList->m(TB::TbAlias) = Value("TASKS");
    b->TbStartTask(Value(xb::ObjectRef(taskList)));
    EXPECT_TRUE(messages.empty()) << (messageTexts.empty() ? "" : messageTexts.back());
    EXPECT_EQ(shownNames(*b), (std::vector<std::string>{"A_B", "AXB"}));
    // No job, and the task record is not stamped.
    EXPECT_EQ(zem::ZemDef().GetPointer(Value("0000000046")), 0);
    // Read through the alias, so that it does not matter which area is selected after the run; the
    // only record is the one appended above.
    EXPECT_EQ(xb::trimBlanks(dbe::areaByAlias("TASKS")->fieldGet(dbe::areaByAlias("TASKS")->fieldPos("STATUS")).toStr()),
              "");
}

}  // namespace
