/*
 * Starts the GUI once for the whole test program and keeps GUI tests from disturbing one another.
 * The environment is registered at load time and runs before the first test; from then on GuiTest
 * empties the thread's event queue before and after a test and destroys the top-level parts in
 * between. A test either has events handled through pumpUntil or takes them out unhandled through
 * takeQueued.
 */
#include "platform/xbp/tests/guienv.h"

#include "platform/xbp/functions.h"
#include "platform/xbp/guithread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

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

// googletest owns and deletes the environment, so nothing here frees it. The variable is there
// only to make the registration run during static initialization.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

bool pumpUntil(const std::function<bool()>& cond)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        Value mp1, mp2;
        ObjectRef obj;
        int ev = appEvent(mp1, mp2, obj, 1);
        // Zero means that no event came, so the loop just asks cond again.
        if (ev)
            dispatchAppEvent({ev, mp1, mp2, obj});
    }
    return true;
}

}  // namespace xb::xbp::test


namespace xb::xbp::test {

void GuiTest::SetUp()
{
    takeQueued();
}

void GuiTest::TearDown()
{
    for (auto& p : topLevelParts())
        p->destroy();
    takeQueued();
    EXPECT_EQ(guiThreadViolations(), 0);
}

std::shared_ptr<XbpDialog> GuiTest::makeDialog(XbSize size, const std::string& title)
{
    auto d = std::make_shared<XbpDialog>();
    d->title = title;
    d->configure(appDesktop(), nullptr, {50, 50}, size, {}, true);
    EXPECT_TRUE(d->create());
    takeQueued();  // the window system's move and focus events of the new window
    return d;
}

void GuiTest::activate(const std::shared_ptr<XbpDialog>& d)
{
    QWidget* w = d->widget();
    w->show();
    w->raise();
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w, 30'000));
}

std::vector<AppEventRec> GuiTest::takeQueued()
{
    // Qt's own pending events go first, since handling them can queue further program events.
    QCoreApplication::processEvents();
    std::vector<AppEventRec> out;
    auto q = currentEventQueue();
    AppEventRec ev;
    while (q->take(ev, std::chrono::steady_clock::now()))
        out.push_back(ev);
    return out;
}

}  // namespace xb::xbp::test
