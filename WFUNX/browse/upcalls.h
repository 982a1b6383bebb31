// The services the browse takes from the browse tools, the tasks and the business library above it, each set
// at start by the layer that gives it (see WFUNX/shell/layerhook.h). A stored text still calls these by their
// registered names.
#pragma once

#include "WFUNX/shell/layerhook.h"
#include "WFUNX/shell/memberholder.h"
#include "platform/value/value.h"

#include <memory>

namespace zem {
class ZemThread;
}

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
// The search dialog of a list's browse (browse tools: TbSearch).
extern LayerHook<xb::Value(const xb::Value& window, const xb::Value& browse, const xb::Value& alias,
                           const xb::Value& number)>
    tbSearch;
// The popup of the list's tools button (browse tools: TbTools).
extern LayerHook<void(const xb::Value& window, const xb::Value& browse, const xb::Value& alias,
                      const xb::Value& button, const xb::Value& deleteHistory, const xb::Value& tracking,
                      const xb::Value& file)>
    tbTools;
// The columns of a table's browse by the user's column profile (browse tools: TwColConfigArr).
extern LayerHook<xb::Value(const xb::Value& file, const xb::Value& number)> twColConfigArr;
// The heading menu of a browse (browse tools: TbColtwMenuGen).
extern LayerHook<xb::Value(const xb::Value& number, const xb::Value& window, const xb::Value& alias,
                           const xb::Value& file, const xb::Value& browse, const xb::Value& select,
                           const xb::Value& editable)>
    tbColtwMenuGen;
// The row context menu of a browse (browse tools: ZwMenuGen).
extern LayerHook<xb::Value(const xb::Value& group, const xb::Value& window, const xb::Value& alias,
                           const xb::Value& file, const xb::Value& number)>
    zwMenuGen;
// An array browse sorted by a column's key (browse tools: TbGenArrIndex).
extern LayerHook<void(const xb::Value& number, const xb::Value& alias, const xb::Value& key)> tbGenArrIndex;
// The run of a task's job and its end (tasks: TbExecuteThread, TbEndThread).
extern LayerHook<xb::Value(const std::shared_ptr<ZemThread>& job)> runTask;
extern LayerHook<void(const xb::Value& result, const std::shared_ptr<ZemThread>& job)> endTask;
// The task list of a browse (tasks: TBShowTask).
extern LayerHook<void(const xb::Value& browse)> tbShowTask;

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
// The details window of a document list's current record, by the list's browse number (documents: WRechHP,
// WRechP, WLSCHP, WgutP).
extern LayerHook<void(int number)> detailsWindow;

}  // namespace zem::upcalls
