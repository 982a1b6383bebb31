// A service a layer takes from a layer above it. The lower layer declares the hook with the service's
// real signature in its upcalls.h; the layer above sets it at start (zem::connectFramework in
// WFUNX/layers.cpp, w32::connectBusiness in W32/layers.cpp), so the compiler checks both ends. The start
// of the program and of every test program asks unsetLayerHooks and stops, naming them, while one is
// unset: a missing service is found at start, never as a NIL in the middle of a clerk's work.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace zem {

// Who sets a hook at start: the framework's own layers, or the business library above them (the
// framework's test programs run without it).
enum class HookSetBy { Framework, Business };

class LayerHookBase {
public:
    LayerHookBase(const char* name, HookSetBy setBy);
    virtual ~LayerHookBase();
    LayerHookBase(const LayerHookBase&) = delete;
    LayerHookBase& operator=(const LayerHookBase&) = delete;

    const char* name() const { return name_; }
    HookSetBy setBy() const { return setBy_; }
    virtual bool isSet() const = 0;

private:
    const char* name_;
    HookSetBy setBy_;
};

template <class Fn>
class LayerHook;

template <class R, class... A>
class LayerHook<R(A...)> final : public LayerHookBase {
public:
    using Fn = R (*)(A...);
    using LayerHookBase::LayerHookBase;

    // Installs fn and returns the one installed before (a test puts its stand-in in and the old one back).
    Fn set(Fn fn) { return fn_.exchange(fn); }
    bool isSet() const override { return fn_.load() != nullptr; }

    // Unset only in a process that skipped the start's check, as a framework test program does for the
    // business library's hooks: the call then does nothing and answers the empty value.
    R operator()(A... args) const
    {
        if (Fn fn = fn_.load())
            return fn(std::forward<A>(args)...);
        return R();
    }

private:
    std::atomic<Fn> fn_{nullptr};
};

// The names of the hooks set by that side that are still unset, in the order they were declared.
std::vector<std::string> unsetLayerHooks(HookSetBy setBy);

}  // namespace zem
