// Type functions (EMPTY VALTYPE TYPE EVAL) and the display text of any value.
#include "platform/tools/argerror.h"
#include "platform/tools/arrays.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/tools/tools.h"

#include "platform/macro/macro.h"
#include "platform/macro/registry.h"


namespace xb {

bool isEmptyValue(const Value& v)
{
    switch (v.type()) {
    case Type::Nil: return true;
    case Type::Logical: return !v.asBool();
    case Type::Numeric: return v.asNum() == 0;
    case Type::Character: return v.asStr().find_first_not_of(" \t\r\n") == std::string::npos;
    case Type::Date: return v.asDate().empty();
    case Type::Array: return v.arrayLen() == 0;
    default: return false;
    }
}

namespace {

Value fnEmpty(Args a) { return Value(isEmptyValue(arg(a, 0))); }

Value fnValtype(Args a) { return Value(std::string(1, arg(a, 0).typeLetter())); }

// Assignments and increments outside quoted literals: such a text is not evaluated by TYPE.
bool assigns(std::string_view text)
{
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            quote = c == quote ? 0 : quote;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        char d = i + 1 < text.size() ? text[i + 1] : 0;
        if (d == '=' && (c == ':' || c == '+' || c == '-' || c == '*' || c == '/' || c == '%' || c == '^'))
            return true;
        if ((c == '+' || c == '-') && d == c)
            return true;
    }
    return false;
}

// Restores the thread's error block when TYPE is done with its own.
class ErrorBlockGuard {
public:
    explicit ErrorBlockGuard(Value block) : saved_(setErrorBlock(std::move(block))) {}
    ~ErrorBlockGuard() { setErrorBlock(std::move(saved_)); }
    ErrorBlockGuard(const ErrorBlockGuard&) = delete;
    ErrorBlockGuard& operator=(const ErrorBlockGuard&) = delete;

private:
    Value saved_;
};

bool isUndefinedFunction(const ErrorRef& e) { return e && e->genCode == eg::NOFUNC; }

// TYPE("text"): the text is an expression ("{|| 1}" is a block, "B"). "UE" when it does not compile,
// "UI" when it calls a function that does not exist, "U" when it names something undefined, fails
// otherwise or would assign, else the letter of its value. Errors stay inside: the caller's error block is not called.
std::string typeOfText(std::string_view text)
{
    if (text.find_first_not_of(" \t") == std::string_view::npos)
        return "U";
    CompileResult compiled = compileExpression(text);
    if (!compiled.ok())
        return isUndefinedFunction(compiled.error) ? "UI" : "UE";
    if (assigns(text))
        return "U";
    // Without an error block an error leaves as a BREAK carrying the error object.
    ErrorBlockGuard guard{Value()};
    try {
        return std::string(1, evalBlock(compiled.block).typeLetter());
    } catch (const BreakException& b) {
        auto e = b.value.isObject() ? std::dynamic_pointer_cast<ErrorObject>(b.value.asObject()) : nullptr;
        return isUndefinedFunction(e) ? "UI" : "U";
    }
}

Value fnType(Args a)
{
    if (!arg(a, 0).isString())
        return argError("TYPE", 1121, a);
    return Value(typeOfText(arg(a, 0).asStr()));
}

// EVAL(block, args…): arguments the block changes are written back to the caller's.
Value fnEval(Args a)
{
    if (!arg(a, 0).isBlock())
        return argError("EVAL", 1004, a, eg::NOMETHOD);
    return evalBlock(a[0], a.subspan(1));
}

void appendDisplay(std::string& out, const Value& v, int depth, ArrayPath& path)
{
    switch (v.type()) {
    case Type::Nil: out += "NIL"; break;
    case Type::Logical: out += v.asBool() ? ".T." : ".F."; break;
    case Type::Numeric: {
        std::string s = fixedText(v.asNum(), shownDecimals(v));
        out += s.empty() ? "***" : s;
        break;
    }
    case Type::Character:
        if (depth == 0)
            out += v.asStr();
        else
            out += '"' + v.asStr() + '"';
        break;
    case Type::Date: out += dtoc(v.asDate()); break;
    case Type::Array:
    {
        // An array that holds itself shows as "{...}" where it comes again; nesting beyond a few levels is
        // not worth a line anyway.
        ArrayPath::Step step(path, v);
        if (!step.ok() || depth >= 8) {
            out += "{...}";
            break;
        }
        out += '{';
        for (size_t i = 0; i < v.arrayLen(); ++i) {
            if (i)
                out += ", ";
            appendDisplay(out, v[i], depth + 1, path);
        }
        out += '}';
        break;
    }
    case Type::Block: out += v.asBlock() ? v.asBlock()->text() : "{||...}"; break;
    case Type::Object:
        if (auto* e = dynamic_cast<ErrorObject*>(v.asObject().get()))
            out += e->message();
        else
            out += "Object(" + (v.asObject() ? v.asObject()->className() : std::string("NIL")) + ")";
        break;
    }
}

}  // namespace

std::string displayValue(const Value& v)
{
    std::string out;
    ArrayPath path;
    appendDisplay(out, v, 0, path);
    return out;
}

void registerTypeFunctions()
{
    registerFunction("EMPTY", fnEmpty);
    registerFunction("VALTYPE", fnValtype);
    registerFunction("TYPE", fnType);
    registerFunction("EVAL", fnEval);
}

}  // namespace xb
