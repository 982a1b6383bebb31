/*
 * Checks how the shell ends the program: progend, TbShutDown and AppQuit are run against recording
 * fakes, and Modulclose and Aliasclose are checked for closing a single mask or its tables. The
 * real process end is replaced by a function that throws ProgramEnded, which endsWith turns into
 * an exit code, or -1 when the call simply returned. Whatever has to hold at the moment of
 * quitting is looked at in atEnd, which runs just before that throw. Worker supplies running jobs,
 * and the root window's cargo shows whether closing is allowed.
 */
#include "WFUNX/shell/shutdown.h"

#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/tests/servicefakes.h"
#include "WFUNX/shell/tests/shelldata_fixture.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/shell/zemthread.h"
#include "platform/dbe/dbe.h"
#include "platform/value/block.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using namespace zem;
using xb::Value;

namespace {

// The process end, replaced: it leaves the function that quit and reaches the test.
struct ProgramEnded {
    int exitCode;
};

// The shared SQL connection: only its disconnect is looked at.
class FakeSession : public xb::Object {
public:
    std::string className() const override { return "DacSession"; }
    bool callMethod(std::string_view name, xb::Args, Value& result) override
    {
        // A name other than disconnect returns false and leaves result and the counter as they
        // were.
        if (name != "disconnect")
            return false;
        ++disconnects;
        result = Value(true);
        return true;
    }
    int disconnects = 0;
};

// A registered job (ZemThread with a reference number): its loop polls the stop flag (one that does not
// obey waits for its release instead), finishes the record it is writing and ends; its end action
// leaves the registry.
class Worker {
public:
    // The job is started inside the constructor and its block uses this object, so the destructor
    // has to wait for the thread before the members go away.
    explicit Worker(std::string key, bool obeys = true) : obeys_(obeys), job_(ZemThread::create())
    {
        job_->set(ZT::DataRefnr, Value(std::move(key)));
        job_->set(ZT::StartBlock, Value(xb::makeBlock([this](xb::Args) {
                      // An obeying worker watches only Isterminated and the other kind only
                      // release, so setting release does not end an obeying one.
                      while (!(obeys_ ? job_->Isterminated() : release.load()))
                          std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      // Read after the loop, so that a worker which ignored the request still
                      // reports whether it had been made.
                      asked = job_->Isterminated();
                      // The record under way is finished before the worker ends.
                      std::this_thread::sleep_for(std::chrono::milliseconds(30));
                      // Set 30 ms after the loop has ended: a shut-down that asks but does not
                      // wait would still find false here.
                      finished = true;
                      return Value(true);
                  })));
        // Started last, because the thread needs the start block and the reference number set
        // above.
        job_->ZemStartThread();
    }
    ~Worker() { join(); }
    void join()
    {
        // Has to come before synchronize, or a worker that does not obey would go on looping and
        // the wait would not end.
        release = true;
        job_->synchronize();
    }
    // These flags are atomic because they pass between the job's thread and the test's thread.
    std::atomic<bool> asked{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> release{false};

private:
    bool obeys_;
    ZemThreadRef job_;
};

// Adds to the installation a root window, the fakes and the replaced process end. The fakes member
// covers a whole test; tests that run through a table of cases put a further FakeServices on top
// for each case, so that every case starts with an empty call list.
class ShutdownTest : public shelltest::ShellDataTest {
protected:
    void SetUp() override
    {
        ShellDataTest::SetUp();
        // Starts the test without open tables, so that the tables found open later are those the
        // test opened itself.
        xb::dbe::DbCloseAll();
        root = std::make_shared<xb::DataObject>();
        // The closing permission is kept in this window's cargo, where cargoOf reads it.
        ZemDef().set(ZD::ZemMainDialog, Value(root));
        // atEnd runs before the throw, while the state is still the one the program would have
        // ended with. The throw is needed because a plain return would let the quitting function
        // carry on after its end.
        setProgramEnd([this](int code) {
            if (atEnd)
                atEnd();
            throw ProgramEnded{code};
        });
    }
    void TearDown() override
    {
        // The replacement captures this and must not outlive the fixture; the alias hook may
        // likewise hold references to a test's local variables.
        setProgramEnd(nullptr);
        setAliasRegistryRemove({});
        // The bound is shared by the process and one test lowers it to 50 ms, so ten seconds are
        // set again for the tests that follow.
        setWorkerStopBound(std::chrono::seconds(10));
        ShellDataTest::TearDown();
    }

    // Runs fn; the exit code when it ended the program, -1 when it returned.
    int endsWith(const std::function<void()>& fn)
    {
        // Only ProgramEnded is caught; another exception passes through and fails the test. -1
        // cannot be mistaken for the exit code 0 that the tests expect of a normal end.
        try {
            fn();
        } catch (const ProgramEnded& e) {
            return e.exitCode;
        }
        return -1;
    }

    // Creates the table on first use and reopens the same file afterwards, so a loop over cases
    // can call it again. A failed ASSERT leaves only this helper, not the calling test.
    void openTable(const std::string& alias)
    {
        std::string path = (base / "DATA/M0001" / (alias + ".DBF")).string();
        if (!std::filesystem::exists(path)) {
            ASSERT_TRUE(xb::dbe::DbCreate(path, xb::dbe::Structure{{"NAME", 'C', 10, 0}}));
        }
        ASSERT_TRUE(xb::dbe::DbUseArea(true, "", path, alias, true, false)) << alias;
    }

    std::shared_ptr<xb::DataObject> root;
    shelltest::FakeServices fakes;
    // May stay empty. The tests store lambdas here that refer to their local variables, so the
    // program end has to be reached while those are alive.
    std::function<void()> atEnd;
};

Value cargoOf(const std::shared_ptr<xb::DataObject>& window)
{
    Value v;
    window->getMember("cargo", v);
    return v;
}

// Two attempts, because the first refusal must leave nothing behind that blocks or skips the
// second: the masks are asked again, and in between the connection, the print job and the table
// stay untouched.
TEST_F(ShutdownTest, AMaskThatRefusesKeepsTheProgramRunningEveryTime)
{
    fakes.masksRefuse();
    auto session = std::make_shared<FakeSession>();
    ZemDef().set(ZD::DacSession, Value(session));
    // With a print job and a session in place, a shut-down that went on in spite of the refusal
    // would show as an LlJobClose call or a disconnect.
    ZemDef().set(ZD::PrintDummy, Value(7));
    openTable("ADRESSEN");
    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_EQ(endsWith([] { progend(); }), -1) << attempt;
        EXPECT_TRUE(cargoOf(root).toBool()) << attempt << ": closing is allowed again for the next try";
        // Select with an alias gives 0 when no such table is open, so anything else means the
        // table is still there.
        EXPECT_NE(xb::dbe::Select("ADRESSEN"), 0) << attempt;
    }
    EXPECT_EQ(fakes.count("MskCloseAll"), 2u);
    EXPECT_EQ(session->disconnects, 0);
    EXPECT_TRUE(ZemDef().get(ZD::DacSession).isObject());
    EXPECT_EQ(fakes.count("LlJobClose"), 0u);
}

// Each case sets up a session, two open tables and perhaps a print job, then lets progend run
// through. A workstation closes its print job and then leaves the print module; a data server does
// neither of these before the end, even with job 7 set.
TEST_F(ShutdownTest, WhenEveryMaskAgreesTheConnectionPrintJobAndTablesCloseAndTheProgramQuits)
{
    struct Case {
        const char* name;
        bool dataServer;
        Value printJob;
        bool jobClosed;
    } cases[] = {
        {"workstation with a print job", false, Value(7), true},
        {"workstation without a print job", false, Value(), false},
        {"data server leaves its print job to the process end", true, Value(7), false},
    };
    for (const auto& c : cases) {
        // No behaviour is set for MskCloseAll, so it answers NIL and leaves the closing permission
        // alone; the program is expected to end all the same.
        shelltest::FakeServices services;
        auto session = std::make_shared<FakeSession>();
        ZemDef().set(ZD::DacSession, Value(session));
        // Two users of the connection are counted, yet a single disconnect is expected and the
        // counter must still read 2 afterwards.
        ZemDef().set(ZD::DacSessionCounter, 2);
        ZemDef().set(ZD::IsDataServer, c.dataServer);
        ZemDef().set(ZD::PrintDummy, c.printJob);
        openTable("ADRESSEN");
        openTable("ARTIKEL");
        bool tablesClosed = false;
        int selected = 0;
        atEnd = [&] {
            tablesClosed = xb::dbe::Select("ADRESSEN") == 0 && xb::dbe::Select("ARTIKEL") == 0;
            // With all tables closed the selection is expected to be back at work area 1.
            selected = xb::dbe::Select();
        };
        EXPECT_EQ(endsWith([] { progend(); }), 0) << c.name;
        EXPECT_TRUE(tablesClosed) << c.name;
        EXPECT_EQ(selected, 1) << c.name;
        EXPECT_EQ(session->disconnects, 1) << c.name;
        EXPECT_TRUE(ZemDef().get(ZD::DacSession).isNil()) << c.name;
        EXPECT_EQ(ZemDef().getNum(ZD::DacSessionCounter), 2) << c.name;
        auto jobs = services.argsOf("LlJobClose");
        ASSERT_EQ(jobs.size(), c.jobClosed ? 1u : 0u) << c.name;
        if (c.jobClosed) {
            EXPECT_EQ(jobs[0][0].toNum(), 7) << c.name;
            // The last recorded call has to be the module exit, which places it after LlJobClose.
            EXPECT_EQ(services.calls().back(), "ll13ModuleExit") << c.name;
        }
    }
}

// Both workers need another 30 ms after they are asked, so finished is true at the program end
// only if TbShutDown waited for them.
TEST_F(ShutdownTest, RunningWorkersAreStoppedAndAwaitedBeforeTablesClose)
{
    Worker first("W1"), second("W2");
    openTable("ADRESSEN");
    bool workersDoneAtClose = false;
    bool registryEmpty = false;
    atEnd = [&] {
        workersDoneAtClose = first.finished && second.finished;
        // GetPointer gives 0 for a reference number that is not registered, which shows that both
        // jobs had left the registry by then.
        registryEmpty = ZemDef().GetPointer(Value("W1")) == 0 && ZemDef().GetPointer(Value("W2")) == 0;
    };
    EXPECT_EQ(endsWith([] { TbShutDown(); }), 0);
    first.join();
    second.join();
    EXPECT_TRUE(first.asked && second.asked);
    EXPECT_TRUE(workersDoneAtClose);
    EXPECT_TRUE(registryEmpty);
}

// A job's loop: one step at a time until it is asked to stop; then it reports that it was broken off.
Value untilAskedToStop(xb::Args a)
{
    // The start block is handed its own job as first argument, which is how one plain function can
    // serve several jobs.
    auto self = std::dynamic_pointer_cast<ZemThread>(a[0].asObject());
    while (!self->Isterminated())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Value(false);
}

// Three kinds of job run at once: one registered under a reference number, one without a number
// set here, and one started from a TASKS record. All of them must be asked and awaited, and the
// task's record must carry its final status before the program quits.
TEST_F(ShutdownTest, TheEndAsksEveryRunningJobAndWaitsUntilEachHasFinishedItsRecord)
{
    const std::string tasks = GenFname("TAsks", Value("D"));
    ASSERT_TRUE(xb::dbe::DbCreate(tasks, xb::dbe::Structure{{"DATAREFNR", 'C', 10, 0},
                                                            {"BEZEICH", 'C', 50, 0},
                                                            {"STATUS", 'C', 10, 0},
                                                            {"ANZAHL", 'N', 10, 0},
                                                            {"VANZAHL", 'N', 10, 0},
                                                            {"ANGEWENDET", 'C', 50, 0},
                                                            {"STATION", 'C', 20, 0},
                                                            {"DATUM", 'D', 8, 0},
                                                            {"ZEIT", 'C', 8, 0},
                                                            {"USER", 'C', 25, 0},
                                                            {"NDATUM", 'D', 8, 0},
                                                            {"JEDENTAG", 'C', 1, 0},
                                                            {"JEDEWOCHE", 'C', 1, 0}}));
    ASSERT_TRUE(NeUse(Value("TAsks"), Value("TASKS"), Value("D")));
    ASSERT_TRUE(xb::dbe::DbAppend());
    xb::dbe::FieldPut("DATAREFNR", Value("0000000001"));
    xb::dbe::FieldPut("BEZEICH", Value("Test"));
    EXPECT_TRUE(NeCommit(Value("TASKS")));
    // The record is committed and unlocked before the task starts, so that the task can find it
    // and lock it for itself.
    NeUnlock(Value("TASKS"));

    std::atomic<int> endBlocks{0};
    Value countEnd(xb::makeBlock([&endBlocks](xb::Args) { return Value(++endBlocks); }));
    auto registered = ZemThread::create();
    registered->set(ZT::DataRefnr, Value("0000000077"));
    auto scan = ZemThread::create(Value("MARK"), Value("0815"));
    for (auto& job : {registered, scan}) {
        job->set(ZT::StartBlock, Value(xb::makeBlock(untilAskedToStop)));
        // Only these two jobs get the counting end block, the task does not, hence the 2 expected
        // at the end.
        job->set(ZT::EndBlock, countEnd);
        job->ZemStartThread();
    }
    ASSERT_TRUE(ZemThread::ZemStartTask(Value("TASKS"), Value(xb::makeBlock(untilAskedToStop))));

    bool allEnded = false;
    std::string status;
    atEnd = [&] {
        allEnded = runningJobs().empty() && endBlocks == 2 && ZemDef().GetPointer(Value("0000000077")) == 0 &&
                   ZemThread::GetThreadArr().empty();
        // Opened afresh under another alias to read what the task wrote to the file. A failed
        // ASSERT here leaves only the lambda; status then stays empty and the comparison below
        // fails.
        ASSERT_TRUE(xb::dbe::DbUseArea(true, "", tasks, "CHECK", true, true));
        status = xb::dbe::FieldGet("STATUS").toStr();
        xb::dbe::DbCloseArea();
    };
    EXPECT_EQ(endsWith([] { progend(); }), 0);
    EXPECT_TRUE(allEnded);
    // The job returned false, which is recorded as broken off. STATUS is 10 characters wide, so
    // the 8 characters of the text are followed by two blanks.
    EXPECT_EQ(status, "Abbruch!  ");
}

// The worker ignores the request, so the wait gives up after 50 ms and reports false. progend must
// nevertheless go on to the end with exit code 0 instead of hanging on this job.
TEST_F(ShutdownTest, AWorkerThatDoesNotStopDelaysTheEndOnlyUpToTheBound)
{
    setWorkerStopBound(std::chrono::milliseconds(50));
    Worker stuck("STUCK", false);
    EXPECT_FALSE(stopWorkersAndWait()) << "still running at the bound";
    EXPECT_EQ(endsWith([] { progend(); }), 0);
    // join sets release and waits; asked is written only after the worker's loop, so it cannot be
    // checked any earlier.
    stuck.join();
    EXPECT_TRUE(stuck.asked);
}

// The request to the workers must not depend on the masks' answer: TbShutDown returns here without
// ending the program, and the worker has been told to stop all the same.
TEST_F(ShutdownTest, ShutDownAsksTheWorkersToStopEvenWhenAMaskRefuses)
{
    fakes.masksRefuse();
    Worker worker("W1");
    EXPECT_EQ(endsWith([] { TbShutDown(); }), -1);
    worker.join();
    EXPECT_TRUE(worker.asked);
}

// Without an argument AppQuit asks, and only an explicit false skips the question. A no must stop
// before any mask is closed and hand the focus back to the window that had it.
TEST_F(ShutdownTest, AppQuitAsksAndGivesTheFocusBack)
{
    struct Case {
        const char* name;
        Value ask;
        int answer;  // 1 yes, 2 no
        bool asked;
        bool ends;
    } cases[] = {
        {"asked by default, yes", Value(), 1, true, true},
        {"asked by default, no", Value(), 2, true, false},
        {"asked, no", Value(true), 2, true, false},
        {"not asked", Value(false), 2, false, true},
    };
    for (const auto& c : cases) {
        shelltest::FakeServices services;
        auto focused = std::make_shared<xb::DataObject>();
        // Called without arguments SetAppFocus reads the focus, called with one it sets it; the
        // fake separates the two by the number of arguments.
        services.on("SetAppFocus", [&](xb::Args a) { return a.empty() ? Value(focused) : Value(); });
        // The list belongs to the fixture and would otherwise still hold the boxes of the case
        // before.
        boxes.clear();
        answer = c.answer;
        root->setMember("cargo", Value(false));  // a refusal earlier on
        int code = endsWith([&] { AppQuit(c.ask); });
        EXPECT_EQ(code, c.ends ? 0 : -1) << c.name;
        ASSERT_EQ(boxes.size(), c.asked ? 1u : 0u) << c.name;
        if (c.asked) {
            EXPECT_EQ(boxes[0].id, msg::QuitQuestion) << c.name;
        }
        // MskCloseAll is reached only when the program ends, so after a no the masks are not even
        // asked.
        EXPECT_EQ(services.count("MskCloseAll"), c.ends ? 1u : 0u) << c.name;
        EXPECT_TRUE(cargoOf(root).toBool()) << c.name << ": the question allows closing again";
        if (!c.ends) {
            auto focus = services.argsOf("SetAppFocus");
            ASSERT_FALSE(focus.empty()) << c.name;
            EXPECT_TRUE(focus.front().empty()) << c.name << ": the focus is read first";
            ASSERT_EQ(focus.back().size(), 1u) << c.name;
            EXPECT_TRUE(focus.back()[0].identical(Value(focused))) << c.name << ": and given back last";
        }
    }
}

// A mask window whose ZemClose agrees or refuses, and records what it was given.
class FakeMask : public xb::Object {
public:
    explicit FakeMask(bool agrees) : agrees_(agrees) {}
    std::string className() const override { return "XbpZemDialog"; }
    bool callMethod(std::string_view name, xb::Args args, Value& result) override
    {
        if (name != "ZemClose")
            return false;
        // Copies the arguments, so that the test can look at them after the call has returned.
        given.assign(args.begin(), args.end());
        result = Value(agrees_);
        return true;
    }
    std::vector<Value> given;

private:
    bool agrees_;
};

// Modulclose looks the mask up by name, calls ZemClose on the window found and passes its answer
// on. A name without a window, here NICHTOFFEN, gives false just as a refusal does.
TEST_F(ShutdownTest, ModulcloseClosesTheNamedMaskThroughItsWindow)
{
    auto agreeing = std::make_shared<FakeMask>(true);
    auto refusing = std::make_shared<FakeMask>(false);
    fakes.on("MskGet", [&](xb::Args a) -> Value {
        std::string name = xb::arg(a, 0).toStr();
        if (name == "ADRLISTE")
            return Value(agreeing);
        if (name == "ARTLISTE")
            return Value(refusing);
        return Value();
    });
    struct Case {
        const char* mask;
        bool closed;
    } cases[] = {{"ADRLISTE", true}, {"ARTLISTE", false}, {"NICHTOFFEN", false}};
    Value aliases = Value::array({Value("ADRESSEN")});
    for (const auto& c : cases) {
        EXPECT_EQ(Modulclose(Value(c.mask), aliases, Value(5), Value(false)), c.closed) << c.mask;
    }
    // ZemClose gets three values in this order: the aliases, the browse number and hide.
    ASSERT_EQ(agreeing->given.size(), 3u);
    EXPECT_TRUE(agreeing->given[0].identical(aliases));
    EXPECT_EQ(agreeing->given[1].toNum(), 5);

    // Stored texts pass seven arguments; the seventh is hide.
    Value args[] = {Value("ADRLISTE"), aliases, Value(5), Value(), Value(), Value("PARENT"), Value(true)};
    // The seventh argument must arrive as the third of ZemClose: hide was false in the direct call
    // above and is true now, while PARENT in sixth place is not passed on in its stead.
    EXPECT_TRUE(xb::callFunction("Modulclose", xb::Args(args, 7)).toBool());
    EXPECT_TRUE(agreeing->given[2].toBool());
}

// The tables to close come from the list or, when that is NIL, from the registry entry of the
// browse number. In the first case " mvalues " matches the parameter record once trimmed and in
// capitals, so it stays open, whereas MVALUESX merely begins alike and closes. The NIL entry and
// the alias that is not open are passed over.
TEST_F(ShutdownTest, AliascloseClosesTheListedTablesButNeverTheParameterRecord)
{
    struct Case {
        const char* name;
        Value valAlias;
        Value browseNr;
        Value aliases;
        Value registered;  // what the alias registry holds for the browse number
        std::set<std::string> stayOpen;
        // Whether the registry entry is expected to be taken out. That depends on an entry being
        // there, not on its having aliases: an empty array is removed, NIL is not.
        bool entryRemoved;
    } cases[] = {
        {"the parameter record in any case and with blanks stays; a longer alias does not", Value("MVALUES"),
         Value(), Value::array({Value(" mvalues "), Value("MVALUESX"), Value(), Value("adressen"), Value("NICHTOFFEN")}),
         Value(), {"MVALUES", "ARTIKEL"}, false},
        {"without a parameter record every listed table closes", Value(), Value(),
         Value::array({Value("MVALUES"), Value("MVALUESX"), Value("ADRESSEN")}), Value(), {"ARTIKEL"}, false},
        {"the browse number's registered aliases", Value("MVALUES"), Value(7), Value(),
         Value::array({Value("ADRESSEN"), Value("ARTIKEL"), Value("MVALUES")}), {"MVALUES", "MVALUESX"}, true},
        {"a browse number without an entry does nothing", Value("MVALUES"), Value(8), Value(), Value(),
         {"MVALUES", "MVALUESX", "ADRESSEN", "ARTIKEL"}, false},
        {"an entry without aliases closes nothing and is removed", Value("MVALUES"), Value(9), Value(),
         Value::array(0), {"MVALUES", "MVALUESX", "ADRESSEN", "ARTIKEL"}, true},
    };
    const char* tables[] = {"MVALUES", "MVALUESX", "ADRESSEN", "ARTIKEL"};
    for (const auto& c : cases) {
        shelltest::FakeServices services;
        services.on("MskAliasget", [&](xb::Args) { return c.registered; });
        std::vector<Value> removed;
        setAliasRegistryRemove([&](const Value& nr) { removed.push_back(nr); });
        for (const char* t : tables)
            openTable(t);
        ZemDef().set(ZD::ValAlias, c.valAlias);
        Aliasclose(c.browseNr, c.aliases);
        for (const char* t : tables) {
            // All four tables are compared, so a table closed by mistake is noticed as well as one
            // left open.
            EXPECT_EQ(xb::dbe::Select(t) != 0, c.stayOpen.count(t) > 0) << c.name << ": " << t;
        }
        ASSERT_EQ(removed.size(), c.entryRemoved ? 1u : 0u) << c.name;
        if (c.entryRemoved) {
            EXPECT_TRUE(removed[0].identical(c.browseNr)) << c.name;
        }
        // Closes what the case left open, since the next one opens the same four aliases again.
        xb::dbe::DbCloseAll();
    }
}

}  // namespace
