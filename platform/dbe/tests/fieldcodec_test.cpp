// Numbers read from a table's N and F fields: the quick reading of plain digit strings gives the same
// double as the full parse, and anything else goes to the full parse.
#include "platform/dbe/fieldcodec.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>

using namespace xb::dbe;

namespace {

// What the full parse makes of a field (blanks around it and a leading plus sign dropped).
double fullParse(std::string s)
{
    while (!s.empty() && s.front() == ' ')
        s.erase(0, 1);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    if (!s.empty() && s.front() == '+')
        s.erase(0, 1);
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() ? v : 0.0;
}

bool sameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(FieldCodec, NumbersReadAsTheFullParseReadsThem)
{
    struct Case {
        const char* field;
        double want;
    };
    const Case cases[] = {
        {"       123", 123},          {"-5", -5},          {"-0", -0.0},        {"  12.50", 12.5},
        {"0.1", 0.1},                 {"  .5", 0.5},       {"5.", 5},           {"+7", 7},
        {"123456789012345", 123456789012345.0},            {"1234567890123456", 1234567890123456.0},
        {"0.0000000000001", 1e-13},   {"1.2.3", 1.2},      {"12abc", 12},       {"", 0},
        {"-", 0},                     {"   ", 0},          {"1e3", 1000},       {"99999999.99", 99999999.99},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(sameDouble(parseNumber(c.field), c.want)) << c.field << " -> " << parseNumber(c.field);
        EXPECT_TRUE(sameDouble(parseNumber(c.field), fullParse(c.field))) << c.field;
    }
    // Random fields of up to seventeen characters: digits, a point somewhere, a sign, leading blanks.
    std::mt19937 rng(5);
    for (int i = 0; i < 200000; ++i) {
        std::string s;
        const int digits = 1 + int(rng() % 16);
        for (int d = 0; d < digits; ++d)
            s += char('0' + rng() % 10);
        if (rng() % 2)
            s.insert(rng() % (s.size() + 1), ".");
        if (rng() % 4 == 0)
            s.insert(0, "-");
        s.insert(0, std::string(rng() % 3, ' '));
        ASSERT_TRUE(sameDouble(parseNumber(s), fullParse(s))) << s;
    }
}

}  // namespace
