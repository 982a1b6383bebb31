// The function registry: every function a stored text may call, by case-insensitive name.
#pragma once

#include "platform/value/value.h"

#include <string>
#include <vector>

namespace xb {

// A registered function gets its arguments as written (omitted ones are NIL; fewer than declared is
// normal). It may change an argument: a parameter passed by reference (@var) is written back.
using NativeFn = Value (*)(Args args);

void registerFunction(std::string_view name, NativeFn fn);
// nullptr when unknown.
NativeFn findFunction(std::string_view name);
bool isFunctionRegistered(std::string_view name);
// Sorted upper-case names.
std::vector<std::string> registeredFunctions();

// Calls a function of a part that may not be there (a later subsystem, the GUI layer in a tool): NIL
// when the name is not registered.
Value callIfRegistered(std::string_view name, Args args = {});

// Calls a registered function by name; an unknown name raises the "no function" error (genCode NOFUNC).
Value callFunction(std::string_view name, Args args);

// Argument helpers for native functions: the i-th argument or NIL.
inline const Value& arg(Args a, size_t i)
{
    static const Value nil;
    return i < a.size() ? a[i] : nil;
}

}  // namespace xb
