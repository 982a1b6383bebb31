// Character functions. Texts are UTF-8 and every position and length counts characters; CHR and ASC
// speak code page 850, the code page the tables are stored in.
//
// Wrong argument types: where the runtime raises an argument error the function does so (with the
// runtime's subCode); PADx, RIGHT, RAT and STUFF never raised one there and give their empty result.
#include "platform/tools/argerror.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/tools/tools.h"

#include "platform/macro/registry.h"
#include "platform/value/codepage.h"
#include "platform/value/collation.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace xb {

namespace {

// Results longer than this are refused with a string overflow error instead of exhausting memory.
constexpr size_t kMaxStringBytes = size_t(64) << 20;

// A numeric argument as a count, clamped to a range where arithmetic on it is safe.
long toLong(const Value& v)
{
    double d = std::trunc(v.asNum());
    if (!(d > -1e15))
        return -1000000000000000L;
    return d > 1e15 ? 1000000000000000L : long(d);
}

// Characters [start, start + count) of s, 0-based, clamped to the text.
std::string_view charRange(std::string_view s, size_t start, size_t count)
{
    size_t b = utf8Offset(s, start);
    std::string_view rest = s.substr(b);
    return rest.substr(0, utf8Offset(rest, count));
}

// 1-based character position of byte offset pos.
size_t charPos(std::string_view s, size_t pos) { return utf8Length(s.substr(0, pos)) + 1; }

// The first character of s, or empty.
std::string_view firstChar(std::string_view s)
{
    if (s.empty())
        return s;
    size_t len;
    decodeUtf8(s, 0, &len);
    return s.substr(0, len);
}

bool tooLong(size_t unit, long count) { return count > 0 && unit > 0 && size_t(count) > kMaxStringBytes / unit; }

Value overflow(const char* name, Args a) { return argError(name, 0, a, eg::STROVERFLOW); }

Value fnLen(Args a)
{
    const Value& v = arg(a, 0);
    if (v.isString())
        return Value(double(utf8Length(v.asStr())), Value::kNoWidth, 0);
    if (v.isArray())
        return Value(double(v.arrayLen()), Value::kNoWidth, 0);
    return argError("LEN", 1111, a);
}

// SUBSTR(text, start [, count]): start 0 is 1, a negative start counts from the end (-1 = last).
Value fnSubstr(Args a)
{
    const Value& s = arg(a, 0);
    if (!s.isString() || !arg(a, 1).isNumeric() || !(arg(a, 2).isNil() || arg(a, 2).isNumeric()))
        return argError("SUBSTR", 1110, a);
    long len = long(utf8Length(s.asStr()));
    long start = toLong(arg(a, 1));
    if (start < 0)
        start = std::max(len + start + 1, 1L);
    else if (start == 0)
        start = 1;
    if (start > len)
        return Value("");
    long count = arg(a, 2).isNil() ? len : toLong(arg(a, 2));
    if (count <= 0)
        return Value("");
    return Value(charRange(s.asStr(), size_t(start - 1), size_t(std::min(count, len))));
}

Value fnLeft(Args a)
{
    if (!arg(a, 0).isString() || !arg(a, 1).isNumeric())
        return argError("LEFT", 1124, a);
    long n = toLong(arg(a, 1));
    return Value(n <= 0 ? std::string_view() : charRange(arg(a, 0).asStr(), 0, size_t(n)));
}

Value fnRight(Args a)
{
    if (!arg(a, 0).isString() || !arg(a, 1).isNumeric())
        return Value("");
    const std::string& s = arg(a, 0).asStr();
    long n = toLong(arg(a, 1)), len = long(utf8Length(s));
    if (n <= 0)
        return Value("");
    return Value(charRange(s, size_t(std::max(len - n, 0L)), size_t(len)));
}

// AT(search, text [, start]): 1-based character position of the first occurrence from start, 0 if none.
Value fnAt(Args a)
{
    if (!arg(a, 0).isString() || !arg(a, 1).isString() || !(arg(a, 2).isNil() || arg(a, 2).isNumeric()))
        return argError("AT", 1108, a);
    const std::string &what = arg(a, 0).asStr(), &s = arg(a, 1).asStr();
    size_t from = 0;
    if (arg(a, 2).isNumeric() && toLong(arg(a, 2)) > 1)
        from = utf8Offset(s, size_t(toLong(arg(a, 2)) - 1));
    size_t pos = what.empty() ? std::string::npos : s.find(what, from);
    return Value(pos == std::string::npos ? 0.0 : double(charPos(s, pos)), Value::kNoWidth, 0);
}

Value fnRat(Args a)
{
    if (!arg(a, 0).isString() || !arg(a, 1).isString())
        return Value(0);
    const std::string &what = arg(a, 0).asStr(), &s = arg(a, 1).asStr();
    size_t pos = what.empty() ? std::string::npos : s.rfind(what);
    return Value(pos == std::string::npos ? 0.0 : double(charPos(s, pos)), Value::kNoWidth, 0);
}

Value fnUpper(Args a)
{
    if (!arg(a, 0).isString())
        return argError("UPPER", 1102, a);
    return Value(upperUtf8(arg(a, 0).asStr()));
}

Value fnLower(Args a)
{
    if (!arg(a, 0).isString())
        return argError("LOWER", 1103, a);
    return Value(lowerUtf8(arg(a, 0).asStr()));
}

Value fnRtrim(Args a)
{
    if (!arg(a, 0).isString())
        return argError("TRIM", 1100, a);
    return Value(rtrim(arg(a, 0).asStr()));
}

Value fnLtrim(Args a)
{
    if (!arg(a, 0).isString())
        return argError("LTRIM", 1101, a);
    return Value(ltrim(arg(a, 0).asStr()));
}

Value fnAlltrim(Args a)
{
    if (!arg(a, 0).isString())
        return argError("ALLTRIM", 2022, a);
    return Value(ltrim(rtrim(arg(a, 0).asStr())));
}

// PADR/PADL/PADC take texts, numbers (as STR shows them, without leading blanks) and dates.
using PadFn = std::string (*)(std::string_view, size_t, std::string_view);
Value pad(Args a, PadFn fn, const char* name)
{
    const Value& v = arg(a, 0);
    if (!arg(a, 1).isNumeric() || !(v.isString() || v.isNumeric() || v.isDate()))
        return Value("");
    long width = toLong(arg(a, 1));
    if (width <= 0)
        return Value("");
    std::string_view fill = arg(a, 2).isString() ? firstChar(arg(a, 2).asStr()) : std::string_view();
    if (tooLong(std::max<size_t>(fill.size(), 1), width))
        return overflow(name, a);
    std::string text = v.isString() ? v.asStr() : v.isDate() ? dtoc(v.asDate()) : std::string(ltrim(xbStr(v)));
    return Value(fn(text, size_t(width), fill.empty() ? std::string_view(" ") : fill));
}

Value fnPadR(Args a) { return pad(a, padR, "PADR"); }
Value fnPadL(Args a) { return pad(a, padL, "PADL"); }
Value fnPadC(Args a) { return pad(a, padC, "PADC"); }

Value fnSpace(Args a)
{
    if (!arg(a, 0).isNumeric())
        return argError("SPACE", 1105, a);
    long n = toLong(arg(a, 0));
    if (tooLong(1, n))
        return overflow("SPACE", a);
    return Value(std::string(size_t(std::max(n, 0L)), ' '));
}

Value fnReplicate(Args a)
{
    if (!arg(a, 0).isString() || !arg(a, 1).isNumeric())
        return argError("REPLICATE", 1106, a);
    const std::string& s = arg(a, 0).asStr();
    long n = toLong(arg(a, 1));
    if (tooLong(s.size(), n))
        return overflow("REPLICATE", a);
    std::string out;
    if (n > 0) {
        out.reserve(s.size() * size_t(n));
        for (long i = 0; i < n; ++i)
            out += s;
    }
    return Value(std::move(out));
}

// STRTRAN(text, search [, replace [, first [, count]]]): replaces occurrences from the first-th on
// (1 when omitted), count of them (all when omitted).
Value fnStrtran(Args a)
{
    const Value &s = arg(a, 0), &what = arg(a, 1), &with = arg(a, 2);
    if (!s.isString() || !what.isString() || !(with.isNil() || with.isString())
        || !(arg(a, 3).isNil() || arg(a, 3).isNumeric()) || !(arg(a, 4).isNil() || arg(a, 4).isNumeric()))
        return argError("STRTRAN", 1126, a);
    const std::string& text = s.asStr();
    const std::string& from = what.asStr();
    std::string to = with.toStr();
    long first = arg(a, 3).isNil() ? 1 : std::max(toLong(arg(a, 3)), 1L);
    long count = arg(a, 4).isNil() ? -1 : toLong(arg(a, 4));
    if (from.empty() || count == 0 || (count < 0 && !arg(a, 4).isNil()))
        return s;
    std::string out;
    size_t pos = 0;
    long seen = 0, done = 0;
    for (size_t hit; (hit = text.find(from, pos)) != std::string::npos;) {
        ++seen;
        out.append(text, pos, hit - pos);
        if (seen >= first && (count < 0 || done < count)) {
            out += to;
            ++done;
        } else {
            out += from;
        }
        pos = hit + from.size();
        if (out.size() > kMaxStringBytes)
            return overflow("STRTRAN", a);
    }
    out.append(text, pos);
    return Value(std::move(out));
}

// STUFF(text, start, delete, insert): deletes `delete` characters at start and inserts there.
Value fnStuff(Args a)
{
    if (!arg(a, 0).isString() || !arg(a, 1).isNumeric() || !arg(a, 2).isNumeric() || !arg(a, 3).isString())
        return Value("");
    const std::string& s = arg(a, 0).asStr();
    long len = long(utf8Length(s));
    long start = std::clamp(toLong(arg(a, 1)), 1L, len + 1);
    long del = std::clamp(toLong(arg(a, 2)), 0L, len - start + 1);
    size_t b = utf8Offset(s, size_t(start - 1));
    size_t e = utf8Offset(s, size_t(start - 1 + del));
    return Value(s.substr(0, b) + arg(a, 3).asStr() + s.substr(e));
}

Value fnAsc(Args a)
{
    if (!arg(a, 0).isString())
        return argError("ASC", 1107, a);
    std::string b = fromUtf8(firstChar(arg(a, 0).asStr()), CodePage::CP850);
    return Value(b.empty() ? 0.0 : double((unsigned char)b[0]), Value::kNoWidth, 0);
}

Value fnChr(Args a)
{
    if (!arg(a, 0).isNumeric())
        return argError("CHR", 1104, a);
    long n = toLong(arg(a, 0)) % 256;
    if (n < 0)
        n += 256;
    return Value(toUtf8(std::string(1, char(n)), CodePage::CP850));
}

// The case tests look at the first character; umlauts and the other letters of code page 850 count.
bool isUpperChar(std::string_view c) { return !c.empty() && lowerUtf8(c) != c; }
bool isLowerChar(std::string_view c) { return !c.empty() && (upperUtf8(c) != c || c == "ß"); }

Value fnIsAlpha(Args a)
{
    std::string_view c = firstChar(arg(a, 0).isString() ? std::string_view(arg(a, 0).asStr()) : "");
    return Value(isUpperChar(c) || isLowerChar(c));
}

Value fnIsDigit(Args a)
{
    std::string_view c = firstChar(arg(a, 0).isString() ? std::string_view(arg(a, 0).asStr()) : "");
    return Value(c.size() == 1 && c[0] >= '0' && c[0] <= '9');
}

Value fnIsUpper(Args a)
{
    return Value(isUpperChar(firstChar(arg(a, 0).isString() ? std::string_view(arg(a, 0).asStr()) : "")));
}

Value fnIsLower(Args a)
{
    return Value(isLowerChar(firstChar(arg(a, 0).isString() ? std::string_view(arg(a, 0).asStr()) : "")));
}

// Fill of n copies of one character.
std::string fillText(std::string_view fill, size_t n)
{
    std::string out;
    out.reserve(fill.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += fill;
    return out;
}

// s cut to width characters, and how many characters are missing to width.
std::string_view fitTo(std::string_view s, size_t width, size_t& missing)
{
    size_t cut = utf8Offset(s, width);
    s = s.substr(0, cut);
    size_t len = utf8Length(s);
    missing = width - len;
    return s;
}

}  // namespace

std::string padR(std::string_view s, size_t width, std::string_view fill)
{
    size_t missing;
    s = fitTo(s, width, missing);
    return std::string(s) + fillText(firstChar(fill.empty() ? " " : fill), missing);
}

std::string padL(std::string_view s, size_t width, std::string_view fill)
{
    size_t missing;
    s = fitTo(s, width, missing);
    return fillText(firstChar(fill.empty() ? " " : fill), missing) + std::string(s);
}

std::string padC(std::string_view s, size_t width, std::string_view fill)
{
    size_t missing;
    s = fitTo(s, width, missing);
    std::string_view f = firstChar(fill.empty() ? " " : fill);
    return fillText(f, missing / 2) + std::string(s) + fillText(f, missing - missing / 2);
}

namespace {

// STRTOHEX(text, separator): the code-page bytes of the text as pairs of upper-case hex digits.
Value fnStrToHex(Args a)
{
    if (!arg(a, 0).isString())
        return argError("STRTOHEX", 0, a);
    std::string sep = arg(a, 1).isString() ? arg(a, 1).asStr() : std::string();
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : fromUtf8(arg(a, 0).asStr(), CodePage::CP850)) {
        if (!out.empty())
            out += sep;
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return Value(out);
}

// DESCEND(value): a key that sorts the other way round: numbers negated, dates as a falling number,
// logicals inverted, texts with every code-page byte complemented to 256.
Value fnDescend(Args a)
{
    const Value& v = arg(a, 0);
    switch (v.type()) {
    case Type::Numeric: return Value(v.asNum() == 0 ? 0.0 : -v.asNum(), v.width(), v.decimals());
    case Type::Date: return Value(double(5231808 - v.asDate().jd), Value::kNoWidth, 0);
    case Type::Logical: return Value(!v.asBool());
    case Type::Character: {
        std::string bytes = fromUtf8(v.asStr(), CodePage::CP850);
        for (char& c : bytes)
            c = char((256 - (unsigned char)c) & 0xFF);
        return Value(toUtf8(bytes, CodePage::CP850));
    }
    default: return v;
    }
}

// The lines MLCOUNT and MEMOLINE see: hard line ends (CR LF, LF) end a paragraph; a paragraph longer
// than width is wrapped after its last blank that keeps the line within width (a word longer than a
// line is cut), or without wrapping cut at width. Tabs advance to the next multiple of tabSize.
std::vector<std::string> memoLines(std::string_view text, size_t width, size_t tabSize, bool wrap)
{
    std::vector<std::string> lines;
    if (width == 0)
        return lines;
    std::vector<std::string_view> chars;
    auto flush = [&](size_t from, size_t to) {
        std::string line;
        for (size_t i = from; i < to; ++i)
            line += chars[i];
        lines.push_back(std::move(line));
    };
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = std::min(text.find('\n', pos), text.size());
        std::string_view para = text.substr(pos, end - pos);
        if (!para.empty() && para.back() == '\r')
            para.remove_suffix(1);
        pos = end + 1;
        chars.clear();
        for (size_t i = 0; i < para.size();) {
            size_t len = 1;
            decodeUtf8(para, i, &len);
            len = std::max<size_t>(len, 1);
            if (para[i] == '\t') {
                size_t to = (chars.size() / tabSize + 1) * tabSize;
                while (chars.size() < to)
                    chars.push_back(" ");
            } else {
                chars.push_back(para.substr(i, len));
            }
            i += len;
        }
        size_t from = 0;
        do {
            if (chars.size() - from <= width) {
                flush(from, chars.size());
                break;
            }
            size_t cut = from + width, resume = cut;
            if (wrap) {
                // The last blank within width + 1 characters: the words before it fit.
                for (size_t i = from + width + 1; i-- > from + 1;) {
                    if (chars[i] == " ") {
                        cut = i;
                        resume = i + 1;
                        break;
                    }
                }
            }
            flush(from, cut);
            from = resume;
        } while (from < chars.size());
    }
    return lines;
}

// The arguments MLCOUNT and MEMOLINE share: text, width (79), and from tabArg the tab size (4) and
// word wrap (.T.).
bool memoLineArgs(Args a, size_t tabArg, size_t& width, size_t& tabSize, bool& wrap)
{
    if (!arg(a, 0).isString())
        return false;
    width = arg(a, 1).isNumeric() ? size_t(std::clamp(toLong(arg(a, 1)), 0L, 65535L)) : 79;
    tabSize = arg(a, tabArg).isNumeric() ? size_t(std::clamp(toLong(arg(a, tabArg)), 1L, 255L)) : 4;
    wrap = arg(a, tabArg + 1).isLogical() ? arg(a, tabArg + 1).asBool() : true;
    return true;
}

// MLCOUNT(text, width, tabSize, wrap): the number of lines.
Value fnMlCount(Args a)
{
    size_t width, tabSize;
    bool wrap;
    if (!memoLineArgs(a, 2, width, tabSize, wrap))
        return Value(0);
    return Value(int(memoLines(arg(a, 0).asStr(), width, tabSize, wrap).size()));
}

// MEMOLINE(text, width, line = 1, tabSize, wrap): that line padded with blanks to width; a line beyond
// the last gives width blanks.
Value fnMemoLine(Args a)
{
    size_t width, tabSize;
    bool wrap;
    if (!memoLineArgs(a, 3, width, tabSize, wrap))
        return Value("");
    long n = arg(a, 2).isNumeric() ? toLong(arg(a, 2)) : 1;
    std::vector<std::string> lines = memoLines(arg(a, 0).asStr(), width, tabSize, wrap);
    std::string line = n >= 1 && size_t(n) <= lines.size() ? lines[size_t(n - 1)] : std::string();
    return Value(padR(line, width));
}

}  // namespace

void registerStringFunctions()
{
    registerFunction("LEN", fnLen);
    registerFunction("SUBSTR", fnSubstr);
    registerFunction("LEFT", fnLeft);
    registerFunction("RIGHT", fnRight);
    registerFunction("AT", fnAt);
    registerFunction("RAT", fnRat);
    registerFunction("UPPER", fnUpper);
    registerFunction("LOWER", fnLower);
    registerFunction("TRIM", fnRtrim);
    registerFunction("RTRIM", fnRtrim);
    registerFunction("LTRIM", fnLtrim);
    registerFunction("ALLTRIM", fnAlltrim);
    registerFunction("PADR", fnPadR);
    registerFunction("PAD", fnPadR);
    registerFunction("PADL", fnPadL);
    registerFunction("PADC", fnPadC);
    registerFunction("SPACE", fnSpace);
    registerFunction("REPLICATE", fnReplicate);
    registerFunction("STRTRAN", fnStrtran);
    registerFunction("STUFF", fnStuff);
    registerFunction("ASC", fnAsc);
    registerFunction("CHR", fnChr);
    registerFunction("ISALPHA", fnIsAlpha);
    registerFunction("ISDIGIT", fnIsDigit);
    registerFunction("ISUPPER", fnIsUpper);
    registerFunction("ISLOWER", fnIsLower);
    registerFunction("STRTOHEX", fnStrToHex);
    registerFunction("DESCEND", fnDescend);
    registerFunction("MLCOUNT", fnMlCount);
    registerFunction("MEMOLINE", fnMemoLine);
}

}  // namespace xb
