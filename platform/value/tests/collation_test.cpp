#include "platform/value/collation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

using namespace xb;

namespace {

// One line of the reference order: a byte with its upper- and lower-case byte, as another DBF
// implementation sorts them in an index of code page 850.
struct RefEntry {
    int byte, upper, lower;
};

std::vector<RefEntry> referenceOrder()
{
    std::ifstream in(std::string(OXA_TEST_FIXTURES) + "/collation.txt");
    std::vector<RefEntry> entries;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string pos, byte, upper, lower;
        std::getline(fields, pos, '|');
        std::getline(fields, byte, '|');
        std::getline(fields, upper, '|');
        std::getline(fields, lower, '|');
        entries.push_back({std::stoi(byte), std::stoi(upper), std::stoi(lower)});
    }
    return entries;
}

TEST(Collation, MatchesReferenceIndexOrder)
{
    auto ref = referenceOrder();
    ASSERT_EQ(ref.size(), 256u) << "fixture missing or incomplete";
    const auto& w = collationWeights(CodePage::CP850);
    for (size_t i = 1; i < ref.size(); ++i) {
        EXPECT_LT(w[ref[i - 1].byte], w[ref[i].byte]) << "byte " << ref[i - 1].byte << " before " << ref[i].byte;
        std::string a(1, char(ref[i - 1].byte)), b(1, char(ref[i].byte));
        EXPECT_LT(collateBytes(a, b), 0) << ref[i - 1].byte << " / " << ref[i].byte;
    }
}

TEST(Collation, CaseMappingMatchesReference)
{
    for (const auto& e : referenceOrder()) {
        EXPECT_EQ(cpUpper((unsigned char)e.byte, CodePage::CP850), e.upper) << "byte " << e.byte;
        EXPECT_EQ(cpLower((unsigned char)e.byte, CodePage::CP850), e.lower) << "byte " << e.byte;
    }
}

TEST(Collation, WeightsArePermutations)
{
    for (CodePage cp : {CodePage::CP850, CodePage::CP1252}) {
        std::vector<bool> seen(256);
        for (uint8_t weight : collationWeights(cp))
            seen[weight] = true;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
    }
}

// Texts in the German order: umlauts right after their base letter, ß after s, capitals before small
// letters, a prefix before the longer text, characters 850 lacks after all others.
TEST(Collation, GermanWordsInOrder)
{
    const char* ordered[] = {
        "",        "Apfel",  "Azur",  "Äpfel", "Birne", "Mai",   "Maier", "Muller", "Müller",
        "Mvx",     "Strasse", "Straße", "Strat", "Zebra", "apfel", "azur", "äpfel",  "b",
        "z",       "z€",
    };
    size_t n = sizeof ordered / sizeof ordered[0];
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            int expected = i < j ? -1 : i > j ? 1 : 0;
            int got = collateUtf8(ordered[i], ordered[j]);
            EXPECT_EQ((got > 0) - (got < 0), expected) << '"' << ordered[i] << "\" vs \"" << ordered[j] << '"';
        }
    }
}

TEST(Collation, UmlautsFollowTheirBaseLetterIn1252)
{
    auto bytes = [](const char* utf8) { return fromUtf8(utf8, CodePage::CP1252); };
    EXPECT_LT(collateBytes(bytes("A"), bytes("Ä"), CodePage::CP1252), 0);
    EXPECT_LT(collateBytes(bytes("Ä"), bytes("B"), CodePage::CP1252), 0);
    EXPECT_LT(collateBytes(bytes("s"), bytes("ß"), CodePage::CP1252), 0);
    EXPECT_LT(collateBytes(bytes("ß"), bytes("t"), CodePage::CP1252), 0);
    EXPECT_LT(collateBytes(bytes("Z"), bytes("a"), CodePage::CP1252), 0);
}

TEST(Collation, UpperAndLowerCaseWithUmlauts)
{
    struct Case {
        const char* in;
        const char* upper;
        const char* lower;
    } cases[] = {
        {"Grüße", "GRÜßE", "grüße"},   // ß stays ß, as the index keys of the stored data have it
        {"äöü ÄÖÜ", "ÄÖÜ ÄÖÜ", "äöü äöü"},
        {"Café 5€", "CAFé 5€", "café 5€"},   // only umlauts change case, as in the reference table
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(upperUtf8(c.in), c.upper) << c.in;
        EXPECT_EQ(lowerUtf8(c.in), c.lower) << c.in;
    }
}

}  // namespace
