// Work handed to the GUI thread: a waited-for call runs there before its caller goes on, a posted one sees
// what its poster left for it. Qt orders both with locks the thread sanitizer cannot see; in the sanitized
// build (scripts/tsan.sh) these cases fail with a reported race unless the hand-over tells it the order.
#include "platform/xbp/guithread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

void pumpUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The GUI thread writes into the stack of the worker waiting for it (a message box's answer), then is busy
// long enough before the worker runs again for the sanitizer to forget where it wrote from, as on a loaded
// machine. The way there is ordered where the sanitizer sees it (a lock here; Qt's wake-up of the GUI
// thread often is); only the hand-over can order the way back, before the worker's next use of its stack.
TEST(GuiHandOver, TheCallersStackIsItsOwnAgainOnceTheGuiThreadIsDone)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(xb::xbp::ensureGuiApplication());
    ASSERT_TRUE(xb::xbp::isGuiThread());
    std::mutex there;
    // Relaxed only: no order the sanitizer could take for the hand-over's.
    std::atomic<int> stage{0};
    int seen = 0, after = 0;
    std::thread worker([&] {
        int answer = 0;
        {
            std::lock_guard lock(there);
            answer = 1;
        }
        xb::xbp::onGui([&] {
            std::lock_guard lock(there);
            seen = answer;
            answer = 2;
            stage.store(1, std::memory_order_relaxed);
        });
        while (stage.load(std::memory_order_relaxed) != 2)
            std::this_thread::yield();
        answer += 1;
        after = answer;
    });
    pumpUntil([&] { return stage.load(std::memory_order_relaxed) == 1; });
    std::vector<int> work(1 << 20);
    for (int round = 0; round < 8; ++round)
        for (int& w : work)
            w += round;
    stage.store(2, std::memory_order_relaxed);
    worker.join();
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(after, 3);
    EXPECT_EQ(work.back(), 28);
}

TEST(GuiHandOver, AResultAndAPostedCallReachTheirThread)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(xb::xbp::ensureGuiApplication());
    constexpr int kRounds = 3;
    std::atomic<bool> done{false};
    int sum = 0;
    std::string last;
    std::thread worker([&] {
        for (int i = 1; i <= kRounds; ++i) {
            std::string text = "Aufgabe " + std::to_string(i);
            sum += xb::xbp::onGuiResult([&] { return int(text.size()) + i; });
            xb::xbp::postToGui([text, &last] { last = text; });
        }
        done = true;
    });
    pumpUntil([&] { return done.load() && last == "Aufgabe " + std::to_string(kRounds); });
    worker.join();
    EXPECT_EQ(sum, 3 * 9 + 6);
}

}  // namespace
