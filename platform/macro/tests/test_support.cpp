/*
 * Turns the outcome of a macro text into a short string that tests can compare, and supplies
 * simple versions of library functions the texts call. evalRendered evaluates a text and formats
 * either its error or, through render, its value; render calls itself for nested arrays.
 * registerStandIns has to run before a text that uses one of these functions is evaluated.
 */
#include "platform/macro/tests/test_support.h"

#include "platform/macro/registry.h"
#include "platform/value/text.h"

#include <cstdio>

namespace xb::testing {

std::string render(const Value& v)
{
    switch (v.type()) {
    case Type::Nil: return "U";
    case Type::Logical: return v.asBool() ? "L:.T." : "L:.F.";
    case Type::Numeric: {
        char buf[64];
        // A negative count of decimals is printed as none.
        std::snprintf(buf, sizeof buf, "N:%.*f", v.decimals() > 0 ? v.decimals() : 0, v.asNum());
        return buf;
    }
    case Type::Character: return "C:" + v.asStr();
    case Type::Date: return "D:" + v.asDate().toDtos();
    case Type::Array: {
        std::string s = "A:{";
        for (size_t i = 0; i < v.arrayLen(); ++i)
            s += (i ? "," : "") + render(v[i]);
        return s + "}";
    }
    case Type::Block: return "B";
    case Type::Object: return "O";
    }
    return "?";
}

namespace {

Value fnAlltrim(Args a)
{
    return Value(trimBlanks(arg(a, 0).toStr()));
}

Value fnStr(Args a)
{
    char buf[64];
    // Without a width the number is set in 10 characters. It is printed without decimals, so
    // str(3, 1) gives 3.
    int width = arg(a, 1).isNil() ? 10 : int(arg(a, 1).asNum());
    std::snprintf(buf, sizeof buf, "%*.*f", width, 0, arg(a, 0).toNum());
    return Value(std::string(buf));
}

Value fnVal(Args a) { return Value(std::atof(arg(a, 0).toStr().c_str())); }

Value fnAt(Args a)
{
    // Positions count from 1, and 0 means not found: the hyphen in AB-Buchhandel gives 3.
    size_t p = arg(a, 1).toStr().find(arg(a, 0).toStr());
    return Value(p == std::string::npos ? 0 : int(p + 1));
}

Value fnChr(Args a) { return Value(std::string(1, char(int(arg(a, 0).toNum())))); }

Value fnSubstr(Args a)
{
    std::string s = arg(a, 0).toStr();
    // Starts below 1 count as 1. std::string::substr throws when the start lies past the end, so
    // the return line answers that case with an empty string.
    size_t start = size_t(std::max(1, int(arg(a, 1).toNum()))) - 1;
    size_t len = arg(a, 2).isNil() ? std::string::npos : size_t(std::max(0, int(arg(a, 2).toNum())));
    return Value(start >= s.size() ? std::string() : s.substr(start, len));
}

Value fnSpace(Args a) { return Value(std::string(size_t(std::max(0, int(arg(a, 0).toNum()))), ' ')); }

Value fnUpper(Args a)
{
    std::string s = arg(a, 0).toStr();
    for (auto& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return Value(s);
}

// The block is taken off the front and the rest becomes its arguments; subspan(1) needs a list
// that is not empty.
Value fnEval(Args a) { return evalBlock(arg(a, 0), a.size() > 1 ? a.subspan(1) : Args()); }

Value fnLen(Args a)
{
    const Value& v = arg(a, 0);
    return Value(int(v.isArray() ? v.arrayLen() : v.toStr().size()));
}

}  // namespace

void registerStandIns()
{
    registerFunction("ALLTRIM", fnAlltrim);
    registerFunction("STR", fnStr);
    registerFunction("VAL", fnVal);
    registerFunction("AT", fnAt);
    registerFunction("CHR", fnChr);
    registerFunction("SUBSTR", fnSubstr);
    registerFunction("SPACE", fnSpace);
    registerFunction("UPPER", fnUpper);
    registerFunction("EVAL", fnEval);
    registerFunction("LEN", fnLen);
}

std::string evalRendered(const std::string& text)
{
    EvalOutcome r = evalTextSafely(text);
    // Has to come before the general test, which a syntax error would match too, losing its
    // position.
    if (r.error && r.error->genCode == eg::SYNTAX)
        return "syntax " + std::to_string(r.error->position);
    if (r.error)
        return "error " + std::to_string(r.error->genCode) + "/" + std::to_string(r.error->subCode);
    return render(r.value);
}

ErrorRef evalError(const std::string& text) { return evalTextSafely(text).error; }

}  // namespace xb::testing
