// Key and FOR texts stored in an index file are data: opening a table compiles them with the key
// functions only, so a crafted index runs nothing else, and an order beyond that is left out.
#include "platform/dbe/order.h"
#include "platform/dbe/tests/dbftestutil.h"
#include "platform/macro/restricted.h"
#include "platform/tools/tools.h"
#include "platform/value/block.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace xb;
using namespace xb::dbe;

TEST(RestrictedTexts, OnlyTheKeyFunctionsOperatorsAndFields)
{
    struct Case {
        const char* text;
        const char* problem;  // "" = allowed
    } cases[] = {
        {"UPPER(NAME) + DTOS(DAT) + STR(NUM, 10, 2)", ""},
        {"IIF(EMPTY(NAME), SPACE(10), PADR(name, 10))", ""},
        {"DESCEND(T->NAME) + substr(FIELD->NAME, 2)", ""},
        {"{|| 1}", ""},
        {"DELETEFILE('x') == 0", "function DELETEFILE is not allowed"},
        {"IIF(.T., NAME, RUNSHELL('rm -rf /'))", "function RUNSHELL is not allowed"},
        {"T->(DBSKIP())", "function DBSKIP is not allowed"},
        {"&('DELETEFILE(\"x\")')", "a macro is not allowed"},
        {"&cFunc", "a macro is not allowed"},
        {"o:delete()", "a method call is not allowed"},
        {"(x := 1, NAME)", "an assignment is not allowed"},
        {"x++", "an assignment is not allowed"},
        {"EVAL({|| DELETEFILE('x')})", "function EVAL is not allowed"},
        {"TYPE('DELETEFILE(1)')", "function TYPE is not allowed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(restrictedTextProblem(c.text), c.problem) << c.text;
        EXPECT_EQ(compileRestricted(c.text).ok(), std::string(c.problem).empty()) << c.text;
    }
}

TEST(CraftedIndex, OrdersBeyondTheKeyFunctionsAreLeftOut)
{
    dbeSys();
    registerToolsFunctions();
    test::ScratchDir dir;
    const std::string table = dir.file("t.dbf");
    const std::string victim = dir.file("victim.txt");
    test::writeAll(victim, "keep");
    ASSERT_TRUE(DbCreate(table, Structure{{"NAME", 'C', 10, 0}}));
    {
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", false, false));
        for (const char* name : {"b", "a", "c"}) {
            ASSERT_TRUE(DbAppend());
            FieldPut("NAME", Value(std::string(name)));
        }
        OrderCreateSpec request;
        request.tag = "GOOD";
        request.keyText = "UPPER(NAME)";
        ASSERT_TRUE(OrderLayer::ensure(*current()).create(*current(), request));
        DbCloseAll();
    }
    // Tags written straight into the file, as a crafted index would hold them.
    {
        std::string err;
        auto cdx = CdxFile::open(dir.file("t.cdx"), true, false, CodePage::CP850, err);
        ASSERT_TRUE(cdx) << err;
        ASSERT_TRUE(cdx->lock(true));
        const std::string kill = "DELETEFILE('" + victim + "')";
        for (const CdxTagDef& def : {
                 CdxTagDef{"BADKEY", "IIF(" + kill + " == 0, NAME, NAME)", "", KeyType::Character, 10},
                 CdxTagDef{"BADFOR", "NAME", kill + " == 0", KeyType::Character, 10},
                 CdxTagDef{"MACRO", "&(\"" + kill + "\")", "", KeyType::Numeric, 8},
                 CdxTagDef{"HUGE", "SPACE(1000000)", "", KeyType::Character, 240},
                 CdxTagDef{"PURE", "STR(RECNO(), 5) + DTOS(DATE())", "", KeyType::Character, 13},
             })
            ASSERT_TRUE(cdx->addTag(def)) << def.name;
        ASSERT_TRUE(cdx->unlock());
    }
    struct Open {
        const char* name;
        bool errorBlock;
    } opens[] = {{"with an error block", true}, {"without one", false}};
    for (const Open& o : opens) {
        SCOPED_TRACE(o.name);
        std::vector<std::string> errors;
        Value previous = setErrorBlock(
            o.errorBlock ? Value(makeBlock([&](Args a) -> Value {
                errors.push_back(std::static_pointer_cast<ErrorObject>(a[0].asObject())->description);
                breakWith(a[0]);  // a BREAK ends at the report: the table still opens
            }))
                         : Value());
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", true, false));
        setErrorBlock(previous);
        OrderLayer* layer = OrderLayer::of(*current());
        ASSERT_TRUE(layer);
        std::vector<std::string> names;
        for (int n = 1; n <= layer->orderCount(); ++n)
            names.push_back(layer->orderName(n));
        EXPECT_EQ(names, (std::vector<std::string>{"GOOD", "PURE"}));
        EXPECT_EQ(test::readAll(victim), "keep");
        if (o.errorBlock) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("BADKEY"), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find("DELETEFILE is not allowed"), std::string::npos) << errors[0];
        }
        DbCloseAll();
    }
}
