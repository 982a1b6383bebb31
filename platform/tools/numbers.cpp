// Numbers: decimal-correct rounding and the text forms STR/STRZERO/VAL, and INT ROUND ABS MIN MAX MOD.
#include "platform/tools/argerror.h"
#include "platform/tools/format.h"
#include "platform/tools/tools.h"

#include "platform/macro/registry.h"
#include "platform/value/collation.h"
#include "platform/value/number15.h"

#include <charconv>
#include <cmath>

namespace xb {

namespace {

// |v| as its 15 significant digits: v = 0.digits × 10^point. Rounding these digits instead of the binary
// value is what makes 2.675 round to 2.68 and 10.50 / 100 * 19 to 2.00.
struct Decimal {
    bool neg = false;
    std::string digits;  // no leading or trailing zeros; empty for zero
    int point = 0;

    explicit Decimal(double v)
    {
        neg = std::signbit(v);
        significant15(v, digits, point);
    }

    int fractionDigits() const { return std::max(0, int(digits.size()) - point); }

    // Half away from zero at dec decimals (dec may be negative).
    void round(int dec)
    {
        long keep = long(point) + dec;
        if (keep >= long(digits.size()))
            return;
        if (keep < 0) {
            digits.clear();
            return;
        }
        bool up = digits[size_t(keep)] >= '5';
        digits.resize(size_t(keep));
        if (up) {
            size_t i = digits.size();
            while (i > 0 && digits[i - 1] == '9')
                digits[--i] = '0';
            if (i == 0) {
                digits.insert(digits.begin(), '1');
                ++point;
            } else {
                ++digits[i - 1];
            }
        }
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
    }

    double toDouble() const
    {
        if (digits.empty())
            return 0.0;
        std::string s = (neg ? "-0." : "0.") + digits + "e" + std::to_string(point);
        double v = 0;
        std::from_chars(s.data(), s.data() + s.size(), v);
        return v;
    }
};

bool isIntegral(double n) { return std::isfinite(n) && n == std::trunc(n); }

bool optionalNumber(const Value& v) { return v.isNil() || v.isNumeric(); }

// Widths and decimals come from doubles; keep them in a range where int arithmetic cannot overflow.
int clampInt(double v, int lo, int hi)
{
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : int(v);
}

// STR's and STRZERO's arguments as xbStr takes them; false when one has a wrong type.
bool strArguments(Args a, int& width, int& dec)
{
    if (!arg(a, 0).isNumeric() || !optionalNumber(arg(a, 1)) || !optionalNumber(arg(a, 2)))
        return false;
    width = arg(a, 1).isNil() ? -1 : clampInt(arg(a, 1).asNum(), -1, 1 << 20);
    dec = arg(a, 2).isNil() ? -1 : clampInt(arg(a, 2).asNum(), 0, 1 << 20);
    return true;
}

Value fnStr(Args a)
{
    int width, dec;
    if (!strArguments(a, width, dec))
        return argError("STR", 1099, a);
    return Value(xbStr(a[0], width, dec));
}

Value fnStrZero(Args a)
{
    int width, dec;
    if (!strArguments(a, width, dec))
        return argError("STRZERO", 1099, a);
    std::string s = xbStr(a[0], width, dec);
    if (s.find('*') != std::string::npos)
        return Value(s);
    // The sign goes in front of the zeros: STRZERO(-5, 4) is "-005".
    size_t first = s.find_first_not_of(' ');
    bool neg = first != std::string::npos && s[first] == '-';
    for (size_t i = 0; i < s.size() && (s[i] == ' ' || s[i] == '-'); ++i)
        s[i] = '0';
    if (neg)
        s[0] = '-';
    return Value(s);
}

Value fnVal(Args a)
{
    if (!arg(a, 0).isString())
        return argError("VAL", 1098, a);
    return xbVal(arg(a, 0).asStr());
}

Value fnInt(Args a)
{
    if (!arg(a, 0).isNumeric())
        return argError("INT", 1090, a);
    double t = std::trunc(arg(a, 0).asNum());
    return Value(t == 0 ? 0.0 : t, Value::kNoWidth, 0);
}

Value fnRound(Args a)
{
    if (!arg(a, 0).isNumeric() || !arg(a, 1).isNumeric())
        return argError("ROUND", 1094, a);
    int dec = clampInt(arg(a, 1).asNum(), -400, 400);
    return Value(xbRound(arg(a, 0).asNum(), dec), Value::kNoWidth, std::max(dec, 0));
}

Value fnAbs(Args a)
{
    if (!arg(a, 0).isNumeric())
        return argError("ABS", 1089, a);
    Value r = arg(a, 0);
    return Value(std::fabs(r.asNum()), r.width(), r.decimals());
}

// MIN/MAX compare numbers, dates, texts (German collation) and logicals; both of one type.
Value minMax(Args a, bool wantMax, const char* name, int subCode)
{
    const Value& x = arg(a, 0);
    const Value& y = arg(a, 1);
    if (x.type() != y.type() || !(x.isNumeric() || x.isDate() || x.isString() || x.isLogical()))
        return argError(name, subCode, a);
    int c = 0;
    switch (x.type()) {
    case Type::Numeric: c = compareNumbers(x.asNum(), y.asNum()); break;
    case Type::Date: c = x.asDate() < y.asDate() ? -1 : x.asDate() > y.asDate() ? 1 : 0; break;
    case Type::Character: c = collateUtf8(x.asStr(), y.asStr()); break;
    default: c = int(x.asBool()) - int(y.asBool()); break;
    }
    if (wantMax)
        return c >= 0 ? x : y;
    return c <= 0 ? x : y;
}

Value fnMin(Args a) { return minMax(a, false, "MIN", 1092); }
Value fnMax(Args a) { return minMax(a, true, "MAX", 1093); }

// MOD keeps the sign of the divisor (MOD(-1, 3) is 2, MOD(1, -3) is -2) and, as the dBASE function it
// imitates, gives the dividend back for a zero divisor. The remainder is rounded to the decimals of the
// operands so that MOD(0.3, 0.1) is 0 and not 0.0999….
Value fnMod(Args a)
{
    if (!arg(a, 0).isNumeric() || !arg(a, 1).isNumeric())
        return argError("MOD", 1085, a);
    double x = arg(a, 0).asNum(), y = arg(a, 1).asNum();
    if (y == 0)
        return arg(a, 0);
    double r = std::fmod(x, y);
    if (r != 0 && (r < 0) != (y < 0))
        r += y;
    int dec = std::max({arg(a, 0).decimals(), arg(a, 1).decimals(), 0});
    if (std::isfinite(x) && std::isfinite(y)) {
        dec = std::max({dec, Decimal(x).fractionDigits(), Decimal(y).fractionDigits()});
        r = xbRound(r, dec);
        if (std::fabs(r) == std::fabs(y))
            r = 0;
    }
    if (r == 0)
        r = 0;  // no negative zero
    return Value(r, Value::kNoWidth, dec);
}

}  // namespace

int shownDecimals(const Value& n)
{
    if (n.decimals() >= 0)
        return n.decimals();
    return isIntegral(n.toNum()) ? 0 : 2;
}

double xbRound(double n, int dec)
{
    if (!std::isfinite(n))
        return n;
    Decimal d(n);
    d.round(dec);
    return d.toDouble();
}

std::string fixedText(double n, int dec)
{
    if (!std::isfinite(n))
        return {};
    dec = std::max(dec, 0);
    // Whole numbers (record numbers, keys, counters) are the common case and need no rounding.
    if (std::fabs(n) < 9007199254740992.0 && n == std::trunc(n)) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, (long long)n);
        std::string s(buf, r.ptr);
        if (dec > 0)
            s += '.' + std::string(size_t(dec), '0');
        return s;
    }
    Decimal d(n);
    d.round(dec);
    auto digitAt = [&](long i) { return i >= 0 && i < long(d.digits.size()) ? d.digits[size_t(i)] : '0'; };
    std::string s;
    if (d.neg && !d.digits.empty())
        s += '-';
    if (d.point <= 0)
        s += '0';
    for (long i = 0; i < d.point; ++i)
        s += digitAt(i);
    if (dec > 0) {
        s += '.';
        for (long i = 0; i < dec; ++i)
            s += digitAt(d.point + i);
    }
    return s;
}

std::string xbStr(const Value& n, int width, int dec)
{
    if (!n.isNumeric())
        return {};
    if (width >= 1) {
        dec = std::max(dec, 0);
    } else if (n.width() >= 1) {
        width = n.width();
        if (dec < 0)
            dec = shownDecimals(n);
    } else {
        if (dec < 0)
            dec = shownDecimals(n);
        // Ten integer positions, twenty for numbers that need more (identities, article numbers).
        double v = n.asNum();
        int integer = v >= 1e10 || v <= -1e9 ? 20 : 10;
        width = integer + (dec > 0 ? dec + 1 : 0);
    }
    std::string s = fixedText(n.asNum(), dec);
    if (s.empty() || s.size() > size_t(width))
        return std::string(size_t(width), '*');
    return std::string(size_t(width) - s.size(), ' ') + s;
}

std::string xbStr(double n, int width, int dec) { return xbStr(Value(n), width, dec); }

Value xbVal(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    std::string num;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        if (text[i] == '-')
            num += '-';
        ++i;
    }
    bool any = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        num += text[i++], any = true;
    int dec = 0;
    if (i < text.size() && text[i] == '.') {
        num += text[i++];
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            num += text[i++], ++dec, any = true;
    }
    double v = 0;
    if (any) {
        if (num[0] == '-' ? num.size() > 1 && num[1] == '.' : num[0] == '.')
            num.insert(num[0] == '-' ? 1 : 0, "0");
        // Out of range is either a huge whole part (overflow) or hundreds of zero decimals (underflow).
        if (std::from_chars(num.data(), num.data() + num.size(), v).ec == std::errc::result_out_of_range) {
            bool huge = num.find_first_of("123456789") < num.find('.');
            v = huge ? (num[0] == '-' ? -HUGE_VAL : HUGE_VAL) : 0.0;
        }
    }
    if (v == 0)
        v = 0;  // no negative zero
    // The text's length is the number's width (STR(VAL("123")) is "123"), unless the number needs more.
    int width = int(std::min<size_t>(text.size(), 255));
    if (width < 1 || !std::isfinite(v) || fixedText(v, dec).size() > size_t(width))
        width = Value::kNoWidth;
    return Value(v, width, dec);
}

void registerNumberFunctions()
{
    registerFunction("STR", fnStr);
    registerFunction("STRZERO", fnStrZero);
    registerFunction("VAL", fnVal);
    registerFunction("INT", fnInt);
    registerFunction("ROUND", fnRound);
    registerFunction("ABS", fnAbs);
    registerFunction("MIN", fnMin);
    registerFunction("MAX", fnMax);
    registerFunction("MOD", fnMod);
}

}  // namespace xb
