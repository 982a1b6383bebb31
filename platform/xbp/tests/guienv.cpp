#include "platform/xbp/tests/guienv.h"

#include "platform/xbp/functions.h"
#include "platform/xbp/guithread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>

namespace xb::xbp::test {
namespace {

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(ensureGuiApplication());
        registerXbpFunctions();
    }
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

bool pumpUntil(const std::function<bool()>& cond)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        Value mp1, mp2;
        ObjectRef obj;
        int ev = appEvent(mp1, mp2, obj, 1);
        if (ev)
            dispatchAppEvent({ev, mp1, mp2, obj});
    }
    return true;
}

}  // namespace xb::xbp::test
