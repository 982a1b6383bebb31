/*
 * Keeps one process-wide table from upper-case name to function pointer, guarded by a
 * reader/writer lock. Registration and lookup both fold the name, so its case does not matter. The
 * calling functions copy the pointer out through findFunction, which drops the lock before the
 * native code runs; a native function may therefore look up or register others without deadlock.
 */
#include "platform/macro/registry.h"

#include "platform/macro/error.h"
#include "platform/value/text.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace xb {

namespace {

struct Registry {
    std::shared_mutex mutex;
    std::unordered_map<std::string, NativeFn> functions;
};

Registry& registry()
{
    static Registry r;
    return r;
}

}  // namespace

void registerFunction(std::string_view name, NativeFn fn)
{
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    // A name registered again replaces the earlier function.
    r.functions[upperAscii(name)] = fn;
}

NativeFn findFunction(std::string_view name)
{
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    auto it = r.functions.find(upperAscii(name));
    return it == r.functions.end() ? nullptr : it->second;
}

bool isFunctionRegistered(std::string_view name) { return findFunction(name) != nullptr; }

std::vector<std::string> registeredFunctions()
{
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    std::vector<std::string> names;
    names.reserve(r.functions.size());
    for (auto& [k, v] : r.functions)
        names.push_back(k);
    std::sort(names.begin(), names.end());
    return names;
}

Value callIfRegistered(std::string_view name, Args args)
{
    NativeFn fn = findFunction(name);
    return fn ? fn(args) : Value();
}

Value callFunction(std::string_view name, Args args)
{
    if (NativeFn fn = findFunction(name))
        return fn(args);
    // The value raiseError gives stands in as the call's result, so evaluation can go on after an
    // unknown name.
    auto e = makeError(eg::NOFUNC, 1001, upperAscii(name));
    e->args = Value::array(std::vector<Value>(args.begin(), args.end()));
    return raiseError(e);
}

}  // namespace xb
