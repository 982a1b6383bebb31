#include "WFUNX/shell/memotext.h"
#include "platform/macro/compare.h"
#include "platform/macro/error.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/tools/tools.h"

#include <gtest/gtest.h>

using namespace zem;
using xb::Value;

namespace {

class MemoTextTest : public ::testing::Test {
protected:
    void SetUp() override { xb::registerToolsFunctions(); }
};

// Deep equality of two values as the memo text keeps them.
bool same(const Value& a, const Value& b)
{
    if (a.isArray() && b.isArray()) {
        if (a.arrayLen() != b.arrayLen())
            return false;
        for (size_t i = 0; i < a.arrayLen(); ++i)
            if (!same(a[i], b[i]))
                return false;
        return true;
    }
    return xb::valuesExactEqual(a, b);
}

}  // namespace

TEST_F(MemoTextTest, WritesOneLinePerElement)
{
    Value a = Value::array({Value("Kunde"), Value(12), Value(), Value::array({Value(1), Value("a b "), Value(true)})});
    EXPECT_EQ(AtoMemo(a), "'Kunde'\r\n12\r\n\r\n{1,'a b ',.T.}\r\n");
    EXPECT_TRUE(same(MemotoA(AtoMemo(a)), a));
    EXPECT_EQ(AtoMemo(Value::array(0)), "");
    EXPECT_EQ(MemotoA("").arrayLen(), 0u);
}

TEST_F(MemoTextTest, TopLevelRules)
{
    // Texts lose their outer blanks; dates, logicals and blocks at the top level become empty lines.
    Value a = Value::array({Value("  x  "), Value(xb::Date::fromYmd(2024, 1, 2)), Value(true)});
    EXPECT_EQ(AtoMemo(a), "'x'\r\n\r\n\r\n");
    Value back = MemotoA(AtoMemo(a));
    ASSERT_EQ(back.arrayLen(), 3u);
    EXPECT_EQ(back[0].asStr(), "x");
    EXPECT_TRUE(back[1].isNil());
    EXPECT_TRUE(back[2].isNil());
}

TEST_F(MemoTextTest, ReadsLinesAsLiteralsOnly)
{
    struct Case {
        const char* line;
        Value expected;
        bool fails;
    } cases[] = {
        {"   ", Value(), false},
        {"abc", Value(0), false},
        {"42", Value(42), false},
        {"-3.5", Value(-3.5), false},
        {"'Kunde'", Value("Kunde"), false},
        {"\"it's\"", Value("it's"), false},
        {"[say \"hi\"]", Value("say \"hi\""), false},
        {"'a'+CHR(13)+CHR(10)+'b'", Value("a\r\nb"), false},
        {"{1,,'x'}", Value::array({Value(1), Value(), Value("x")}), false},
        {"{}", Value::array(0), false},
        {"{{1,{2}},.F.,NIL}", Value::array({Value::array({Value(1), Value::array({Value(2)})}), Value(false), Value()}), false},
        {"{01.02.2024}", Value::array({Value(xb::Date::fromYmd(2024, 2, 1))}), false},
        // Nothing is run: a function call or an unfinished literal is not a literal.
        {"FERASE('x')", Value(), true},
        {"{|| QUIT()}", Value(), true},
        {"'open", Value(), true},
        {"{1,2", Value(), true},
    };
    for (const auto& c : cases) {
        int failed = 0;
        Value got = MemotoA(std::string(c.line) + "\r\n", &failed);
        if (c.fails) {
            EXPECT_EQ(got.arrayLen(), 0u) << c.line;
            EXPECT_EQ(failed, 1) << c.line;
        } else {
            ASSERT_EQ(got.arrayLen(), 1u) << c.line;
            EXPECT_TRUE(same(got[0], c.expected)) << c.line;
        }
    }
}

TEST_F(MemoTextTest, QuotesAndLineEndsRoundTrip)
{
    Value a = Value::array({Value("O'Brien"), Value("Zeile 1\r\nZeile 2"), Value("both ' and \" and ]"),
                            Value::array({Value("nested 'q'"), Value("x\ny")}), Value("Müller")});
    std::string memo = AtoMemo(a);
    // Every element is still one line.
    size_t lines = 0;
    for (size_t p = 0; (p = memo.find("\r\n", p)) != std::string::npos; p += 2)
        ++lines;
    EXPECT_EQ(lines, 5u);
    EXPECT_TRUE(same(MemotoA(memo), a)) << memo;
}

// Every value the text form keeps comes back exactly, at the top level and inside arrays.
TEST_F(MemoTextTest, WideNumbersAndEmptyDatesRoundTrip)
{
    const Value values[] = {
        Value(12345678901.0),  Value(-1234567890.0), Value(4006381333931.0), Value(1e20),
        Value(-9999999999999.0), Value(0),           Value(Value(1234567.25, 10, 2)),
    };
    for (const Value& v : values) {
        Value a = Value::array({v, Value::array({v, Value(xb::Date()), v})});
        Value back = MemotoA(AtoMemo(a));
        EXPECT_TRUE(same(back, a)) << AtoMemo(a);
    }
    Value dates = Value::array({Value::array({Value(xb::Date()), Value(xb::Date::fromYmd(2024, 2, 29)), Value(xb::Date())})});
    EXPECT_TRUE(same(MemotoA(AtoMemo(dates)), dates)) << AtoMemo(dates);
}

TEST_F(MemoTextTest, LongLinesAndNestedNil)
{
    std::string longText(600, 'x');
    Value a = Value::array({Value::array({Value(longText), Value(), Value(3)}), Value::array({Value()})});
    Value back = MemotoA(AtoMemo(a));
    ASSERT_EQ(back.arrayLen(), 2u);
    EXPECT_EQ(back[0][0].asStr(), longText);
    EXPECT_TRUE(back[0][1].isNil());
    // A nested array of only NIL is written as "{}" and reads back empty.
    EXPECT_EQ(back[1].arrayLen(), 0u);
}

TEST_F(MemoTextTest, AtoStringOptions)
{
    Value a = Value::array({Value(" ab "), Value(), Value(1.5, 10, 1), Value(false), Value::array({Value("c")})});
    EXPECT_EQ(AtoString(a), " ab ,,1.5,.F.,{c}");
    EXPECT_EQ(AtoString(a, ";", true, 0, -1, true, true), "'ab';NIL;1.5;.F.;{'c'}");
    EXPECT_EQ(AtoString(Value::array({Value("abcdef")}), ",", false, 3), "abc");
    EXPECT_EQ(AtoString(Value::array({Value(xb::Date::fromYmd(2024, 3, 9))})), "09.03.2024");
}

TEST_F(MemoTextTest, ZeroFilledNumbers)
{
    struct Case {
        const char* value;
        int length;
        const char* expected;
    } cases[] = {
        {"123", 10, "0000000123"}, {" 12", 0, "012"}, {"7", 5, "00007"}, {"12", 0, "12"},
        {"abc", 4, "0000"},        {"12345", 3, "***"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BtoNull(c.value, c.length), c.expected) << c.value;
}

TEST_F(MemoTextTest, ArraysHoldingThemselves)
{
    // a := {1, b, b} with b := {2}, and then a[2] := a: the writers refuse (they overflowed the stack),
    // the display shows the repeated array as "{...}"; an array met twice beside itself is no cycle.
    Value b = Value::array({Value(2)});
    Value a = Value::array({Value(1), b, b});
    EXPECT_EQ(AtoString(a), "1,{2},{2}");
    a[1] = a;
    std::vector<std::string> errors;
    Value previous = xb::setErrorBlock(Value(xb::makeBlock([&](xb::Args e) -> Value {
        errors.push_back(std::static_pointer_cast<xb::ErrorObject>(e[0].asObject())->operation);
        return Value();
    })));
    EXPECT_EQ(AtoString(a), "1,{},{2}");
    EXPECT_EQ(AtoMemo(a), "1\r\n{}\r\n{2}\r\n");
    EXPECT_EQ(errors, (std::vector<std::string>{"AtoString", "AtoString"}));
    // Without an error block the error leaves the writer, and a later write starts afresh.
    xb::setErrorBlock(Value());
    EXPECT_THROW(AtoMemo(a), xb::BreakException);
    a[1] = Value();
    EXPECT_EQ(AtoMemo(a), "1\r\n\r\n{2}\r\n");
    xb::setErrorBlock(previous);
    a[1] = a;
    EXPECT_EQ(xb::displayValue(a), "{1, {...}, {2}}");
    a[1] = Value();  // let the array go
}
