/*
 * Runs a function so that a raised error ends as false with a reason instead of reaching the
 * caller. The temporary error block notes the message and breaks, sequence turns the break into
 * false, and the catches take C++ exceptions.
 */
#include "WFUNX/dictionary/guard.h"

#include "platform/macro/error.h"
#include "platform/value/block.h"

namespace zem {

bool guarded(const std::function<bool()>& fn, std::string* why)
{
    std::string raised;
    xb::Value breaking(xb::makeBlock([&raised](xb::Args a) -> xb::Value {
        if (!a.empty() && a[0].isObject())
            if (auto e = std::dynamic_pointer_cast<xb::ErrorObject>(a[0].asObject()))
                raised = e->message();
        xb::breakWith(a.empty() ? xb::Value() : a[0]);
    }));
    xb::Value previous = xb::setErrorBlock(breaking);
    bool ok = false;
    try {
        ok = xb::sequence([&] { return xb::Value(fn()); }, [](const xb::Value&) { return xb::Value(false); }).toBool();
    } catch (const std::exception& e) {
        raised = e.what();
    } catch (...) {
        raised = "unexpected failure";
    }
    xb::setErrorBlock(previous);
    // A plain false with nothing raised leaves why untouched.
    if (!ok && why && !raised.empty())
        *why = raised;
    return ok;
}

}  // namespace zem
