// The data server's walk over table Tasks: due system tasks start through the thread wrapper and are
// remembered; a one-off does not start again after its run; a task whose thread still runs is left alone
// without a line per cycle; stored selections and unknown jobs are never started; a job that needs its
// tables alone waits while another job runs or another open holds one of them; jobs run unattended.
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
                                                          unattended = zem::jobUnattended();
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
    std::atomic<bool> unattended{false};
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
    // Nobody at this desk waits for a scheduled job: it runs marked so (and opens no windows).
    EXPECT_TRUE(unattended);
    EXPECT_FALSE(zem::jobUnattended());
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

namespace {

// The reorganisation of table KUNDEN, due at once (it never ran), beside the test task.
TEST_F(SchedulerTest, AJobThatNeedsItsTablesAloneWaitsUntilItCanHaveThem)
{
    std::atomic<int> reorgs{0};
    Value jobs = zem::ZemDef().get(zem::ZD::SysTAsks);
    jobs.asArray().items.push_back(Value::array({Value("Daten Dateien Reorganisiern"), Value(xb::makeBlock([&](xb::Args) {
                                                     ++reorgs;
                                                     return Value(true);
                                                 })),
                                                 Value::array({Value("Kunden")})}));
    setTask("0000000002", {{"STOP", Value("N")}});
    const auto clock = now();
    auto at = [&](int seconds) { return TaskScheduler::Clock{clock.today, clock.now + seconds}; };
    auto waits = [](const char* why = "") {
        const auto lines = tasktest::logLines();
        return std::count_if(lines.begin(), lines.end(), [why](const std::string& l) {
            return l.find("Daten reorganisieren wartet auf die Tabellen (") != std::string::npos &&
                   l.find(why) != std::string::npos;
        });
    };

    // While the test task runs, the reorganisation waits for it.
    holding = true;
    EXPECT_EQ(cycle(at(0)), std::vector<std::string>{"Test"});
    EXPECT_EQ(reorgs, 0);
    EXPECT_EQ(waits("andere Aufgaben laufen)"), 1) << ::testing::PrintToString(tasktest::logLines());
    holding = false;
    ASSERT_TRUE(idle());
    setTask("0000000001", {{"STOP", Value("J")}});

    // Another station holds KUNDEN open: asked again only after the pause, told once.
    xb::ErrorRef err;
    auto held = xb::dbe::WorkArea::open({dicttest::path("KUNDEN"), "", true, false}, err);
    ASSERT_TRUE(held);
    EXPECT_TRUE(cycle(at(10)).empty()) << "still within the pause";
    EXPECT_TRUE(cycle(at(61)).empty());
    EXPECT_TRUE(cycle(at(62)).empty());
    EXPECT_TRUE(cycle(at(122)).empty());
    EXPECT_EQ(waits("in Benutzung: KUNDEN)"), 1) << ::testing::PrintToString(tasktest::logLines());
    EXPECT_EQ(reorgs, 0);
    // The station lets the table go: the next try after the pause starts the job.
    held.reset();
    EXPECT_TRUE(cycle(at(150)).empty());
    EXPECT_EQ(cycle(at(182)), std::vector<std::string>{"Daten reorganisieren"});
    ASSERT_TRUE(idle());
    EXPECT_EQ(reorgs, 1);
    EXPECT_EQ(task("0000000002", {"STATUS"}), "OK!");
    EXPECT_EQ(waits(), 2);
}

}  // namespace
