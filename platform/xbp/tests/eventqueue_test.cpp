#include "platform/macro/error.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/tests/guienv.h"

#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <limits>
#include <thread>

namespace xb::xbp::test {
namespace {

class EventQueueTest : public GuiTest {};

TEST_F(EventQueueTest, EmptyQueueTimesOutWithEventZeroAndNilParameters)
{
    Value mp1 = Value(1), mp2 = Value("x");
    ObjectRef obj = std::make_shared<DataObject>();
    EXPECT_EQ(appEvent(mp1, mp2, obj, 1), 0);
    EXPECT_TRUE(mp1.isNil());
    EXPECT_TRUE(mp2.isNil());
    EXPECT_EQ(obj, nullptr);
    // A wait far below a hundredth (the long runs' "no wait") also just returns.
    EXPECT_EQ(appEvent(mp1, mp2, obj, 0.0001), 0);
}

TEST_F(EventQueueTest, HugeTimeoutsWaitInsteadOfReturningAtOnce)
{
    // A timeout far beyond any day count overflowed the deadline, which then lay in the past.
    auto d = makeDialog();
    for (double timeout : {1e300, 1e17, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(timeout);
        std::thread worker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            postAppEvent(xbe::user(3), Value(), Value(), d);
        });
        Value mp1, mp2;
        ObjectRef obj;
        EXPECT_EQ(appEvent(mp1, mp2, obj, timeout), xbe::user(3));
        worker.join();
    }
}

TEST_F(EventQueueTest, EventsComeBackInOrderAndNextAndLastReportThem)
{
    auto d = makeDialog();
    postAppEvent(xbe::user(1), Value(10), Value("a"), d);
    postAppEvent(xbe::user(2), Value(20), Value("b"), d);

    Value mp1, mp2;
    ObjectRef obj;
    EXPECT_EQ(nextAppEvent(&mp1), xbe::user(1));
    EXPECT_EQ(mp1.toNum(), 10);
    EXPECT_EQ(appEvent(mp1, mp2, obj, 100), xbe::user(1));
    EXPECT_EQ(obj, d);
    EXPECT_EQ(lastAppEvent(&mp1, &mp2), xbe::user(1));
    EXPECT_EQ(mp2.toStr(), "a");
    EXPECT_EQ(appEvent(mp1, mp2, obj, 100), xbe::user(2));
    EXPECT_EQ(mp1.toNum(), 20);
    EXPECT_EQ(nextAppEvent(), 0);
}

TEST_F(EventQueueTest, WorkerPostsToThePartsThreadNotItsOwn)
{
    auto d = makeDialog();
    std::atomic<int> workerSaw{-1};
    std::thread worker([&] {
        postAppEvent(xbe::user(7), Value(42), Value(), d);
        Value a, b;
        ObjectRef o;
        workerSaw = appEvent(a, b, o, 1);  // its own queue stays empty
    });
    worker.join();
    EXPECT_EQ(workerSaw.load(), 0);
    Value mp1, mp2;
    ObjectRef obj;
    EXPECT_EQ(appEvent(mp1, mp2, obj, 100), xbe::user(7));
    EXPECT_EQ(mp1.toNum(), 42);
    EXPECT_EQ(obj, d);
}

TEST_F(EventQueueTest, PostWakesTheWaitingGuiThread)
{
    auto d = makeDialog();
    std::thread worker([&] { postAppEvent(xbe::U_WakeUp, Value(), Value(), d); });
    Value mp1, mp2;
    ObjectRef obj;
    // No timeout: only the post can end this wait.
    EXPECT_EQ(appEvent(mp1, mp2, obj, 0), xbe::U_WakeUp);
    worker.join();
}

TEST_F(EventQueueTest, WaitWithoutLimitNeedsAWindowOrAPartHoldingTheQueue)
{
    {
        // A destroyed window that the thread's last event still holds is no source: it once kept the
        // wait below going for ever when an earlier test had taken an event of its dialog.
        auto d = makeDialog();
        postAppEvent(xbe::user(2), Value(), Value(), d);
        Value mp1, mp2;
        ObjectRef obj;
        ASSERT_EQ(appEvent(mp1, mp2, obj, 100), xbe::user(2));
        d->destroy();
        takeQueued();
    }
    ASSERT_EQ(lastAppEvent(), xbe::user(2));
    for (QWindow* w : QGuiApplication::topLevelWindows())
        w->hide();
    // Nothing shown and no part: nothing could ever post, so the wait is refused at once.
    EvalOutcome r = evalTextSafely("AppEvent()");
    ASSERT_NE(r.error, nullptr);
    EXPECT_EQ(r.error->genCode, eg::UNSUPPORTED);
    EXPECT_NE(r.error->description.find("no event source"), std::string::npos) << r.error->description;

    // A shown window is a source: its input and timers are processed while the wait lasts.
    QWidget window;
    window.show();
    QTimer::singleShot(20, [] { postAppEvent(xbe::user(4), Value(5), Value(), nullptr); });
    r = evalTextSafely("AppEvent()");
    ASSERT_EQ(r.error, nullptr);
    EXPECT_EQ(r.value.toNum(), xbe::user(4));
}

TEST_F(EventQueueTest, UserEventCarriesABlockThatRunsOnTheReceivingThread)
{
    auto d = makeDialog();
    std::thread::id ranOn;
    auto block = makeBlock([&](Args a) {
        ranOn = std::this_thread::get_id();
        return Value(a.size() == 1 && partFromValue(a[0]) == d);
    });
    std::thread worker([&] { postAppEvent(xbe::U_BrowseEnd, Value(block), Value(), d); });
    worker.join();

    // The stored-text form: AppEvent(@mp1, @mp2, @obj, timeout) fills its reference arguments.
    Value args[4] = {Value(), Value(), Value(), Value(100)};
    Value ev = callFunction("AppEvent", Args(args, 4));
    ASSERT_EQ(ev.toNum(), xbe::U_BrowseEnd);
    ASSERT_TRUE(args[0].isBlock());
    EXPECT_EQ(partFromValue(args[2]), d);
    EXPECT_TRUE(evalBlockWith(args[0], args[2]).toBool());
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(EventQueueTest, PostAppEventFromAStoredTextReachesTheObject)
{
    auto d = makeDialog();
    int closes = 0;
    d->setSlot("close", [&](const Value&, const Value&, XbpPart&) {
        ++closes;
        return Value();
    });
    Value args[4] = {Value(xbe::P_Close), Value(), Value(), Value(d)};
    EXPECT_TRUE(callFunction("PostAppEvent", Args(args, 4)).toBool());
    EXPECT_EQ(dispatchPendingEvents(), 1);
    EXPECT_EQ(closes, 1);
}

TEST_F(EventQueueTest, WorkerOpensAWindowRunsItsOwnLoopAndEndsOnAPostedClose)
{
    std::shared_ptr<XbpDialog> dlg;
    std::atomic<bool> ready{false}, done{false};
    std::thread::id closedOn, workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        auto d = std::make_shared<XbpDialog>();
        d->title = "Worker";
        d->configure(appDesktop(), nullptr, {10, 10}, {300, 200}, {}, true);
        d->create();
        auto sle = std::make_shared<XbpSle>();
        sle->configure(d->drawingArea(), nullptr, {10, 10}, {100, 24}, {}, true);
        sle->create();
        sle->setData(Value("im Thread"));
        bool closed = false;
        d->setSlot("close", [&](const Value&, const Value&, XbpPart& self) {
            closedOn = std::this_thread::get_id();
            self.destroy();
            closed = true;
            return Value();
        });
        dlg = d;
        ready = true;
        while (!closed) {
            Value mp1, mp2;
            ObjectRef obj;
            int ev = appEvent(mp1, mp2, obj, 0);
            dispatchAppEvent({ev, mp1, mp2, obj});
        }
        done = true;
    });
    // The GUI thread keeps processing while the worker has its widgets made here.
    ASSERT_TRUE(pumpUntil([&] { return ready.load(); }));
    EXPECT_TRUE(dlg->isCreated());
    EXPECT_EQ(dlg->drawingArea()->childList().size(), 1u);
    // The window system's close request (the title bar's button) reaches the worker's queue.
    dlg->widget()->close();
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(closedOn, workerId);
    EXPECT_EQ(dlg->status(), PartStatus::Destroyed);
    EXPECT_EQ(guiThreadViolations(), 0);
}

}  // namespace
}  // namespace xb::xbp::test

namespace xb::xbp::test {
namespace {

TEST_F(EventQueueTest, AnotherThreadSeesTheLastEventTheGuiThreadTook)
{
    auto d = makeDialog();
    auto label = make<XbpStatic>(d->drawingArea(), {10, 10}, {100, 30});
    QTest::mouseMove(label->widget(), QPoint(20, 10));
    Value mp1, mp2;
    ObjectRef obj;
    int ev = 0;
    while ((ev = appEvent(mp1, mp2, obj, 1)) != 0 && ev != xbe::M_Motion) {
    }
    ASSERT_EQ(ev, xbe::M_Motion) << "motion without a button is queued";
    EXPECT_EQ(pointFromValue(mp1), (XbPoint{20, 20}));
    const int gui = threadId();
    int seen = 0;
    ObjectRef seenObj;
    Value seenPos;
    // A wait that times out afterwards took nothing: the watcher still sees the motion.
    while (appEvent(mp1, mp2, obj, 1) != 0) {
    }
    EXPECT_EQ(lastAppEvent(), 0) << "the thread itself sees its last wait";
    std::thread watcher([&] { seen = lastAppEvent(&seenPos, nullptr, &seenObj, gui); });
    watcher.join();
    EXPECT_EQ(seen, xbe::M_Motion);
    EXPECT_EQ(seenObj, label);
    EXPECT_EQ(pointFromValue(seenPos), (XbPoint{20, 20}));
}

// The modifier keys come from the input event being handled: a click queued with Ctrl held is handled
// with Ctrl down although no key is held by then; events that are no input keep the last answer.
TEST_F(EventQueueTest, KeyStateIsThatOfTheInputEventTaken)
{
    constexpr int kShift = xbe::vk(0x10), kCtrl = xbe::vk(0x11), kAlt = xbe::vk(0x12);
    auto d = makeDialog();
    auto label = make<XbpStatic>(d->drawingArea(), {10, 10}, {100, 30});
    QTest::mouseClick(label->widget(), Qt::LeftButton, Qt::ControlModifier, QPoint(20, 10));
    Value mp1, mp2;
    ObjectRef obj;
    int ev = 0;
    while ((ev = appEvent(mp1, mp2, obj, 1)) != 0 && ev != xbe::M_LbDown) {
    }
    ASSERT_EQ(ev, xbe::M_LbDown);
    EXPECT_EQ(appKeyState(kCtrl), 1);
    EXPECT_EQ(appKeyState(kShift), 0);
    while (appEvent(mp1, mp2, obj, 1) != 0) {
    }

    struct Case {
        int keyState;  // -1: a user event, no input
        int shift, ctrl, alt;
    } cases[] = {
        {xbe::K_Shift, 1, 0, 0},
        {-1, 1, 0, 0},  // not an input event: the last answer stays
        {xbe::K_Shift + xbe::K_Alt, 1, 0, 1},
        {0, 0, 0, 0},
        {xbe::K_Ctrl, 0, 1, 0},
    };
    for (const auto& c : cases) {
        if (c.keyState < 0)
            postAppEvent(xbe::user(5), Value(), Value(), d);
        else
            postInputEvent(xbe::M_LbDown, Value(), Value(), d, c.keyState);
        ASSERT_NE(appEvent(mp1, mp2, obj, 100), 0);
        EXPECT_EQ(appKeyState(kShift), c.shift) << c.keyState;
        EXPECT_EQ(appKeyState(kCtrl), c.ctrl) << c.keyState;
        EXPECT_EQ(appKeyState(kAlt), c.alt) << c.keyState;
        EXPECT_EQ(appKeyState(xbe::vk(0xA2)), c.ctrl) << "left Ctrl";
    }
    EXPECT_EQ(appKeyState('A'), 0) << "only modifier keys are answered";
    const EvalOutcome byName = evalTextSafely("AppKeyState(65553)");
    ASSERT_EQ(byName.error, nullptr) << byName.error->description;
    EXPECT_EQ(byName.value.toNum(), 1);
}

}  // namespace
}  // namespace xb::xbp::test
