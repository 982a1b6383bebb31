// Objects reachable by name from stored texts: o:member, o:member := v, o:method(args).
#pragma once

#include "platform/value/value.h"

#include <functional>
#include <map>
#include <vector>

namespace xb {

class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object() = default;
    virtual std::string className() const = 0;

    // Member and method names are case insensitive. Each returns false when the class has no such
    // member, so the caller can raise the runtime's "no exported member/method" error.
    virtual bool getMember(std::string_view name, Value& out);
    virtual bool setMember(std::string_view name, const Value& v);
    virtual bool callMethod(std::string_view name, Args args, Value& result);
};

// Name tables for classes whose members are plain getters, setters and methods; a class declares one
// static ClassTable and forwards the three Object calls to it. Keys are upper case.
template <class T>
class ClassTable {
public:
    using Getter = std::function<Value(T&)>;
    using Setter = std::function<void(T&, const Value&)>;
    using Method = std::function<Value(T&, Args)>;

    ClassTable& member(std::string_view name, Getter g, Setter s = nullptr)
    {
        members_[key(name)] = {std::move(g), std::move(s)};
        return *this;
    }
    ClassTable& method(std::string_view name, Method m)
    {
        methods_[key(name)] = std::move(m);
        return *this;
    }
    // Inherit the entries of a base class table (entries added later override).
    template <class B>
    ClassTable& inherit(const ClassTable<B>& base)
    {
        for (auto& [k, gs] : base.members())
            members_[k] = {[g = gs.first](T& t) { return g(t); },
                           gs.second ? Setter([s = gs.second](T& t, const Value& v) { s(t, v); }) : Setter()};
        for (auto& [k, m] : base.methods())
            methods_[k] = [m](T& t, Args a) { return m(t, a); };
        return *this;
    }

    bool get(T& self, std::string_view name, Value& out) const
    {
        auto it = members_.find(key(name));
        if (it == members_.end())
            return false;
        out = it->second.first(self);
        return true;
    }
    bool set(T& self, std::string_view name, const Value& v) const
    {
        auto it = members_.find(key(name));
        if (it == members_.end() || !it->second.second)
            return false;
        it->second.second(self, v);
        return true;
    }
    bool call(T& self, std::string_view name, Args args, Value& result) const
    {
        auto it = methods_.find(key(name));
        if (it == methods_.end())
            return false;
        result = it->second(self, args);
        return true;
    }

    const std::map<std::string, std::pair<Getter, Setter>>& members() const { return members_; }
    const std::map<std::string, Method>& methods() const { return methods_; }

private:
    static std::string key(std::string_view name)
    {
        std::string k(name);
        for (auto& c : k)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        return k;
    }
    std::map<std::string, std::pair<Getter, Setter>> members_;
    std::map<std::string, Method> methods_;
};

// o:method(args) and o:member for any value: NIL when it is no object or has no such method or member.
Value sendMethod(const Value& obj, std::string_view method, std::vector<Value> args = {});
Value readMember(const Value& obj, std::string_view member);

// An object whose members are created by assignment (the runtime's DataObject); used for cargo
// records and for tests.
class DataObject : public Object {
public:
    std::string className() const override { return "DataObject"; }
    bool getMember(std::string_view name, Value& out) override;
    bool setMember(std::string_view name, const Value& v) override;
    bool callMethod(std::string_view name, Args args, Value& result) override;

private:
    std::map<std::string, Value> members_;
};

}  // namespace xb
