/*
 * Checks the array functions by calling them by name with lists of Values and comparing the
 * resulting arrays as text. A Value passed as an argument refers to the same array as the test's
 * variable, so changes made in place show up in that variable afterwards. Lambdas wrapped as
 * blocks stand in for code blocks and also record or disturb what happens during a call. Expected
 * errors are caught and checked by their genCode. The last tests cover damaging input:
 * inconsistent blocks, arrays shrunk during a call, NaN and infinity, and an array containing
 * itself.
 */
#include "platform/macro/compare.h"
#include "platform/tools/arrays.h"
#include "platform/tools/tools.h"
#include "platform/tools/tests/fncall.h"
#include "platform/value/collation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace xb;
using xbtest::call;

namespace {

// A compact text of a value for expectations: {1,"a",NIL,{2}}.
std::string show(const Value& v)
{
    switch (v.type()) {
    case Type::Nil: return "NIL";
    case Type::Logical: return v.asBool() ? ".T." : ".F.";
    case Type::Numeric: {
        // to_string writes six decimals, so 10 arrives as "10.000000". Stripping zeros stops at
        // the point, which keeps the zero of "10", and the bare point then goes. Differences
        // beyond the sixth decimal are not visible in this text.
        std::string s = std::to_string(v.asNum());
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.')
            s.pop_back();
        return s;
    }
    case Type::Character: return '"' + v.asStr() + '"';
    case Type::Date: return v.asDate().toDtos();
    case Type::Array: {
        std::string s = "{";
        // Nested arrays recurse with no check for cycles, so an array that contains itself must
        // not be shown.
        for (size_t i = 0; i < v.arrayLen(); ++i)
            s += (i ? "," : "") + show(v[i]);
        return s + "}";
    }
    default: return "?";
    }
}

// Lambdas that capture test locals by reference are valid only while those locals live, so such a
// block must not outlive its test.
Value block(std::function<Value(Args)> fn) { return Value(makeBlock(std::move(fn))); }

Value nums(std::initializer_list<int> n)
{
    std::vector<Value> items;
    for (int x : n)
        items.emplace_back(x);
    return Value::array(std::move(items));
}

// Registration runs once, before the first test of the suite, because call finds the functions by
// name.
struct ArrayFunctions : ::testing::Test {
    static void SetUpTestSuite() { registerToolsFunctions(); }
};

TEST_F(ArrayFunctions, ArrayBuildsIndependentRows)
{
    Value a = call("ARRAY", {2, 3});
    EXPECT_EQ(show(a), "{{NIL,NIL,NIL},{NIL,NIL,NIL}}");
    a[0][1] = 7;
    EXPECT_EQ(show(a), "{{NIL,7,NIL},{NIL,NIL,NIL}}");  // rows are not one shared array
    EXPECT_EQ(show(call("ARRAY", {0})), "{}");
    EXPECT_EQ(show(call("ARRAY", {2, 0})), "{{},{}}");

    // Missing, negative, text and NIL dimensions are argument errors. Numeric sizes that are too
    // large give LIMIT instead: 100000 by 100000 would be 10,000,000,000 elements.
    struct Case {
        std::vector<Value> args;
        int genCode;
    } bad[] = {
        {{}, eg::ARG}, {{-1}, eg::ARG}, {{"3"}, eg::ARG}, {{2, Value()}, eg::ARG},
        {{1e9}, eg::LIMIT}, {{100000, 100000}, eg::LIMIT},
    };
    for (auto& c : bad) {
        // ASSERT_TRUE leaves the test when no error was raised, so the genCode line below never
        // reads through an empty result.
        auto caught = xbtest::callCatching("ARRAY", c.args);
        ASSERT_TRUE(caught.error) << show(Value::array(c.args));
        EXPECT_EQ(caught.error->genCode, c.genCode) << show(Value::array(c.args));
    }
}

TEST_F(ArrayFunctions, AddSizeDeleteInsert)
{
    Value a = nums({1, 2, 3});
    // AADD returns the appended value, unlike the functions in the table below, which return the
    // array.
    EXPECT_EQ(show(call("AADD", {a, "x"})), "\"x\"");
    EXPECT_EQ(show(a), "{1,2,3,\"x\"}");

    // extra holds the arguments after the array. ASIZE changes the length, filling with NIL and
    // taking a negative size as 0. ADEL and AINS keep the length: inserting "v" at 2 in {1,2,3,4}
    // pushes the 4 out, and deleting leaves NIL at the end.
    struct Case {
        const char* fn;
        std::vector<Value> extra;
        const char* expected;
    } cases[] = {
        {"ASIZE", {5}, "{1,2,3,4,NIL}"},
        {"ASIZE", {2}, "{1,2}"},
        {"ASIZE", {0}, "{}"},
        {"ASIZE", {-3}, "{}"},
        {"ADEL", {1}, "{2,3,4,NIL}"},
        {"ADEL", {4}, "{1,2,3,NIL}"},
        {"ADEL", {0}, "{1,2,3,4}"},   // out of range: unchanged
        {"ADEL", {5}, "{1,2,3,4}"},
        {"AINS", {1}, "{NIL,1,2,3}"},
        {"AINS", {4}, "{1,2,3,NIL}"},
        {"AINS", {2, "v"}, "{1,\"v\",2,3}"},
        {"AINS", {5}, "{1,2,3,4}"},
    };
    for (auto& c : cases) {
        // The functions change their array in place, so each case needs a fresh one.
        Value arr = nums({1, 2, 3, 4});
        std::vector<Value> args{arr};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        Value result = call(c.fn, args);
        EXPECT_EQ(show(arr), c.expected) << c.fn << " " << show(Value::array(c.extra));
        EXPECT_TRUE(result.identical(arr)) << c.fn;  // they return the array itself
    }
    for (const char* fn : {"AADD", "ASIZE", "ADEL", "AINS", "ATAIL"}) {
        auto caught = xbtest::callCatching(fn, {"not an array", 1});
        ASSERT_TRUE(caught.error) << fn;
        EXPECT_EQ(caught.error->genCode, eg::ARG) << fn;
    }
}

TEST_F(ArrayFunctions, ScanByValueUsesTheEqualsRule)
{
    Value names = Value::array({"Meier", "Müller", "Mai", 5, Date::fromYmd(2024, 1, 2), Value(), true});
    // range is the optional start and count; expected is a 1-based position, or 0 for not found.
    // Searching for 5 passes three texts first, so an element of another type must count as no
    // match instead of raising an error.
    struct Case {
        Value what;
        std::vector<Value> range;
        int expected;
    } cases[] = {
        {"Müller", {}, 2},
        {"Mü", {}, 2},          // '=' compares up to the length of the searched value
        {"M", {}, 1},
        {"M", {2}, 2},
        {"M", {4}, 0},
        {"Mai", {1, 2}, 0},     // count ends the search
        {"Mai", {1, 3}, 3},
        {"Maier", {}, 0},
        {"", {}, 1},            // the empty text is equal to every text
        {5, {}, 4},
        {5.000000000000001, {}, 4},  // equal on 15 significant digits
        {5.0000000001, {}, 0},       // a difference in the 11th digit is one
        {0.1 + 0.2 + 4.7, {}, 4},
        {Date::fromYmd(2024, 1, 2), {}, 5},
        {Value(), {}, 6},
        {true, {}, 7},
        {false, {}, 0},
        {"x", {0}, 0},
        {"Mai", {-4}, 3},      // a start before 1 is 1
        {"Mai", {99}, 0},
    };
    for (auto& c : cases) {
        std::vector<Value> args{names, c.what};
        args.insert(args.end(), c.range.begin(), c.range.end());
        EXPECT_EQ(call("ASCAN", args).asNum(), c.expected) << show(c.what) << " " << show(Value::array(c.range));
    }
}

TEST_F(ArrayFunctions, ScanByBlockGetsElementAndPosition)
{
    Value a = nums({4, 8, 15, 16, 23, 42});
    std::vector<double> seen;
    // The block receives the element as b[0] and its position as b[1]. The scan stops at the first
    // true result: 15 is at position 3, so seen ends with 3.
    Value firstOdd = block([&](Args b) {
        seen.push_back(b[1].asNum());
        return Value(b[0].isNumeric() && int(b[0].asNum()) % 2 == 1);
    });
    EXPECT_EQ(call("ASCAN", {a, firstOdd}).asNum(), 3);
    EXPECT_EQ(seen, (std::vector<double>{1, 2, 3}));
    // The result counts from the start of the array, not from the start argument: beginning at 4,
    // the odd 23 is found at 5.
    EXPECT_EQ(call("ASCAN", {a, firstOdd, 4}).asNum(), 5);
    EXPECT_EQ(call("ASCAN", {a, firstOdd, 1, 2}).asNum(), 0);
    // A block that shrinks the array while scanning ends the scan instead of reading past the end.
    Value shrink = block([&](Args) {
        a.asArray().items.resize(2);
        return Value(false);
    });
    EXPECT_EQ(call("ASCAN", {a, shrink}).asNum(), 0);
}

TEST_F(ArrayFunctions, SortDefaultOrder)
{
    // range is start and count: {2, 3} sorts only positions 2 to 4, turning 4,3,2 into 2,3,4.
    // Umlauts sort directly after their base letter, and upper case comes before lower case. An
    // empty date comes first and shows as eight blanks. Mixed types group as NIL, logicals,
    // numbers, texts.
    struct Case {
        Value array;
        std::vector<Value> range;
        const char* expected;
    } cases[] = {
        {nums({3, 1, 2}), {}, "{1,2,3}"},
        {nums({5, 4, 3, 2, 1}), {2, 3}, "{5,2,3,4,1}"},
        {nums({5, 4, 3, 2, 1}), {4}, "{5,4,3,1,2}"},
        {nums({5, 4, 3, 2, 1}), {9}, "{5,4,3,2,1}"},
        {Value::array({"apfel", "Zebra", "Äpfel", "Apfel", "äpfel"}), {},
         "{\"Apfel\",\"Äpfel\",\"Zebra\",\"apfel\",\"äpfel\"}"},
        {Value::array({Date::fromYmd(2024, 3, 1), Date(), Date::fromYmd(2023, 3, 1)}), {},
         "{        ,20230301,20240301}"},
        {Value::array({"b", 2, Value(), true, "a", 1}), {}, "{NIL,.T.,1,2,\"a\",\"b\"}"},
        {nums({}), {}, "{}"},
    };
    for (auto& c : cases) {
        std::vector<Value> args{c.array};
        args.insert(args.end(), c.range.begin(), c.range.end());
        Value result = call("ASORT", args);
        EXPECT_EQ(show(c.array), c.expected);
        EXPECT_TRUE(result.identical(c.array));
    }
}

TEST_F(ArrayFunctions, SortWithBlock)
{
    auto pair = [](const char* k, int n) { return Value::array({k, n}); };
    Value rows = Value::array({pair("b", 1), pair("a", 2), pair("b", 3), pair("a", 4), pair("c", 5)});
    // The block answers whether its first argument belongs before the second, so equal keys must
    // give false. The NILs in the call leave start and count at their defaults.
    Value byKey = block([](Args b) { return Value(collateUtf8(b[0][0].asStr(), b[1][0].asStr()) < 0); });
    call("ASORT", {rows, Value(), Value(), byKey});
    // Equal keys keep their order.
    EXPECT_EQ(show(rows), "{{\"a\",2},{\"a\",4},{\"b\",1},{\"b\",3},{\"c\",5}}");

    Value desc = block([](Args b) { return Value(b[0].asNum() > b[1].asNum()); });
    Value a = nums({1, 5, 2, 4, 3});
    // Only 5,2,4 at positions 2 to 4 are reordered; the 1 and the 3 outside the range stay put.
    call("ASORT", {a, 2, 3, desc});
    EXPECT_EQ(show(a), "{1,5,4,2,3}");
}

TEST_F(ArrayFunctions, SortSurvivesHostileBlocks)
{
    // A block that is no order at all still gives back every element.
    Value a = nums({9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
    // Always answering true claims both a before b and b before a, so the resulting order is
    // unspecified. The items are therefore sorted again in default order, which shows whether one
    // was lost or doubled.
    call("ASORT", {a, Value(), Value(), block([](Args) { return Value(true); })});
    std::vector<Value> items = a.asArray().items;
    sortValues(items, 0, items.size(), Value());
    EXPECT_EQ(show(Value::array(items)), "{0,1,2,3,4,5,6,7,8,9}");

    // A block that BREAKs leaves the array as it was.
    Value b = nums({3, 1, 2});
    // Breaking on the second comparison makes sure the sort is already under way. The handler
    // returns the break value, which proves that the BREAK passed through ASORT.
    int calls = 0;
    Value breaking = block([&](Args) -> Value {
        if (++calls == 2)
            breakWith("stop");
        return Value(false);
    });
    Value recovered = sequence([&] { return call("ASORT", {b, Value(), Value(), breaking}); },
                               [](const Value& v) { return v; });
    EXPECT_EQ(recovered.toStr(), "stop");
    EXPECT_EQ(show(b), "{3,1,2}");

    // A block that shrinks the array while it is sorted does not write past its end.
    Value c = nums({5, 4, 3, 2, 1});
    call("ASORT", {c, Value(), Value(), block([&](Args x) {
                       c.asArray().items.resize(2);
                       return Value(x[0].asNum() < x[1].asNum());
                   })});
    // 1 and 2 are the lowest of all five original elements, so the sort must finish on the full
    // set and write back only what still fits.
    EXPECT_EQ(show(c), "{1,2}");
}

TEST_F(ArrayFunctions, CopyEvalCloneTail)
{
    // Target slots that are not reached keep their 0: start 4 copies 4 and 5 and leaves the third
    // slot alone.
    struct Case {
        std::vector<Value> range;  // nStart, nCount, nTargetPos
        const char* expected;
    } copies[] = {
        {{}, "{1,2,3}"},
        {{2}, "{2,3,4}"},
        {{1, 1, 3}, "{0,0,1}"},
        {{1, 9, 2}, "{0,1,2}"},   // only as far as the target has room
        {{4}, "{4,5,0}"},
        {{6}, "{0,0,0}"},        // a start past the end copies nothing
    };
    for (auto& c : copies) {
        Value src = nums({1, 2, 3, 4, 5});
        Value dst = nums({0, 0, 0});
        std::vector<Value> args{src, dst};
        args.insert(args.end(), c.range.begin(), c.range.end());
        EXPECT_TRUE(call("ACOPY", args).identical(dst));
        EXPECT_EQ(show(dst), c.expected) << show(Value::array(c.range));
    }

    Value a = nums({1, 2, 3, 4});
    double sum = 0;
    std::vector<double> positions;
    // Start 2 and count 2 visit the elements 2 and 3, hence the sum 5. The block's NIL results are
    // discarded here.
    call("AEVAL", {a, block([&](Args b) {
                       sum += b[0].asNum();
                       positions.push_back(b[1].asNum());
                       return Value();
                   }),
                   2, 2});
    EXPECT_EQ(sum, 5);
    EXPECT_EQ(positions, (std::vector<double>{2, 3}));
    // The fifth argument makes AEVAL store each block result back into the array.
    call("AEVAL", {a, block([](Args b) { return Value(b[0].asNum() * 10); }), Value(), Value(), true});
    EXPECT_EQ(show(a), "{10,20,30,40}");

    EXPECT_EQ(show(call("ATAIL", {a})), "40");
    // An empty array has no last element and gives NIL, while a non-array argument to ATAIL is an
    // error.
    EXPECT_TRUE(call("ATAIL", {nums({})}).isNil());

    Value inner = nums({1});
    Value outer = Value::array({inner, inner, "t"});
    Value copy = call("ACLONE", {outer});
    copy[0][0] = 99;
    EXPECT_EQ(show(outer), "{{1},{1},\"t\"}");      // deep: the original is untouched
    EXPECT_EQ(show(copy), "{{99},{99},\"t\"}");     // an array met twice stays one array in the copy
    EXPECT_TRUE(call("ACLONE", {"x"}).isNil());
}

// NaN and infinite numbers reach the functions through arithmetic on stored data; none may clear an
// array or read out of range.
TEST_F(ArrayFunctions, NonFiniteNumbersLoseNothing)
{
    const double nan = std::nan(""), inf = HUGE_VAL;
    Value a = nums({1, 2, 3});
    // A size of 0 empties an array, so NaN must be refused rather than converted to some count.
    EXPECT_TRUE(xbtest::callCatching("ASIZE", {a, nan}).error);
    EXPECT_TRUE(xbtest::callCatching("ASIZE", {a, inf}).error);
    EXPECT_TRUE(xbtest::callCatching("ARRAY", {nan}).error);
    EXPECT_TRUE(xbtest::callCatching("ARRAY", {inf}).error);
    // These three calls are judged only by the final check that a is still {1,2,3}.
    call("ADEL", {a, nan});
    call("AINS", {a, inf});
    call("ASORT", {a, nan, nan});
    EXPECT_EQ(call("ASCAN", {a, 3, nan, nan}).asNum(), 0);
    // An infinite count means up to the end of the array, whereas NaN as start and count finds
    // nothing.
    EXPECT_EQ(call("ASCAN", {a, 3, 1, inf}).asNum(), 3);
    EXPECT_EQ(show(a), "{1,2,3}");
    EXPECT_EQ(call("TOKEN", {"a b", " ", nan}).asStr(), "b");
    EXPECT_EQ(call("NTOCDOW", {nan}).asStr(), "");
    EXPECT_EQ(call("SECTOTIME", {1e300}).asStr().size(), 8u);
    EXPECT_TRUE(call("ADDMONTH", {Date::fromYmd(2024, 1, 1), inf}).asDate().empty());
}

TEST_F(ArrayFunctions, CloneOfSelfReferenceEnds)
{
    Value a = nums({1});
    // The second element now refers to the array itself, so a plain recursive copy would never
    // end.
    a.asArray().items.push_back(a);
    Value copy = cloneArray(a);
    ASSERT_EQ(copy.arrayLen(), 2u);
    // The cycle must lead back to the copy; a reference to the original would tie the two arrays
    // together.
    EXPECT_TRUE(copy[1].identical(copy));
    EXPECT_FALSE(copy.identical(a));
    a.asArray().items.clear();  // break the cycles so that the test does not leak
    copy.asArray().items.clear();
}

}  // namespace
