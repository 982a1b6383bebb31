// A background colour with the condition under which a browse cell gets it.
#pragma once

#include "platform/value/object.h"
#include "platform/value/value.h"

#include <atomic>
#include <memory>
#include <string>

namespace zem {

class ZemColors : public xb::Object {
public:
    std::string className() const override { return "ZemColors"; }
    bool getMember(std::string_view name, xb::Value& out) override;
    bool setMember(std::string_view name, const xb::Value& v) override;

    xb::Value ZemLogicBlock;  // {|L_field, L_FieldAlias| condition}
    xb::Value ZemColor;       // an RGB colour number

    // Set once the rule failed for a cell: it is then reported no more.
    std::atomic<bool> reported{false};
};

// The rule from a colour and a condition text over L_field (the cell's value) and L_FieldAlias (the
// browsed table's alias), compiled once; an empty text always holds. A text that does not compile leaves
// the rule without a block (so it never colours) and is reported once.
std::shared_ptr<ZemColors> makeZemColors(const xb::Value& colour, const std::string& condition,
                                         const std::string& column = {});

// Whether the rule colours this cell. Only a rule holding a block counts; a condition that fails for a
// cell counts as false and is reported once per rule: an event-log line and a message shown after the
// paint (never a box while painting, never the error handler).
bool zemColorHolds(ZemColors& rule, const xb::Value& cell, const std::string& alias, const std::string& column = {});

}  // namespace zem
