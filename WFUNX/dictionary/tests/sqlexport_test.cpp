// SQL scripts and table dumps of fixture tables, compared byte for byte with the golden files of
// tests/fixtures/, and the runs' questions and their need of the open list.
#include "dictfixture.h"

#include "WFUNX/dictionary/sqlexport.h"
#include "platform/tools/files.h"

namespace dicttest {
namespace {

// A table without an identity field of its own (the table run adds DATAREFNR to its file).
inline const char* kZahlung = R"(@ ZAHLUNG | Zahlungen
F KUNR    C  5 | Kunde
F BETRAG  N 12 2 | Betrag
F DATUM   D  8 | Datum
F BEZAHLT L  1 | bezahlt
F NOTIZ   M 10 | Notiz
)";
// A table that lists its own DATAREFNR as last field.
inline const char* kZahlRef = R"(@ ZAHLREF | Zahlungen mit Referenz
F KUNR      C  5 | Kunde
F NOTIZ     M 10 | Notiz
F DATAREFNR C 10 | Referenz
)";

std::string slurp(const fsys::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

fsys::path golden(const char* name) { return fsys::path(OXA_TEST_FIXTURES) / name; }

class SqlExport : public DictRuntimeTest {
protected:
    void SetUp() override
    {
        DictRuntimeTest::SetUp();
        previousBox = zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            return answer;
        });
        std::string error;
        ASSERT_TRUE(oxa::test::installation(root,
                                            {{"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt"},
                                             {{"ZAHLUNG.txt", kZahlung},
                                              {"ZAHLREF.txt", kZahlRef},
                                              {"PARAMS.txt", kParams}},
                                             std::nullopt},
                                            &error))
            << error;
        fill(path("ZAHLUNG"),
             {{{"KUNR", Value("  12")}, {"BETRAG", Value(1234.5)}, {"BEZAHLT", Value(true)}, {"NOTIZ", Value("memo")}},
              {{"KUNR", Value("GONE")}, {"BETRAG", Value(1.0)}},
              {{"KUNR", Value("Mü\tx")},
               {"BETRAG", Value(-3.25)},
               {"DATUM", Value(xb::Date::fromYmd(2026, 12, 12))},
               {"BEZAHLT", Value(false)}},
              {{"KUNR", Value("a\r\nb")}, {"BETRAG", Value(123456789.99)}}},
             {false, true, false, false});
        fill(path("ZAHLREF"), {{{"KUNR", Value("7")}, {"DATAREFNR", Value("0000000042")}}});
        fill(path("PARAMS", "C", "P"), {{{"WERT", Value(" eins ")}}});
        previousDir = fsys::current_path();
        fsys::current_path(root);
    }
    void TearDown() override
    {
        fsys::current_path(previousDir);
        zem::setMessageBoxFn(previousBox);
        DictRuntimeTest::TearDown();
    }
    int answer = 1;
    std::vector<int> shown;
    zem::MessageBoxFn previousBox;
    fsys::path previousDir;
};

TEST_F(SqlExport, ScriptsAndDumpsMatchTheGoldenFiles)
{
    struct Case {
        const char* table;
        const char* dict;
        const char* result;
        const char* sql;
        const char* csv;
    } cases[] = {
        {"ZAHLUNG ", "Dstrucd", "", "zahlung.sql", "zahlung.csv"},
        {"ZAHLREF ", "Dstrucd", "", "zahlref.sql", "zahlref.csv"},
        {"PARAMS  ", "Dstrucs", "Felder fehlen in der Tabelle: DATAREFNR", "params.sql", "params.csv"},
    };
    for (const Case& c : cases) {
        const std::string base = xb::trimBlanks(c.table);
        // A second run replaces both files.
        for (int run = 0; run < 2; ++run)
            EXPECT_EQ(zem::UtSqlHandle(Value(), c.dict, c.table, true), c.result) << c.table;
        EXPECT_EQ(slurp(root / (base + ".sql")), slurp(golden(c.sql))) << c.table;
        EXPECT_EQ(slurp(root / (base + ".csv")), slurp(golden(c.csv))) << c.table;
    }
    // Without a dump only the script is written.
    fsys::remove(root / "ZAHLUNG.csv");
    EXPECT_EQ(zem::UtSqlHandle(Value(), "Dstrucd", "ZAHLUNG ", false), "");
    EXPECT_FALSE(fsys::exists(root / "ZAHLUNG.csv"));
    // A table the dictionary does not know writes nothing.
    EXPECT_EQ(zem::UtSqlHandle(Value(), "Dstrucd", "NICHTDA ", true), "");
    EXPECT_FALSE(fsys::exists(root / "NICHTDA.sql"));
    EXPECT_TRUE(shown.empty());
}

TEST_F(SqlExport, RunsNeedTheirQuestionAndTheOpenList)
{
    // "No" to the question: nothing written, no protocol row.
    shown.clear();
    answer = 0;
    zem::UtGenSqLD();
    EXPECT_EQ(shown, std::vector<int>{2074});
    // "Yes" without the list: a message, nothing written.
    answer = 1;
    shown.clear();
    zem::UtGenSqLS();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], 2073);
    EXPECT_FALSE(fsys::exists(root / "ZAHLUNG.sql"));
    EXPECT_EQ(records(path("RUNERROR", "C"), {"DURCHF"}).size(), 0u);
}

}  // namespace
}  // namespace dicttest
