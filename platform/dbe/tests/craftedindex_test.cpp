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

namespace {

// The open area gets the order GOOD on goodKey and is closed; then the tags are written straight into
// the index file, as a crafted index would hold them.
void addCraftedTags(const std::string& cdxPath, const char* goodKey, const std::vector<CdxTagDef>& defs)
{
    OrderCreateSpec request;
    request.tag = "GOOD";
    request.keyText = goodKey;
    ASSERT_TRUE(OrderLayer::ensure(*current()).create(*current(), request));
    DbCloseAll();
    std::string err;
    auto cdx = CdxFile::open(cdxPath, true, false, CodePage::CP850, err);
    ASSERT_TRUE(cdx) << err;
    ASSERT_TRUE(cdx->lock(true));
    for (const CdxTagDef& def : defs)
        ASSERT_TRUE(cdx->addTag(def)) << def.name;
    ASSERT_TRUE(cdx->unlock());
}

}  // namespace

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
    }
    const std::string kill = "DELETEFILE('" + victim + "')";
    addCraftedTags(dir.file("t.cdx"), "UPPER(NAME)",
                   {
                       CdxTagDef{"BADKEY", "IIF(" + kill + " == 0, NAME, NAME)", "", KeyType::Character, 10},
                       CdxTagDef{"BADFOR", "NAME", kill + " == 0", KeyType::Character, 10},
                       CdxTagDef{"MACRO", "&(\"" + kill + "\")", "", KeyType::Numeric, 8},
                       CdxTagDef{"HUGE", "SPACE(1000000)", "", KeyType::Character, 240},
                       CdxTagDef{"PURE", "STR(RECNO(), 5) + DTOS(DATE())", "", KeyType::Character, 13},
                   });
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

// A tag whose stored key length does not fit the type its key text gives (a number or date in other
// than 8 bytes, a logical in other than 1, a text cut or padded): a rebuild, the repair at the open and
// the changes after them leave every record with its one current key.
TEST(CraftedIndex, AKeyLengthThatDoesNotFitItsTypeLeavesNoStaleKeys)
{
    dbeSys();
    registerToolsFunctions();
    const struct {
        const char* key;
        KeyType type;
        size_t keyLen;
    } cases[] = {
        {"NUM", KeyType::Numeric, 4},      {"NUM", KeyType::Numeric, 12},  {"DAT", KeyType::Date, 5},
        {"DAT", KeyType::Date, 10},        {"FLAG", KeyType::Logical, 3},  {"UPPER(NAME)", KeyType::Character, 4},
        {"NAME", KeyType::Character, 16},  {"NUM", KeyType::Character, 8}, {"NAME", KeyType::Numeric, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " in " + std::to_string(c.keyLen));
        test::ScratchDir dir;
        const std::string table = dir.file("t.dbf");
        ASSERT_TRUE(DbCreate(table, Structure{{"NAME", 'C', 10, 0}, {"NUM", 'N', 6, 0}, {"DAT", 'D', 8, 0},
                                              {"FLAG", 'L', 1, 0}}));
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", false, false));
        for (int i = 0; i < 30; ++i) {
            ASSERT_TRUE(DbAppend());
            FieldPut("NAME", Value("name" + std::to_string(i * 7 % 30)));
            FieldPut("NUM", Value(double(i * 11 % 30)));
            FieldPut("DAT", Value(Date(2460000 + i * 13 % 30)));
            FieldPut("FLAG", Value(i % 3 == 0));
        }
        addCraftedTags(dir.file("t.cdx"), "NAME", {CdxTagDef{"ODD", c.key, "", c.type, c.keyLen}});
        auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            std::vector<std::string> faults;
            OrderLayer::of(*current())->verify(*current(), faults);
            EXPECT_EQ(faults, std::vector<std::string>{});
        };
        // Rebuilt (the tag was added empty), changed, then changed again in a shared open.
        for (bool exclusive : {true, false}) {
            SCOPED_TRACE(exclusive ? "exclusive" : "shared");
            ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", !exclusive, false));
            if (exclusive) {
                ASSERT_TRUE(OrderLayer::of(*current())->rebuild(*current()));
                check("after the rebuild");
            }
            for (uint32_t r : {3u, 17u, 30u}) {
                DbGoto(r);
                ASSERT_TRUE(RLock());
                FieldPut("NAME", Value("changed" + std::to_string(r)));
                FieldPut("NUM", Value(double(100 + r)));
                FieldPut("DAT", Value(Date(2470000 + int32_t(r))));
                FieldPut("FLAG", Value(r % 2 == 0));
                ASSERT_TRUE(DbUnlock());
            }
            ASSERT_TRUE(DbAppend());
            FieldPut("NAME", Value(std::string("appended")));
            FieldPut("NUM", Value(7.0));
            ASSERT_TRUE(DbUnlock());
            check("after changes");
            // A changed number is found through the order (its key cut or padded like the stored ones).
            if (c.type == KeyType::Numeric && std::string(c.key) == "NUM") {
                OrderLayer& layer = *OrderLayer::of(*current());
                ASSERT_TRUE(layer.setFocus(*current(), layer.orderByName("ODD")));
                EXPECT_TRUE(DbSeek(Value(117.0)));
                EXPECT_EQ(RecNo(), 17u);
            }
            DbCloseAll();
        }
    }
}
