// Calling registered functions from tests, with or without an error block that records the error.
#pragma once

#include "platform/macro/error.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"

#include <gtest/gtest.h>

#include <vector>

namespace xbtest {

inline xb::Value call(std::string_view name, std::vector<xb::Value> args = {})
{
    return xb::callFunction(name, xb::Args(args));
}

// The error a call raised (nullptr when none) and the call's result; the error block substitutes
// `substitute`, so the result shows that the function returns what the block gave.
struct Caught {
    xb::ErrorRef error;
    xb::Value result;
};

inline Caught callCatching(std::string_view name, std::vector<xb::Value> args, xb::Value substitute = xb::Value("SUBST"))
{
    Caught c;
    xb::Value old = xb::setErrorBlock(xb::Value(xb::makeBlock([&](xb::Args a) {
        if (!a.empty() && a[0].isObject())
            c.error = std::dynamic_pointer_cast<xb::ErrorObject>(a[0].asObject());
        return substitute;
    })));
    c.result = call(name, std::move(args));
    xb::setErrorBlock(old);
    return c;
}

// A call that must raise an argument error with the runtime's subCode and return what the block gave.
struct BadCall {
    const char* fn;
    std::vector<xb::Value> args;
    int subCode;
};

inline void expectArgumentErrors(const std::vector<BadCall>& cases)
{
    for (const BadCall& b : cases) {
        auto c = callCatching(b.fn, b.args);
        ASSERT_TRUE(c.error) << b.fn;
        EXPECT_EQ(c.error->genCode, xb::eg::ARG) << b.fn;
        EXPECT_EQ(c.error->subCode, b.subCode) << b.fn;
        EXPECT_EQ(c.error->operation, b.fn);
        ASSERT_TRUE(c.error->args.isArray()) << b.fn;
        EXPECT_EQ(c.error->args.arrayLen(), b.args.size()) << b.fn;
        EXPECT_EQ(c.result.toStr(), "SUBST") << b.fn << " returns what the error block gave";
    }
}

}  // namespace xbtest
