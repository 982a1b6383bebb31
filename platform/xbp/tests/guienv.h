// The tests run the real GUI (offscreen); the test thread is the GUI thread.
#pragma once

#include "platform/xbp/eventqueue.h"

#include <functional>

namespace xb::xbp::test {

// Dispatches events of the calling thread until cond holds or no more arrive in a long while; the
// bound only keeps a broken build from hanging, the tests never depend on it.
bool pumpUntil(const std::function<bool()>& cond);

}  // namespace xb::xbp::test
