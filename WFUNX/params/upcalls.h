// The services the parameter masks take from the business library above the framework, set at start by
// w32::connectBusiness (see WFUNX/shell/layerhook.h). A stored text still calls these by their registered
// names.
#pragma once

#include "WFUNX/shell/layerhook.h"
#include "platform/value/value.h"

namespace zem::upcalls {

// The customer conditions window beside a list (addresses: AuKond); unset (a framework test program run
// without the business library), the parameter masks note that it is missing.
extern LayerHook<void(const xb::Value& parentMask, const xb::Value& values, const xb::Value& onlyPayment,
                      const xb::Value& menu, const xb::Value& rightsKey)>
    conditionsMask;

}  // namespace zem::upcalls
