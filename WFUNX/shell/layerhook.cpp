#include "WFUNX/shell/layerhook.h"

#include <algorithm>
#include <mutex>

namespace zem {

namespace {

struct Hooks {
    std::mutex mutex;
    std::vector<const LayerHookBase*> list;
};

// Made on first use: hooks of other files enlist while the library's globals are built, in any order.
Hooks& hooks()
{
    static Hooks h;
    return h;
}

}  // namespace

LayerHookBase::LayerHookBase(const char* name, HookSetBy setBy) : name_(name), setBy_(setBy)
{
    Hooks& h = hooks();
    std::lock_guard lock(h.mutex);
    h.list.push_back(this);
}

LayerHookBase::~LayerHookBase()
{
    Hooks& h = hooks();
    std::lock_guard lock(h.mutex);
    h.list.erase(std::remove(h.list.begin(), h.list.end(), this), h.list.end());
}

std::vector<std::string> unsetLayerHooks(HookSetBy setBy)
{
    Hooks& h = hooks();
    std::lock_guard lock(h.mutex);
    std::vector<std::string> names;
    for (const LayerHookBase* hook : h.list)
        if (hook->setBy() == setBy && !hook->isSet())
            names.emplace_back(hook->name());
    return names;
}

}  // namespace zem
