#include "WFUNX/shell/alternate.h"

#include "platform/macro/registry.h"
#include "platform/tools/console.h"

#include <vector>

namespace zem {

using xb::Value;

namespace {

struct AlternateEntry {
    std::string file;
    bool additive;
};
thread_local std::vector<AlternateEntry> S_Alternates;

}  // namespace

void WAlternate(const std::string& text, bool first)
{
    xb::setConsole(false);
    xb::setAlternate(true);
    if (first)
        xb::qqout(text);
    else
        xb::qout(text);
    xb::setAlternate(false);
    xb::setConsole(true);
}

void NeAlternate(const Value& file, bool additive)
{
    if (file.isString()) {
        xb::setAlternateFile(file.asStr(), additive);
        S_Alternates.push_back({file.asStr(), additive});
        return;
    }
    bool closeAll = file.isLogical() && file.asBool();
    if (!file.isNil() && !closeAll)
        return;
    if (!S_Alternates.empty())
        S_Alternates.pop_back();
    if (closeAll || S_Alternates.empty()) {
        xb::setAlternateFile("", false);
        S_Alternates.clear();
    } else {
        xb::setAlternateFile(S_Alternates.back().file, true);
    }
}

void registerAlternateFunctions()
{
    xb::registerFunction("WAlternate", [](xb::Args a) {
        WAlternate(xb::arg(a, 0).toStr(), xb::arg(a, 1).toBool());
        return Value();
    });
    xb::registerFunction("NeAlternate", [](xb::Args a) {
        NeAlternate(xb::arg(a, 0), xb::arg(a, 1).toBool());
        return Value();
    });
}

}  // namespace zem
