/*
 * Keeps one process-wide list of runs, each a key with its {alias, slot} pairs in filing order.
 * Entries are added by key, looked up by key and slot, and dropped with their key when the run
 * closes its tables. The public functions take one mutex around their access to the list. The
 * macro functions registered at the end pass their arguments on by position.
 */
#include "WFUNX/shell/threadaliases.h"

#include "WFUNX/shell/shutdown.h"
#include "platform/macro/compare.h"
#include "platform/macro/registry.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace zem {

namespace {

struct Run {
    Value key;
    std::vector<std::pair<Value, Value>> entries;  // {alias, slot} in filing order
};

std::mutex g_mutex;
std::vector<Run> g_runs;  // S_AliasArr

// The caller must hold g_mutex and keep it while using the iterator, because another thread's
// insert or erase could invalidate it.
std::vector<Run>::iterator findRun(const Value& key)
{
    return std::find_if(g_runs.begin(), g_runs.end(), [&](const Run& r) { return xb::valuesExactEqual(r.key, key); });
}

}  // namespace

void ZemThreadAliasAdd(const Value& key, const Value& alias, const Value& slot)
{
    std::lock_guard lock(g_mutex);
    auto it = findRun(key);
    if (it == g_runs.end())
        it = g_runs.insert(g_runs.end(), Run{key, {}});
    it->entries.emplace_back(alias, slot);
}

Value ZemThreadAliasget(const Value& key, const Value& slot)
{
    std::lock_guard lock(g_mutex);
    auto it = findRun(key);
    if (it == g_runs.end())
        return Value();
    if (slot.isNil()) {
        Value list = Value::array();
        for (const auto& e : it->entries)
            list.asArray().items.push_back(e.first);
        return list;
    }
    // The first match ends the search: with slot 8 filed as WART1 and then WART2, WART1 is
    // returned. An empty first entry gives NIL even if a later one is filled.
    for (const auto& e : it->entries)
        if (xb::valuesExactEqual(e.second, slot))
            return e.first.isString() && e.first.asStr().empty() ? Value() : e.first;
    return Value();
}

void ZemThreadAliasClose(const Value& key)
{
    // The aliases are copied and the key erased under the lock, but the tables are closed after
    // its release, so a slow close does not hold up other runs.
    Value aliases = Value::array();
    {
        std::lock_guard lock(g_mutex);
        auto it = findRun(key);
        if (it == g_runs.end())
            return;
        for (const auto& e : it->entries)
            aliases.asArray().items.push_back(e.first);
        g_runs.erase(it);
    }
    // The mask's closing rule: every listed alias but the parameter record's.
    Aliasclose(Value(), aliases);
}

size_t threadAliasKeyCount()
{
    std::lock_guard lock(g_mutex);
    return g_runs.size();
}

void registerThreadAliasFunctions()
{
    xb::registerFunction("ZemThreadAliasAdd", [](xb::Args a) {
        ZemThreadAliasAdd(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2));
        return Value();
    });
    xb::registerFunction("ZemThreadAliasget", [](xb::Args a) { return ZemThreadAliasget(xb::arg(a, 0), xb::arg(a, 1)); });
    xb::registerFunction("ZemThreadAliasClose", [](xb::Args a) {
        ZemThreadAliasClose(xb::arg(a, 0));
        return Value();
    });
}

}  // namespace zem
