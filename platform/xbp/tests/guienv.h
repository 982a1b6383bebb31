// The tests run the real GUI (offscreen); the test thread is the GUI thread.
#pragma once

#include "platform/xbp/eventqueue.h"

#include <functional>

namespace xb::xbp::test {

// Dispatches events of the calling thread until cond holds or no more arrive in a long while; the
// bound only keeps a broken build from hanging, the tests never depend on it.
bool pumpUntil(const std::function<bool()>& cond);

}  // namespace xb::xbp::test

#include "platform/xbp/dialog.h"

#include <gtest/gtest.h>

namespace xb::xbp::test {

// Drops what earlier tests left in the queue and destroys their windows afterwards.
class GuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::shared_ptr<XbpDialog> makeDialog(XbSize size = {400, 300}, const std::string& title = "Test");
    template <class T>
    std::shared_ptr<T> make(const PartRef& parent, XbPoint pos, XbSize size,
                            const std::function<void(T&)>& setup = nullptr)
    {
        auto p = std::make_shared<T>();
        p->configure(parent, nullptr, pos, size, {}, true);
        if (setup)
            setup(*p);
        EXPECT_TRUE(p->create());
        return p;
    }
    // Shows the window and makes it the active one, so that focus moves as a user would see it.
    void activate(const std::shared_ptr<XbpDialog>& d);
    // Takes every event now queued for this thread, without handling it.
    std::vector<AppEventRec> takeQueued();
};

}  // namespace xb::xbp::test
