// Reaching members and methods of any object by name, as stored texts do: NIL when the value is no
// object or the object lacks the name.
#pragma once

#include "platform/value/object.h"

#include <string_view>
#include <vector>

namespace zem {

inline xb::Value sendTo(const xb::Value& obj, std::string_view method, std::vector<xb::Value> args = {})
{
    xb::Value result;
    if (obj.isObject() && obj.asObject())
        obj.asObject()->callMethod(method, xb::Args(args), result);
    return result;
}

inline xb::Value memberOf(const xb::Value& obj, std::string_view name)
{
    xb::Value result;
    if (obj.isObject() && obj.asObject())
        obj.asObject()->getMember(name, result);
    return result;
}

}  // namespace zem
