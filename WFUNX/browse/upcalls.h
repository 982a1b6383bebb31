// The services the browse takes from the browse tools and the tasks above it, each set at start by the layer
// that gives it (see WFUNX/shell/layerhook.h). A stored text still calls these by their registered names.
#pragma once

#include "WFUNX/shell/layerhook.h"
#include "WFUNX/shell/memberholder.h"
#include "platform/value/value.h"

#include <memory>

namespace zem::upcalls {

// The marks window's array browse over the marks array of the browse registered under number, built in
// dialog (browse tools: TbObjectArr).
extern LayerHook<xb::Value(const xb::Value& dialog, const xb::Value& number, const xb::Value& alias,
                           const xb::Value& file, const xb::Value& marks, const xb::Value& parentMask)>
    tbObjectArr;
// A column profile applied to the browse registered under number (browse tools: TwAct).
extern LayerHook<void(const xb::Value& record, const xb::Value& standard, const xb::Value& number,
                      const xb::Value& select)>
    twAct;
// The dictionary's column list of a table (browse tools: ZwColConfigArr).
extern LayerHook<xb::Value(const xb::Value& file, const xb::Value& pseudo, const xb::Value& extended)> colConfigArr;
// A new condition of the selection engine (tasks: ZemTbSelParameter():new()).
extern LayerHook<std::shared_ptr<MemberHolder>()> newSelCondition;

}  // namespace zem::upcalls
