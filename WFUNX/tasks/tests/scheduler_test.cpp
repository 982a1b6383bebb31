// The data server's walk over table Tasks: due system tasks start through the thread wrapper and are
// remembered; a one-off does not start again after its run; a task whose thread still runs is left alone
// without a line per cycle; stored selections and unknown jobs are never started.
#include "WFUNX/mask/tests/maskfixture.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/shell/zemthread.h"
#include "WFUNX/tasks/dataserver.h"
#include "WFUNX/tasks/tests/taskrecords.h"
#include "platform/value/block.h"

#include <atomic>

namespace {

using xb::Value;
using zem::TaskScheduler;
using zem::ZemThread;
using tasktest::setTask;
using tasktest::task;

class SchedulerTest : public masktest::MaskFixture {
protected:
    std::vector<const char*> dictionaryFiles() const override
    {
        auto files = MaskFixture::dictionaryFiles();
        files.push_back("TASKS.txt");
        return files;
    }
    void SetUp() override
    {
        MaskFixture::SetUp();
        ASSERT_TRUE(zem::NeUse(Value("TAsks"), Value("TASKS"), Value("D")));
        // Only the test task takes part; the other system tasks of the installation are suspended.
        for (const char* ref : {"0000000002", "0000000003", "0000000004"})
            setTask(ref, {{"STOP", Value("J")}});
        zem::ZemDef().set(zem::ZD::SysTAsks,
                          Value::array({Value::array({Value("Test"), Value(xb::makeBlock([this](xb::Args a) {
                                                          ++runs;
                                                          const Value job = xb::arg(a, 0);
                                                          while (holding && !xb::sendMethod(job, "Isterminated").toBool())
                                                              std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                                          return Value(true);
                                                      }))})}));
    }
    void TearDown() override
    {
        holding = false;
        EXPECT_TRUE(waitFor([] { return zem::runningJobs().empty(); }, std::chrono::seconds(30)));
        MaskFixture::TearDown();
    }

    std::vector<std::string> cycle(TaskScheduler::Clock clock, std::function<bool()> stop = {})
    {
        return scheduler.cycle("TASKS", clock, stop);
    }
    static bool idle() { return waitFor([] { return zem::runningJobs().empty(); }, std::chrono::seconds(30)); }
    static TaskScheduler::Clock now() { return TaskScheduler::wallClock(); }

    TaskScheduler scheduler;
    std::atomic<int> runs{0};
    std::atomic<bool> holding{false};
};

TEST_F(SchedulerTest, AOneOffStartsOnceAndIsRemembered)
{
    const auto clock = now();
    EXPECT_EQ(cycle(clock), std::vector<std::string>{"Test"});
    ASSERT_TRUE(idle());
    EXPECT_EQ(runs, 1);
    const zem::TaskStart* start = scheduler.lastStart("0000000001");
    ASSERT_TRUE(start);
    EXPECT_EQ(start->seconds, clock.now);
    EXPECT_EQ(start->date, clock.today);
    EXPECT_EQ(task("0000000001", {"STATUS"}), "OK!");
    // Its run set the date and time it ran for: the same day it is not due again.
    EXPECT_TRUE(cycle(now()).empty());
    EXPECT_TRUE(cycle({xb::Date(clock.today.jd + 1), 10}).empty());
    // A new time set for tomorrow starts it once more then.
    setTask("0000000001", {{"NDATUM", Value(xb::Date(clock.today.jd + 1))}, {"UHRZEIT", Value("08:00")}});
    EXPECT_TRUE(cycle({xb::Date(clock.today.jd + 1), 8 * 3600 - 1}).empty());
    EXPECT_EQ(cycle({xb::Date(clock.today.jd + 1), 8 * 3600}), std::vector<std::string>{"Test"});
    ASSERT_TRUE(idle());
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(tasktest::logLines().empty());
}

TEST_F(SchedulerTest, ATaskStillRunningIsLeftAloneWithoutALinePerCycle)
{
    setTask("0000000001", {{"IMMER", Value("J")}});
    holding = true;
    EXPECT_EQ(cycle(now()), std::vector<std::string>{"Test"});
    ASSERT_TRUE(waitFor([this] { return runs == 1; }));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(cycle(now()).empty());
    EXPECT_TRUE(tasktest::logLines().empty());
    holding = false;
    ASSERT_TRUE(idle());
    EXPECT_EQ(cycle(now()), std::vector<std::string>{"Test"});
    ASSERT_TRUE(idle());
    EXPECT_EQ(runs, 2);
}

TEST_F(SchedulerTest, NothingStartsForAStopASuspensionAStoredSelectionOrAnUnknownJob)
{
    setTask("0000000001", {{"IMMER", Value("J")}});
    EXPECT_TRUE(cycle(now(), [] { return true; }).empty());
    setTask("0000000001", {{"STOP", Value("J")}});
    EXPECT_TRUE(cycle(now()).empty());
    // An always-due stored selection and a system task whose job is not registered.
    setTask("0000000001", {{"STOP", Value("N")}, {"FUNKTION", Value("Gibt es nicht")}});
    setTask("0000000005", {{"IMMER", Value("J")}, {"FUNKTION", Value("Test")}});
    EXPECT_TRUE(cycle(now()).empty());
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(task("0000000001", {"STATUS"}), "");
    EXPECT_TRUE(tasktest::logLines().empty());
}

}  // namespace
