// The services the browse takes from the browse tools, the tasks and the business library above it, each set
// at start by the layer that gives it (see WFUNX/shell/layerhook.h). A stored text still calls these by their
// registered names.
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

// Set by the business library, which a framework test program may run without (the columns then show 0).
// The sales figure of the current record of alias from the sales table salesAlias (statistics: TrevGetUmsatz).
extern LayerHook<double(const xb::Value& alias, const xb::Value& salesAlias, const xb::Value& kind,
                        const xb::Value& offset, const xb::Value& percent, const xb::Value& quantity,
                        const xb::Value& browseNr)>
    salesFigure;
// The change in percent of the record's year figure against the year before (statistics: TrevProzUmsatz).
extern LayerHook<double(const xb::Value& alias, const xb::Value& salesAlias, const xb::Value& offset,
                        const xb::Value& quantity, const xb::Value& browseNr)>
    salesChange;

}  // namespace zem::upcalls
