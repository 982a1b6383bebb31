/*
 * Sorts and case-maps text by weights defined for code page 850. Code page 1252 gets its own
 * tables, derived from the 850 ones on first use by converting each byte through UTF-8. Byte texts
 * are compared by direct table lookup, while UTF-8 texts are taken character by character, with
 * non-ASCII characters converted to 850 first.
 */
#include "platform/value/collation.h"

#include <string>

namespace xb {

namespace {

#include "platform/value/collation_tables.inc"

// Code page 1252 sorts each character where 850 sorts it; characters 850 lacks follow in byte order.
struct Cp1252Tables {
    std::array<uint8_t, 256> weight{};
    uint8_t upper[256];
    uint8_t lower[256];
    Cp1252Tables()
    {
        std::array<int, 256> key{};
        for (int b = 0; b < 256; ++b) {
            std::string one(1, char(b));
            std::string in850 = fromUtf8(toUtf8(one, CodePage::CP1252), CodePage::CP850);
            // A result of "?" marks a character 850 lacks; the test for b < 128 keeps the real
            // question mark, byte 63, mapped.
            bool mapped = b < 128 || in850 != "?";
            // Weights end at 255, so a key from 256 up places an unmapped byte after every mapped
            // one; the euro sign, byte 128, gets 384.
            key[b] = mapped ? kCp850Weight[(unsigned char)in850[0]] : 256 + b;
            upper[b] = lower[b] = uint8_t(b);
            if (mapped) {
                auto back = [&](uint8_t c850) {
                    std::string r = fromUtf8(toUtf8(std::string(1, char(c850)), CodePage::CP850), CodePage::CP1252);
                    // When 1252 lacks the case partner, the byte stays as it is.
                    return r == "?" ? uint8_t(b) : uint8_t(r[0]);
                };
                upper[b] = back(kCp850Upper[(unsigned char)in850[0]]);
                lower[b] = back(kCp850Lower[(unsigned char)in850[0]]);
            }
        }
        // Rank the keys into a permutation of 0..255.
        for (int b = 0; b < 256; ++b) {
            int rank = 0;
            // The rank is the number of bytes sorting before b. Equal keys are split by byte
            // value, so ranks are distinct and fit 0..255.
            for (int o = 0; o < 256; ++o)
                if (key[o] < key[b] || (key[o] == key[b] && o < b))
                    ++rank;
            weight[b] = uint8_t(rank);
        }
    }
};

const Cp1252Tables& cp1252()
{
    // Built once, on the first call, and kept until the program ends, so references to its weights
    // stay valid.
    static const Cp1252Tables t;
    return t;
}

}  // namespace

const std::array<uint8_t, 256>& collationWeights(CodePage cp)
{
    return cp == CodePage::CP850 ? kCp850Weight : cp1252().weight;
}

unsigned char cpUpper(unsigned char c, CodePage cp)
{
    return cp == CodePage::CP850 ? kCp850Upper[c] : cp1252().upper[c];
}

unsigned char cpLower(unsigned char c, CodePage cp)
{
    return cp == CodePage::CP850 ? kCp850Lower[c] : cp1252().lower[c];
}

int collateBytes(std::string_view a, std::string_view b, CodePage cp)
{
    const auto& w = collationWeights(cp);
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int d = int(w[(unsigned char)a[i]]) - int(w[(unsigned char)b[i]]);
        if (d)
            return d < 0 ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

namespace {

// Sort key of one character: its 850 weight, or 256 + code point when 850 lacks it.
uint32_t charKey(char32_t u)
{
    // Handling ASCII here also keeps a real "?" from being taken for the replacement character
    // below.
    if (u < 0x80)
        return kCp850Weight[u];
    std::string s;
    appendUtf8(s, u);
    std::string b = fromUtf8(s, CodePage::CP850);
    if (b != "?")
        return kCp850Weight[(unsigned char)b[0]];
    return 256 + uint32_t(u);
}

}  // namespace

int collateUtf8(std::string_view a, std::string_view b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        uint32_t ka, kb;
        unsigned char ca = (unsigned char)a[i], cb = (unsigned char)b[j];
        if (ca < 0x80 && cb < 0x80) {
            if (ca == cb) {
                ++i, ++j;
                continue;
            }
            ka = kCp850Weight[ca], kb = kCp850Weight[cb];
            ++i, ++j;
        } else {
            // The two characters can differ in byte length, so each index advances by its own: "ä"
            // against "a" moves 2 and 1.
            size_t la, lb;
            ka = charKey(decodeUtf8(a, i, &la));
            kb = charKey(decodeUtf8(b, j, &lb));
            i += la, j += lb;
        }
        if (ka != kb)
            return ka < kb ? -1 : 1;
    }
    bool aDone = i >= a.size(), bDone = j >= b.size();
    return aDone && bDone ? 0 : aDone ? -1 : 1;
}

namespace {

std::string mapCase(std::string_view s, bool up)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        if (c < 0x80) {
            out += char(up ? (c >= 'a' && c <= 'z' ? c - 32 : c) : (c >= 'A' && c <= 'Z' ? c + 32 : c));
            ++i;
            continue;
        }
        size_t len;
        char32_t u = decodeUtf8(s, i, &len);
        std::string one;
        appendUtf8(one, u);
        std::string b = fromUtf8(one, CodePage::CP850);
        // Characters 850 lacks and malformed bytes are copied through unchanged, not turned into
        // "?".
        if (b != "?" && u != 0xFFFD) {
            unsigned char m = up ? kCp850Upper[(unsigned char)b[0]] : kCp850Lower[(unsigned char)b[0]];
            // The table works on 850 bytes, so the result goes back to UTF-8: "ä" is 0x84, its
            // upper case 0x8E, which becomes "Ä".
            out += toUtf8(std::string(1, char(m)), CodePage::CP850);
        } else {
            out.append(s.substr(i, len));
        }
        i += len;
    }
    return out;
}

}  // namespace

std::string upperUtf8(std::string_view s) { return mapCase(s, true); }
std::string lowerUtf8(std::string_view s) { return mapCase(s, false); }

}  // namespace xb
