/*
 * Converts text between UTF-8 and the single-byte code pages 850 and 1252. Both directions rest on
 * the same tables for bytes 128 to 255: toUtf8 indexes them directly, while fromUtf8 searches
 * reverse maps built from them on first use. Beyond ASCII, every walk over UTF-8 steps by the
 * length decodeUtf8 reports, which is at least 1 even for malformed bytes, so the loops end and
 * counts, offsets and conversions agree on what one character is.
 */
#include "platform/value/codepage.h"

#include <array>
#include <unordered_map>

namespace xb {

namespace {

#include "platform/value/codepage_tables.inc"

const char16_t* highTable(CodePage cp)
{
    return cp == CodePage::CP850 ? kCp850High : kCp1252High;
}

// Reverse map of the upper half; the lower half is ASCII in both pages.
struct Reverse {
    std::unordered_map<char32_t, unsigned char> map;
    explicit Reverse(const char16_t* high)
    {
        // emplace keeps the first entry, so a character that stood twice in a table would map back
        // to its lower byte.
        for (int i = 0; i < 128; ++i)
            map.emplace(high[i], (unsigned char)(128 + i));
    }
};

const Reverse& reverse(CodePage cp)
{
    static const Reverse r850(kCp850High);
    static const Reverse r1252(kCp1252High);
    return cp == CodePage::CP850 ? r850 : r1252;
}

}  // namespace

unsigned char codePageMark(CodePage cp)
{
    return cp == CodePage::CP850 ? 0x02 : 0x03;
}

CodePage codePageFromMark(unsigned char mark)
{
    // Every mark other than 0x03 reads as CP850, not just 0x02.
    return mark == 0x03 ? CodePage::CP1252 : CodePage::CP850;
}

// pos must lie inside s, since the first byte is read unchecked, and len must not be null.
// Malformed input yields U+FFFD with length 1, so the caller resumes at the very next byte; a
// U+FFFD really present in the text has length 3.
char32_t decodeUtf8(std::string_view s, size_t pos, size_t* len)
{
    auto b = [&](size_t i) { return (unsigned char)s[i]; };
    unsigned char c = b(pos);
    size_t n = 1;
    char32_t cp = 0xFFFD;
    if (c < 0x80) {
        cp = c;
    } else if ((c & 0xE0) == 0xC0) {
        n = 2, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, cp = c & 0x07;
    } else {
        *len = 1;
        return 0xFFFD;
    }
    if (n > 1) {
        if (pos + n > s.size()) {
            *len = 1;
            return 0xFFFD;
        }
        for (size_t i = 1; i < n; ++i) {
            if ((b(pos + i) & 0xC0) != 0x80) {
                *len = 1;
                return 0xFFFD;
            }
            // Each continuation byte adds six bits: C3 A4 starts with 0x03 and becomes (0x03 << 6)
            // | 0x24 = 0xE4.
            cp = (cp << 6) | (b(pos + i) & 0x3F);
        }
        // Overlong forms and surrogates are malformed.
        static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            *len = 1;
            return 0xFFFD;
        }
    }
    *len = n;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

size_t utf8Length(std::string_view s)
{
    size_t n = 0;
    for (size_t i = 0; i < s.size();) {
        size_t len;
        if ((unsigned char)s[i] < 0x80)
            len = 1;
        else
            decodeUtf8(s, i, &len);
        i += len;
        ++n;
    }
    return n;
}

// An index past the last character gives s.size().
size_t utf8Offset(std::string_view s, size_t index)
{
    size_t i = 0;
    while (index > 0 && i < s.size()) {
        size_t len;
        if ((unsigned char)s[i] < 0x80)
            len = 1;
        else
            decodeUtf8(s, i, &len);
        i += len;
        --index;
    }
    return i;
}

// Adds to *lost without resetting it, so one counter can run over several calls; it may be null.
std::string fromUtf8(std::string_view utf8, CodePage cp, size_t* lost)
{
    std::string out;
    out.reserve(utf8.size());
    const Reverse& rev = reverse(cp);
    for (size_t i = 0; i < utf8.size();) {
        // Plain ASCII goes over in runs.
        size_t run = i;
        while (run < utf8.size() && (unsigned char)utf8[run] < 0x80)
            ++run;
        if (run > i) {
            out.append(utf8.data() + i, run - i);
            i = run;
            continue;
        }
        size_t len;
        char32_t u = decodeUtf8(utf8, i, &len);
        i += len;
        auto it = rev.map.find(u);
        // U+FFFD is refused even if a table contains it, so malformed bytes are counted as lost.
        if (it != rev.map.end() && u != 0xFFFD) {
            out += char(it->second);
        } else {
            out += '?';
            if (lost)
                ++*lost;
        }
    }
    return out;
}

std::string toUtf8(std::string_view bytes, CodePage cp)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    const char16_t* high = highTable(cp);
    for (size_t i = 0; i < bytes.size();) {
        size_t run = i;
        while (run < bytes.size() && (unsigned char)bytes[run] < 0x80)
            ++run;
        out.append(bytes.data() + i, run - i);
        if (run < bytes.size())
            appendUtf8(out, high[(unsigned char)bytes[run] - 128]);
        // Steps over the high byte just converted; after a final ASCII run i becomes size + 1,
        // which still ends the loop.
        i = run + 1;
    }
    return out;
}

}  // namespace xb
