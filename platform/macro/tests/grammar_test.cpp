/*
 * Evaluates macro texts and compares a compact string for each result, so one table row can pin
 * parsing, operator rules and error codes together. Most tests pass their rows to expectAll, which
 * hands the texts to evalRendered one after another. Variables come from a PrivateScope that has
 * to stay alive while the rows run. Rows that assign share those variables, so the order within
 * such a table matters.
 */
#include "platform/macro/memvar.h"
#include "platform/macro/registry.h"
#include "platform/macro/tests/test_support.h"

#include <gtest/gtest.h>

namespace xb {
namespace {

using testing::evalRendered;

struct Case {
    const char* text;
    const char* expected;
};

class Grammar : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::registerStandIns(); }
};

void expectAll(std::initializer_list<Case> cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(evalRendered(c.text), c.expected) << "text: " << c.text;
}

TEST_F(Grammar, Literals)
{
    // A text that is itself a block literal is run, not returned: {|| 1} gives 1, and {|x| x}
    // gives NIL because no argument was passed. A skipped array element also becomes NIL.
    expectAll({
        {"42", "N:42"},
        {"1.50", "N:1.50"},
        {".5", "N:0.5"},
        {"0x1F", "N:31"},
        {"'single'", "C:single"},
        {"\"dou'ble\"", "C:dou'ble"},
        {"[brack\"et]", "C:brack\"et"},
        {"''", "C:"},
        {".T.", "L:.T."},
        {".f.", "L:.F."},
        {".Y.", "L:.T."},
        {".n.", "L:.F."},
        {"NIL", "U"},
        {"nil", "U"},
        {"{}", "A:{}"},
        {"{1, 'a b ', .T.}", "A:{N:1,C:a b ,L:.T.}"},
        {"{1,,3}", "A:{N:1,U,N:3}"},
        {"{{1, {2}}, {}}", "A:{A:{N:1,A:{N:2}},A:{}}"},
        {"{|| 1}", "N:1"},
        {"{|| }", "U"},
        {"{|x| x}", "U"},
        {"{ |a, b| a }", "U"},
    });
}

// Unary minus binds tighter than **, ** is left-associative, .NOT. binds looser than comparisons.
TEST_F(Grammar, Precedence)
{
    // The operands are chosen so that a wrong grouping changes the result. 2 ** 3 ** 2 is 8 ** 2 =
    // 64, where grouping from the right would give 512; 2 * 3 % 4 is 6 % 4 = 2, not 2 * 3 = 6. A
    // comma list yields its last value.
    expectAll({
        {"1 + 2 * 3", "N:7"},
        {"(1 + 2) * 3", "N:9"},
        {"7 - 2 - 1", "N:4"},
        {"12 / 2 / 3", "N:2.00"},
        {"2 * 3 % 4", "N:2"},
        {"2 ** 3 ** 2", "N:64.00"},
        {"2 ^ 3", "N:8.00"},
        {"-2 ** 2", "N:4.00"},
        {"- 3 + 5", "N:2"},
        {"+4", "N:4"},
        {"1 + 2 = 3", "L:.T."},
        {"1 < 2 .AND. 2 < 3", "L:.T."},
        {".NOT. .T. .OR. .T.", "L:.T."},
        {"! 1 == 2", "L:.T."},
        {"!.F. .AND. .F.", "L:.F."},
        {".T. .OR. .F. .AND. .F.", "L:.T."},
        {"'b' $ 'abc' .AND. 1 > 0", "L:.T."},
        {"(1, 2, 3)", "N:3"},
        {"1, 2", "N:2"},
        {"((((((((((1))))))))))", "N:1"},
    });
}

TEST_F(Grammar, Arithmetic)
{
    // Comparisons absorb binary rounding, so 0.1 + 0.2 equals 0.3, yet still tell 10000000.00 from
    // 10000000.01. The = operator compares strings up to the length of the right one: 'abc' = 'ab'
    // holds, 'ab' = 'abc' does not. String minus moves the trailing blanks of the left operand to
    // the end of the result.
    expectAll({
        {"1.5 + 1", "N:2.5"},
        {"1.25 * 2.5", "N:3.125"},
        {"0.1 + 0.2 = 0.3", "L:.T."},
        {"0.1 + 0.2 == 0.3 .AND. 0.3 <= 0.1 + 0.2 .AND. !(0.1 + 0.2 > 0.3)", "L:.T."},
        {"10000000.00 == 10000000.01", "L:.F."},
        {"10000000.00 < 10000000.01", "L:.T."},
        {"1234567890 == 1234567891", "L:.F."},
        {"1234567891 > 1234567890", "L:.T."},
        {"4006381333931 == 4006381333932", "L:.F."},
        {"123456789012.34 != 123456789012.35", "L:.T."},
        {"1.15 * 100 == 115", "L:.T."},
        {"10.50 / 100 * 19 == 1.995", "L:.T."},
        {"-0.0001 < 0", "L:.T."},
        {"10 / 4", "N:2.50"},
        {"10 / 2", "N:5.00"},
        {"1.125 / 1", "N:1.125"},
        {"10 % 3", "N:1"},
        {"-7 % 3", "N:-1"},
        {"'ab' + \"cd\" + [ef]", "C:abcdef"},
        {"'ab  ' - 'cd'", "C:abcd  "},
        {"'ab' - 'cd  '", "C:abcd  "},
        {"'abc' $ 'xabcx'", "L:.T."},
        {"'abd' $ 'xabcx'", "L:.F."},
        {"'' $ 'abc'", "L:.F."},
        {"'ab' = 'abc'", "L:.F."},
        {"'abc' = 'ab'", "L:.T."},
        {"'abc' = ''", "L:.T."},
        {"'abc' == 'ab'", "L:.F."},
        {"'abc' != 'abd'", "L:.T."},
        {"'abc' # 'abc'", "L:.F."},
        {"'abc' <> 'abd'", "L:.T."},
        {"'Apfel' < 'Äpfel' .AND. 'Äpfel' < 'Birne'", "L:.T."},
        {"NIL == NIL", "L:.T."},
        {"NIL = 1", "L:.F."},
        {"1 != NIL", "L:.T."},
        {".F. < .T.", "L:.T."},
    });
}

TEST_F(Grammar, DatesFromVariables)
{
    PrivateScope scope;
    scope.declare("D1", Value(Date::fromYmd(2024, 2, 28)));
    scope.declare("D2", Value(Date::fromYmd(2024, 1, 31)));
    scope.declare("DE", Value(Date()));
    // 2024 is a leap year, so 28 February plus 2 days is 1 March. A fraction of a day is dropped:
    // plus 1.9 gives 29 February.
    expectAll({
        {"D1 + 2", "D:20240301"},
        {"2 + D1", "D:20240301"},
        {"D1 - 28", "D:20240131"},
        {"D1 + 1.9", "D:20240229"},
        {"D1 - D2", "N:28"},
        {"D2 - D1", "N:-28"},
        {"DE + 5", "D:        "},
        {"D1 - DE", "N:0"},
        {"D1 > D2", "L:.T."},
        {"D1 - 'x'", "error 1/1082"},
        {"D1 * 2", "error 1/1083"},
        {"1 - D1", "error 1/1082"},
    });
}

TEST_F(Grammar, IndexingAndBlocks)
{
    // Indexes start at 1 and lose their fraction, so [1.9] reads the first element. A returned
    // block keeps the parameters around it: x is still 7 when it runs later, giving 14.
    expectAll({
        {"{{1,2},{3,4}}[2][1]", "N:3"},
        {"{{1,2},{3,4}}[2,2]", "N:4"},
        {"{'a','b'}[1.9]", "C:a"},
        {"EVAL({|a, b| a * b, a + b}, 2, 3)", "N:5"},
        {"EVAL({|x| EVAL({|y| x + y}, 10)}, 5)", "N:15"},
        // An inner block shares the outer block's parameters, also for assignment.
        {"EVAL({|x| EVAL({|| x := x + 1}), x}, 1)", "N:2"},
        {"EVAL({|x| {|| x}}, 7)", "B"},
        {"EVAL(EVAL({|x| {|| x * 2}}, 7))", "N:14"},
        {"EVAL({|a, b| b}, 1)", "U"},
        {"EVAL({|L_b| L_B}, 'case')", "C:case"},
        {"LEN({1,2,3})", "N:3"},
    });
}

TEST_F(Grammar, IifEvaluatesOnlyTheBranchTaken)
{
    // 1/0 and the unknown function raise errors when evaluated, so a row that names them passes
    // only if that side is skipped. In the last row the right side has to run, and the division
    // fails.
    expectAll({
        {"IIF(.T., 1, 2)", "N:1"},
        {"if(.F., 1, 2)", "N:2"},
        {"IIF(.F., 1)", "U"},
        {"IIF(.T., 1, 1/0)", "N:1"},
        {"IIF(.F., NOSUCHFUNCTION(), 'ok')", "C:ok"},
        {".F. .AND. 1/0 = 1", "L:.F."},
        {".T. .OR. NOSUCHFUNCTION()", "L:.T."},
        {".T. .AND. 1/0 = 1", "error 5/1340"},
    });
}

TEST_F(Grammar, AssignmentToVariables)
{
    PrivateScope scope;
    scope.declare("N", Value(5));
    scope.declare("S", Value("ab"));
    scope.declare("A", Value::array({Value(1), Value::array({Value(2), Value(3)})}));
    // N carries over from row to row: 7, 10, 6, 12, 3.00. It is then set to 5, N++ yields the old
    // 5 and leaves 6, and the next steps give 7, 6 and 5. Assigning to A[3] does not extend the
    // array of two elements.
    expectAll({
        {"N := 7, N", "N:7"},
        {"N += 3", "N:10"},
        {"N -= 4", "N:6"},
        {"N *= 2", "N:12"},
        {"N /= 4", "N:3.00"},
        {"N := 5, N++", "N:5"},
        {"N", "N:6"},
        {"++N", "N:7"},
        {"N--, N", "N:6"},
        {"--N", "N:5"},
        {"S += 'cd'", "C:abcd"},
        {"A[2, 1] := 'x', A[2][1]", "C:x"},
        {"A[1] += 10", "N:11"},
        {"A[2][2]++, A[2][2]", "N:4"},
        {"M->N := 1, M->N + N", "N:2"},
        {"N := (S := 'q') + 'r'", "C:qr"},
        {"S", "C:q"},
        {"A[3] := 1", "error 2/1133"},
    });
}

// A function may change an argument passed with @; the change reaches the variable.
Value fnSetToNine(Args a)
{
    // The same write leaves V at 1 when the text passes V and sets it to 9 when it passes @V. A
    // call without arguments has no slot to write.
    if (!a.empty())
        a[0] = Value(9);
    return Value();
}

TEST_F(Grammar, ArgumentsOmittedAndByReference)
{
    registerFunction("TEST_SETNINE", fnSetToNine);
    registerFunction("TEST_ARGS", [](Args a) -> Value {
        // Returning the arguments as an array makes omitted ones visible: (1,) arrives as two
        // values, the second NIL, while () arrives as none.
        std::vector<Value> v(a.begin(), a.end());
        return Value::array(std::move(v));
    });
    PrivateScope scope;
    scope.declare("V", Value(1));
    expectAll({
        {"TEST_ARGS()", "A:{}"},
        {"TEST_ARGS(1,,3)", "A:{N:1,U,N:3}"},
        {"TEST_ARGS(,)", "A:{U,U}"},
        {"TEST_ARGS(1,)", "A:{N:1,U}"},
        {"Test_Args('x')", "A:{C:x}"},
        {"TEST_SETNINE(V), V", "N:1"},
        {"TEST_SETNINE(@V), V", "N:9"},
        {"EVAL({|p| TEST_SETNINE(@p), p}, 1)", "N:9"},
    });
}

TEST_F(Grammar, FunctionRegisteredAfterCompiling)
{
    // Compiled before the name exists and kept, so evaluating the same block after the
    // registration shows that the function is looked up when the call runs.
    CompileResult c = compileText("TEST_LATECOMER(2)");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(evalTextSafely("TEST_LATECOMER(2)").error->genCode, eg::NOFUNC);
    registerFunction("TEST_LATECOMER", [](Args a) -> Value { return Value(arg(a, 0).toNum() * 3); });
    EXPECT_EQ(testing::render(evalBlock(c.block)), "N:6");
}

TEST_F(Grammar, MacroOperator)
{
    PrivateScope scope;
    scope.declare("CEXPR", Value("1 + 2"));
    scope.declare("CNAME", Value("TARGET"));
    scope.declare("TARGET", Value(10));
    scope.declare("TARGETX", Value(20));
    scope.declare("CFUNC", Value("upper"));
    scope.declare("CBLOCK", Value("{|x| x * 2}"));
    // The macro text is evaluated as a unit: &cexpr * 2 is (1 + 2) * 2 = 6, not 1 + 2 * 2 = 5. In
    // &CNAME.X the period ends the variable name and X is appended to its content, giving TARGETX.
    // The rows expecting 10 and 11 must precede &CNAME := 5, which assigns to TARGET.
    expectAll({
        {"&CEXPR", "N:3"},
        {"&cexpr * 2", "N:6"},
        {"&(CNAME)", "N:10"},
        {"&(\"TAR\" + \"GET\") + 1", "N:11"},
        {"&CNAME.X", "N:20"},
        {"&CNAME := 5, TARGET", "N:5"},
        {"&CFUNC('abc')", "C:ABC"},
        {"EVAL(&CBLOCK, 4)", "N:8"},
        {"EVAL({|c| &c}, 'TARGETX')", "N:20"},
        {"&(1)", "error 1/1065"},
        {"&('1 +')", "syntax 4"},
        {"&NOSUCHMEMVAR", "error 14/1003"},
    });
}

}  // namespace
}  // namespace xb
