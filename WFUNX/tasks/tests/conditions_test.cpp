// The task classes as stored texts make them: defaults after new and init, and a condition's internal
// conditions on the thread's second table (AnalyseInternalBlocks).
#include "WFUNX/mask/tests/maskfixture.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/threadaliases.h"
#include "WFUNX/tasks/zemtasks.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"

namespace {

using xb::Value;

// Builds the task objects by compiling code blocks from text and running them, so classes, members
// and methods are reached by name. The base fixture comes up first, then the class functions are
// registered, and from there each eval compiles and runs one block with the object under test as
// its argument. Objects are shared by reference, so what one block assigns the next one sees. One
// test reads the defaults of three classes before and after init; the other sets up a fresh
// condition per case and checks the verdict of AnalyseInternalBlocks.
class TaskClassTest : public masktest::MaskFixture {
protected:
    void SetUp() override
    {
        MaskFixture::SetUp();
        zem::registerTaskClassFunctions();
    }
    void TearDown() override
    {
        // Runs after a failed ASSERT too, so the alias registered under kKey does not outlast its
        // test.
        zem::ZemThreadAliasClose(Value(kKey));
        MaskFixture::TearDown();
    }
    // The argument arrives as the block's first parameter, the o in {|o| ...}; blocks written {||
    // ...} take none. The result is the value of the block's last expression.
    static Value eval(const char* text, const Value& arg = Value())
    {
        auto c = xb::compileText(text);
        EXPECT_TRUE(c.ok()) << text;
        return xb::evalBlockWith(c.block, arg);
    }
    // The call texts of the second test spell this key out as a literal, so both must change
    // together.
    static constexpr const char* kKey = "0000000042";
};

TEST_F(TaskClassTest, NewAndInitGiveTheDefaults)
{
    const Value tasks = eval("{|| ZemTasks():new()}");
    ASSERT_TRUE(tasks.isObject());
    EXPECT_EQ(tasks.asObject()->className(), "ZemTasks");
    EXPECT_FALSE(eval("{|o| o:FileExtDir}", tasks).toBool());
    // Together with the line before, this wants a logical .F., not just something that converts to
    // false.
    EXPECT_TRUE(eval("{|o| o:FileExtDir}", tasks).isLogical());
    for (const char* list : {"{|o| o:SelectArr}", "{|o| o:TaskArr}"})
        EXPECT_EQ(eval(list, tasks).arrayLen(), 0u) << list;
    for (const char* nil : {"{|o| o:FileDbe}", "{|o| o:AddiFilter}", "{|o| o:File}", "{|o| o:Dbopen}",
                            "{|o| o:TempIndexBlock}", "{|o| o:Excludeblock}", "{|o| o:FieldArr}"})
        EXPECT_TRUE(eval(nil, tasks).isNil()) << nil;
    // init sets the defaults again and answers the object.
    const Value again = eval("{|o| o:TaskArr := {1}, o:FileDbe := 'DBFNTX', o:FileExtDir := .T., o:init()}", tasks);
    // The same object must come back: init resets in place, so the checks below can go on reading
    // through tasks.
    EXPECT_EQ(again.asObject(), tasks.asObject());
    EXPECT_EQ(eval("{|o| o:TaskArr}", tasks).arrayLen(), 0u);
    EXPECT_TRUE(eval("{|o| o:FileDbe}", tasks).isNil());
    EXPECT_FALSE(eval("{|o| o:FileExtDir}", tasks).toBool());

    const Value definition = eval("{|| ZemDefSelParameter():new()}");
    ASSERT_TRUE(definition.isObject());
    for (const char* flag : {"{|o| o:CompareIntern}", "{|o| o:CompareMainIntern}"}) {
        EXPECT_TRUE(eval(flag, definition).isLogical()) << flag;
        EXPECT_FALSE(eval(flag, definition).toBool()) << flag;
    }
    for (const char* nil : {"{|o| o:CompareAlias}", "{|o| o:CompareSelparameter}", "{|o| o:CompareDescription}",
                            "{|o| o:CompareFunction}", "{|o| o:CompareBlock}", "{|o| o:CompareTyp}",
                            "{|o| o:CompareLen}", "{|o| o:CompareDateBlock}", "{|o| o:CompareBeforeBlock}"})
        EXPECT_TRUE(eval(nil, definition).isNil()) << nil;

    // Every new condition has its own sales object; init gives it a fresh one.
    const Value first = eval("{|| ZemTbSelParameter():new()}"), second = eval("{|| ZemTbSelParameter():new()}");
    // Both instances are checked, so a default that only the first creation sets would show.
    for (const Value& c : {first, second}) {
        EXPECT_FALSE(eval("{|o| o:CompareIntern}", c).toBool());
        EXPECT_FALSE(eval("{|o| o:CompareMainIntern}", c).toBool());
        for (const char* list : {"{|o| o:ComparedataArr}", "{|o| o:CompareParameterArr}", "{|o| o:CompareDataTempArr}"})
            EXPECT_TRUE(eval(list, c).isArray() && eval(list, c).arrayLen() == 0) << list;
        for (const char* nil : {"{|o| o:Von}", "{|o| o:Bis}", "{|o| o:Comparedata}", "{|o| o:CompareFunction}",
                                "{|o| o:CompareInternalBlocks}", "{|o| o:CompareOperator}", "{|o| o:CompareLogic}",
                                "{|o| o:CompareTyp}", "{|o| o:CompareLen}", "{|o| o:CompareBlock}",
                                "{|o| o:CompareParameter}", "{|o| o:Result}", "{|o| o:CompareFile}",
                                "{|o| o:CompareAlias}"})
            EXPECT_TRUE(eval(nil, c).isNil()) << nil;
        const Value sales = eval("{|o| o:CompareUmsatzobj}", c);
        ASSERT_TRUE(sales.isObject());
        EXPECT_EQ(sales.asObject()->className(), "ZemTbSelUmsatz");
    }
    const Value sales = eval("{|o| o:CompareUmsatzobj}", first);
    // A sales object shared by both conditions would pass the class check above and fail here.
    EXPECT_NE(sales.asObject(), eval("{|o| o:CompareUmsatzobj}", second).asObject());
    eval("{|o| o:init()}", first);
    // The variable sales still holds the old object, so the fresh one cannot reuse its address and
    // the comparison means something.
    EXPECT_NE(sales.asObject(), eval("{|o| o:CompareUmsatzobj}", first).asObject());
}

// The condition's internal conditions are judged on the thread's table of slot CompareAlias, here the
// customers (ordered by number) under slot 8. The found-key verdict is the engine evaluator's.
TEST_F(TaskClassTest, InternalBlocksWithoutConditionsOrSlotCountAKeyNotFoundDoesNot)
{
    ASSERT_TRUE(zem::NeUse(Value("KUNDEN"), Value("KUNDEN")));
    zem::ZemThreadAliasAdd(Value(kKey), Value("KUNDEN"), Value(8));
    const Value internal = eval("{|| ZemTbSelParameter():new()}");
    // Each case expecting true lacks one piece: the conditions, a registered slot, a known thread
    // key, or an argument. Only the last has them all, and its key 999 is not found, so it alone
    // expects false. The first case passes the same 999 without conditions and still counts.
    const struct {
        const char* name;
        bool withInternal;
        int slot;
        const char* call;
        bool expected;
    } cases[] = {
        {"no internal conditions", false, 8, "{|o| o:AnalyseInternalBlocks('999', '0000000042')}", true},
        {"no internal conditions, known key", false, 8, "{|o| o:AnalyseInternalBlocks('100', '0000000042')}", true},
        {"slot the thread never registered", true, 27, "{|o| o:AnalyseInternalBlocks('999', '0000000042')}", true},
        {"thread key without tables", true, 8, "{|o| o:AnalyseInternalBlocks('999', '0000000043')}", true},
        {"no seek key", true, 8, "{|o| o:AnalyseInternalBlocks(NIL, '0000000042')}", true},
        {"no thread key", true, 8, "{|o| o:AnalyseInternalBlocks('999')}", true},
        {"key not in the table", true, 8, "{|o| o:AnalyseInternalBlocks('999', '0000000042')}", false},
    };
    for (const auto& c : cases) {
        // A new condition per case keeps members set by one case out of the next.
        const Value condition = eval("{|| ZemTbSelParameter():new()}");
        // Otherwise CompareInternalBlocks stays at its NIL default.
        if (c.withInternal)
            condition.asObject()->setMember("CompareInternalBlocks", Value::array({internal}));
        condition.asObject()->setMember("CompareAlias", Value(c.slot));
        const Value verdict = eval(c.call, condition);
        // The type is settled before asBool reads the value, and the case name tells which row
        // failed.
        ASSERT_TRUE(verdict.isLogical()) << c.name;
        EXPECT_EQ(verdict.asBool(), c.expected) << c.name;
    }
}

}  // namespace
