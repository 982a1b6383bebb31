#include "WFUNX/shell/upcalls.h"

namespace zem::upcalls {

using F = HookSetBy;

LayerHook<void(const xb::Value&, const xb::Value&, const xb::Value&, const xb::Value&)> aboutBox{"AboutBox",
                                                                                                  F::Framework};
LayerHook<void(const xb::Value&, const xb::Value&)> pickADate{"Pick_A_Date", F::Framework};
LayerHook<xb::Value(const xb::Value&)> tbget{"Tbget", F::Framework};
LayerHook<void()> registerTasks{"ZemRegisterTasks", F::Framework};
LayerHook<void()> settlePostings{"WVerbSettle", F::Business};

}  // namespace zem::upcalls
