// Input as a user gives it, for offscreen window tests: keys go to the control that has the focus and every
// queued event is handled before the test looks.
#pragma once

#include "platform/xbp/dialog.h"
#include "platform/xbp/eventqueue.h"

#include <gtest/gtest.h>

#include <QTest>

#include <string>

namespace zem::test {

// Handles every event until none is left (focus changes come as events).
inline void pump()
{
    for (int quiet = 0, round = 0; quiet < 3 && round < 200; ++round) {
        if (xb::xbp::dispatchPendingEvents() == 0) {
            ++quiet;
            QTest::qWait(5);
        } else {
            quiet = 0;
        }
    }
}

// A key as typed: posted to the control that has the focus, then handled.
inline void key(int code)
{
    auto focus = xb::xbp::appFocus();
    ASSERT_TRUE(focus);
    xb::xbp::postAppEvent(xb::xbe::P_Keyboard, xb::Value(code), xb::Value(), focus);
    pump();
}

inline void type(const std::string& text)
{
    for (unsigned char c : text)
        key(c);
}

}  // namespace zem::test
