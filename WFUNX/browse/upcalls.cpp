#include "WFUNX/browse/upcalls.h"

namespace zem::upcalls {

using F = HookSetBy;
using xb::Value;

LayerHook<Value(const Value&, const Value&, const Value&, const Value&, const Value&, const Value&)> tbObjectArr{
    "TbObjectArr", F::Framework};
LayerHook<void(const Value&, const Value&, const Value&, const Value&)> twAct{"TwAct", F::Framework};
LayerHook<Value(const Value&, const Value&, const Value&)> colConfigArr{"ZwColConfigArr", F::Framework};
LayerHook<std::shared_ptr<MemberHolder>()> newSelCondition{"ZemTbSelParameter", F::Framework};
LayerHook<double(const Value&, const Value&, const Value&, const Value&, const Value&, const Value&, const Value&)>
    salesFigure{"TrevGetUmsatz", F::Business};
LayerHook<double(const Value&, const Value&, const Value&, const Value&, const Value&)> salesChange{"TrevProzUmsatz",
                                                                                                   F::Business};

}  // namespace zem::upcalls
