// The argument error every runtime function raises for a missing or wrongly typed argument.
#pragma once

#include "platform/macro/error.h"

#include <vector>

namespace xb {

// Hands an error of the function (genCode ARG unless given, the function as operation, the arguments
// as args) to the error block and returns the value it substitutes.
inline Value argError(std::string_view function, int subCode, Args args, int genCode = eg::ARG)
{
    Value operands = Value::array(std::vector<Value>(args.begin(), args.end()));
    return raiseError(makeError(genCode, subCode, function, {}, std::move(operands)));
}

}  // namespace xb
