// Stored-text shapes that use the date, array, token, CRYPT and file functions, compiled and evaluated
// as the program evaluates menu actions, column codes and criteria.
#include "platform/tools/tools.h"

#include "platform/macro/compare.h"
#include "platform/macro/macro.h"
#include "platform/macro/memvar.h"

#include <gtest/gtest.h>

using xb::Value;

namespace {

struct StoredTexts : ::testing::Test {
    static void SetUpTestSuite() { xb::registerToolsFunctions(); }
};

TEST_F(StoredTexts, ShapesEvaluate)
{
    // The texts read MEMO, T and A by name, so these are declared before the first evaluation.
    xb::PrivateScope scope;
    scope.declare("MEMO", "Zeile 1\r\nZeile 2");
    scope.declare("T", "Sehr geehrte &Anrede& &Name&");
    scope.declare("A", Value::array({3, 1, 4, 1, 5}));
    // The rows share A, so order matters: A[1] is read after the sort to show that only the clone
    // changed. ascan with start 3 passes over the 1 in second place and finds the one in fourth.
    // The '&' row cuts T behind its first '&' and keeps what stands before the next. isbit counts
    // from 1: 6 is binary 110, so bit 2 is set and bit 1 is not.
    const std::pair<const char*, Value> cases[] = {
        {"CharRepl(chr(13)+chr(10), MEMO, chr(32))", "Zeile 1  Zeile 2"},
        {"dtoc(addmonth(ctod('31.01.2024'), 1))", "29.02.2024"},
        {"addmonth(ctod('29.02.2024'), -12) == ctod('28.02.23')", true},
        {"dtos(eom(ctod('15.02.24')))", "20240229"},
        {"eom(ctod('15.02.24')) - bom(ctod('15.02.24')) + 1", 29},
        {"cmonth(bom(ctod('09.03.2024'))) + ', ' + str(year(ctod('09.03.2024')), 4)", "März, 2024"},
        {"week(ctod('31.12.2024'))", 1},
        {"cdow(stod('20240229'))", "Donnerstag"},
        {"empty(ctod('31.02.2024'))", true},
        {"numtoken('Vor Name', ' ')", 2},
        {"beforatnum('&', substr(T, atnum('&', T, 1) + 1), 1)", "Anrede"},
        {"token('DATEV;FIB;ASC', ';', 2)", "FIB"},
        {"ascan(A, {|x| x > 3})", 3},
        {"ascan(A, 1, 3)", 4},
        {"atail(asort(aclone(A),,, {|a, b| a > b}))", 1},
        {"A[1]", 3},   // ACLONE kept the original apart
        {"crypt(crypt('geheim', 'K7262'), 'K7262')", "geheim"},
        {"isbit(6, 2) .and. !isbit(6, 1)", true},
    };
    for (const auto& [text, expected] : cases) {
        auto out = xb::evalTextSafely(text);
        // Stops the test here, as the value is compared only when evaluation gave no error.
        ASSERT_FALSE(out.error) << text << ": " << out.error->message();
        EXPECT_TRUE(xb::valuesExactEqual(out.value, expected)) << text;
    }
}

TEST_F(StoredTexts, ArgumentErrorsReachTheCaller)
{
    for (const char* text : {"ctod(5)", "addmonth('x', 1)", "asort(5)", "numtoken(nil)", "crypt('5 €', 'K')"}) {
        auto out = xb::evalTextSafely(text);
        // Must be an ASSERT, because the next line dereferences the error.
        ASSERT_TRUE(out.error) << text;
        EXPECT_EQ(out.error->genCode, xb::eg::ARG) << text;
    }
}

}  // namespace
