/*
 * Checks the functions that look at a value's type or run code given as a value: EMPTY, VALTYPE,
 * TYPE and EVAL, and the one-line display of values. TYPE compiles a text against memory variables
 * that the test declares, so its table covers both good expressions and the different ways to
 * fail. The error block is shared state, and the test that installs its own takes it out again.
 */
#include "platform/tools/format.h"
#include "platform/tools/tests/fncall.h"
#include "platform/tools/tools.h"

#include "platform/macro/memvar.h"

#include <gtest/gtest.h>

#include <cmath>

using xb::Value;
using xbtest::call;
using xbtest::callCatching;

namespace {

struct TypeFunctions : ::testing::Test {
    static void SetUpTestSuite()
    {
        // String and number functions are registered too, as the texts given to TYPE call
        // functions such as UPPER.
        xb::registerTypeFunctions();
        xb::registerStringFunctions();
        xb::registerNumberFunctions();
    }
};

Value nativeBlock() { return Value(xb::makeBlock([](xb::Args) { return Value(); })); }

TEST_F(TypeFunctions, EmptyAndValtype)
{
    struct Case {
        Value v;
        bool empty;
        const char* type;
    };
    // A text of blanks, tabs and line breaks is empty, but 0.001 is not, so the number is not
    // rounded first. An array counts by its length: one NIL element makes it not empty. Blocks and
    // objects are not empty even when they hold nothing.
    const Case cases[] = {
        {Value(), true, "U"},
        {"", true, "C"},
        {" \t\r\n ", true, "C"},
        {" a", false, "C"},
        {0, true, "N"},
        {0.001, false, "N"},
        {xb::Date(), true, "D"},
        {xb::Date::fromYmd(2024, 1, 1), false, "D"},
        {false, true, "L"},
        {true, false, "L"},
        {Value::array(), true, "A"},
        {Value::array({Value()}), false, "A"},
        {nativeBlock(), false, "B"},
        {Value(std::make_shared<xb::DataObject>()), false, "O"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call("EMPTY", {c.v}).asBool(), c.empty) << xb::displayValue(c.v);
        EXPECT_EQ(call("VALTYPE", {c.v}).asStr(), c.type) << xb::displayValue(c.v);
    }
}

TEST_F(TypeFunctions, TypeOfATextCompilesAndLooksAtItsValue)
{
    // Variables declared here are found by name from the compiled text. Case does not matter, as
    // "AARR[1]" reads aArr.
    xb::PrivateScope scope;
    scope.declare("aArr", Value::array({1}));
    scope.declare("dDat", xb::Date::fromYmd(2024, 1, 1));
    scope.declare("lFlag", true);
    scope.declare("xNil");
    scope.declare("nCount", 1);
    // The result tells the failures apart. "UE" is a text that does not compile, "UI" one that
    // calls an unknown function, also when nested as in LEN(NoSuchFunction()), and "U" covers NIL,
    // unknown variables and errors at run time. An assignment sign inside quotes is plain text, so
    // "'a:=b'" is still "C".
    const std::pair<const char*, const char*> cases[] = {
        {"1 + 1", "N"},
        {"'abc' + \"d\"", "C"},
        {"UPPER('a')", "C"},
        {"aArr", "A"},
        {"AARR[1]", "N"},
        {"dDat", "D"},
        {"lFlag .AND. .T.", "L"},
        {"{|x| x}", "B"},
        {"xNil", "U"},
        {"undefinedName", "U"},
        {"1 + 'a'", "U"},                // fails at run time
        {"aArr[5]", "U"},
        {"NoSuchFunction(1)", "UI"},
        {"LEN(NoSuchFunction())", "UI"},
        {"1 +", "UE"},
        {"UPPER('a'", "UE"},
        {"", "U"},
        {"   ", "U"},
        {"nCount := 5", "U"},            // not evaluated: TYPE assigns nothing
        {"nCount++", "U"},
        {"'a:=b'", "C"},
    };
    int blockCalls = 0;
    Value callerBlock(xb::makeBlock([&](xb::Args) {
        ++blockCalls;
        return Value();
    }));
    xb::setErrorBlock(callerBlock);
    for (auto [text, type] : cases)
        EXPECT_EQ(call("TYPE", {text}).asStr(), type) << text;
    EXPECT_EQ(blockCalls, 0) << "errors inside TYPE never reach the caller's error block";
    // TYPE has to leave the same block installed, not just an equal one of its own.
    EXPECT_TRUE(xb::errorBlock().identical(callerBlock));
    // The block refers to the local counter, so it must not stay installed after this test.
    xb::setErrorBlock(Value());

    Value n;
    // The value is still 1, although the table had both an assignment and an increment of it.
    ASSERT_TRUE(xb::memvarGet("nCount", n));
    EXPECT_EQ(n.asNum(), 1);

    auto c = callCatching("TYPE", {5});
    ASSERT_TRUE(c.error);
    EXPECT_EQ(c.error->genCode, xb::eg::ARG);
}

TEST_F(TypeFunctions, EvalPassesArgumentsAndWritesThemBack)
{
    // The block gets the arguments behind it, so EVAL with sum, 1, 2, 3 adds three numbers and
    // without more arguments gives 0.
    Value sum(xb::makeBlock([](xb::Args a) {
        double s = 0;
        for (auto& v : a)
            s += v.toNum();
        return Value(s);
    }));
    EXPECT_EQ(call("EVAL", {sum, 1, 2, 3}).asNum(), 6);
    EXPECT_EQ(call("EVAL", {sum}).asNum(), 0);

    Value setFirst(xb::makeBlock([](xb::Args a) {
        a[0] = Value("changed");
        return Value();
    }));
    std::vector<Value> args = {setFirst, "before"};
    // The block's a[0] is args[1] here, because args[0] holds the block itself. The change must
    // reach the caller's vector.
    xb::callFunction("EVAL", xb::Args(args));
    EXPECT_EQ(args[1].toStr(), "changed");

    auto c = callCatching("EVAL", {5});
    ASSERT_TRUE(c.error);
    EXPECT_EQ(c.error->genCode, xb::eg::NOMETHOD);
    EXPECT_EQ(c.error->operation, "EVAL");
}

TEST(DisplayValue, EveryTypeOnOneLine)
{
    Value selfHolding = Value::array({1});
    // Arrays are shared by reference, so the array now contains itself, and a display that
    // followed its elements blindly would not end.
    selfHolding[0] = selfHolding;
    auto err = xb::makeError(xb::eg::ZERODIV, 1340, "/");
    // Text stands without quotes on its own but with quotes inside an array. A number without
    // known decimals shows two of them, so 1.0 / 3 gives "0.33". A block shows its source text and
    // an infinite number shows stars.
    const std::pair<Value, const char*> cases[] = {
        {Value(), "NIL"},
        {true, ".T."},
        {false, ".F."},
        {42, "42"},
        {-42, "-42"},
        {Value(3.5, Value::kNoWidth, 1), "3.5"},
        {Value(1.0 / 3), "0.33"},
        {Value(1234.5, 10, 2), "1234.50"},
        {1e20, "100000000000000000000"},
        {Value(HUGE_VAL), "***"},
        {"Grüße", "Grüße"},
        {xb::Date::fromYmd(2024, 3, 7), "07.03.2024"},
        {Value::array({1, "a", Value::array(), Value()}), "{1, \"a\", {}, NIL}"},
        {Value(xb::makeBlock([](xb::Args) { return Value(); }, "{|x| x + 1}")), "{|x| x + 1}"},
        {Value(xb::ObjectRef(err)), "Error BASE/1340 Zero divide: /"},
        {Value(std::make_shared<xb::DataObject>()), "Object(DataObject)"},
    };
    for (auto& [v, text] : cases)
        EXPECT_EQ(xb::displayValue(v), text);
    EXPECT_NE(xb::displayValue(selfHolding).find("{...}"), std::string::npos);
    selfHolding[0] = Value();  // break the cycle
}

}  // namespace
