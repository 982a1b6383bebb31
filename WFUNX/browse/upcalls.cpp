/*
 * Defines the hook objects through which the browse calls into layers above it without linking to
 * them. Each pairs a signature with the registered name of the function behind it and the layer
 * that has to set it, Framework or Business. The types must match the extern declarations in the
 * header, or this unit does not compile.
 */
#include "WFUNX/browse/upcalls.h"

namespace zem::upcalls {

using F = HookSetBy;
using xb::Value;

LayerHook<Value(const Value&, const Value&, const Value&, const Value&, const Value&, const Value&)> tbObjectArr{
    "TbObjectArr", F::Framework};
LayerHook<void(const Value&, const Value&, const Value&, const Value&)> twAct{"TwAct", F::Framework};
LayerHook<Value(const Value&, const Value&, const Value&)> colConfigArr{"ZwColConfigArr", F::Framework};
LayerHook<std::shared_ptr<MemberHolder>()> newSelCondition{"ZemTbSelParameter", F::Framework};
LayerHook<Value(const Value&, const Value&, const Value&, const Value&)> tbSearch{"TbSearch", F::Framework};
LayerHook<void(const Value&, const Value&, const Value&, const Value&, const Value&, const Value&, const Value&)>
    tbTools{"TbTools", F::Framework};
LayerHook<Value(const Value&, const Value&)> twColConfigArr{"TwColConfigArr", F::Framework};
LayerHook<Value(const Value&, const Value&, const Value&, const Value&, const Value&, const Value&, const Value&)>
    tbColtwMenuGen{"TbColtwMenuGen", F::Framework};
LayerHook<Value(const Value&, const Value&, const Value&, const Value&, const Value&)> zwMenuGen{"ZwMenuGen",
                                                                                                F::Framework};
// Used for headings in array mode; tempindex_test.cpp swaps in a recorder and puts the former
// function back.
LayerHook<void(const Value&, const Value&, const Value&)> tbGenArrIndex{"TbGenArrIndex", F::Framework};
LayerHook<Value(const std::shared_ptr<ZemThread>&)> runTask{"TbExecuteThread", F::Framework};
LayerHook<void(const Value&, const std::shared_ptr<ZemThread>&)> endTask{"TbEndThread", F::Framework};
LayerHook<void(const Value&)> tbShowTask{"TBShowTask", F::Framework};
// Business hooks may stay unset in a framework test program, unlike those marked Framework.
LayerHook<double(const Value&, const Value&, const Value&, const Value&, const Value&, const Value&, const Value&)>
    salesFigure{"TrevGetUmsatz", F::Business};
LayerHook<double(const Value&, const Value&, const Value&, const Value&, const Value&)> salesChange{"TrevProzUmsatz",
                                                                                                   F::Business};
// One hook covers four registered functions, hence the list in its name; the browse number passed
// in tells which list is meant.
LayerHook<void(int)> detailsWindow{"WRechHP, WRechP, WLSCHP, WgutP", F::Business};

}  // namespace zem::upcalls
