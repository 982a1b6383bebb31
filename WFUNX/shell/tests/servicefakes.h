// Recording stand-ins for the services of later subsystems that the event loop and the shut-down reach
// through the shell's hooks (MskCloseAll, MskGet, …) or by registered name (ZemChangeInsert, SetAppFocus).
// While an object of FakeServices lives, those hooks and names call it; its destructor puts the previous
// ones back.
#pragma once

#include "WFUNX/shell/shutdown.h"
#include "WFUNX/shell/upcalls.h"
#include "platform/macro/registry.h"
#include "platform/value/value.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace shelltest {

class FakeServices {
public:
    using Behaviour = std::function<xb::Value(xb::Args)>;

    FakeServices() : outer_(current())
    {
        current() = this;
        for (const auto& [name, fn] : table()) {
            previous_[name] = xb::findFunction(name);
            xb::registerFunction(name, fn);
        }
        namespace up = zem::upcalls;
        hooks_.closeAllMasks = up::closeAllMasks.set([] { return route<kMskCloseAll>({}).toBool(); });
        hooks_.changeUser = up::changeUser.set([] { route<kMnChangeUser>({}); });
        hooks_.maskGet = up::maskGet.set([](const xb::Value& name) {
            xb::Value a[] = {name};
            return route<kMskGet>(xb::Args(a));
        });
        hooks_.maskAliases = up::maskAliases.set([](const xb::Value& browseNr, const xb::Value& slot) {
            xb::Value a[] = {browseNr, slot};
            return route<kMskAliasget>(xb::Args(a));
        });
        hooks_.llJobClose = up::llJobClose.set([](const xb::Value& job) {
            xb::Value a[] = {job};
            return route<kLlJobClose>(xb::Args(a));
        });
        hooks_.llModuleExit = up::llModuleExit.set([] { route<kLlModuleExit>({}); });
    }
    ~FakeServices()
    {
        for (const auto& [name, fn] : previous_)
            xb::registerFunction(name, fn);
        namespace up = zem::upcalls;
        up::closeAllMasks.set(hooks_.closeAllMasks);
        up::changeUser.set(hooks_.changeUser);
        up::maskGet.set(hooks_.maskGet);
        up::maskAliases.set(hooks_.maskAliases);
        up::llJobClose.set(hooks_.llJobClose);
        up::llModuleExit.set(hooks_.llModuleExit);
        current() = outer_;
    }
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

    // What the service does when called; without a behaviour it returns NIL.
    void on(const std::string& name, Behaviour fn)
    {
        std::lock_guard lock(mutex_);
        behaviour_[name] = std::move(fn);
    }
    // MskCloseAll as the mask registry does it: a mask that refuses marks the root window.
    void masksRefuse(bool refuse = true)
    {
        on("MskCloseAll", [refuse](xb::Args) {
            if (refuse)
                zem::setClosingAllowed(false);
            return xb::Value(!refuse);
        });
    }
    // The names called, in order.
    std::vector<std::string> calls() const
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> names;
        for (const auto& c : calls_)
            names.push_back(c.first);
        return names;
    }
    // The arguments of every call of one service.
    std::vector<std::vector<xb::Value>> argsOf(const std::string& name) const
    {
        std::lock_guard lock(mutex_);
        std::vector<std::vector<xb::Value>> out;
        for (const auto& c : calls_)
            if (c.first == name)
                out.push_back(c.second);
        return out;
    }
    size_t count(const std::string& name) const { return argsOf(name).size(); }

private:
    static FakeServices*& current()
    {
        static FakeServices* fakes = nullptr;
        return fakes;
    }
    xb::Value call(const std::string& name, xb::Args args)
    {
        Behaviour fn;
        {
            std::lock_guard lock(mutex_);
            calls_.emplace_back(name, std::vector<xb::Value>(args.begin(), args.end()));
            if (auto it = behaviour_.find(name); it != behaviour_.end())
                fn = it->second;
        }
        return fn ? fn(args) : xb::Value();
    }
    template <const char* Name>
    static xb::Value route(xb::Args args)
    {
        return current() ? current()->call(Name, args) : xb::Value();
    }
    static inline const char kMskCloseAll[] = "MskCloseAll";
    static inline const char kMnChangeUser[] = "MnChangeUser";
    static inline const char kZemChangeInsert[] = "ZemChangeInsert";
    static inline const char kSetAppFocus[] = "SetAppFocus";
    static inline const char kMskGet[] = "MskGet";
    static inline const char kMskAliasget[] = "MskAliasget";
    static inline const char kLlJobClose[] = "LlJobClose";
    static inline const char kLlModuleExit[] = "ll13ModuleExit";
    // The services reached by name: the shell's own and the platform's.
    static std::map<std::string, xb::NativeFn> table()
    {
        return {{kZemChangeInsert, route<kZemChangeInsert>}, {kSetAppFocus, route<kSetAppFocus>}};
    }
    // The hooks' functions before, put back at the end.
    struct Hooks {
        decltype(zem::upcalls::closeAllMasks)::Fn closeAllMasks = nullptr;
        decltype(zem::upcalls::changeUser)::Fn changeUser = nullptr;
        decltype(zem::upcalls::maskGet)::Fn maskGet = nullptr;
        decltype(zem::upcalls::maskAliases)::Fn maskAliases = nullptr;
        decltype(zem::upcalls::llJobClose)::Fn llJobClose = nullptr;
        decltype(zem::upcalls::llModuleExit)::Fn llModuleExit = nullptr;
    };

    FakeServices* outer_;
    Hooks hooks_;
    mutable std::mutex mutex_;
    std::map<std::string, Behaviour> behaviour_;
    std::vector<std::pair<std::string, std::vector<xb::Value>>> calls_;
    std::map<std::string, xb::NativeFn> previous_;
};

}  // namespace shelltest
