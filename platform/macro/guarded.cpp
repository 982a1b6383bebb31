/*
 * Runs a function under a temporary error block that notes the error's text and then breaks, so
 * that any failure comes back as false.
 */
#include "platform/macro/guarded.h"

#include "platform/macro/error.h"
#include "platform/value/block.h"

namespace xb {

bool runGuarded(const std::function<bool()>& fn, std::string* why)
{
    std::string raised;
    // Captures raised by reference, so this block must not stay installed after the function
    // returns.
    Value breaking(makeBlock([&raised](Args a) -> Value {
        if (!a.empty() && a[0].isObject())
            if (auto e = std::dynamic_pointer_cast<ErrorObject>(a[0].asObject()))
                raised = e->message();
        breakWith(a.empty() ? Value() : a[0]);
    }));
    Value previous = setErrorBlock(breaking);
    bool ok = false;
    try {
        ok = sequence([&] { return Value(fn()); }, [](const Value&) { return Value(false); }).toBool();
    } catch (const std::exception& e) {
        raised = e.what();
    } catch (...) {
        raised = "unexpected failure";
    }
    // Reached on every path, because both the break and foreign exceptions are caught above.
    setErrorBlock(previous);
    if (!ok && why && !raised.empty())
        *why = raised;
    return ok;
}

}  // namespace xb
