/*
 * Turns expression texts into code blocks and runs them. The compile functions share toResult,
 * which wraps a parsed prototype in a block that captures no frame, or passes on the parse error.
 * macroEval runs the prototype directly and reports a failed compilation through the current error
 * block. evalTextSafely puts its own error block in place for the run, so that a runtime error
 * comes back in the outcome.
 */
#include "platform/macro/macro.h"

#include "platform/macro/callcheck.h"

#include "platform/macro/parser.h"
#include "platform/macro/registry.h"

#include <algorithm>

namespace xb {

namespace {

CompileResult toResult(macro::ParseResult r)
{
    CompileResult c;
    if (r.proto)
        c.block = Value(macro::makeBlockInstance(std::move(r.proto), nullptr));
    else
        c.error = std::move(r.error);
    return c;
}

// Restores the previous error block when an evaluation ends, however it ends.
class ErrorBlockScope {
public:
    // setErrorBlock hands back the block it replaces, so nested scopes must end in reverse order.
    explicit ErrorBlockScope(Value block) : previous_(setErrorBlock(std::move(block))) {}
    ~ErrorBlockScope() { setErrorBlock(std::move(previous_)); }
    ErrorBlockScope(const ErrorBlockScope&) = delete;
    ErrorBlockScope& operator=(const ErrorBlockScope&) = delete;

private:
    Value previous_;
};

}  // namespace

CompileResult compileText(std::string_view text) { return toResult(macro::parse(text, {}, true)); }

CompileResult compileExpression(std::string_view text, const std::vector<std::string>& params)
{
    return toResult(macro::parse(text, params, false));
}

CallCheck unregisteredCalls(std::string_view text)
{
    CallCheck out;
    macro::ParseResult r = macro::parse(text, {}, true);
    out.error = std::move(r.error);
    // A name is listed once however often it is called: FOO, BAR, FOO with neither registered
    // gives FOO, BAR.
    for (auto& name : r.calls)
        if (!isFunctionRegistered(name) && std::find(out.unknown.begin(), out.unknown.end(), name) == out.unknown.end())
            out.unknown.push_back(std::move(name));
    return out;
}

Value macroEval(std::string_view text)
{
    ErrorRef error;
    macro::ProtoRef proto = macro::compileMacro(text, error);
    if (!proto)
        return raiseError(error);
    return macro::runProto(*proto, nullptr, {});
}

EvalOutcome evalTextSafely(std::string_view text)
{
    EvalOutcome out;
    CompileResult c = compileText(text);
    if (!c.ok()) {
        out.error = c.error;
        return out;
    }
    // Every runtime error ends the evaluation: the error block breaks out with the error object.
    ErrorBlockScope scope(Value(makeBlock([](Args a) -> Value { breakWith(arg(a, 0)); }, "{|e| Break(e)}")));
    out.value = sequence([&] { return evalBlock(c.block); },
                         [&](const Value& broken) -> Value {
                             // An error object leaves the value NIL and sets the error. A BREAK
                             // with anything else is no error here: the broken value becomes the
                             // result.
                             if (broken.isObject())
                                 if (auto e = std::dynamic_pointer_cast<ErrorObject>(broken.asObject()))
                                     out.error = e;
                             return out.error ? Value() : broken;
                         });
    return out;
}

}  // namespace xb
