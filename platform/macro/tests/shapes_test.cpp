// The shapes of texts the system stores and composes: data links of edit controls, menu actions,
// autostart entries, selection criteria, dictionary logic and literal memo lines.
#include "platform/macro/registry.h"
#include "platform/macro/tests/memory_tables.h"
#include "platform/macro/tests/test_support.h"

#include <gtest/gtest.h>

namespace xb {
namespace {

using testing::render;

// What the recording stand-ins of the menu functions saw.
std::vector<std::string> g_calls;

Value fnMnSetCallStack(Args a)
{
    // Logged before the block runs, so this entry stands ahead of whatever the block records.
    g_calls.push_back("MnSetCallStack " + arg(a, 1).toStr());
    return evalBlock(arg(a, 0));
}

Value fnMnRegShortCut(Args a)
{
    // The brackets make trailing blanks in the logged arguments visible.
    g_calls.push_back("MnRegShortCut [" + arg(a, 0).toStr() + "] [" + arg(a, 1).toStr() + "]");
    return Value();
}

Value fnRecordCall(Args a)
{
    // The entry holds the arguments but not the function name, since several names share this
    // recorder. The returned count lets a test see how many arguments arrived.
    std::string s = "call";
    for (const Value& v : a)
        s += " " + render(v);
    g_calls.push_back(s);
    return Value(int(a.size()));
}

class Shapes : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testing::registerStandIns();
        registerFunction("MnSetCallStack", fnMnSetCallStack);
        registerFunction("MNREGSHORTCUT", fnMnRegShortCut);
        for (const char* name : {"Adressen", "Wrechnung", "MnOpenMsk", "AkGetArtUmTag", "ZemSelGetField",
                                 "WEnterAbo", "TestPublic"})
            registerFunction(name, fnRecordCall);
    }

    void SetUp() override
    {
        // The log is a global that outlives a test, so it is emptied here. The table opens with
        // one empty row for resetRow to fill, which is why resetRow has to come last.
        g_calls.clear();
        tables.open("KU", {"NAME", "AKTIV", "ART", "LOGISCH"}, {{}});
        resetRow();
    }

    void resetRow() { tables.table(1).rows[0] = {Value("  Meier  "), Value("X"), Value(3.0, 1, 0), Value(true)}; }

    // The field value after evaluating a data link with and without an argument.
    Value field(int pos) { return tables.table(1).rows[0][size_t(pos - 1)]; }

    testing::MemoryTables tables;
};

// The data link reads the field without an argument and assigns it with one.
TEST_F(Shapes, DataLinkBlocks)
{
    struct Case {
        std::string text;
        int fieldPos;
        Value argument;
        const char* read;      // value without argument (before the write)
        const char* written;   // field afterwards
    };
    const std::string f = "KU->NAME";
    const std::string box = "KU->AKTIV";
    const std::string kind = "KU->ART";
    // A call without an argument leaves L_b as NIL and takes the reading branch. In the texts with
    // chr(45), the hyphen of AB-Buchhandel is at position 3, so substr takes 3 - 1 = 2 characters,
    // AB; without a hyphen, at gives 0 and the text is stored whole. The last two texts assign
    // nothing, so the field keeps its old value.
    const Case cases[] = {
        {"{|L_b| iif( L_B==NIL," + f + ", " + f + ":= alltrim(L_b)) }", 1, Value("  Schulze "), "C:  Meier  ",
         "C:Schulze"},
        {"{|L_b| iif( L_B==NIL," + f + ", " + f + ":= L_b) }", 1, Value(" as is "), "C:  Meier  ", "C: as is "},
        {"{|L_b| iif( L_B==NIL,KU->LOGISCH, KU->LOGISCH:= L_b)}", 4, Value(false), "L:.T.", "L:.F."},
        {"{|L_b| iif( L_B==NIL," + box + "='J' .or. " + box + "='X', " + box + ":= if(L_b,'J','N'))}", 2,
         Value(false), "L:.T.", "C:N"},
        {"{|L_b| iif( L_B==NIL,str(" + kind + ",1), " + kind + ":= val(L_b))}", 3, Value("5"), "C:3", "N:5"},
        {"{|L_b| iif( L_B==NIL," + f + ", " + f +
             ":= if(at(chr(45),L_b)<>0,substr(L_b,1,at(chr(45),L_b)-1), L_b)) }",
         1, Value("AB-Buchhandel"), "C:  Meier  ", "C:AB"},
        {"{|L_b| iif( L_B==NIL," + f + ", " + f +
             ":= if(at(chr(45),L_b)<>0,substr(L_b,1,at(chr(45),L_b)-1), L_b)) }",
         1, Value("Ohne Strich"), "C:  Meier  ", "C:Ohne Strich"},
        {"{|L_b| iif( L_B==NIL,space(  5),  L_b) }", 1, Value("typed"), "C:     ", "C:  Meier  "},
        {"{|L_b| " + f + " }", 1, Value("ignored"), "C:  Meier  ", "C:  Meier  "},
    };
    for (const Case& c : cases) {
        // Earlier rows have written to the table, so each one starts from the same content.
        resetRow();
        CompileResult r = compileText(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error->message();
        EXPECT_EQ(r.block.asBlock()->paramCount(), 1) << c.text;
        EXPECT_EQ(r.block.asBlock()->text(), c.text.substr(0, c.text.rfind('}') + 1)) << c.text;
        // The read has to come first, since the evaluation with an argument may overwrite the
        // field.
        EXPECT_EQ(render(evalBlock(r.block)), c.read) << c.text;
        evalBlockWith(r.block, c.argument);
        EXPECT_EQ(render(field(c.fieldPos)), c.written) << c.text;
    }
}

TEST_F(Shapes, MainMenuActionRecordsAndRunsTheCall)
{
    CompileResult r = compileText("{|| MnSetCallStack({||Adressen()}, 'Adressen()')}");
    ASSERT_TRUE(r.ok());
    evalBlock(r.block);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"MnSetCallStack Adressen()", "call"}));
}

// The order number keeps its trailing blanks; the shortcut registration runs before the call.
TEST_F(Shapes, MaskMenuActionRegistersTheShortcutFirst)
{
    CompileResult r =
        compileText("{|| MnRegShortCut('12   ','551'),MnSetCallStack({||Wrechnung()}, 'Wrechnung()')}");
    ASSERT_TRUE(r.ok());
    evalBlock(r.block);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"MnRegShortCut [12   ] [551]", "MnSetCallStack Wrechnung()", "call"}));
}

TEST_F(Shapes, AutostartEntriesWithLiteralArguments)
{
    // The same text serves as code and, inside single quotes, as the label, so it may hold double
    // quotes but no single ones. The label keeps its two blanks, while the call receives parsed
    // values.
    const std::string call = "MnOpenMsk(\"2000\",  2000, .t.)";
    CompileResult r = compileText("{|| MnSetCallStack({||" + call + "}, '" + call + "')}");
    ASSERT_TRUE(r.ok());
    evalBlock(r.block);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"MnSetCallStack " + call, "call C:2000 N:2000 L:.T."}));
    // A bare function name gets "()" appended by the menu builder; both forms compile to the same call.
    g_calls.clear();
    evalBlock(compileText("{|| WEnterAbo()}").block);
    evalBlock(compileText("wenterabo()").block);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"call", "call"}));
}

TEST_F(Shapes, PublicFunctionCalledWithTheBlockParameters)
{
    CompileResult r = compileText("{|L_b, L_b2, L_b3, L_b4| TestPublic(L_b, L_b2, L_b3, L_b4) }");
    ASSERT_TRUE(r.ok());
    // The two parameters without an argument are passed on as NIL, so the callee still counts
    // four.
    EXPECT_EQ(render(evalBlockWith(r.block, 1, "two")), "N:4");
    EXPECT_EQ(g_calls.back(), "call N:1 C:two U U");
    r = compileText("{|L_b|TestPublic(L_B)}");
    evalBlockWith(r.block, Value(Date::fromYmd(2024, 5, 1)));
    EXPECT_EQ(g_calls.back(), "call D:20240501");
}

class Sle : public Object {
public:
    std::string className() const override { return "XbpSle"; }
    bool callMethod(std::string_view name, Args, Value& result) override
    {
        // The name is compared exactly, so these two spellings are the ones answered; any other
        // returns false.
        if (name != "GETDATA" && name != "getdata")
            return false;
        result = Value("typed text");
        return true;
    }
};

TEST_F(Shapes, ObjectMessageChainThenCall)
{
    auto window = std::make_shared<DataObject>();
    window->setMember("XbpSle", Value(std::make_shared<Sle>()));
    // The comma drops the result of getdata. The log therefore shows one argument, the window
    // object.
    CompileResult r = compileText("{|L_m1, L_m2, L_obj| L_obj:XbpSle:getdata(), TestPublic(L_Obj)}");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(render(evalBlockWith(r.block, Value(), Value(), Value(window))), "N:1");
    EXPECT_EQ(g_calls.back(), "call O");
}

TEST_F(Shapes, SelectionCriteriaWithParameters)
{
    // The text has no parameter list of its own, so the names are supplied here and values are
    // matched to them by position. L_Selobj gets none and arrives as NIL.
    CompileResult r = compileExpression("AkGetArtUmTag(L_Alias, L_RefNr, L_Selobj,.f.,.f.)",
                                        {"L_Alias", "L_RefNr", "L_Selobj"});
    ASSERT_TRUE(r.ok());
    evalBlockWith(r.block, "A_AR", 17);
    EXPECT_EQ(g_calls.back(), "call C:A_AR N:17 U L:.F. L:.F.");
    // An expression need not use each name it is given.
    r = compileExpression("ZemSelGetField(L_Alias, 'NAME')", {"L_Alias", "L_RefNr", "L_Selobj"});
    evalBlockWith(r.block, "KU");
    EXPECT_EQ(g_calls.back(), "call C:KU C:NAME");
}

TEST_F(Shapes, DictionaryBlocksAndIndexKeys)
{
    // The second argument, KU, selects the area for AKTIV, which holds X there.
    CompileResult logic = compileText("{ |L_field, L_FieldAlias | L_Field + (L_fieldalias)->AKTIV}");
    ASSERT_TRUE(logic.ok());
    EXPECT_EQ(render(evalBlockWith(logic.block, "Status ", "KU")), "C:Status X");
    // The key joins both fields with their blanks kept: two blanks, MEIER, two blanks, X.
    CompileResult key = compileText("UPPER(KU->NAME+KU->AKTIV)");
    ASSERT_TRUE(key.ok());
    EXPECT_EQ(render(evalBlock(key.block)), "C:  MEIER  X");
}

// Memo lines read back as values: literals, nested arrays and block texts.
TEST_F(Shapes, LiteralMemoLines)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // Quotes keep a block text a string: the last row yields the characters and does not compile
    // them.
    const Case cases[] = {
        {"'Kunde'", "C:Kunde"},
        {"{1,'a b ',.T.}", "A:{N:1,C:a b ,L:.T.}"},
        {"{{'x', {1.50, NIL}}, .F.}", "A:{A:{C:x,A:{N:1.50,U}},L:.F.}"},
        {"\"{||...}\"", "C:{||...}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(testing::evalRendered(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace xb
