/*
 * Checks how errors arise and travel: from compiling a text, from evaluating it, and from native
 * code that throws. The compile tests read the error from the CompileResult; the runtime tests
 * install an error block and look at what it receives, or at how its value or a break changes the
 * outcome. The error block outlives a single evaluation, so tests that set one keep the previous
 * block and put it back.
 */
#include "platform/macro/memvar.h"
#include "platform/macro/registry.h"
#include "platform/macro/tests/test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace xb {
namespace {

class Errors : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the tests share the registered functions.
    static void SetUpTestSuite() { testing::registerStandIns(); }
};

TEST_F(Errors, CompileErrorsCarryTheirPosition)
{
    // Positions count from 1 and in characters, not bytes: in "'äöü' + )" the parenthesis is at 9,
    // although the three umlauts take two bytes each in UTF-8. An error at the end of the text
    // points one past it, so "1 +" gives 4. An unterminated string is reported where it starts,
    // not where the text ends.
    struct Case {
        const char* text;
        int genCode;
        int position;
        const char* operationPart;
    };
    const Case cases[] = {
        {"1 +", eg::SYNTAX, 4, "end of text"},
        {"(1 + 2", eg::SYNTAX, 7, "')'"},
        {"1 + * 2", eg::SYNTAX, 5, "'*'"},
        {"  'abc", eg::SYNTAX, 3, "unterminated"},
        {"f(1, 2", eg::SYNTAX, 7, "','"},
        {"3 := 4", eg::SYNTAX, 3, "assign"},
        {"'äöü' + )", eg::SYNTAX, 9, "')'"},
        {"1 .X. 2", eg::SYNTAX, 3, ".X."},
        {"{|a, a| a}", eg::SYNTAX, 6, "twice"},
        {"{|a b| a}", eg::SYNTAX, 5, "','"},
        {"a->", eg::SYNTAX, 4, "field"},
        {"o:", eg::SYNTAX, 3, "member"},
        {"{1, 2", eg::SYNTAX, 6, "'}'"},
        {"IIF(.T.)", eg::SYNTAX, 1, "IIF"},
        {"12abc", eg::SYNTAX, 3, "number"},
        {"x ~ y", eg::SYNTAX, 3, "'~'"},
        {"'a' + § 1", eg::SYNTAX, 7, "'§'"},
        {"", eg::SYNTAX, 1, "end of text"},
        {"1 2", eg::SYNTAX, 3, "number"},
        {"++3", eg::SYNTAX, 1, "increment"},
        // A literal beyond the range of a number is an overflow (it read as 0).
        {"1 + 1" "0000000000" "0000000000" "0000000000" "0000000000" "0000000000" "0000000000" "0000000000"
         "0000000000" "0000000000" "0000000000" "0000000000" "0000000000" "0000000000" "0000000000" "0000000000"
         "0000000000" "0000000000" "0000000000" "0000000000" "0000000000" "0000000000" "0000000000" "0000000000"
         "0000000000" "0000000000" "0000000000" "0000000000" "0000000000" "0000000000" "0000000000" "0000000000"
         "0000000000",
         eg::NUMOVERFLOW, 5, "out of range"},
        {"0x" "FFFFFFFFFF" "FFFFFFFFFF" "FFFFFFFFFF" "FFFFFFFFFF" "FFFFFFFFFF" "FFFFFFFFFF" "FFFFFFFFFF"
         "FFFFFFFFFF" "FFFFFFFFFF" "FFFFFFFFFF" "FFFFFFFFFF" "FFFFFFFFFF" "FFFFFFFFFF" "FFFFFFFFFF" "FFFFFFFFFF"
         "FFFFFFFFFF" "FFFFFFFFFF" "FFFFFFFFFF" "FFFFFFFFFF" "FFFFFFFFFF" "FFFFFFFFFF" "FFFFFFFFFF" "FFFFFFFFFF"
         "FFFFFFFFFF" "FFFFFFFFFF" "FFFFFFFFFF",
         eg::NUMOVERFLOW, 1, "out of range"},
    };
    for (const Case& c : cases) {
        CompileResult r = compileText(c.text);
        // Stops the test here, because the checks below dereference the error.
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_TRUE(r.block.isNil()) << c.text;
        EXPECT_EQ(r.error->genCode, c.genCode) << c.text;
        EXPECT_EQ(r.error->position, c.position) << c.text;
        // Only a part of the operation is compared, so the wording around it may change without
        // breaking the table.
        EXPECT_NE(r.error->operation.find(c.operationPart), std::string::npos)
            << c.text << " -> " << r.error->operation;
        EXPECT_NE(r.error->message().find("at position " + std::to_string(c.position)), std::string::npos)
            << r.error->message();
    }
}

TEST_F(Errors, NumericLiteralsAtTheEdgesOfTheRange)
{
    // 400 digits overflow; 400 zeros before the point are still 0; a fraction too small for a number is 0.
    std::string big = "1" + std::string(399, '0');
    // The text stands for 1e399, beyond the largest double of about 1.8e308.
    CompileResult r = compileText(big);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->genCode, eg::NUMOVERFLOW);
    std::string zeros(400, '0');
    zeros += ".5";  // appended, not concatenated: GCC 12 warns falsely on operator+ with a temporary here
    // The count of digits alone does not decide: 400 leading zeros add nothing to the value, so
    // the result is 0.5.
    EXPECT_EQ(testing::render(evalBlock(compileText(zeros).block)), "N:0.5");
    // 1e-401 lies below the smallest positive double; it becomes 0 and, unlike the large literal,
    // raises no error.
    EXPECT_EQ(evalBlock(compileText("0." + std::string(400, '0') + "1").block).asNum(), 0.0);
}

TEST_F(Errors, MessagesShowControlBytesEscaped)
{
    // Texts of the input reach logs and terminals through the message: control bytes are shown as \xNN.
    CompileResult r = compileText(std::string("1 + \x1b[2J\x07"));
    ASSERT_FALSE(r.ok());
    std::string message = r.error->message();
    EXPECT_EQ(message.find('\x1b'), std::string::npos) << message;
    EXPECT_NE(message.find("\\x1B"), std::string::npos) << message;
    auto e = makeError(eg::OPEN, 0, "open\r\nFAKE LINE", "desc\t");
    // The explicit length of 3 keeps the zero byte; without it the string would end after "a".
    e->fileName = std::string("a\0b", 3);
    EXPECT_EQ(e->message(), "Error BASE/21 desc\\x09: open\\x0D\\x0AFAKE LINE (a\\x00b)");
    // The bytes of the UTF-8 letters pass unchanged, while DEL (0x7F) counts as a control byte
    // although it lies above the blank.
    EXPECT_EQ(escapeControls("Grüße \x7f"), "Grüße \\x7F");
}

// Texts that would recurse too deeply are refused at compile time, not with a stack overflow.
TEST_F(Errors, DeepNestingIsRefused)
{
    auto nested = [](int depth) { return std::string(size_t(depth), '(') + "1" + std::string(size_t(depth), ')'); };
    // Gives a sum of that many ones; the loop starts at 1 because the string already holds the
    // first, so chain(500) evaluates to 500.
    auto chain = [](int terms) {
        std::string s = "1";
        for (int i = 1; i < terms; ++i)
            s += "+1";
        return s;
    };
    EXPECT_TRUE(compileText(nested(60)).ok());
    // The tests fix no exact limit, only that 60 levels compile and 5000 do not; for chains of "+"
    // the accepted size is 500.
    EXPECT_EQ(compileText(nested(5000)).error->genCode, eg::COMPLEXITY);
    EXPECT_EQ(testing::evalRendered(chain(500)), "N:500");
    EXPECT_EQ(compileText(chain(5000)).error->genCode, eg::COMPLEXITY);
    // The blank keeps the minus signs apart, so that they read as 5000 nested negations and not as
    // decrement operators.
    std::string negations;
    for (int i = 0; i < 5000; ++i)
        negations += "- ";
    EXPECT_EQ(compileText(negations + "1").error->genCode, eg::COMPLEXITY);
    EXPECT_EQ(compileText(std::string(5000, '{') + std::string(5000, '}')).error->genCode, eg::COMPLEXITY);
}

TEST_F(Errors, RuntimeErrorsHaveTheRuntimeCodes)
{
    struct Case {
        const char* text;
        int genCode;
        int subCode;
        const char* operation;
    };
    // Operators that share a general code are told apart by the sub code: "'a' == 1" gives 1070
    // and "'a' = 1" gives 1071. Array indexes count from 1, so both 0 and 3 miss {1, 2}. A member
    // name is reported in upper case, whatever the text wrote.
    const Case cases[] = {
        {"1 + 'a'", eg::ARG, 1081, "+"},
        {"'a' - 1", eg::ARG, 1082, "-"},
        {"'a' * 2", eg::ARG, 1083, "*"},
        {"'a' / 2", eg::ARG, 1084, "/"},
        {"'a' % 2", eg::ARG, 1085, "%"},
        {"'a' ** 2", eg::ARG, 1088, "**"},
        {"-'a'", eg::ARG, 1080, "-"},
        {"1 $ 'a'", eg::ARG, 1109, "$"},
        {"NIL + 1", eg::ARG, 1081, "+"},
        {"1 / 0", eg::ZERODIV, 1340, "/"},
        {"1 % 0", eg::ZERODIV, 1341, "%"},
        {".NOT. 1", eg::ARG, 1077, ".NOT."},
        {"1 .AND. .T.", eg::ARG, 1078, ".AND."},
        {".F. .OR. 1", eg::ARG, 1079, ".OR."},
        {"IIF(1, 2, 3)", eg::ARG, 1066, "IIF"},
        {"NOSUCHFN(1)", eg::NOFUNC, 1001, "NOSUCHFN"},
        {"NOSUCHVAR", eg::NOVAR, 1003, "NOSUCHVAR"},
        {"M->NOSUCHVAR", eg::NOVAR, 1003, "M->NOSUCHVAR"},
        {"{1, 2}[3]", eg::BOUND, 1132, "array access"},
        {"{1, 2}[0]", eg::BOUND, 1132, "array access"},
        {"5[1]", eg::ARG, 1068, "array access"},
        {"{1}['a']", eg::ARG, 1068, "array access"},
        {"(1):member", eg::NOMETHOD, 1004, "MEMBER"},
        {"'a' == 1", eg::ARG, 1070, "=="},
        {"'a' = 1", eg::ARG, 1071, "="},
        {"'a' != 1", eg::ARG, 1072, "!="},
        {"1 < 'a'", eg::ARG, 1073, "<"},
        {"1 <= 'a'", eg::ARG, 1074, "<="},
        {"1 > 'a'", eg::ARG, 1075, ">"},
        {"1 >= 'a'", eg::ARG, 1076, ">="},
        {"{1} < {1}", eg::ARG, 1073, "<"},
        {"NOSUCHALIAS->X", eg::NOALIAS, 1002, "NOSUCHALIAS"},
    };
    for (const Case& c : cases) {
        ErrorRef e = testing::evalError(c.text);
        ASSERT_TRUE(e) << c.text;
        EXPECT_EQ(e->genCode, c.genCode) << c.text;
        EXPECT_EQ(e->subCode, c.subCode) << c.text;
        // Here the operation must match as a whole, unlike in the compile tests.
        EXPECT_EQ(e->operation, c.operation) << c.text;
        EXPECT_EQ(e->subSystem, "BASE") << c.text;
        EXPECT_EQ(e->severity, es::ERROR) << c.text;
        EXPECT_EQ(e->tries, 1) << c.text;
        // The error records the thread that raised it, which is the one running this test.
        EXPECT_EQ(e->thread, threadId()) << c.text;
    }
}

TEST_F(Errors, ErrorObjectCarriesOperandsAndIsReadableFromTexts)
{
    ErrorRef e = testing::evalError("1.5 + 'a'");
    ASSERT_TRUE(e && e->args.isArray());
    // The operands are kept in the order they were written, left one first.
    EXPECT_EQ(testing::render(e->args), "A:{N:1.5,C:a}");
    EXPECT_TRUE(e->canSubstitute);
    EXPECT_EQ(e->description, "Argument error");

    // The error block receives the object; texts read its attributes as members.
    PrivateScope scope;
    // SEEN must exist before the error block runs, since the block leaves its findings there for
    // the test to read.
    scope.declare("SEEN", Value());
    // The block stores what it read from the error and then yields -1, its last expression, as the
    // substitute result. For 'x' * 3 it sees general code 1, sub code 1083, the operator and the
    // second operand, 3.
    Value previous = setErrorBlock(compileText("{|e| SEEN := {e:genCode, e:subCode, e:operation, e:args[2]}, -1}").block);
    Value r = evalBlock(compileText("'x' * 3").block);
    // Restored before the assertions: a failing ASSERT returns at once and would leave this block
    // installed for later tests.
    setErrorBlock(previous);
    EXPECT_EQ(testing::render(r), "N:-1");
    Value seen;
    ASSERT_TRUE(memvarGet("SEEN", seen));
    EXPECT_EQ(testing::render(seen), "A:{N:1,N:1083,C:*,N:3}");
}

// The error block's value replaces the failed operation, and evaluation goes on with it.
TEST_F(Errors, ErrorBlockSuppliesDefaults)
{
    Value previous = setErrorBlock(Value(makeBlock([](Args) { return Value(100); })));
    struct Case {
        const char* text;
        const char* expected;
    };
    // The substitute replaces just the operation that failed. In "1 / 0 + 1" the division becomes
    // 100 and the addition still runs, giving 101; in "'a' + 1" the addition itself failed, so 100
    // is the result. For an IIF with a bad condition, a substitute that is not logical becomes the
    // value of the whole IIF.
    const Case cases[] = {
        {"1 / 0 + 1", "N:101"},
        {"'a' + 1", "N:100"},
        {"NOSUCHFN() + 1", "N:101"},
        {"NOSUCHVAR", "N:100"},
        {"{1}[5]", "N:100"},
        {"IIF('x', 1, 2)", "N:100"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(testing::render(evalBlock(compileText(c.text).block)), c.expected) << c.text;
    // A logical from the error block decides the IIF.
    setErrorBlock(Value(makeBlock([](Args) { return Value(false); })));
    // False stands in for the condition 'x', so the third argument is chosen.
    EXPECT_EQ(testing::render(evalBlock(compileText("IIF('x', 1, 2)").block)), "N:2");
    setErrorBlock(previous);
}

TEST_F(Errors, BreakReachesTheEnclosingSequence)
{
    // The return type is spelled out because the body has no return statement; breakWith leaves
    // the block by unwinding to the enclosing sequence.
    Value previous = setErrorBlock(Value(makeBlock([](Args a) -> Value { breakWith(arg(a, 0)); })));
    bool bodyFinished = false;
    // The second function receives the value passed to the break and its result becomes that of
    // sequence; here it hands the error object straight back.
    Value recovered = sequence(
        [&] {
            evalBlock(compileText("1 + NOSUCHFN()").block);
            bodyFinished = true;
            return Value(1);
        },
        [](const Value& v) { return v; });
    setErrorBlock(previous);
    // Still false because the break skipped the rest of the body, including the addition around
    // the unknown call.
    EXPECT_FALSE(bodyFinished);
    ASSERT_TRUE(recovered.isObject());
    auto e = std::dynamic_pointer_cast<ErrorObject>(recovered.asObject());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->genCode, eg::NOFUNC);

    // Without an error block the error object itself breaks out.
    previous = setErrorBlock(Value());
    recovered = sequence([&] { return evalBlock(compileText("1 / 0").block); }, [](const Value& v) { return v; });
    setErrorBlock(previous);
    ASSERT_TRUE(recovered.isObject());
    EXPECT_EQ(std::dynamic_pointer_cast<ErrorObject>(recovered.asObject())->genCode, eg::ZERODIV);
}

TEST_F(Errors, EvalTextSafelyRestoresTheErrorBlock)
{
    Value mine = Value(makeBlock([](Args) { return Value(0); }));
    Value previous = setErrorBlock(mine);
    EvalOutcome r = evalTextSafely("1 / 0");
    // The installed block would have answered 0; an error in the outcome shows that this answer
    // did not stand in for the division.
    EXPECT_TRUE(r.error);
    EXPECT_TRUE(errorBlock().identical(mine));
    setErrorBlock(previous);
}

// A block that evaluates itself without end, or a macro that expands to itself, ends in an error.
TEST_F(Errors, RunawayRecursionIsAnError)
{
    PrivateScope scope;
    // The block finds itself through the variable B at evaluation time, so it can be compiled
    // before B exists. It has no end condition.
    scope.declare("B", compileText("{|n| EVAL(B, n + 1)}").block);
    scope.declare("SELFREF", Value("&SELFREF"));
    // The rendered form is general code, slash, sub code; both kinds of runaway give the same
    // pair.
    EXPECT_EQ(testing::evalRendered("EVAL(B, 1)"), "error 8/1450");
    EXPECT_EQ(testing::evalRendered("&SELFREF"), "error 8/1450");
    // Moderate recursion is fine.
    scope.declare("F", compileText("{|n| IIF(n <= 0, 0, n + EVAL(F, n - 1))}").block);
    // The sum 100 + 99 + ... + 1 is 5050. The recursion ends because IIF evaluates only the chosen
    // branch, so at n = 0 F is not called again.
    EXPECT_EQ(testing::evalRendered("EVAL(F, 100)"), "N:5050");
}

Value fnThrows(Args) { throw std::runtime_error("disk on fire"); }

TEST_F(Errors, ForeignExceptionsBecomeRuntimeErrors)
{
    // The registry offers no way to remove a function, so the name stays for the rest of the test
    // run and must not clash with one used elsewhere.
    registerFunction("TEST_THROWS", fnThrows);
    ErrorRef e = testing::evalError("1 + TEST_THROWS()");
    ASSERT_TRUE(e);
    // The text of the C++ exception becomes the description of the error.
    EXPECT_EQ(e->description, "disk on fire");
    Value previous = setErrorBlock(Value(makeBlock([](Args) { return Value(7); })));
    // Once converted, a foreign exception obeys the error block like other runtime errors: 7
    // replaces the failed call.
    EXPECT_EQ(testing::render(evalBlock(compileText("TEST_THROWS()").block)), "N:7");
    setErrorBlock(previous);
}

TEST_F(Errors, MacroCompileErrorIsARuntimeError)
{
    Value previous = setErrorBlock(Value(makeBlock([](Args a) -> Value { breakWith(arg(a, 0)); })));
    // The macro is compiled while it is evaluated, so its syntax error reaches the error block,
    // which breaks out with the error object.
    Value v = sequence([] { return macroEval("1 + + "); }, [](const Value& b) { return b; });
    setErrorBlock(previous);
    ASSERT_TRUE(v.isObject());
    auto e = std::dynamic_pointer_cast<ErrorObject>(v.asObject());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->genCode, eg::SYNTAX);
    // The text has six characters with its trailing blank; the operand missing after the second
    // "+" is noticed at the end, position 7.
    EXPECT_EQ(e->position, 7);
}

}  // namespace
}  // namespace xb
