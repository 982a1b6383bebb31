/*
 * Checks the life of a background job: ZemThread runs a start block in its own thread, hands the
 * result to an end block, and until after that is listed in the thread array under its reference
 * number and counted in its mask's record. Tests set the job's fields, call ZemStartThread and
 * wait with synchronize before judging the outcome, since the blocks run in another thread; gates
 * and atomics make the moments in between observable. A second fixture tests the process-wide
 * registry of table aliases filed by background runs. Both parts touch state that outlives a
 * single test, so cleaning up matters.
 */
#include "WFUNX/shell/zemthread.h"

#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/tests/gate.h"
#include "WFUNX/shell/tests/shelldata_fixture.h"
#include "WFUNX/shell/threadaliases.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/value/block.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/eventqueue.h"

#include <gtest/gtest.h>

#include <thread>

#include <pthread.h>

using namespace zem;
using xb::Value;

namespace {

// An upper bound, not a delay: a wait ends as soon as the job does, and a hanging job turns into a
// failed test.
constexpr auto kGenerous = std::chrono::seconds(20);

using shelltest::Gate;

Value block(std::function<Value(xb::Args)> fn) { return Value(xb::makeBlock(std::move(fn))); }

// The result -1 means the mask is not registered, which keeps it apart from a registered mask
// without jobs; an expected 0 therefore also proves that the record still exists.
int maskThreads(const char* mask)
{
    auto rec = ZemMasken::find(Value(mask));
    return rec ? int(rec->get(MK::ZemThreads).toNum()) : -1;
}

class ZemThreadTest : public shelltest::ShellDataTest {
protected:
    void SetUp() override
    {
        ShellDataTest::SetUp();
        registerMaskRegistryFunctions();
        MskResetRegistry();
        MskRegister("0815", {});
    }
    void TearDown() override
    {
        EXPECT_TRUE(runningJobs().empty());
        // A thread that has ended its job may still be closing its work areas in the test's directory.
        EXPECT_TRUE(waitForJobThreadsGone(kGenerous));
        // The refusal switch lives outside the fixture and would hit the next test if left on.
        // Registry and directory are cleared only after the wait for the job threads.
        setThreadStartRefused(false);
        MskResetRegistry();
        ShellDataTest::TearDown();
    }
};

TEST_F(ZemThreadTest, AJobIsRegisteredByItsReferenceUntilAfterItsEndBlockAndCountsForItsMask)
{
    // The two cases separate two kinds of book-keeping: a job without a reference number is
    // missing from the thread array but counts for its mask like the other.
    struct Case {
        const char* name;
        Value refNr;
    } cases[] = {{"task with a reference number", Value("0000000042")}, {"browse scan without one", Value()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The gate holds the job inside its start block, so runningJobs is asked while the job is
        // certainly active; without it the job might be over already.
        Gate gate;
        std::atomic<int> countWhileRunning{-1};
        std::atomic<bool> registeredWhileRunning{false}, registeredInEndBlock{false};
        Value endResult;
        auto job = ZemThread::create(Value("SCAN0815"), Value("0815"));
        job->set(ZT::DataRefnr, c.refNr);
        job->set(ZT::StartBlock, block([&](xb::Args a) {
                     registeredWhileRunning = ZemDef().GetPointer(Value("0000000042")) > 0;
                     countWhileRunning = maskThreads("0815");
                     EXPECT_TRUE(a.size() == 1 && a[0].isObject() && a[0].asObject() == job);
                     gate.wait();
                     return Value(17);
                 }));
        // The end block gets the start block's return value as its first argument: 17 goes from
        // the start block through a[0] into endResult, and result() keeps it as well.
        job->set(ZT::EndBlock, block([&](xb::Args a) {
                     registeredInEndBlock = ZemDef().GetPointer(Value("0000000042")) > 0;
                     endResult = a.empty() ? Value() : a[0];
                     return Value();
                 }));
        EXPECT_EQ(&job->ZemStartThread(), job.get());
        EXPECT_TRUE(job->started());
        EXPECT_EQ(runningJobs(Value("0815")).size(), 1u);
        gate.open();
        ASSERT_TRUE(job->synchronize(kGenerous));
        EXPECT_EQ(countWhileRunning, 1);
        EXPECT_EQ(registeredWhileRunning.load(), !c.refNr.isNil());
        EXPECT_EQ(registeredInEndBlock.load(), !c.refNr.isNil());
        EXPECT_EQ(endResult.toNum(), 17);
        EXPECT_EQ(job->result().toNum(), 17);
        EXPECT_EQ(ZemDef().GetPointer(Value("0000000042")), 0);
        EXPECT_EQ(maskThreads("0815"), 0);
        EXPECT_TRUE(job->Isterminated()) << "the end asks the job to stop, as a stop request does";
        EXPECT_TRUE(job->get(ZT::Thread).isNil());
        EXPECT_FALSE(job->active());
    }
}

TEST_F(ZemThreadTest, AJobThatEndsAtOnceStillRunsItsEndActionAndIsNotStartedTwice)
{
    std::atomic<int> ends{0};
    auto job = ZemThread::create(Value(), Value("0815"));
    job->set(ZT::DataRefnr, Value("0000000007"));
    job->set(ZT::StartBlock, Value());  // nothing to do: the job ends at once
    job->set(ZT::EndBlock, block([&](xb::Args) { return Value(++ends); }));
    job->ZemStartThread();
    ASSERT_TRUE(job->synchronize(kGenerous));
    // The second start meets a job that has already ended and must do nothing, so the end count
    // stays at 1. The wait before it makes that order certain.
    job->ZemStartThread();
    ASSERT_TRUE(job->synchronize(kGenerous));
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(ZemDef().GetPointer(Value("0000000007")), 0);
    EXPECT_EQ(maskThreads("0815"), 0);
}

TEST_F(ZemThreadTest, TerminateSetsTheFlagAndWakesOnlyAWindowThatWaits)
{
    auto queue = xb::xbp::currentEventQueue();
    // Events left by earlier work are cleared, so that the queue size of 0 below says something
    // about terminate alone.
    xb::xbp::dispatchPendingEvents();
    auto job = ZemThread::create();
    EXPECT_FALSE(job->Isterminated());
    job->terminate();
    job->terminate();
    EXPECT_TRUE(job->Isterminated());
    EXPECT_EQ(queue->size(), 0u) << "no window, no event";

    auto window = std::make_shared<xb::DataObject>();
    job->set(ZT::Eventreferenz, Value(window));
    job->terminate();
    xb::xbp::AppEventRec ev;
    // A deadline of now means no waiting: terminate has to have queued the event before it
    // returned.
    ASSERT_TRUE(queue->take(ev, std::chrono::steady_clock::now()));
    EXPECT_EQ(ev.event, 134267737);
    EXPECT_TRUE(ev.mp1.isNil() && ev.mp2.isNil());
    EXPECT_EQ(ev.obj, window);

    job->set(ZT::TerminateRequest, Value(true));
    job->set(ZT::VorgabeArr, Value::array({Value(1)}));
    job->reset();
    EXPECT_FALSE(job->Isterminated());
    EXPECT_FALSE(job->get(ZT::TerminateRequest).toBool());
    EXPECT_EQ(job->get(ZT::VorgabeArr).arrayLen(), 0u);
}

TEST_F(ZemThreadTest, EndThreadFromAnotherThreadWaitsForTheJob)
{
    Gate gate;
    std::atomic<bool> endBlockRan{false};
    auto job = ZemThread::create();
    job->set(ZT::StartBlock, block([&](xb::Args) {
                 gate.wait();
                 return Value(true);
             }));
    job->set(ZT::EndBlock, block([&](xb::Args) {
                 endBlockRan = true;
                 return Value();
             }));
    job->ZemStartThread();
    std::atomic<bool> endedWhenReturned{false}, endBlockWhenReturned{false};
    // Both flags are sampled in the other thread straight after ZemEndThread returns, so they tell
    // whether the call itself waited. The gate may open before or after that call begins; the
    // expected result is the same.
    std::thread other([&] {
        job->ZemEndThread();
        endedWhenReturned = !job->active();
        endBlockWhenReturned = endBlockRan.load();
    });
    gate.open();
    other.join();
    EXPECT_TRUE(endedWhenReturned);
    EXPECT_TRUE(endBlockWhenReturned);
}

TEST_F(ZemThreadTest, AJobWhoseThreadCannotStartLeavesNoEntry)
{
    // With the start refused, no thread will run the job's end, so ZemStartThread itself must
    // leave neither a thread array entry nor a mask count behind.
    setThreadStartRefused(true);
    auto job = ZemThread::create(Value(), Value("0815"));
    job->set(ZT::DataRefnr, Value("0000000009"));
    job->set(ZT::StartBlock, block([](xb::Args) { return Value(true); }));
    job->ZemStartThread();
    EXPECT_FALSE(job->started());
    EXPECT_EQ(ZemDef().GetPointer(Value("0000000009")), 0);
    EXPECT_EQ(maskThreads("0815"), 0);
    EXPECT_TRUE(runningJobs().empty());
}

TEST_F(ZemThreadTest, ManyThreadsStartingManyJobsLeaveEveryRegistryEmpty)
{
    // 8 creators times 1000 jobs make 8000. Each even job gets a reference number from c * kJobs +
    // j, for example 3004 for creator 3 and job 4, so no two jobs share one; odd jobs run without.
    constexpr int kCreators = 8, kJobs = 1000;
    // Held by the blocks too: a job still running after a failed wait must not count into a frame that is gone.
    struct Counts {
        std::atomic<int> ran{0}, ended{0};
    };
    auto counts = std::make_shared<Counts>();
    std::vector<std::thread> creators;
    for (int c = 0; c < kCreators; ++c)
        creators.emplace_back([counts, c] {
            std::vector<ZemThreadRef> jobs;
            for (int j = 0; j < kJobs; ++j) {
                auto job = ZemThread::create(Value(), Value("0815"));
                if (j % 2 == 0)
                    job->set(ZT::DataRefnr, Value(std::to_string(c * kJobs + j)));
                job->set(ZT::StartBlock, block([counts](xb::Args a) {
                             // Other threads stop jobs while they run.
                             if (a[0].asObject()->className() == "ZemThread")
                                 ++counts->ran;
                             return Value(true);
                         }));
                job->set(ZT::EndBlock, block([counts](xb::Args) { return Value(++counts->ended); }));
                job->ZemStartThread();
                // These start blocks do not look at the stop flag, and a stop request does not
                // keep a job from running its blocks. Jobs 0, 7, 14 and so on therefore still
                // count, and both totals must reach 8000.
                if (j % 7 == 0)
                    job->terminate();
                jobs.push_back(job);
            }
            // Eight thousand threads on a loaded machine may take long; the wait is bounded all the same.
            for (auto& job : jobs)
                ASSERT_TRUE(job->synchronize(std::chrono::minutes(2)));
        });
    for (auto& t : creators)
        t.join();
    EXPECT_EQ(counts->ran, kCreators * kJobs);
    EXPECT_EQ(counts->ended, kCreators * kJobs);
    EXPECT_EQ(ZemDef().GetThreadArr().arrayLen(), 0u);
    EXPECT_EQ(maskThreads("0815"), 0);
    EXPECT_TRUE(runningJobs().empty());
}

// The C library's per-thread clean-ups (Qt's thread data is one) run after the thread's C++ values are gone;
// a test or program leaving must wait for them too.
TEST_F(ZemThreadTest, WaitingForJobThreadsWaitsForTheirLastCleanUp)
{
    // Counter and key are static because the key's destructor is a plain function and cannot
    // capture locals. The key is made once per process; the counter is set back to 0 for a
    // repeated run.
    static std::atomic<int> cleanedUp{0};
    static pthread_key_t key;
    static const bool made = pthread_key_create(&key, [](void*) {
        // The pause lets the clean-up go on after synchronize has returned, so a wait that ended
        // with the job itself could find the count short of 4.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ++cleanedUp;
    }) == 0;
    ASSERT_TRUE(made);
    cleanedUp = 0;
    constexpr int kJobs = 4;
    for (int i = 0; i < kJobs; ++i) {
        auto job = ZemThread::create();
        job->set(ZT::StartBlock, block([](xb::Args) {
                     // The C library calls the destructor only for a value that is not null; the
                     // counter's address serves as such a value and is not read through the
                     // argument.
                     pthread_setspecific(key, &cleanedUp);
                     return Value(true);
                 }));
        job->ZemStartThread();
        ASSERT_TRUE(job->synchronize(kGenerous));
    }
    ASSERT_TRUE(waitForJobThreadsGone(kGenerous));
    EXPECT_EQ(cleanedUp, kJobs);
}

TEST_F(ZemThreadTest, StoppingAMasksJobsAsksOnlyThoseAndWaitsForThem)
{
    auto poller = [](xb::Args a) {
        auto self = std::dynamic_pointer_cast<ZemThread>(a[0].asObject());
        while (!self->Isterminated())
            std::this_thread::yield();  // a job's loop between two records
        return Value(false);
    };
    auto mine = ZemThread::create(Value(), Value("0815"));
    auto other = ZemThread::create(Value(), Value("4711"));
    for (auto& job : {mine, other}) {
        job->set(ZT::StartBlock, block(poller));
        job->ZemStartThread();
    }
    EXPECT_TRUE(stopJobsAndWait(runningJobs(Value("0815")), kGenerous));
    EXPECT_FALSE(mine->active());
    EXPECT_TRUE(other->active());
    EXPECT_FALSE(other->Isterminated());
    // The remaining job would poll for ever, and TearDown expects no running job, so it is stopped
    // here too.
    EXPECT_TRUE(stopJobsAndWait(runningJobs(), kGenerous));
}

TEST_F(ZemThreadTest, ClassObjectForStoredTexts)
{
    Value cls = ZemThreadClass();
    Value job = xb::sendMethod(cls, "new", {Value("KEY"), Value("0815")});
    ASSERT_TRUE(job.isObject());
    EXPECT_EQ(xb::readMember(job, "maske").toStr(), "KEY");
    EXPECT_EQ(xb::readMember(job, "DIALOGMASKE").toStr(), "0815");
    EXPECT_TRUE(xb::readMember(job, "VorgabeArr").isArray());
    EXPECT_EQ(xb::readMember(job, "Anwendung").toStr(), "");
    EXPECT_FALSE(xb::readMember(job, "Nachricht").toBool());
    EXPECT_TRUE(xb::readMember(job, "Thread").isObject()) << "made, not started";
    EXPECT_FALSE(xb::sendMethod(xb::readMember(job, "Thread"), "active").toBool());
    EXPECT_FALSE(xb::sendMethod(job, "Isterminated").toBool());

    // The reference number has to be set first, because NewPointer files the job under it. The
    // position 1 it returns is the one that GetPointer finds and Getobj takes.
    job.asObject()->setMember("DataRefnr", Value("0000000001"));
    EXPECT_EQ(xb::sendMethod(cls, "NewPointer", {job}).toNum(), 1);
    EXPECT_EQ(xb::sendMethod(cls, "GetPointer", {Value("0000000001")}).toNum(), 1);
    EXPECT_EQ(xb::sendMethod(cls, "GetPointer", {Value("000000000")}).toNum(), 0) << "exact comparison";
    EXPECT_EQ(xb::sendMethod(cls, "Getobj", {Value(1)}).asObject(), job.asObject());
    xb::sendMethod(cls, "Delobj", {Value("0000000099")});
    EXPECT_EQ(xb::sendMethod(cls, "GetThreadArr").arrayLen(), 1u);
    xb::sendMethod(cls, "Delobj", {Value("0000000001")});
    EXPECT_EQ(xb::sendMethod(cls, "GetThreadArr").arrayLen(), 0u);
}

// The thread alias registry.
class ThreadAliasTest : public shelltest::ShellDataTest {
protected:
    // The file is made only if it does not exist, so the second case of a test reopens it. A
    // failed ASSERT leaves just this helper, not the test that called it.
    void open(const std::string& alias)
    {
        std::string path = (base / "DATA/M0001" / (alias + ".DBF")).string();
        if (!std::filesystem::exists(path)) {
            ASSERT_TRUE(xb::dbe::DbCreate(path, xb::dbe::Structure{{"NAME", 'C', 10, 0}}));
        }
        ASSERT_TRUE(xb::dbe::DbUseArea(true, "", path, alias, true, false)) << alias;
    }
    static bool isOpen(const char* alias) { return xb::dbe::Select(alias) != 0; }
};

TEST_F(ThreadAliasTest, FilingAndFinding)
{
    ZemThreadAliasAdd(Value("K1"), Value("WART1"), Value(8));
    ZemThreadAliasAdd(Value("K1"), Value(""), Value(27));
    ZemThreadAliasAdd(Value("K1"), Value("WART2"), Value(8));
    ZemThreadAliasAdd(Value("K2"), Value("ADR2"), Value(27));
    struct Case {
        const char* name;
        Value key, slot, want;
    } cases[] = {
        {"first of a slot filed twice", Value("K1"), Value(8), Value("WART1")},
        {"empty alias", Value("K1"), Value(27), Value()},
        {"slot not filed", Value("K1"), Value(9), Value()},
        {"other key", Value("K2"), Value(27), Value("ADR2")},
        {"unknown key", Value("K3"), Value(8), Value()},
        {"key compared exactly", Value("K"), Value(8), Value()},
    };
    for (const auto& c : cases) {
        Value got = ZemThreadAliasget(c.key, c.slot);
        EXPECT_EQ(got.isNil(), c.want.isNil()) << c.name;
        EXPECT_EQ(got.toStr(), c.want.toStr()) << c.name;
    }
    // Without a slot the empty alias is listed as filed, although asking for its slot 27 gives
    // NIL.
    Value all = ZemThreadAliasget(Value("K1"));
    ASSERT_TRUE(all.isArray());
    ASSERT_EQ(all.arrayLen(), 3u);
    EXPECT_EQ(all[0].toStr(), "WART1");
    EXPECT_EQ(all[1].toStr(), "");
    EXPECT_EQ(all[2].toStr(), "WART2");
    EXPECT_TRUE(ZemThreadAliasget(Value("K3")).isNil());
    // The registry is shared by the whole process, so the keys are removed again. This test opens
    // no tables under these names, and closing them must still work.
    ZemThreadAliasClose(Value("K1"));
    ZemThreadAliasClose(Value("K2"));
    EXPECT_EQ(threadAliasKeyCount(), 0u);
}

TEST_F(ThreadAliasTest, CloseSparesOnlyTheParameterRecordAndForgetsTheKey)
{
    struct Case {
        const char* name;
        const char* valAlias;
        bool valsOpen;
    } cases[] = {
        {"parameter record in other case with blanks", " mvalues ", true},
        {"no parameter record: everything closes", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZemDef().set(ZD::ValAlias, Value(c.valAlias));
        // MVALUESX begins with MVALUES and shows that the spared name is compared whole. The filed
        // names differ in case from the opened ones, so closing must not depend on case.
        for (const char* alias : {"MVALUES", "MVALUESX", "WART"})
            open(alias);
        ZemThreadAliasAdd(Value("RUN"), Value("MValues"), Value(3));
        ZemThreadAliasAdd(Value("RUN"), Value("MValuesX"), Value(4));
        ZemThreadAliasAdd(Value("RUN"), Value("wart"), Value(8));
        ZemThreadAliasClose(Value("RUN"));
        EXPECT_EQ(isOpen("MVALUES"), c.valsOpen);
        EXPECT_FALSE(isOpen("MVALUESX")) << "an alias that only begins with the parameter record's closes";
        EXPECT_FALSE(isOpen("WART"));
        EXPECT_TRUE(ZemThreadAliasget(Value("RUN")).isNil());
        ZemThreadAliasClose(Value("RUN"));  // a second close does nothing
        // MVALUES is still open after the first case and must be closed before open() uses the
        // alias again.
        xb::dbe::DbCloseAll();
    }
}

}  // namespace
