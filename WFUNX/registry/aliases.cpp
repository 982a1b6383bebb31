/*
 * Keeps, for each browse number, a group of alias and slot pairs in one list shared by the whole
 * process. The free functions and the ZemAlias object of stored texts work on that same list under
 * one mutex. The free functions address a group by its browse number, while some methods of the
 * object take a position that GetPointer returned earlier.
 */
#include "WFUNX/registry/aliases.h"

#include "WFUNX/shell/shutdown.h"
#include "platform/macro/registry.h"
#include "platform/value/collation.h"

#include <mutex>
#include <vector>

namespace zem {

using xb::arg;
using xb::Args;

namespace {

struct AliasGroup {
    Value browseNr;                                 // TbObj
    std::vector<std::pair<Value, Value>> aliases;   // TbAliasArr: {alias name, slot}
};

// Guards g_groups. It is not recursive, so code that holds it must not call the public functions
// below, which lock it themselves.
std::mutex g_mutex;
std::vector<AliasGroup> g_groups;

// Two numbers match by value, whatever their numeric kind; other values must be identical, so the
// text "27" does not match the number 27.
bool sameKey(const Value& a, const Value& b)
{
    if (a.isNumeric() && b.isNumeric())
        return a.asNum() == b.asNum();
    return a.identical(b);
}

// Position (0-based) of the group of browseNr, or -1; the caller holds g_mutex.
long groupOf(const Value& browseNr)
{
    for (size_t i = 0; i < g_groups.size(); ++i)
        if (sameKey(g_groups[i].browseNr, browseNr))
            return long(i);
    return -1;
}

// Builds new arrays, so a caller that changes the list or a pair's elements leaves the registry's
// own pairs as they are.
Value pairsOf(const AliasGroup& g)
{
    Value list = Value::array();
    for (const auto& [alias, slot] : g.aliases)
        list.asArray().items.push_back(Value::array({alias, slot}));
    return list;
}

class ZemAliasClassObject : public xb::Object {
public:
    std::string className() const override { return "ZemAlias"; }
    bool callMethod(std::string_view name, Args a, Value& result) override
    {
        std::string m = xb::upperUtf8(std::string(name));
        // Held for the whole method, which is why the branches change g_groups directly instead of
        // calling MskAliasAdd or ZemAliasDelObj.
        std::lock_guard lock(g_mutex);
        result = Value();
        if (m == "INITCLASS") {
        } else if (m == "GETPOINTER") {
            // Positions are 1-based for the caller: the group at index 2 gives 3, and a missing
            // one gives -1 + 1 = 0, which SetAlias and GetAliasArr then ignore.
            result = Value(int(groupOf(arg(a, 0)) + 1));
        } else if (m == "SETALIAS") {
            long i = long(arg(a, 0).toNum()) - 1;
            if (i >= 0 && size_t(i) < g_groups.size())
                g_groups[size_t(i)].aliases.emplace_back(arg(a, 1), arg(a, 2));
            // Returns the object itself, even when the position was out of range, so that calls
            // can be chained.
            result = Value(xb::ObjectRef(shared_from_this()));
        } else if (m == "DELOBJ") {
            // Erasing moves the later groups down by one, so positions fetched before this call
            // may name another group afterwards.
            long i = groupOf(arg(a, 0));
            if (i >= 0)
                g_groups.erase(g_groups.begin() + i);
        } else if (m == "GETALIASARR") {
            long i = long(arg(a, 0).toNum()) - 1;
            if (i >= 0 && size_t(i) < g_groups.size())
                result = pairsOf(g_groups[size_t(i)]);
        } else if (m == "NEW") {
            // Appends a group without looking for an existing one. With two groups of the same
            // number, searches by number find the older one.
            g_groups.push_back({arg(a, 0), {{arg(a, 1), arg(a, 2)}}});
        } else {
            return false;
        }
        return true;
    }
};

}  // namespace

void MskAliasAdd(const Value& browseNr, const Value& alias, const Value& slot)
{
    std::lock_guard lock(g_mutex);
    long i = groupOf(browseNr);
    if (i < 0)
        g_groups.push_back({browseNr, {{alias, slot}}});
    else
        g_groups[size_t(i)].aliases.emplace_back(alias, slot);
}

// A known number whose pairs were all removed gives an empty array without a slot, not NIL,
// because MskAliasRemove leaves the group in place.
Value MskAliasget(const Value& browseNr, const Value& slot)
{
    std::lock_guard lock(g_mutex);
    long i = groupOf(browseNr);
    if (i < 0)
        return Value();
    const AliasGroup& g = g_groups[size_t(i)];
    if (slot.isNil()) {
        Value list = Value::array();
        for (const auto& pair : g.aliases)
            list.asArray().items.push_back(pair.first);
        return list;
    }
    for (const auto& [alias, s] : g.aliases)
        if (sameKey(s, slot))
            return alias;
    return Value();
}

void MskAliasRemove(const Value& browseNr, const Value& alias)
{
    std::lock_guard lock(g_mutex);
    long i = groupOf(browseNr);
    if (i < 0)
        return;
    const std::string name = xb::upperUtf8(alias.toStr());
    std::erase_if(g_groups[size_t(i)].aliases,
                  [&](const auto& pair) { return xb::upperUtf8(pair.first.toStr()) == name; });
}

void ZemAliasDelObj(const Value& browseNr)
{
    std::lock_guard lock(g_mutex);
    long i = groupOf(browseNr);
    if (i >= 0)
        g_groups.erase(g_groups.begin() + i);
}

Value ZemAliasClass()
{
    // One object serves every caller; it holds no data of its own, as the state is in g_groups.
    static Value cls{xb::ObjectRef(std::make_shared<ZemAliasClassObject>())};
    return cls;
}

void ZemAliasReset()
{
    std::lock_guard lock(g_mutex);
    g_groups.clear();
}

void registerAliasRegistryFunctions()
{
    setAliasRegistryRemove(ZemAliasDelObj);
    xb::registerFunction("ZemAlias", [](Args) { return ZemAliasClass(); });
    xb::registerFunction("MskAliasAdd", [](Args a) {
        MskAliasAdd(arg(a, 0), arg(a, 1), arg(a, 2));
        return Value();
    });
    xb::registerFunction("MskAliasget", [](Args a) { return MskAliasget(arg(a, 0), arg(a, 1)); });
}

}  // namespace zem
