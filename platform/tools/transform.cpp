// TRANSFORM(value, picture). A picture is "@functions template" (either part may be missing).
//
// The program runs with the German national setting: in a numeric template "." marks the decimal
// position and "," a thousands position, shown as "," and "."; "@E" asks for exactly that and so
// changes nothing. Numbers: 9 # are digit positions, * and $ digit positions that show their own
// character instead of a leading blank, every other character is a literal. A minus sign takes the
// position left of the first digit; a number (with its sign) that does not fit shows "*" in every digit
// and separator position. Functions: @Z zero as blanks, @B left-justified, @( negatives in parentheses
// around the field, @X " DB" after negatives, @C " CR" after positives, @! upper case, @R template
// literals inserted into a text instead of replacing its characters; @S<n> and @D are edit-field
// matters and ignored here, as is a template on a date (dates show as dd.mm.yyyy).
#include "platform/tools/argerror.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/tools/picture.h"
#include "platform/tools/tools.h"

#include "platform/macro/registry.h"
#include "platform/value/codepage.h"
#include "platform/value/collation.h"

#include <cmath>
#include <cstdio>

namespace xb {

namespace {

// Fills a numeric template with the digits of |n|; false when they (or the sign) do not fit.
bool fillNumber(std::string_view tmpl, std::string_view intDigits, std::string_view fracDigits, bool minus,
                std::string& out)
{
    size_t point = tmpl.find('.');
    std::string_view left = tmpl.substr(0, point);
    std::string head(left.size(), ' ');
    size_t di = intDigits.size();
    bool signDone = !minus;
    for (size_t i = left.size(); i-- > 0;) {
        char t = left[i];
        if (isDigitPos(t)) {
            if (di > 0)
                head[i] = intDigits[--di];
            else if (!signDone)
                head[i] = '-', signDone = true;
            else
                head[i] = t == '*' || t == '$' ? t : ' ';
        } else if (t == ',') {
            if (di > 0)
                head[i] = '.';
            else if (!signDone)
                head[i] = '-', signDone = true;
            else
                head[i] = i > 0 && (left[i - 1] == '*' || left[i - 1] == '$') ? left[i - 1] : ' ';
        } else {
            head[i] = t;
        }
    }
    if (di > 0 || !signDone)
        return false;
    out = std::move(head);
    if (point == std::string_view::npos)
        return true;
    out += ',';
    size_t fi = 0;
    for (char t : tmpl.substr(point + 1)) {
        if (isDigitPos(t))
            out += fi < fracDigits.size() ? fracDigits[fi++] : '0';
        else
            out += t == ',' ? '.' : t == '.' ? ',' : t;
    }
    return true;
}

std::string overflowText(std::string_view tmpl)
{
    std::string out(tmpl);
    size_t point = tmpl.find('.');
    for (size_t i = 0; i < out.size(); ++i) {
        if (i == point)
            out[i] = ',';
        else if (isDigitPos(out[i]) || out[i] == ',' || out[i] == '.')
            out[i] = '*';
    }
    return out;
}

std::string transformNumber(const Value& v, const Picture& p)
{
    double n = v.asNum();
    bool negative = false;
    bool zero = false;
    std::string out;
    if (p.tmpl.empty()) {
        out = xbStr(v);
        negative = out.find('-') != std::string::npos;
        zero = out.find_first_of("123456789") == std::string::npos;
        if (negative && (p.f.parens || p.f.debit))
            out[out.find('-')] = ' ';
        for (char& c : out)
            if (c == '.')
                c = ',';
    } else {
        size_t point = p.tmpl.find('.');
        size_t decimals = 0;
        if (point != std::string_view::npos)
            for (char c : p.tmpl.substr(point + 1))
                decimals += isDigitPos(c);
        std::string text = std::isfinite(n) ? fixedText(std::fabs(n), int(decimals)) : std::string();
        size_t dot = text.find('.');
        std::string_view intDigits = std::string_view(text).substr(0, dot);
        std::string_view fracDigits = dot == std::string::npos ? std::string_view() : std::string_view(text).substr(dot + 1);
        zero = !text.empty() && text.find_first_of("123456789") == std::string::npos;
        negative = n < 0 && !zero;
        bool minus = negative && !p.f.parens && !p.f.debit;
        bool fits = !text.empty() && fillNumber(p.tmpl, intDigits, fracDigits, minus, out);
        // The zero of "0,50" shows only where the template has a place for it left of the decimal position.
        if (!fits && intDigits == "0")
            fits = fillNumber(p.tmpl, {}, fracDigits, minus, out);
        if (!fits)
            return overflowText(p.tmpl);
    }
    if (p.f.zeroBlank && zero)
        return std::string(out.size(), ' ');
    if (p.f.leftJustify) {
        size_t b = out.find_first_not_of(' ');
        out = b == std::string::npos ? out : out.substr(b) + std::string(b, ' ');
    }
    if (negative && p.f.parens)
        out = "(" + out + ")";
    if (negative && p.f.debit)
        out += " DB";
    if (p.f.credit && !negative && !zero)
        out += " CR";
    return out;
}

std::string transformText(std::string s, const Picture& p)
{
    if (p.f.upper)
        s = upperUtf8(s);
    if (p.tmpl.empty())
        return s;
    std::string out;
    size_t si = 0;
    auto nextChar = [&](bool consume) {
        if (si >= s.size())
            return std::string_view(" ");
        size_t len;
        decodeUtf8(s, si, &len);
        std::string_view c = std::string_view(s).substr(si, len);
        if (consume)
            si += len;
        return c;
    };
    for (size_t ti = 0; ti < p.tmpl.size();) {
        size_t len;
        decodeUtf8(p.tmpl, ti, &len);
        std::string_view t = p.tmpl.substr(ti, len);
        ti += len;
        if (t.size() == 1 && isTextPlaceholder(t[0])) {
            std::string_view c = nextChar(true);
            out += t[0] == '!' ? upperUtf8(c) : std::string(c);
        } else {
            out += t;
            if (!p.f.insertLiterals)
                nextChar(true);
        }
    }
    return out;
}

std::string transformLogical(bool b, const Picture& p)
{
    if (p.tmpl.empty())
        return b ? "T" : "F";
    std::string out;
    bool shown = false;
    for (char t : p.tmpl) {
        if (!isTextPlaceholder(t)) {
            out += t;
        } else if (shown) {
            out += ' ';
        } else {
            out += t == 'Y' ? (b ? 'Y' : 'N') : (b ? 'T' : 'F');
            shown = true;
        }
    }
    return out;
}

Value fnTransform(Args a)
{
    const Value& pic = arg(a, 1);
    if (!(pic.isNil() || pic.isString()))
        return argError("TRANSFORM", 1122, a);
    return Value(xbTransform(arg(a, 0), pic.toStr()));
}

}  // namespace

std::string xbTransform(const Value& v, std::string_view picture)
{
    Picture p = parsePicture(picture);
    switch (v.type()) {
    case Type::Numeric: return transformNumber(v, p);
    case Type::Character: return transformText(v.asStr(), p);
    case Type::Logical: return transformLogical(v.asBool(), p);
    case Type::Date: return p.f.zeroBlank && v.asDate().empty() ? std::string(10, ' ') : dtoc(v.asDate());
    default: return {};
    }
}

std::string germanNumber(double v, int decimals)
{
    // rounded as the engine rounds (2.675 shows 2,68), not as printf rounds the binary value
    const int dec = decimals < 0 ? 0 : decimals;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", dec, std::fabs(xbRound(v, dec)));
    std::string digits = buf, fraction;
    if (const size_t point = digits.find('.'); point != std::string::npos) {
        fraction = "," + digits.substr(point + 1);
        digits.resize(point);
    }
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += '.';
        grouped += digits[i];
    }
    const bool negative = v < 0 && (grouped + fraction).find_first_not_of("0.,") != std::string::npos;
    return (negative ? "-" : "") + grouped + fraction;
}

std::string moneyText(double amount)
{
    return germanNumber(amount, 2);
}

void registerTransformFunctions() { registerFunction("TRANSFORM", fnTransform); }

}  // namespace xb
