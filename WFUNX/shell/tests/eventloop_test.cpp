/*
 * Exercises ZemAppEvent, the change functions USerchange and Mandantchange, and
 * ZemDispatchPending. Events are posted to a recording window, which notes what was dispatched to
 * it and on which thread, while fake services count what the global keys call. For the idle
 * refresh a scripted clock replaces the real one and also feeds the queue, so one call of the main
 * loop plays a whole sequence of events and timeouts. The event queue, the two change flags, the
 * clock, the refresh callback and ZemDef outlive a single test, so the fixture resets them before
 * and after. The last test runs a real dialog in a child process instead.
 */
#include "WFUNX/shell/eventloop.h"

#include "WFUNX/shell/shutdown.h"
#include "WFUNX/shell/tests/servicefakes.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/error.h"
#include "platform/value/block.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/functions.h"
#include "platform/xbp/guithread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace zem;
using xb::Value;
namespace xbe = xb::xbe;
namespace xbp = xb::xbp;

namespace {

// One handleEvent call as the window got it; thread is the thread the call ran on, which tells a
// worker's loop from the main thread's.
struct Seen {
    int event;
    Value mp1;
    std::thread::id thread;
};

// A window of the test: records what reaches its handleEvent, and on which thread.
class RecordingWindow : public xb::Object {
public:
    std::string className() const override { return "RecordingWindow"; }
    // The loop reaches the window by method name, so this override is the recording point.
    // Returning false for other names reports them as not handled here; only handleEvent is
    // recorded.
    bool callMethod(std::string_view name, xb::Args args, Value& result) override
    {
        if (name != "handleEvent")
            return false;
        // A worker's loop may call in here while the test thread owns the window, so writing and
        // copying seen both take the lock.
        std::lock_guard lock(mutex);
        seen.push_back({int(xb::arg(args, 0).toNum()), xb::arg(args, 1), std::this_thread::get_id()});
        result = Value();
        return true;
    }
    // Returns a copy made under the lock, so that the caller can walk it while further events
    // arrive.
    std::vector<Seen> events()
    {
        std::lock_guard lock(mutex);
        return seen;
    }
    // Goes through events() and takes no lock of its own: std::mutex is not recursive, and locking
    // it here around that call would deadlock.
    std::vector<int> eventNumbers()
    {
        std::vector<int> out;
        for (const Seen& s : events())
            out.push_back(s.event);
        return out;
    }

    std::mutex mutex;
    std::vector<Seen> seen;
};

// Empties the calling thread's queue without dispatching anything. The deadline is the present
// moment, so take() fails as soon as nothing is pending instead of waiting.
void drainQueue()
{
    auto q = xbp::currentEventQueue();
    xbp::AppEventRec ev;
    while (q->take(ev, std::chrono::steady_clock::now())) {
    }
}

class EventLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerEventLoopFunctions();
        ZemDef().Initclass();
        setUserChangeFlag(false);
        setClientChangeFlag(false);
        // The queue belongs to the thread and not to the test, so an event left by an earlier test
        // would be taken as the first one of this test.
        drainQueue();
        window = std::make_shared<RecordingWindow>();
        root = std::make_shared<xb::DataObject>();
        ZemDef().set(ZD::ZemMainDialog, Value(root));
        // The callback gets no time, so it notes the last scripted reading: refreshedAt then lists
        // the clock times at which the loop refreshed.
        setBrowseRefresh([this] { refreshedAt.push_back(lastReading); });
    }
    void TearDown() override
    {
        // Clock and refresh callback both capture this fixture, so they must be gone before it is
        // destroyed; a later loop call would otherwise use a dead object.
        setEventClock({});
        setBrowseRefresh({});
        setUserChangeFlag(false);
        setClientChangeFlag(false);
        drainQueue();
        ZemDef().Initclass();
    }

    // Queues an event for the calling thread with the recording window as its target.
    void post(int event, Value mp1 = {}, Value mp2 = {})
    {
        xbp::postAppEvent(event, std::move(mp1), std::move(mp2), window);
    }

    // A pass of the loop: an event that arrives (posted just before the pass waits) or, with event 0, a
    // wait that times out; at the clock reading of that pass.
    struct Pass {
        int event;
        // The reading the loop gets after the wait of this pass, in the same unit as the refresh
        // interval.
        double at;
    };
    // The loop reads the clock once when it starts and once per pass. Each reading posts the event of the
    // next pass, so that events and timeouts interleave as scripted; the last reading flags a user change,
    // which ends a main loop after that pass.
    void script(double start, std::vector<Pass> passes)
    {
        // The counter n lives inside the lambda, so each script() call begins again at reading 0.
        // For start 0 and passes {K, 50}, {T, 70}: reading 0 posts the key and returns 0, reading
        // 1 returns 50 and posts nothing, so that the second wait times out, and reading 2 flags
        // the change and returns 70.
        setEventClock([this, start, passes, n = size_t(0)]() mutable {
            // Reading n belongs to pass n - 1, as reading 0 is the start. The min() keeps
            // returning the last pass's time if the loop reads the clock more often than scripted.
            double now = n == 0 ? start : passes[std::min(n, passes.size()) - 1].at;
            // Posts for the pass that comes next, not for the one being timed. A key carries a
            // character as its first parameter, another event a position.
            if (n < passes.size() && passes[n].event != 0)
                post(passes[n].event, passes[n].event == xbe::P_Keyboard ? Value('a') : Value::array({10, 10}));
            if (n >= passes.size())
                setUserChangeFlag(true);
            ++n;
            lastReading = now;
            return now;
        });
    }

    std::shared_ptr<RecordingWindow> window;
    std::shared_ptr<xb::DataObject> root;
    shelltest::FakeServices fakes;
    std::vector<double> refreshedAt;
    // Set by the scripted clock and read by the refresh callback.
    double lastReading = 0;
};

constexpr int K = xbe::P_Keyboard;
constexpr int M = xbe::M_Motion;
// Zero serves twice: script() posts nothing for it, and ZemAppEvent returns it as the event number
// after a timeout, so a pass can be compared directly with the result.
constexpr int T = 0;  // the wait timed out

// The table pins the comparison as strictly greater. In the first case 60 - 0 is not enough but
// 60.5 is; counting on from 60.5, 100 is too early and 121 (60.5 later) refreshes again. In the
// midnight case the reading falls from 86399 to 10, counting restarts at 10, so 69 (59 later) does
// nothing and 71 (61 later) refreshes.
TEST_F(EventLoopTest, IdleRefreshComesAtTheFirstTimeoutAfterTheInterval)
{
    struct Case {
        const char* name;
        double interval;
        double start;
        std::vector<Pass> passes;
        std::vector<double> refreshedAt;
    } cases[] = {
        {"idle: more than the interval is needed, then it runs again one interval after the refresh", 60, 0,
         {{T, 30}, {T, 60}, {T, 60.5}, {T, 100}, {T, 121}},
         {60.5, 121}},
        {"a key starts the interval anew", 60, 0, {{K, 50}, {T, 70}, {T, 110}, {T, 111}}, {111}},
        {"mouse motion does not count as activity", 60, 0, {{K, 10}, {M, 50}, {M, 69}, {T, 71}}, {71}},
        {"no refresh while events arrive, only when a wait times out", 60, 0,
         {{M, 100}, {M, 200}, {K, 300}, {T, 301}, {T, 361}},
         {361}},
        {"past midnight the clock restarts instead of waiting a day", 60, 86370,
         {{T, 86399}, {T, 10}, {T, 69}, {T, 71}},
         {71}},
        {"interval 0 switches the refresh off", 0, 0, {{T, 1000}, {T, 90000}}, {}},
    };
    for (const auto& c : cases) {
        refreshedAt.clear();
        // The last reading of the previous script left this flag set, and it would end the new
        // main loop too early.
        setUserChangeFlag(false);
        window->seen.clear();
        script(c.start, c.passes);
        // The third argument false asks for the main loop, which goes on until a change is
        // flagged; calls without it make a single pass.
        Value r = ZemAppEvent(Value(1), Value(c.interval), Value(false));
        EXPECT_EQ(refreshedAt, c.refreshedAt) << c.name;
        size_t events = 0;
        for (const Pass& p : c.passes)
            events += p.event != 0;
        EXPECT_EQ(window->events().size(), events) << c.name << ": every event reaches the window";
        EXPECT_EQ(r[0].toNum(), c.passes.back().event) << c.name;
    }
}

TEST_F(EventLoopTest, OnePassCallsStartTheRefreshClockAnew)
{
    // Each call waits once; the last activity of an earlier call does not carry over.
    script(0, {{T, 30}});
    ZemAppEvent(Value(1), Value(60));
    // Counted from this call's own start only 30 have passed. If the start of the first call still
    // counted, 130 - 0 would exceed 60 and refresh.
    script(100, {{T, 130}});
    ZemAppEvent(Value(1), Value(60));
    EXPECT_TRUE(refreshedAt.empty());
    // Here a single pass is long enough by itself: 261 - 200 is 61, more than the interval.
    script(200, {{T, 261}});
    Value r = ZemAppEvent(Value(1), Value(60));
    EXPECT_EQ(refreshedAt, std::vector<double>{261});
    EXPECT_EQ(r[0].toNum(), 0);
    // The fourth element is the target window of the event; a timeout has none.
    EXPECT_TRUE(r[3].isNil());
}

TEST_F(EventLoopTest, LongRunStepHandlesAtMostOnePendingEvent)
{
    // Long runs call it between records to keep windows alive and to notice Esc.
    Value r = ZemAppEvent(Value(0.0001));
    EXPECT_EQ(r[0].toNum(), 0) << "nothing pending: back at once";
    post(K, Value(xbe::K_ESC));
    post(K, Value('b'));
    r = ZemAppEvent(Value(0.0001));
    EXPECT_EQ(r[0].toNum(), K);
    EXPECT_EQ(r[1].toNum(), xbe::K_ESC);
    EXPECT_EQ(window->events().size(), 1u);
    // The 'b' is still queued: one call takes one event even when more are waiting.
    EXPECT_EQ(xbp::currentEventQueue()->size(), 1u);
}

TEST_F(EventLoopTest, WithoutIntervalTheWaitHasNoLimitAndNeverRefreshes)
{
    ZemDef().set(ZD::ZemTrefresh, 0);
    // Fetched on the test thread on purpose. Inside the worker currentEventQueue() would give the
    // worker's own queue, and the loop below would never see the key.
    auto queue = xbp::currentEventQueue();
    std::thread late([&] {
        // Gives the loop time to start waiting, so that the key normally arrives during the wait
        // and not before it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        queue->post({K, Value(13), Value(), window});
    });
    Value r = ZemAppEvent();
    late.join();
    EXPECT_EQ(r[0].toNum(), K);
    EXPECT_EQ(r[1].toNum(), 13);
    EXPECT_TRUE(r[3].identical(Value(window)));
    EXPECT_TRUE(refreshedAt.empty());
}

// Sends one key per pass and checks three things: which service ran, whether a client change was
// flagged, and whether the window still got the key. Only Alt+F2 and Alt+F3 are kept from the
// window.
TEST_F(EventLoopTest, GlobalKeysActAndMostGoOnToTheWindow)
{
    enum Act { None, Insert, User, Client, Focus };
    struct Case {
        int key;
        Act act;
        bool passedOn;
    } cases[] = {
        {xbe::K_INS, Insert, true},           {xbe::alt(xbe::fkey(2)), User, false},
        {xbe::alt(xbe::fkey(3)), Client, false}, {xbe::altLetter('H'), Focus, true},
        {xbe::altLetter('F'), Focus, true},    {xbe::altLetter('I'), Focus, true},
        {xbe::altLetter('Z'), Focus, true},    {xbe::fkey(10), Focus, true},
        {xbe::altLetter('G'), None, true},     {'a', None, true},
        {xbe::fkey(2), None, true},
    };
    // Pins the key helpers to fixed numbers, since the table below is built with the same helpers
    // and would not notice if their results shifted.
    ASSERT_EQ(327793, xbe::alt(xbe::fkey(2)));
    ASSERT_EQ(327752, xbe::altLetter('H'));
    ASSERT_EQ(65657, xbe::fkey(10));
    for (const auto& c : cases) {
        // A new set of fakes for each key, so the counts below belong to this key alone.
        shelltest::FakeServices services;
        window->seen.clear();
        // The Alt+F3 case really flags a client change, and the keys after it expect the flag to
        // be off.
        setClientChangeFlag(false);
        post(K, Value(c.key));
        Value r = ZemAppEvent(Value(1), Value(0));
        EXPECT_EQ(r[0].toNum(), K) << c.key;
        EXPECT_EQ(r[1].toNum(), c.key) << c.key;
        EXPECT_EQ(services.count("ZemChangeInsert"), c.act == Insert ? 1u : 0u) << c.key;
        EXPECT_EQ(services.count("MnChangeUser"), c.act == User ? 1u : 0u) << c.key;
        EXPECT_EQ(services.count("MskCloseAll"), c.act == Client ? 1u : 0u) << c.key;
        EXPECT_EQ(clientChangeFlagged(), c.act == Client) << c.key;
        auto focus = services.argsOf("SetAppFocus");
        ASSERT_EQ(focus.size(), c.act == Focus ? 1u : 0u) << c.key;
        if (c.act == Focus) {
            EXPECT_TRUE(focus[0][0].identical(Value(root))) << c.key << ": the root window holds the menu";
        }
        EXPECT_EQ(window->events().size(), c.passedOn ? 1u : 0u) << c.key;
    }
}

TEST_F(EventLoopTest, KeyCodeInAnotherEventTriggersNothing)
{
    // The first parameter equals the code of Alt+F2, but the event is not a keyboard event, so it
    // must reach the window like any other.
    post(xbe::P_Activate, Value(xbe::alt(xbe::fkey(2))));
    ZemAppEvent(Value(1), Value(0));
    EXPECT_TRUE(fakes.calls().empty());
    EXPECT_EQ(window->eventNumbers(), std::vector<int>{xbe::P_Activate});
}

TEST_F(EventLoopTest, MainLoopReturnsAtOnceAfterADeclinedOrRefusedChange)
{
    struct Case {
        const char* name;
        int key;
        bool maskRefuses;
    } cases[] = {
        {"Alt+F2 answered no", xbe::alt(xbe::fkey(2)), false},
        {"Alt+F3 while a mask refuses to close", xbe::alt(xbe::fkey(3)), true},
    };
    for (const auto& c : cases) {
        shelltest::FakeServices services;
        // The fake user change declines: it flags nothing.
        services.masksRefuse(c.maskRefuses);
        // Each case starts with closing allowed. A mark of false would by itself keep the change
        // from being flagged, and the refusing mask would prove nothing.
        root->setMember("cargo", Value(true));
        window->seen.clear();
        post(K, Value(c.key));
        // The probe for the early return: a loop that went on after the first key would take this
        // one as well and hand it to the window.
        post(K, Value('x'));
        Value r = ZemAppEvent(Value(), Value(0), Value(false));
        EXPECT_EQ(r[1].toNum(), c.key) << c.name;
        EXPECT_FALSE(userChangeFlagged()) << c.name;
        EXPECT_FALSE(clientChangeFlagged()) << c.name;
        EXPECT_TRUE(window->events().empty()) << c.name << ": the key is not passed on";
        EXPECT_EQ(xbp::nextAppEvent(), K) << c.name << ": the next key waits for the next call";
        drainQueue();
    }
}

// Runs both change functions through the same four states. The mark has three values: nil and true
// allow the change, while false blocks it.
TEST_F(EventLoopTest, ChangesAreFlaggedOnlyWhenClosingIsAllowed)
{
    struct Case {
        const char* name;
        Value cargo;  // the root window's mark before the change
        bool maskRefuses;
        bool flagged;
    } cases[] = {
        {"never set", Value(), false, true},
        {"allowed", Value(true), false, true},
        {"a mask refuses now", Value(true), true, false},
        {"a refusal before is still in force", Value(false), false, false},
    };
    struct Change {
        const char* name;
        void (*fn)();
        bool (*flag)();
        // The flag of the other change, which must stay off: a user change must not pass for a
        // client change, or the reverse.
        bool (*other)();
    } changes[] = {
        {"USerchange", USerchange, userChangeFlagged, clientChangeFlagged},
        {"Mandantchange", Mandantchange, clientChangeFlagged, userChangeFlagged},
    };
    for (const auto& change : changes) {
        for (const auto& c : cases) {
            shelltest::FakeServices services;
            services.masksRefuse(c.maskRefuses);
            // A new root object per case, as the mark is kept in its cargo member; in the first
            // case that member does not exist at all.
            auto mark = std::make_shared<xb::DataObject>();
            if (!c.cargo.isNil())
                mark->setMember("cargo", c.cargo);
            ZemDef().set(ZD::ZemMainDialog, Value(mark));
            setUserChangeFlag(false);
            setClientChangeFlag(false);
            change.fn();
            // The masks are asked to close in all four states, even where an earlier refusal
            // already rules the change out.
            EXPECT_EQ(services.count("MskCloseAll"), 1u) << change.name << ", " << c.name;
            EXPECT_EQ(change.flag(), c.flagged) << change.name << ", " << c.name;
            EXPECT_FALSE(change.other()) << change.name << ", " << c.name;
        }
    }
    // With no root window there is no mark to read, and the change counts as allowed.
    ZemDef().set(ZD::ZemMainDialog, Value());
    setUserChangeFlag(false);
    USerchange();
    EXPECT_TRUE(userChangeFlagged()) << "before the root window exists";
}

// Checks that the loop, and not the posting thread, evaluates the block carried as the first
// parameter of U_BrowseEnd and U_TaskEnd, with the target window as argument. U_WakeUp carries the
// same block but leaves it unrun; the window receives all three events.
TEST_F(EventLoopTest, UserEventsFromAWorkerRunTheirBlockWithTheWindow)
{
    struct Case {
        int event;
        bool evaluated;
    } cases[] = {{xbe::U_BrowseEnd, true}, {xbe::U_TaskEnd, true}, {xbe::U_WakeUp, false}};
    auto queue = xbp::currentEventQueue();
    for (const auto& c : cases) {
        window->seen.clear();
        std::vector<std::string> order;
        Value argument;
        std::thread::id ranOn;
        Value block(xb::makeBlock([&](xb::Args a) {
            order.push_back("block");
            argument = xb::arg(a, 0);
            ranOn = std::this_thread::get_id();
            return Value();
        }));
        std::thread worker([&] { queue->post({c.event, block, Value(), window}); });
        // Joined before the loop is called, so the event is already queued and the single pass is
        // sure to find it.
        worker.join();
        Value r = ZemAppEvent(Value(), Value(0));
        EXPECT_EQ(r[0].toNum(), c.event);
        if (c.evaluated) {
            ASSERT_EQ(order.size(), 1u) << c.event;
            EXPECT_TRUE(argument.identical(Value(window))) << c.event;
            EXPECT_EQ(ranOn, std::this_thread::get_id()) << c.event << ": on the loop's thread";
        } else {
            EXPECT_TRUE(order.empty()) << c.event;
        }
        EXPECT_EQ(window->eventNumbers(), std::vector<int>{c.event}) << c.event << ": then on to the window";
    }
}

// An edit controller that clears its events applies a job's end block as the main pump does; before, it
// handed the event on with its block unrun, and the job's result was lost. (Waits for stopping jobs drop
// them on purpose: a stopped job's late result is not applied.)
TEST_F(EventLoopTest, JobEndBlocksRunWhenPendingEventsAreDispatched)
{
    struct Pump {
        const char* name;
        std::function<void()> run;
    } pumps[] = {
        {"ZemAppEvent", [] { ZemAppEvent(Value(), Value(0)); }},
        {"ZemDispatchPending", [] { EXPECT_EQ(ZemDispatchPending(), 1); }},
    };
    auto queue = xbp::currentEventQueue();
    for (const Pump& p : pumps) {
        window->seen.clear();
        int runs = 0;
        Value block(xb::makeBlock([&runs](xb::Args) {
            ++runs;
            return Value();
        }));
        queue->post({xbe::U_BrowseEnd, block, Value(), window});
        p.run();
        EXPECT_EQ(runs, 1) << p.name;
        EXPECT_EQ(window->eventNumbers(), std::vector<int>{xbe::U_BrowseEnd}) << p.name;
    }
}

TEST_F(EventLoopTest, MainLoopEndsWhenAnEventFlagsAChange)
{
    // Flags the change from inside the dispatch, as a job's end block could, without a global key
    // being involved.
    Value userChange(xb::makeBlock([](xb::Args) {
        USerchange();
        return Value();
    }));
    post(K, Value('a'));
    post(xbe::U_BrowseEnd, userChange);
    post(K, Value('b'));
    Value r = ZemAppEvent(Value(), Value(0), Value(false));
    EXPECT_EQ(r[0].toNum(), xbe::U_BrowseEnd);
    EXPECT_TRUE(userChangeFlagged());
    // The event whose block flagged the change still reaches the window before the loop returns;
    // the 'b' behind it is not taken.
    EXPECT_EQ(window->eventNumbers(), (std::vector<int>{K, xbe::U_BrowseEnd}));
}

TEST_F(EventLoopTest, AWorkerWaitsOnItsOwnQueue)
{
    ZemDef().set(ZD::ZemTrefresh, 30);
    size_t mainQueued = 0;
    // Stays on the main thread's queue throughout and shows that the worker's two calls did not
    // take from it.
    post(K, Value('m'));
    std::vector<Value> results;
    std::thread::id workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        // Posted from the worker for a window that is no dialog, the event lands on the worker's
        // own queue. Compare the GUI test below, where the target dialog brings a worker's event
        // to the GUI thread.
        xbp::postAppEvent(K, Value(xbe::K_ESC), Value(), window);
        results.push_back(ZemAppEvent(Value(10), Value(0)));
        results.push_back(ZemAppEvent(Value(10), Value(0)));
    });
    worker.join();
    mainQueued = xbp::currentEventQueue()->size();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0][0].toNum(), K);
    EXPECT_EQ(results[0][1].toNum(), xbe::K_ESC);
    EXPECT_EQ(results[1][0].toNum(), 0) << "nothing more on the worker's queue: a timeout";
    auto seen = window->events();
    ASSERT_EQ(seen.size(), 1u);
    // The window is called directly on the thread that runs the loop, not passed over to the main
    // thread.
    EXPECT_EQ(seen[0].thread, workerId);
    EXPECT_EQ(mainQueued, 1u) << "the main thread's event is left alone";
    EXPECT_TRUE(refreshedAt.empty());
}

// Calls by function name, as registered by registerEventLoopFunctions() in SetUp, must reach the
// same code as the direct calls in the other tests.
TEST_F(EventLoopTest, StoredTextsReachTheLoopAndTheChanges)
{
    post(K, Value(xbe::altLetter('Z')));
    Value args[] = {Value(1), Value(0)};
    Value r = xb::callFunction("ZemAppEvent", xb::Args(args, 2));
    EXPECT_EQ(r[1].toNum(), xbe::altLetter('Z'));
    xb::callFunction("Mandantchange", {});
    EXPECT_TRUE(clientChangeFlagged());
}

// The real GUI in a child process (the other tests run without one): a modal dialog waits in a local
// loop on the GUI thread until a key a worker posted to it closes it; the worker's user event reaches
// the GUI thread's queue through the dialog and runs its block there. The child is a fresh process, so
// that the main thread's queue is made after the GUI application and is the GUI thread's.
TEST(EventLoopGuiTest, ModalDialogWaitsInALocalLoopForEventsFromAWorker)
{
    // The threadsafe style runs the child as a new process and is set for this test only, so the
    // old value is kept and put back at the end. The child's exit code names the failed step: 2 no
    // GUI application, 3 dialog not created, 4 no Esc within 1000 passes, 5 block run off the GUI
    // thread or without the dialog as argument; 0 is success.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            if (!xbp::ensureGuiApplication())
                std::_Exit(2);
            ZemDef().set(ZD::ZemTrefresh, 0);
            auto dialog = std::make_shared<xbp::XbpDialog>();
            dialog->configure(xbp::appDesktop(), nullptr, {50, 50}, {300, 200}, {}, true);
            if (!dialog->create())
                std::_Exit(3);
            dialog->setModalState(xbe::MODALSTATE_APPLICATION);
            bool done = false;
            dialog->setSlot("keyboard", [&](const Value& key, const Value&, xbp::XbpPart&) {
                // The only way out of the local loop: done is set by the dialog's own key handler,
                // so the key must really have been dispatched to the dialog.
                if (key.toNum() == xbe::K_ESC)
                    done = true;
                return Value(true);
            });
            std::atomic<bool> blockOnGui{false};
            Value blockArg;
            Value block(xb::makeBlock([&](xb::Args a) {
                blockOnGui = xbp::isGuiThread();
                blockArg = xb::arg(a, 0);
                return Value();
            }));
            std::thread worker([&] {
                // Posted before the Esc, so that the block has run by the time the key ends the
                // loop and its results can be checked right after.
                xbp::postAppEvent(xbe::U_BrowseEnd, block, Value(), dialog);
                xbp::postAppEvent(xbe::P_Keyboard, Value(xbe::K_ESC), Value(), dialog);
            });
            int passes = 0;
            while (!done && passes < 1000) {
                // Without arguments and with ZemTrefresh 0 the wait has no time limit; the bound
                // of 1000 counts passes, not time.
                ZemAppEvent();
                ++passes;
            }
            worker.join();
            if (!done)
                std::_Exit(4);
            if (!blockOnGui || !blockArg.identical(Value(dialog)))
                std::_Exit(5);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
