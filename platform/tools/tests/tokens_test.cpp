/*
 * Checks the token functions at two levels: the C++ splitter directly, and the functions
 * registered by name through their Value arguments. The tests cover splitting with skip widths,
 * walking a text with the per-thread token environment, searching for the n-th occurrence,
 * replacing and filtering characters, and testing bits. Since the environment outlives a single
 * call, the fixture clears it before each of its tests.
 */
#include "platform/tools/tokens.h"
#include "platform/tools/tools.h"
#include "platform/tools/tests/fncall.h"

#include <gtest/gtest.h>

#include <thread>

using namespace xb;
using xbtest::call;

namespace {

// Joins the tokens with "|" so that empty ones stay visible: "a||b" is three tokens. No token and
// one empty token both give "", which is why the tests compare the count as well.
std::string joined(const std::vector<TextToken>& tokens)
{
    std::string s;
    for (size_t i = 0; i < tokens.size(); ++i)
        s += (i ? "|" : "") + tokens[i].text;
    return s;
}

struct TokenFunctions : ::testing::Test {
    static void SetUpTestSuite() { registerToolsFunctions(); }
    // The environment belongs to the thread and the tests share one thread, so without TOKENEXIT a
    // test would start with the tokens of the one before.
    void SetUp() override { call("TOKENEXIT"); }
};

TEST(Tokens, SplitWithSeparatorsAndSkipWidth)
{
    struct Case {
        std::string text;
        std::string seps;  // empty: the default separators
        size_t skip;
        const char* tokens;
        size_t count;
    } cases[] = {
        {"Hello, World!", "", 0, "Hello|World", 2},
        {"eins\tzwei\r\ndrei", "", 0, "eins|zwei|drei", 3},
        {"a,,b", ",", 0, "a|b", 2},
        {"a,,b", ",", 1, "a||b", 3},
        {"a,,b", ",", 2, "a|b", 2},
        {"a,,,b", ",", 2, "a||b", 3},
        {",a", ",", 0, "a", 1},
        {",a", ",", 1, "|a", 2},
        {"a,", ",", 1, "a", 1},
        {"a,,", ",", 1, "a|", 2},
        {",,,", ",", 0, "", 0},
        {",,,", ",", 1, "||", 3},
        {"", ",", 1, "", 0},
        {"1;2 3,4", ";, ", 0, "1|2|3|4", 4},
        {"1;;2 ,3", ";, ", 1, "1||2||3", 5},
        {"äxöxü", "x", 0, "ä|ö|ü", 3},
        {"Straße§Köln§", "§", 0, "Straße|Köln", 2},
        {"Müller Meier", "ü", 0, "M|ller Meier", 2},
        {"nothing to split", ";", 0, "nothing to split", 1},
    };
    for (const auto& c : cases) {
        // An empty separator text passed to splitTokens would leave the text in one piece, so the
        // default set is chosen here.
        auto tokens = c.seps.empty() ? splitTokens(c.text, kDefaultTokenSeparators, c.skip)
                                     : splitTokens(c.text, c.seps, c.skip);
        EXPECT_EQ(joined(tokens), c.tokens) << '"' << c.text << "\" skip " << c.skip;
        EXPECT_EQ(tokens.size(), c.count) << '"' << c.text << "\" skip " << c.skip;
    }
    // Positions are in characters.
    auto t = splitTokens("ä,bb,,ü", ",", 1);
    // The indexing below needs four tokens. In characters ä is 0, the commas are 1, 4 and 5, and ü
    // is 6. Counted in bytes, "bb" would start at 3 instead of 2, as ä takes two bytes.
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[1].pos, 2u);
    EXPECT_EQ(t[2].pos, 5u);
    EXPECT_EQ(t[2].length, 0u);
    EXPECT_EQ(t[3].pos, 6u);
}

TEST_F(TokenFunctions, NumtokenAndToken)
{
    EXPECT_EQ(call("NUMTOKEN", {"Hello, World!"}).asNum(), 2);
    // With skip width 1 the empty places count, so four names and two gaps make 6.
    EXPECT_EQ(call("NUMTOKEN", {"one,,three,four,,six", ",", 1}).asNum(), 6);
    EXPECT_EQ(call("NUMTOKEN", {"Name", " "}).asNum(), 1);
    EXPECT_EQ(call("NUMTOKEN", {"Vor Name", " "}).asNum(), 2);
    EXPECT_EQ(call("NUMTOKEN", {""}).asNum(), 0);
    EXPECT_EQ(call("TOKEN", {"a b c"}).asStr(), "c");  // the last by default
    EXPECT_EQ(call("TOKEN", {"a b c", " ", 2}).asStr(), "b");
    // A number past the last token gives an empty text and no error.
    EXPECT_EQ(call("TOKEN", {"a b c", " ", 4}).asStr(), "");
    EXPECT_EQ(call("TOKEN", {"a,,b", ",", 2, 1}).asStr(), "");
    EXPECT_EQ(call("TOKEN", {"a,,b", ",", 3, 1}).asStr(), "b");
    EXPECT_EQ(call("TOKEN", {"", ","}).asStr(), "");
}

TEST_F(TokenFunctions, TokenEnvironment)
{
    // With no tokens the end is reached at once, and TOKENNEXT answers "" without an error.
    EXPECT_TRUE(call("TOKENEND").asBool());  // nothing initialised
    EXPECT_EQ(call("TOKENNEXT", {"x"}).asStr(), "");

    Value text("Köln,,Bonn,Aachen");
    EXPECT_TRUE(call("TOKENINIT", {text, ",", 1}).asBool());
    // Positions are 1-based characters. "Köln" covers 1 to 4, so the character behind it is 5. The
    // empty token lies at 6, where start and behind are equal. Behind "Aachen" is 18, one more
    // than the 17 characters of the text.
    struct Step {
        const char* token;
        double start, behind;
    } steps[] = {{"Köln", 1, 5}, {"", 6, 6}, {"Bonn", 7, 11}, {"Aachen", 12, 18}};
    for (const auto& s : steps) {
        // TOKENEND must be false before the step, since it tells whether another token is left and
        // not whether one was read.
        ASSERT_FALSE(call("TOKENEND").asBool()) << s.token;
        EXPECT_EQ(call("TOKENNEXT", {text}).asStr(), s.token);
        EXPECT_EQ(call("TOKENAT").asNum(), s.start) << s.token;
        EXPECT_EQ(call("TOKENAT", {true}).asNum(), s.behind) << s.token;
    }
    EXPECT_TRUE(call("TOKENEND").asBool());
    EXPECT_EQ(call("TOKENNEXT", {text}).asStr(), "");

    EXPECT_EQ(call("TOKENNEXT", {text, 3}).asStr(), "Bonn");  // a token by number
    EXPECT_EQ(call("TOKENNEXT", {text}).asStr(), "Aachen");   // and on from there
    // Asking for a token by number does not move the environment.
    EXPECT_EQ(call("TOKENAT", {Value(), 1}).asNum(), 1);

    // Without arguments TOKENINIT keeps the tokens and goes back to the start, where TOKENAT is 0
    // until a token has been read.
    EXPECT_TRUE(call("TOKENINIT").asBool());  // rewind
    EXPECT_EQ(call("TOKENAT").asNum(), 0);
    EXPECT_EQ(call("TOKENNEXT", {text}).asStr(), "Köln");

    // Each thread has its own environment.
    std::string other;
    // The thread fills its own environment while the one here stands behind "Köln". The join comes
    // before other is read, and the two calls after it show that this thread's position did not
    // move.
    std::thread([&] {
        call("TOKENINIT", {"x y", " "});
        other = call("TOKENNEXT", {"x y"}).asStr();
        other += call("TOKENNEXT", {"x y"}).asStr();
    }).join();
    EXPECT_EQ(other, "xy");
    EXPECT_EQ(call("TOKENNEXT", {text}).asStr(), "");  // skip width 1: the empty second token
    EXPECT_EQ(call("TOKENNEXT", {text}).asStr(), "Bonn");
}

TEST_F(TokenFunctions, AtnumFamily)
{
    struct Case {
        const char* what;
        const char* text;
        std::vector<Value> more;  // nCounter, nIgnore
        double at;
        const char* before;
        const char* after;
    } cases[] = {
        {"&", "a&b&c", {}, 4, "a&b", "c"},          // the last occurrence by default
        {"&", "a&b&c", {1}, 2, "a", "b&c"},
        {"&", "a&b&c", {2}, 4, "a&b", "c"},
        {"&", "a&b&c", {3}, 0, "", ""},
        {"&", "a&b&c", {1, 2}, 4, "a&b", "c"},      // the first two characters are skipped
        {"&", "a&b&c", {1, 4}, 0, "", ""},
        {"&", "abc", {}, 0, "", ""},
        {"aa", "aaaa", {2}, 3, "aa", ""},           // occurrences do not overlap
        {"aa", "aaaaa", {}, 3, "aa", "a"},
        {"ü", "äöüü", {1}, 3, "äö", "ü"},           // positions in characters
        {"§§", "x§§y§§", {2}, 5, "x§§y", ""},
        {"", "abc", {}, 0, "", ""},
    };
    // The three functions share their arguments and search, so one row checks the position
    // together with the text before and behind it. For "&" in "a&b&c" with counter 1 that is 2,
    // "a" and "b&c".
    for (const auto& c : cases) {
        std::vector<Value> args{c.what, c.text};
        args.insert(args.end(), c.more.begin(), c.more.end());
        std::string label = std::string(c.what) + " in " + c.text;
        EXPECT_EQ(call("ATNUM", args).asNum(), c.at) << label;
        EXPECT_EQ(call("BEFORATNUM", args).asStr(), c.before) << label;
        EXPECT_EQ(call("AFTERATNUM", args).asStr(), c.after) << label;
    }
}

TEST_F(TokenFunctions, CharacterReplacementAndFilters)
{
    // The arguments are the characters to find, the text, the replacements and the optional switch
    // for a single replacement. In "1212" without the switch a 1 becomes 2 and then 3, while with
    // it the 1 stops at 2.
    struct Case {
        std::vector<Value> args;
        const char* expected;
    } repl[] = {
        {{"1234", "1x2y3z", "abcd"}, "axbycz"},
        {{"12", "1212", "23"}, "3333"},              // sequential: 1 -> 2, then 2 -> 3
        {{"12", "1212", "23", true}, "2323"},        // each character replaced once
        {{"abc", "aabbcc", "X"}, "XXXXXX"},          // a short replacement repeats its last character
        {{"\r\n", "a\r\nb", " "}, "a  b"},
        {{"äöü", "Müller Köhler", "aou"}, "Muller Kohler"},
        {{"", "abc", "x"}, "abc"},
        {{"a", "abc", ""}, "abc"},
    };
    for (auto& c : repl) {
        // Taken before the call, because CHARREPL writes its result into the second argument and
        // the message should show the input.
        Value text = c.args[1];
        EXPECT_EQ(call("CHARREPL", c.args).asStr(), c.expected) << text.asStr();
    }
    std::vector<Value> byRef{"a", "banana", "o"};
    // Called straight through the registry with the vector itself as arguments, so that the write
    // to the second one can be seen here.
    findFunction("CHARREPL")(Args(byRef));
    EXPECT_EQ(byRef[1].asStr(), "bonono");  // @cString is changed too

    EXPECT_EQ(call("CHARONLY", {"0123456789", "Tel. 0711/12 34"}).asStr(), "07111234");
    EXPECT_EQ(call("CHARONLY", {"äöü", "Bär Öl über"}).asStr(), "äü");
    EXPECT_EQ(call("CHARREM", {" -/", "0711 / 12-34"}).asStr(), "07111234");
    EXPECT_EQ(call("CHARREM", {"ß", "Straße"}).asStr(), "Strae");
    EXPECT_EQ(call("CHARREM", {"", "abc"}).asStr(), "abc");

    // The blank is 0x20 in code page 850, and 0x41 | 0x20 is 0x61, which turns "A" into "a". A
    // mask of two blanks covers three characters by starting over.
    EXPECT_EQ(call("CHAROR", {"ABC", "  "}).asStr(), "abc");  // the mask repeats
    EXPECT_EQ(call("CHAROR", {"ABC", ""}).asStr(), "ABC");
    for (const char* s : {"", "abc", "Grüße, 100 %"}) {
        // Inverting the bytes twice must give the text back, which also needs a conversion to
        // UTF-8 that loses nothing for the inverted bytes.
        Value once = call("CHARNOT", {s});
        EXPECT_EQ(call("CHARNOT", {once}).asStr(), s);
        if (*s) {
            EXPECT_NE(once.asStr(), s);
        }
    }
    EXPECT_EQ(call("CHARNOT", {"\xC3\x9F"}).asStr(), "\x1E");  // ß is 0xE1 in 850
}

TEST_F(TokenFunctions, Isbit)
{
    struct Case {
        Value value;
        Value bit;
        bool set;
    } cases[] = {
        {5, 1, true}, {5, 2, false}, {5, 3, true}, {5, Value(), true}, {4, Value(), false},
        {2147483648.0, 32, true}, {2147483648.0, 31, false}, {-1, 32, true}, {-2, 1, false},
        {"FFh", 8, true}, {"FF", 9, false}, {"10", 5, true}, {"10", 4, false}, {"8000000h", 28, true},
        {"xyz", 1, false}, {"", 1, false}, {5, 0, false}, {5, 33, false},
    };
    for (auto& c : cases)
        EXPECT_EQ(call("ISBIT", {c.value, c.bit}).asBool(), c.set)
            << (c.value.isString() ? c.value.asStr() : std::to_string(c.value.asNum())) << " bit "
            << c.bit.toNum();
}

TEST_F(TokenFunctions, WrongArgumentsRaiseArgumentErrors)
{
    struct Case {
        const char* fn;
        std::vector<Value> args;
    } cases[] = {
        {"CHARREPL", {"a", 5, "b"}}, {"CHARREPL", {"a", "b"}}, {"CHARONLY", {Value(), "x"}},
        {"CHARREM", {"x"}}, {"CHAROR", {"a", 1}}, {"CHARNOT", {}}, {"NUMTOKEN", {5}},
        {"NUMTOKEN", {"a", 1}}, {"TOKEN", {"a", ",", "1"}}, {"TOKENINIT", {5}},
        {"ATNUM", {"a"}}, {"ATNUM", {"a", "b", "c"}}, {"BEFORATNUM", {1, "b"}},
        {"ISBIT", {true}}, {"ISBIT", {5, "1"}},
    };
    for (auto& c : cases) {
        auto caught = xbtest::callCatching(c.fn, c.args);
        ASSERT_TRUE(caught.error) << c.fn;
        EXPECT_EQ(caught.error->genCode, eg::ARG) << c.fn;
        EXPECT_EQ(caught.result.toStr(), "SUBST") << c.fn;
    }
}

}  // namespace
