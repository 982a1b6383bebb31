#include "platform/macro/registry.h"
#include "platform/os/os.h"

namespace xb::os {

namespace {

Value fnOs(Args)
{
    return Value(osText());
}

// SLEEP(n): n hundredths of a second; a non-numeric argument does not wait.
Value fnSleep(Args a)
{
    sleepHundredths(arg(a, 0).toNum());
    return Value();
}

}  // namespace

void registerOsFunctions()
{
    registerFunction("OS", fnOs);
    registerFunction("SLEEP", fnSleep);
}

}  // namespace xb::os
