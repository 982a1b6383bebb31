// Recording stand-ins for the services of later subsystems that the event loop and the shut-down
// reach by registered name (MskCloseAll, MskGet, SetAppFocus, …). While an object of FakeServices
// lives, those names call it; its destructor puts the previous registrations back.
#pragma once

#include "WFUNX/shell/shutdown.h"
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
    }
    ~FakeServices()
    {
        for (const auto& [name, fn] : previous_)
            xb::registerFunction(name, fn);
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
    static std::map<std::string, xb::NativeFn> table()
    {
        return {{kMskCloseAll, route<kMskCloseAll>},         {kMnChangeUser, route<kMnChangeUser>},
                {kZemChangeInsert, route<kZemChangeInsert>}, {kSetAppFocus, route<kSetAppFocus>},
                {kMskGet, route<kMskGet>},                   {kMskAliasget, route<kMskAliasget>},
                {kLlJobClose, route<kLlJobClose>},           {kLlModuleExit, route<kLlModuleExit>}};
    }

    FakeServices* outer_;
    mutable std::mutex mutex_;
    std::map<std::string, Behaviour> behaviour_;
    std::vector<std::pair<std::string, std::vector<xb::Value>>> calls_;
    std::map<std::string, xb::NativeFn> previous_;
};

}  // namespace shelltest
