/*
 * Converts single fields between the bytes of a DBF record and Values, and builds the bytes of a
 * blank record. decodeField and encodeField switch on the field's type letter: characters go
 * through the code page, text numbers through parseNumber and formatNumber, binary types through
 * the little-endian helpers. Memo fields take a path of their own, memoPointer and setMemoPointer,
 * which handle just the block number. No state is kept between calls, and buffer sizes are not
 * checked: callers pass the field's full width.
 */
#include "platform/dbe/fieldcodec.h"

#include "platform/tools/format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace xb::dbe {

namespace {

// Shifts from the highest byte down make the result independent of the machine's byte order. The
// unsigned char cast stops bytes from 0x80 up from sign-extending over the rest; FF FF FF FF gives
// -1.
int32_t leInt32(std::string_view b)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | (unsigned char)b[size_t(i)];
    return int32_t(v);
}
int64_t leInt64(std::string_view b)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | (unsigned char)b[size_t(i)];
    return int64_t(v);
}
// Stores the low n bytes of v, so negative numbers keep their two's complement form: -2 in four
// bytes is FE FF FF FF.
void putLe(char* dest, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i, v >>= 8)
        dest[i] = char(v & 0xFF);
}

bool isMemoLike(char t) { return t == 'M' || t == 'G' || t == 'P'; }

}  // namespace

std::string formatNumber(double v, int width, int dec)
{
    // Infinity and NaN count as not fitting; encodeField then fills the field with asterisks.
    if (!std::isfinite(v))
        return {};
    // Whole numbers (counters, customer numbers) need no rounding: their digits go straight in.
    if (std::fabs(v) < 1e15 && v == std::trunc(v)) {
        // Below 1e15 the value fits a long long exactly. 42 with width 8 and dec 2 becomes "42",
        // then "42.00", then gets three blanks in front.
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, (long long)v);
        std::string s(buf, r.ptr);
        if (dec > 0)
            s += '.' + std::string(size_t(dec), '0');
        if (int(s.size()) > width)
            return {};
        return std::string(size_t(width) - s.size(), ' ') + s;
    }
    std::string s = fixedText(v, dec);
    if (int(s.size()) > width)
        return {};
    return std::string(size_t(width) - s.size(), ' ') + s;
}

double parseNumber(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\0'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\0'))
        --e;
    // from_chars does not accept a plus sign, so it is skipped here.
    if (b < e && s[b] == '+')
        ++b;
    // The usual field, up to fifteen digits with or without a point: the digits as an integer divided by
    // a power of ten, both exact, which rounds as the full parse does.
    if (e - b <= 17) {
        // Seventeen characters are a sign, a point and fifteen digits, and fifteen digits stay
        // below 2^53. "-12.50" gives m = 1250 and decimals = 2, hence -12.5.
        static constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        size_t i = b;
        const bool neg = i < e && s[i] == '-';
        i += neg;
        uint64_t m = 0;
        int digits = 0, decimals = -1;
        for (; i < e; ++i) {
            const char c = s[i];
            if (c >= '0' && c <= '9') {
                m = m * 10 + uint64_t(c - '0');
                ++digits;
                // decimals stays at -1 until the point, then counts the digits after it. A second
                // point ends the loop and leaves the text to from_chars.
                decimals += decimals >= 0;
            } else if (c == '.' && decimals < 0) {
                decimals = 0;
            } else {
                break;
            }
        }
        if (i == e && digits > 0 && digits <= 15) {
            const double v = double(m) / kTens[decimals > 0 ? decimals : 0];
            return neg ? -v : v;
        }
    }
    double v = 0;
    // Reads the longest numeric prefix, so "12abc" gives 12; a blank field, or the asterisks of a
    // number too wide, fails and gives 0.
    auto r = std::from_chars(s.data() + b, s.data() + e, v);
    return r.ec == std::errc() ? v : 0.0;
}

// The width alone picks the format: four bytes are binary, anything else is text. Non-digits are
// skipped, so a blank pointer gives 0.
uint32_t memoPointer(std::string_view raw)
{
    if (raw.size() == 4)
        return uint32_t(leInt32(raw));
    uint32_t v = 0;
    for (char c : raw)
        if (c >= '0' && c <= '9')
            v = v * 10 + uint32_t(c - '0');
    return v;
}

void setMemoPointer(char* dest, int len, uint32_t block)
{
    if (len == 4) {
        putLe(dest, block, 4);
        return;
    }
    std::memset(dest, ' ', size_t(len));
    if (block == 0)
        return;
    std::string s = std::to_string(block);
    // Right-aligned: block 123 in ten bytes starts at offset 7. len must not be less than the
    // number of digits; ten is enough for every uint32_t.
    std::memcpy(dest + (size_t(len) - s.size()), s.data(), s.size());
}

char valueTypeOf(char t)
{
    switch (t) {
    case 'N': case 'F': case 'I': case 'B': case 'Y': return 'N';
    case 'D': case 'T': return 'D';
    case 'L': return 'L';
    default: return 'C';
    }
}

std::string blankRecord(const Structure& fields, uint32_t recordLen)
{
    std::string b(recordLen, ' ');
    for (const FieldDesc& f : fields)
        if (f.type == 'I' || f.type == 'B' || f.type == 'Y' || f.type == 'T' || (isMemoLike(f.type) && f.len == 4))
            std::memset(&b[f.offset], 0, size_t(f.len));
    return b;
}

Value decodeField(const FieldDesc& f, std::string_view raw, CodePage cp)
{
    switch (f.type) {
    case 'C':
        return Value(toUtf8(raw, cp));
    case 'N':
    case 'F':
        return Value(parseNumber(raw), f.len, f.dec);
    case 'D':
        return Value(Date::fromDtos(raw));
    case 'L':
        // Any other byte, the blank of a new record included, reads as false.
        return Value(raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y');
    case 'I':
        return Value(double(leInt32(raw)), 11, 0);
    case 'B': {
        double d = 0;
        uint64_t bits = uint64_t(leInt64(raw));
        std::memcpy(&d, &bits, 8);
        return Value(d, 20, f.dec);
    }
    case 'Y':
        // Stored as an integer count of ten-thousandths: 12345 is 1.2345.
        return Value(double(leInt64(raw)) / 10000.0, 20, 4);
    case 'T':
        // Just the day number in the first four bytes is used; the time half is ignored.
        return Value(Date(leInt32(raw.substr(0, 4))));
    default:
        return Value(std::string());
    }
}

// A TypeMismatch leaves dest untouched, so the old bytes stay in the record.
EncodeResult encodeField(const FieldDesc& f, const Value& v, CodePage cp, char* dest, size_t* lost)
{
    size_t len = size_t(f.len);
    switch (f.type) {
    case 'C': {
        if (!v.isString())
            return EncodeResult::TypeMismatch;
        std::string bytes = fromUtf8(v.asStr(), cp, lost);
        // Padded or cut after the conversion, because the width counts code page bytes, not UTF-8
        // ones.
        bytes.resize(len, ' ');
        std::memcpy(dest, bytes.data(), len);
        return EncodeResult::Ok;
    }
    case 'N':
    case 'F': {
        if (!v.isNumeric())
            return EncodeResult::TypeMismatch;
        std::string s = formatNumber(v.asNum(), f.len, f.dec);
        if (s.empty()) {
            std::memset(dest, '*', len);
            return EncodeResult::TooWide;
        }
        // A non-empty result is exactly f.len characters long, so the copy fills the field.
        std::memcpy(dest, s.data(), len);
        return EncodeResult::Ok;
    }
    case 'D': {
        if (!v.isDate())
            return EncodeResult::TypeMismatch;
        // Day number 0 is the empty date, stored as blanks.
        if (v.asDate().jd == 0) {
            std::memset(dest, ' ', 8);
            return EncodeResult::Ok;
        }
        // YYYYMMDD written digit by digit (this runs for every date of every appended record).
        int y = 0, m = 0, d = 0;
        v.asDate().toYmd(y, m, d);
        if (y < 0 || y > 9999) {
            std::memcpy(dest, v.asDate().toDtos().data(), 8);
            return EncodeResult::Ok;
        }
        for (int i = 3; i >= 0; --i, y /= 10)
            dest[i] = char('0' + y % 10);
        dest[4] = char('0' + m / 10), dest[5] = char('0' + m % 10);
        dest[6] = char('0' + d / 10), dest[7] = char('0' + d % 10);
        return EncodeResult::Ok;
    }
    case 'L':
        if (!v.isLogical())
            return EncodeResult::TypeMismatch;
        dest[0] = v.asBool() ? 'T' : 'F';
        return EncodeResult::Ok;
    case 'I': {
        if (!v.isNumeric())
            return EncodeResult::TypeMismatch;
        // Rounding comes before the range check: 2147483647.4 is stored as 2147483647, while
        // 2147483647.5 is TooWide. Unlike N and F, dest is then left as it was.
        double d = std::round(v.asNum());
        if (d < -2147483648.0 || d > 2147483647.0)
            return EncodeResult::TooWide;
        putLe(dest, uint64_t(uint32_t(int32_t(d))), 4);
        return EncodeResult::Ok;
    }
    case 'B': {
        if (!v.isNumeric())
            return EncodeResult::TypeMismatch;
        double d = v.asNum();
        uint64_t bits = 0;
        std::memcpy(&bits, &d, 8);
        putLe(dest, bits, 8);
        return EncodeResult::Ok;
    }
    case 'Y': {
        if (!v.isNumeric())
            return EncodeResult::TypeMismatch;
        putLe(dest, uint64_t(int64_t(std::llround(v.asNum() * 10000.0))), 8);
        return EncodeResult::Ok;
    }
    case 'T': {
        if (!v.isDate())
            return EncodeResult::TypeMismatch;
        putLe(dest, uint64_t(uint32_t(v.asDate().jd)), 4);
        // The time half is written as zero, so a time stored there earlier is lost.
        putLe(dest + 4, 0, 4);
        return EncodeResult::Ok;
    }
    default:
        return EncodeResult::TypeMismatch;
    }
}

}  // namespace xb::dbe
