// Stored-text shapes that use the string and number functions, compiled and evaluated as the program
// does, so that literal decimals and the functions' widths meet as in index keys and column codes.
#include "platform/tools/format.h"
#include "platform/tools/tools.h"

#include "platform/macro/macro.h"
#include "platform/macro/memvar.h"

#include <gtest/gtest.h>

using xb::Value;

namespace {

// Registers the four groups of functions that the expressions call by name; this has to happen
// before the first text is evaluated.
struct FormatExpressions : ::testing::Test {
    static void SetUpTestSuite()
    {
        xb::registerStringFunctions();
        xb::registerNumberFunctions();
        xb::registerTransformFunctions();
        xb::registerTypeFunctions();
    }
};

TEST_F(FormatExpressions, StoredTextShapes)
{
    // Holds the variables that the texts refer to; it must live until the last evaluation, as the
    // names are looked up while a text runs.
    xb::PrivateScope scope;
    // Width 10 and two decimals belong to the value, as with a table field: str(F) without further
    // arguments gives "    -12.50", ten characters wide.
    scope.declare("F", Value(-12.5, 10, 2));
    scope.declare("K", "ab");
    scope.declare("L_b", "12-Regal");
    scope.declare("nr", 7);
    // One row traced: mod(-1, 3) is 2, since the result takes the sign of the divisor, and StrZero
    // pads it to "002"; type('K') gives the text "C", whose own valtype is again "C", so the whole
    // is "002C".
    const std::pair<const char*, const char*> cases[] = {
        {"upper(if(F<0,\"+\",\"-\")+str(F,14,4))", "+      -12.5000"},
        {"if(F<0,'-','+')+str(Abs(F),14,2)", "-         12.50"},
        {"substr(K+space(10),1,10)", "ab        "},
        {"iif(at(chr(45),L_b)<>0,substr(L_b,1,at(chr(45),L_b)-1), L_b)", "12"},
        {"\"Satz \" + PadL(LTrim(Str(nr)), 8)", "Satz        7"},
        {"str(nr,4) + str(F)", "   7    -12.50"},
        {"str(round(2.675, 2), 6, 2)", "  2.68"},
        {"str(val('12.50') * 2)", "        25.00"},
        {"transform(1234.5, '@Z 99,999,999.99')", "     1.234,50"},
        {"transform(0, '@Z 9,999,999')", "         "},
        {"StrZero(mod(-1, 3), 3) + valtype(type('K'))", "002C"},
        {"alltrim(str(3.14))", "3.14"},
        {"str(10/4)", "         2.50"},
    };
    for (auto [text, expected] : cases) {
        auto out = xb::evalTextSafely(text);
        // Stops before out.value is used, and shows the message of the error that prevented it.
        ASSERT_FALSE(out.error) << text << ": " << out.error->message();
        EXPECT_EQ(xb::displayValue(out.value), expected) << text;
    }
}

TEST_F(FormatExpressions, ErrorsOfTheFunctionsReachTheCaller)
{
    // The number 5 is no text, so SUBSTR raises its argument error; the evaluation hands it back
    // in the result and does not throw.
    auto out = xb::evalTextSafely("substr(5, 1)");
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->genCode, xb::eg::ARG);
    EXPECT_EQ(out.error->subCode, 1110);
    EXPECT_EQ(out.error->operation, "SUBSTR");
}

}  // namespace
