/*
 * Keeps memory variables under their upper-case names in three stores: the thread's stack of
 * PRIVATE entries, the thread's map of names created by assignment, and a process-wide map of
 * PUBLIC variables behind a mutex. Reads and writes try them in that order and stop at the first
 * hit, so a PRIVATE hides a PUBLIC of the same name. Changes to the set of names raise one shared
 * counter.
 */
#include "platform/macro/memvar.h"

#include "platform/value/text.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace xb {

namespace {

// PRIVATE variables of a thread: a stack of declarations, newest last; lookup searches from the end.
struct PrivateEntry {
    std::string name;
    Value value;
};
thread_local std::vector<PrivateEntry> t_privates;
// Created by assignment to an undeclared name: the thread's outermost level, below every scope.
thread_local std::unordered_map<std::string, Value> t_outer;

struct Publics {
    std::mutex mutex;
    std::unordered_map<std::string, Value> vars;
};

// Counts every change of the set of names (not of values), in any thread.
std::atomic<uint64_t> g_names{1};
void namesChanged() { g_names.fetch_add(1, std::memory_order_relaxed); }

Publics& publics()
{
    static Publics p;
    return p;
}

PrivateEntry* findPrivate(const std::string& key)
{
    // The search runs backwards so that the newest of several equal names is the one seen.
    for (auto it = t_privates.rbegin(); it != t_privates.rend(); ++it)
        if (it->name == key)
            return &*it;
    return nullptr;
}

Value* findOuter(const std::string& key)
{
    auto it = t_outer.find(key);
    return it == t_outer.end() ? nullptr : &it->second;
}

}  // namespace

PrivateScope::PrivateScope() : mark_(t_privates.size()) {}

// The stack is cut back to the size seen at construction, so scopes must end in the reverse order
// of their creation.
PrivateScope::~PrivateScope()
{
    if (t_privates.size() != mark_)
        namesChanged();
    t_privates.resize(mark_);
}

void PrivateScope::declare(std::string_view name, Value initial)
{
    t_privates.push_back({upperAscii(name), std::move(initial)});
    namesChanged();
}

void declarePublic(std::string_view name)
{
    auto& p = publics();
    std::lock_guard lock(p.mutex);
    // Declaring a name that is already PUBLIC keeps its value.
    p.vars.try_emplace(upperAscii(name), Value(false));
    namesChanged();
}

void releasePublic(std::string_view name)
{
    auto& p = publics();
    std::lock_guard lock(p.mutex);
    p.vars.erase(upperAscii(name));
    namesChanged();
}

bool memvarExists(std::string_view name)
{
    Value ignored;
    return memvarGet(name, ignored);
}

bool memvarGet(std::string_view name, Value& out)
{
    std::string key = upperAscii(name);
    if (auto* e = findPrivate(key)) {
        out = e->value;
        return true;
    }
    if (auto* o = findOuter(key)) {
        out = *o;
        return true;
    }
    auto& p = publics();
    std::lock_guard lock(p.mutex);
    auto it = p.vars.find(key);
    if (it == p.vars.end())
        return false;
    // The copy is made under the lock, as another thread may be assigning the same variable.
    out = it->second;
    return true;
}

bool memvarSet(std::string_view name, const Value& v)
{
    std::string key = upperAscii(name);
    if (auto* e = findPrivate(key)) {
        e->value = v;
        return true;
    }
    if (auto* o = findOuter(key)) {
        *o = v;
        return true;
    }
    auto& p = publics();
    std::lock_guard lock(p.mutex);
    auto it = p.vars.find(key);
    if (it == p.vars.end())
        return false;
    it->second = v;
    return true;
}

void memvarAssign(std::string_view name, const Value& v)
{
    if (memvarSet(name, v))
        return;
    // Reached when no store has the name, so this adds a new entry.
    t_outer[upperAscii(name)] = v;
    namesChanged();
}

uint64_t memvarNamesVersion() { return g_names.load(std::memory_order_relaxed); }

}  // namespace xb
