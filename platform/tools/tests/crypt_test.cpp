/*
 * Checks that the registered CRYPT function undoes itself: a second call with the same key gives
 * the text back. The calls go by name through the helpers of fncall.h, so the suite registers the
 * functions before its first test. The cases cover umlauts, long texts, a key longer than the text
 * and a pass through code page 850, then the influence of the key and the arguments that are
 * refused with an error.
 */
#include "platform/tools/tools.h"
#include "platform/tools/tests/fncall.h"
#include "platform/value/codepage.h"

#include <gtest/gtest.h>

using namespace xb;
using xbtest::call;

namespace {

struct Crypt : ::testing::Test {
    static void SetUpTestSuite() { registerToolsFunctions(); }
};

TEST_F(Crypt, CryptingTwiceGivesTheTextBack)
{
    std::string all850;
    // The counter is an int because an 8-bit char could not reach the bound 256; byte 0 is left
    // out of the text.
    for (int b = 1; b < 256; ++b)
        all850 += char(b);
    struct Case {
        std::string text, key;
    } cases[] = {
        {"geheim              ", "K7262"},
        {"Grüße aus Köln, 100 % nicht", "K7262"},
        {"x", "a much longer key than the text"},
        {std::string(300, 'A'), "K7262"},
        {"Straße", "Schlüssel"},
        {toUtf8(all850, CodePage::CP850), "K7262"},
        {"", "K7262"},
    };
    for (const auto& c : cases) {
        Value once = call("CRYPT", {c.text, c.key});
        ASSERT_TRUE(once.isString()) << c.text;
        EXPECT_EQ(utf8Length(once.asStr()), utf8Length(c.text)) << c.text;
        // An empty text stays empty when crypted, so a difference can be demanded only of the
        // other cases.
        if (!c.text.empty()) {
            EXPECT_NE(once.asStr(), c.text) << c.text;
        }
        EXPECT_EQ(call("CRYPT", {once, c.key}).asStr(), c.text) << c.text;

        // Stored in a table field the crypted text is code-page-850 bytes; read back it still decrypts.
        size_t lost = 0;
        std::string stored = fromUtf8(once.asStr(), CodePage::CP850, &lost);
        EXPECT_EQ(lost, 0u);
        EXPECT_EQ(call("CRYPT", {toUtf8(stored, CodePage::CP850), c.key}).asStr(), c.text) << c.text;
    }
}

TEST_F(Crypt, KeyMatters)
{
    std::string text = "Passwort            ";
    Value a = call("CRYPT", {text, "K7262"});
    Value b = call("CRYPT", {text, "K7263"});
    EXPECT_NE(a.asStr(), b.asStr());
    EXPECT_NE(call("CRYPT", {a, "K7263"}).asStr(), text);
    // Equal characters do not give equal crypted characters.
    std::string same = call("CRYPT", {std::string(8, ' '), "K7262"}).asStr();
    EXPECT_NE(same.substr(0, 1), same.substr(1, 1));
    // An empty key leaves the text as it is.
    EXPECT_EQ(call("CRYPT", {text, ""}).asStr(), text);
}

TEST_F(Crypt, RefusesWhatItCouldNotGiveBack)
{
    struct Case {
        std::vector<Value> args;
    } cases[] = {
        {{"5 €", "K7262"}},   // a character code page 850 lacks
        {{"text", "K€"}},
        {{5, "K7262"}},
        {{"text"}},
        {{Value(), "K"}},
    };
    for (auto& c : cases) {
        auto caught = xbtest::callCatching("CRYPT", c.args);
        // Ends the test when no error was recorded, before the next line dereferences it.
        ASSERT_TRUE(caught.error);
        EXPECT_EQ(caught.error->genCode, eg::ARG);
        EXPECT_EQ(caught.result.toStr(), "SUBST");
    }
}

}  // namespace
