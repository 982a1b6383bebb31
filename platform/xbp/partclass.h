// Member tables of part classes: a subclass declares a static ClassTable with its own entries and
// inherits everything else from its base class.
#pragma once

#include "platform/macro/registry.h"
#include "platform/value/object.h"

namespace xb::xbp {

template <class T, class Base>
class PartClass : public Base {
public:
    bool getMember(std::string_view name, Value& out) override
    {
        return T::classTable().get(static_cast<T&>(*this), name, out) || Base::getMember(name, out);
    }
    bool setMember(std::string_view name, const Value& v) override
    {
        return T::classTable().set(static_cast<T&>(*this), name, v) || Base::setMember(name, v);
    }
    bool callMethod(std::string_view name, Args args, Value& result) override
    {
        return T::classTable().call(static_cast<T&>(*this), name, args, result) ||
               Base::callMethod(name, args, result);
    }
};

}  // namespace xb::xbp
