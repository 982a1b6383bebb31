// Helpers of the browse's own sources: working in the browsed alias, and calls by name that tell
// whether the object had the method.
#pragma once

#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/value/collation.h"
#include "platform/value/object.h"
#include "platform/value/text.h"

#include <string>
#include <vector>

namespace zem {

// Works in the work area of an alias and gives the caller's selected area back afterwards.
class InAlias {
public:
    explicit InAlias(const std::string& alias) : prev_(xb::dbe::Select())
    {
        if (!alias.empty() && xb::dbe::Select(alias) > 0) {
            xb::dbe::DbSelectArea(alias);
            wa_ = xb::dbe::current();
        }
    }
    ~InAlias()
    {
        if (wa_)
            xb::dbe::DbSelectArea(prev_);
    }
    InAlias(const InAlias&) = delete;
    InAlias& operator=(const InAlias&) = delete;
    xb::dbe::WorkArea* area() const { return wa_; }
    xb::dbe::OrderLayer* orders() const { return wa_ ? xb::dbe::OrderLayer::of(*wa_) : nullptr; }

private:
    int prev_;
    xb::dbe::WorkArea* wa_ = nullptr;
};

// A value's text without surrounding blanks, in capitals (descriptions and tags compare so).
inline std::string trimmedUpper(const xb::Value& v) { return xb::upperUtf8(xb::trimBlanks(v.toStr())); }

// o:method(args) when the object has that method; false (and result NIL) otherwise.
inline bool callIfHas(const xb::Value& obj, std::string_view method, std::vector<xb::Value> args = {},
                      xb::Value* result = nullptr)
{
    xb::Value r;
    const bool has = obj.isObject() && obj.asObject() && obj.asObject()->callMethod(method, xb::Args(args), r);
    if (result)
        *result = r;
    return has;
}

}  // namespace zem
