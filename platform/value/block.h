// Code blocks: compiled stored texts and native callbacks share one interface.
#pragma once

#include "platform/value/value.h"

#include <functional>

namespace xb {

class CodeBlock {
public:
    virtual ~CodeBlock() = default;
    // Arguments may be changed by the block (parameters passed by reference write back).
    virtual Value eval(Args args) = 0;
    // The source text, "{|| … }", when the block was compiled from one.
    virtual std::string text() const { return "{||...}"; }
    virtual int paramCount() const { return 0; }
};

// A block around a C++ callable.
BlockRef makeBlock(std::function<Value(Args)> fn, std::string text = "{||...}");

// EVAL(block, args…); a NIL or non-block value evaluates to NIL.
Value evalBlock(const Value& block, Args args = {});
template <class... A>
Value evalBlockWith(const Value& block, A&&... a)
{
    Value args[] = {Value(std::forward<A>(a))...};
    return evalBlock(block, Args(args, sizeof...(A)));
}
inline Value evalBlockWith(const Value& block) { return evalBlock(block); }

}  // namespace xb
