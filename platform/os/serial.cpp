// Serial ports: this system has no modem driver behind the tools library's port functions yet, so each
// call logs one line and gives the value the function gives for a port that cannot be opened. A real
// implementation registers its functions under the same names.
#include "platform/macro/registry.h"
#include "platform/os/os.h"
#include "platform/value/codepage.h"

namespace xb::os {

namespace {

Value unavailable(const char* name, Value failure)
{
    logLine(std::string(name) + ": serial ports are not available on this system");
    return failure;
}

// Opening, setting up and closing fail; the line states read as off.
template <const char* Name>
Value fails(Args)
{
    return unavailable(Name, Value(false));
}

constexpr char kOpen[] = "COM_OPEN", kInit[] = "COM_INIT", kClose[] = "COM_CLOSE", kSoft[] = "COM_SOFT",
               kDtr[] = "COM_DTR", kRts[] = "COM_RTS", kCts[] = "COM_CTS";

// COM_SEND gives the number of characters it could not send: all of them.
Value comSend(Args a)
{
    double unsent = arg(a, 1).isString() ? double(utf8Length(arg(a, 1).asStr())) : 0.0;
    return unavailable("COM_SEND", Value(unsent, Value::kNoWidth, 0));
}

}  // namespace

void registerSerialFunctions()
{
    registerFunction(kOpen, fails<kOpen>);
    registerFunction(kInit, fails<kInit>);
    registerFunction(kClose, fails<kClose>);
    registerFunction(kSoft, fails<kSoft>);
    registerFunction(kDtr, fails<kDtr>);
    registerFunction(kRts, fails<kRts>);
    registerFunction(kCts, fails<kCts>);
    registerFunction("COM_SEND", comSend);
}

}  // namespace xb::os
