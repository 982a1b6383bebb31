// Reaching members and methods of any object by name, as stored texts do: NIL when the value is no
// object or the object lacks the name.
#pragma once

#include "WFUNX/shell/upcalls.h"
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

// The list browse registered under a number (Tbget: the browse layer stands above the windows that ask);
// NIL when there is none.
inline xb::Value browseOf(const xb::Value& number) { return upcalls::tbget(number); }

}  // namespace zem
