// Index builds compute simple keys straight from the record bytes; every key must equal what the key
// expression gives through the evaluator (which verify() uses), whatever the values, and a name the
// evaluator would resolve differently must keep the evaluator.
#include "platform/dbe/keyplan.h"
#include "platform/dbe/order.h"
#include "platform/dbe/tests/dbftestutil.h"
#include "platform/macro/memvar.h"
#include "platform/tools/tools.h"

#include <gtest/gtest.h>

using namespace xb;
using namespace xb::dbe;

namespace {

class KeyPlanTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dbeSys();
        registerToolsFunctions();
    }
    void SetUp() override
    {
        table_ = dir_.file("k.dbf");
        ASSERT_TRUE(DbCreate(table_, Structure{{"NAME", 'C', 12, 0},
                                               {"NUM", 'N', 9, 2},
                                               {"NUM2", 'N', 4, 0},
                                               {"DAT", 'D', 8, 0},
                                               {"FLAG", 'L', 1, 0},
                                               {"NOTE", 'M', 10, 0}}));
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", table_, "K", false, false));
        struct Row {
            const char* name;
            double num;
            double num2;
            int32_t jd;  // 0: empty date
            bool flag;
        };
        // Umlauts and ß (code page bytes above 127), blanks, negatives, a number that fills its field,
        // an empty date, equal keys.
        const Row rows[] = {{"Müller", 12.5, 3, 2460000, true},  {"müller", -0.25, -7, 0, false},
                            {"", 0, 0, 2451545, true},            {"Straße", 999999.99, 9999, 2460001, false},
                            {"ÄÖÜäöüß", -12345.67, 12, 2460000, true}, {"Maier", 12.5, 3, 2460000, true},
                            {"  Lead", 1e-3, 1, 2299161, false}};
        for (const Row& r : rows) {
            ASSERT_TRUE(DbAppend());
            FieldPut("NAME", Value(std::string(r.name)));
            FieldPut("NUM", Value(r.num));
            FieldPut("NUM2", Value(r.num2));
            if (r.jd)
                FieldPut("DAT", Value(Date(r.jd)));
            FieldPut("FLAG", Value(r.flag));
        }
        DbCommit();
    }

    // Builds an order from the text (the fast path where it applies) and checks it against the
    // evaluator's keys; then the same after a reindex.
    void expectConsistent(const std::string& key)
    {
        SCOPED_TRACE(key);
        OrderCreateSpec request;
        request.tag = "T";
        request.keyText = key;
        OrderLayer& l = OrderLayer::ensure(*current());
        ASSERT_TRUE(l.create(*current(), request)) << l.error()->description;
        std::vector<std::string> faults;
        l.verify(*current(), faults);
        EXPECT_EQ(faults, std::vector<std::string>{});
        ASSERT_TRUE(l.rebuild(*current()));
        faults.clear();
        l.verify(*current(), faults);
        EXPECT_EQ(faults, std::vector<std::string>{});
    }

    test::ScratchDir dir_;
    std::string table_;
};

TEST_F(KeyPlanTest, KeysFromRecordBytesEqualTheEvaluatedKeys)
{
    for (const char* key : {"NAME", "UPPER(NAME)", "upper( name )", "LOWER(NAME)", "NUM", "NUM2", "DAT", "FLAG",
                            "DTOS(DAT)", "STR(NUM)", "STR(NUM,12,3)", "STR(NUM2,3)", "UPPER(NAME)+STR(NUM,9,2)",
                            "DTOS(DAT)+NAME", "LEFT(NAME,3)+SUBSTR(NAME,2,4)", "PADL(NAME,14)",
                            // "+" of numbers: every record goes to the evaluator.
                            "NUM+NUM2", "NUM2+NUM"})
        expectConsistent(key);
}

TEST_F(KeyPlanTest, OnlySimpleTextsArePlanned)
{
    struct Case {
        const char* text;
        bool planned;
    };
    const Case cases[] = {
        {"NAME", true},           {"UPPER(NAME)+STR(NUM,9,2)", true}, {"DTOS(DAT)", true},
        {"K->NAME", false},       {"NOTE", false},                     {"NOSUCHFIELD", false},
        {"UPPER(\"x\")", false},  {"STR(NUM,-1)", false},              {"RECNO()", false},
        {"NAME = \"a\"", false},  {"UPPER(NAME", false},               {"NAME+", false},
        {"SOUNDEX(NAME)", false}, {"STR(NUM,5)+", false},              {"IIF(FLAG,NAME,NAME)", false},
    };
    for (const Case& c : cases) {
        KeyPlan p;
        EXPECT_EQ(p.compile(c.text, *current()), c.planned) << c.text;
    }
}

// Keys kept up as records change take the same way: each text's order stays what the evaluator gives
// after edits and appends (a blank record, umlauts, a number growing its field).
TEST_F(KeyPlanTest, ChangedRecordsKeepTheEvaluatedKeys)
{
    int n = 0;
    for (const char* key : {"NAME", "UPPER(NAME)+STR(NUM,9,2)", "NUM", "DTOS(DAT)+NAME", "NUM+NUM2"}) {
        SCOPED_TRACE(key);
        OrderCreateSpec request;
        request.tag = "M" + std::to_string(++n);
        request.keyText = key;
        OrderLayer& l = OrderLayer::ensure(*current());
        ASSERT_TRUE(l.create(*current(), request)) << l.error()->description;
        DbGoto(2);
        FieldPut("NAME", Value(std::string("Öztürk ") + std::to_string(n)));
        FieldPut("NUM", Value(-98765.43 + n));
        DbGoto(5);
        FieldPut("DAT", Value(Date(2460100 + n)));
        ASSERT_TRUE(DbAppend());
        ASSERT_TRUE(DbAppend());
        FieldPut("NAME", Value(std::string("Adler")));
        FieldPut("NUM2", Value(double(n)));
        DbCommit();
        std::vector<std::string> faults;
        l.verify(*current(), faults);
        EXPECT_EQ(faults, std::vector<std::string>{});
    }
}

// A variable made after the order was opened under a field's name: a record written then gets the
// variable's key, as the expression gives it.
TEST_F(KeyPlanTest, AVariableMadeLaterTakesOverTheKeyOfARecordWritten)
{
    OrderCreateSpec request;
    request.tag = "T";
    request.keyText = "UPPER(NAME)";
    OrderLayer& l = OrderLayer::ensure(*current());
    ASSERT_TRUE(l.create(*current(), request)) << l.error()->description;
    ASSERT_TRUE(DbAppend());
    FieldPut("NAME", Value(std::string("Adler")));
    DbCommit();
    EXPECT_EQ(l.currentKey(*current()).asStr(), "ADLER       ");
    PrivateScope scope;
    scope.declare("NAME", Value(std::string("from the variable")));
    ASSERT_TRUE(DbAppend());
    FieldPut("NAME", Value(std::string("Zimmer")));
    DbCommit();
    EXPECT_TRUE(DbSeek(Value(std::string("FROM THE VARIABLE"))));
    EXPECT_EQ(RecNo(), 9u);
}

TEST_F(KeyPlanTest, AMemoryVariableHidingTheFieldKeepsTheEvaluator)
{
    PrivateScope scope;
    scope.declare("NAME", Value(std::string("from the variable")));
    KeyPlan p;
    EXPECT_FALSE(p.compile("UPPER(NAME)", *current()));
    // The index holds what the expression gives: the variable's value for every record.
    expectConsistent("UPPER(NAME)");
    OrderLayer& l = *OrderLayer::of(*current());
    DbGoTop();
    EXPECT_EQ(l.currentKey(*current()).asStr(), "FROM THE VARIABLE");
}

}  // namespace
