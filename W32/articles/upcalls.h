// The services the articles take from the subsystems above them (statistics 17, lists 18), each set at start
// by w32::connectBusiness (see WFUNX/shell/layerhook.h). A stored text still calls these by name.
#pragma once

#include "WFUNX/shell/layerhook.h"
#include "platform/value/value.h"

namespace w32::articles::upcalls {

using xb::Value;
using zem::LayerHook;

// The month (mode 1) or year row (mode 2) of a kind of the current article's sales (statistics:
// WArtGetUmsBest).
extern LayerHook<double(const Value& mode, const Value& artAlias, const Value& salesAlias, const Value& date,
                        const Value& kind, const Value& quantity)>
    articleSales;
// The article list's form choice (lists: WlArtikel).
extern LayerHook<void(const Value& task, const Value& taskMask, const Value& taskBrowse, const Value& info,
                      const Value& blocks, const Value& suffix, const Value& endBlock)>
    articleList;

}  // namespace w32::articles::upcalls
