// Name resolution: block parameters, PRIVATE/PUBLIC variables, fields of work areas, object members.
#include "platform/macro/memvar.h"
#include "platform/macro/registry.h"
#include "platform/macro/tests/memory_tables.h"
#include "platform/macro/tests/test_support.h"

#include <gtest/gtest.h>

namespace xb {
namespace {

using testing::evalRendered;
using testing::MemoryTables;

class Names : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::registerStandIns(); }

    void SetUp() override
    {
        // Both tables have a NAME field with different content, so a result shows which area was
        // read. ART is opened last and is therefore the current area when a test starts.
        kunden = tables.open("KU", {"KUNR", "NAME", "AKTIV"},
                             {{Value(4711.0, 5, 0), Value("Meier     "), Value("X")},
                              {Value(4712.0, 5, 0), Value("Schulze   "), Value("N")}});
        artikel = tables.open("ART", {"ARTNR", "NAME"}, {{Value("B-100"), Value("Buch      ")}});
    }

    MemoryTables tables;
    int kunden = 0, artikel = 0;
};

TEST_F(Names, FieldsOfCurrentAndNamedAreas)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // KU->(...) evaluates the whole parenthesised expression with KU selected, so ARTNR is not
    // found there although ART is current outside. An alias in parentheses may be a number or a
    // name; (.T.) fails with the same error as an unknown alias.
    const Case cases[] = {
        {"NAME", "C:Buch      "},
        {"name", "C:Buch      "},
        {"FIELD->NAME", "C:Buch      "},
        {"_FIELD->ARTNR", "C:B-100"},
        {"KU->NAME", "C:Meier     "},
        {"ku->Name + '!'", "C:Meier     !"},
        {"KU->KUNR + 1", "N:4712"},
        {"KU->(NAME)", "C:Meier     "},
        {"KU->(NAME + ARTNR)", "error 14/1003"},
        {"(1)->NAME", "C:Meier     "},
        {"('ku')->NAME", "C:Meier     "},
        {"KU->NOSUCHFIELD", "error 14/1003"},
        {"ZZ->NAME", "error 15/1002"},
        {"(.T.)->NAME", "error 15/1002"},
        {"KUNR", "error 14/1003"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(evalRendered(c.text), c.expected) << c.text;
        // Checked after failing rows as well: an error inside KU->(...) must not leave KU
        // selected.
        EXPECT_EQ(tables.current(), artikel) << "an aliased expression must restore the area: " << c.text;
    }
}

TEST_F(Names, AliasFromABlockParameter)
{
    // One compiled block serves both areas, which shows that the alias is worked out at each
    // evaluation.
    CompileResult c = compileExpression("(L_Alias)->NAME", {"L_Alias"});
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(testing::render(evalBlockWith(c.block, "KU")), "C:Meier     ");
    EXPECT_EQ(testing::render(evalBlockWith(c.block, "ART")), "C:Buch      ");
}

TEST_F(Names, AssignmentToFields)
{
    // The rendered result proves only the value of the assignment, so the row is read directly to
    // see that the write arrived.
    EXPECT_EQ(evalRendered("KU->NAME := 'Neu'"), "C:Neu");
    EXPECT_EQ(testing::render(tables.table(kunden).rows[0][1]), "C:Neu");
    EXPECT_EQ(evalRendered("NAME := 'Heft'"), "C:Heft");
    EXPECT_EQ(testing::render(tables.table(artikel).rows[0][1]), "C:Heft");
    EXPECT_EQ(evalRendered("KU->KUNR += 10"), "N:4721");
    EXPECT_EQ(evalRendered("KU->(NAME := 'Via area')"), "C:Via area");
    EXPECT_EQ(testing::render(tables.table(kunden).rows[0][1]), "C:Via area");
    // A refused write leaves the field as it was; the engine reports its own error.
    tables.table(kunden).readOnly = true;
    evalRendered("KU->NAME := 'refused'");
    EXPECT_EQ(testing::render(tables.table(kunden).rows[0][1]), "C:Via area");
}

// A memory variable hides a field of the same name; FIELD-> and M-> choose explicitly.
TEST_F(Names, VariablesBeforeFields)
{
    PrivateScope scope;
    scope.declare("NAME", Value("variable"));
    EXPECT_EQ(evalRendered("NAME"), "C:variable");
    EXPECT_EQ(evalRendered("FIELD->NAME"), "C:Buch      ");
    EXPECT_EQ(evalRendered("M->NAME"), "C:variable");
    // Plain assignment follows the same order as reading: it changes the variable, and the field
    // keeps its value.
    EXPECT_EQ(evalRendered("NAME := 'changed', FIELD->NAME"), "C:Buch      ");
    EXPECT_EQ(evalRendered("M->NAME"), "C:changed");
    // A block parameter hides both.
    CompileResult c = compileExpression("NAME + M->NAME", {"name"});
    // The parameter is given as name and found as NAME. M-> passes over it, so the sum joins the
    // parameter with the variable changed above.
    EXPECT_EQ(testing::render(evalBlockWith(c.block, "param ")), "C:param changed");
}

TEST_F(Names, FieldPositionIsLookedUpOncePerOpening)
{
    CompileResult c = compileText("KU->NAME");
    // Reset after compiling, so the count covers only the evaluations that follow.
    tables.fieldPosCalls = 0;
    for (int i = 0; i < 5; ++i)
        evalBlock(c.block);
    EXPECT_EQ(tables.fieldPosCalls, 1);
    // Reopened with another structure: the cached position is stale and must not be used.
    tables.reopen(kunden, {"NAME", "KUNR", "AKTIV"});
    // reopen swaps only the field names, so the row is put in the new order by hand. NAME moved
    // from position 2 to 1; a stale position would read the number 1.
    tables.table(kunden).rows[0] = {Value("Umgebaut"), Value(1), Value("J")};
    EXPECT_EQ(testing::render(evalBlock(c.block)), "C:Umgebaut");
    EXPECT_EQ(tables.fieldPosCalls, 2);
}

// PRIVATE variables are visible to everything called while the declaring scope lives, the innermost
// declaration wins, and the earlier one reappears when the inner scope ends.
Value fnReadLevel(Args) { return macroEval("V_LEVEL"); }

TEST_F(Names, PrivateVariablesAreDynamicallyScoped)
{
    registerFunction("TEST_READLEVEL", fnReadLevel);
    // Compiled before V_LEVEL exists and evaluated again at each stage, so a changed result comes
    // from the scopes and not from the block.
    CompileResult c = compileText("TEST_READLEVEL()");
    {
        PrivateScope outer;
        outer.declare("V_LEVEL", Value("outer"));
        EXPECT_EQ(testing::render(evalBlock(c.block)), "C:outer");
        {
            PrivateScope inner;
            inner.declare("v_level", Value("inner"));
            EXPECT_EQ(testing::render(evalBlock(c.block)), "C:inner");
            // This assignment reaches the inner variable, which is why the outer value is back
            // unchanged once the inner scope ends.
            EXPECT_EQ(evalRendered("V_LEVEL := 'changed inside'"), "C:changed inside");
        }
        EXPECT_EQ(testing::render(evalBlock(c.block)), "C:outer");
    }
    EXPECT_EQ(evalRendered("TEST_READLEVEL()"), "error 14/1003");
}

TEST_F(Names, PublicVariablesAndCreationByAssignment)
{
    declarePublic("P_TESTPUBLIC");
    EXPECT_EQ(evalRendered("P_TESTPUBLIC"), "L:.F.");
    {
        PrivateScope scope;
        scope.declare("P_TESTPUBLIC", Value(1));
        EXPECT_EQ(evalRendered("P_TESTPUBLIC"), "N:1");
    }
    // The private variable is gone by now, so this sets the public one.
    EXPECT_EQ(evalRendered("P_TESTPUBLIC := 'set'"), "C:set");
    EXPECT_EQ(evalRendered("P_TESTPUBLIC"), "C:set");
    releasePublic("P_TESTPUBLIC");
    // Assigning an unknown name creates a variable (fields are not created).
    EXPECT_EQ(evalRendered("V_CREATED_BY_TEST := 3, V_CREATED_BY_TEST * 2"), "N:6");
    // A compound assignment has to read the old value first, so an unknown name is an error here
    // instead of a new variable.
    EXPECT_EQ(evalRendered("V_UNKNOWN_BY_TEST += 1"), "error 14/1003");
}

// Passes reads, writes and calls to one ClassTable, which is built on first use and shared by the
// instances. The table's functions receive the record they work on.
class Record : public Object {
public:
    std::string className() const override { return "Record"; }
    bool getMember(std::string_view name, Value& out) override { return table().get(*this, name, out); }
    bool setMember(std::string_view name, const Value& v) override { return table().set(*this, name, v); }
    bool callMethod(std::string_view name, Args args, Value& result) override
    {
        return table().call(*this, name, args, result);
    }
    std::string text = "start";
    Value child;

private:
    static const ClassTable<Record>& table()
    {
        static const ClassTable<Record> t = [] {
            ClassTable<Record> c;
            c.member("TEXT", [](Record& r) { return Value(r.text); },
                     [](Record& r, const Value& v) { r.text = v.toStr(); });
            // Registered without a setter, so O:CHILD := 1 fails with error 16/1005.
            c.member("CHILD", [](Record& r) { return r.child; });
            c.method("GETDATA", [](Record& r, Args) { return Value(r.text); });
            c.method("APPEND", [](Record& r, Args a) {
                r.text += arg(a, 0).toStr();
                return Value(r.text);
            });
            return c;
        }();
        return t;
    }
};

TEST_F(Names, ObjectMembersMethodsAndChains)
{
    auto root = std::make_shared<Record>();
    auto leaf = std::make_shared<Record>();
    root->child = Value(leaf);
    PrivateScope scope;
    scope.declare("O", Value(root));
    struct Case {
        const char* text;
        const char* expected;
    };
    // The rows change shared state in order: the text grows from start to start+1+2 and then
    // start+1+2!. A method without arguments can be called without parentheses, as getdata shows.
    // The leaf's own child is NIL, so asking it for TEXT fails.
    const Case cases[] = {
        {"O:text", "C:start"},
        {"O:Child:Text := 'leaf'", "C:leaf"},
        {"O:CHILD:GetData()", "C:leaf"},
        {"O:child:getdata", "C:leaf"},
        {"O:Append('+1'), O:Append('+2')", "C:start+1+2"},
        {"O:TEXT += '!'", "C:start+1+2!"},
        {"O:NOSUCH", "error 13/1004"},
        {"O:NOSUCH()", "error 13/1004"},
        {"O:CHILD := 1", "error 16/1005"},
        {"O:CHILD:CHILD:TEXT", "error 13/1004"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(evalRendered(c.text), c.expected) << c.text;
    EXPECT_EQ(leaf->text, "leaf");
}

TEST_F(Names, DataObjectMembersAreCreatedByAssignment)
{
    PrivateScope scope;
    scope.declare("D", Value(std::make_shared<DataObject>()));
    EXPECT_EQ(evalRendered("D:Cargo := {1, 2}, D:CARGO[2]"), "N:2");
    // A block stored as a member can be called like a method. The object arrives as the first
    // argument, so n is 21 and the result 42.
    EXPECT_EQ(evalRendered("D:twice := {|self, n| n * 2}, D:Twice(21)"), "N:42");
}

}  // namespace
}  // namespace xb
