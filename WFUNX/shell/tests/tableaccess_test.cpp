/*
 * Checks the shell's table functions against real files: opening and closing with NeUse, record
 * and file locks, commits, index orders, and the messages shown on failure. The fixture provides
 * two small tables, and a competitor is played by a second open in the same thread, by another
 * thread or by a forked process. Calls that can meet a conflict take a retry budget, in which 0
 * means waiting without limit; the waiting tests build on that, and so do those proving that a
 * hopeless call ends at once. Tests with a rival thread use atomic flags to fix the order of
 * events.
 */
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tests/tablefixture.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

using namespace zem;
using namespace zem::testing;
namespace dbe = xb::dbe;

namespace {

const Structure kPeople = {{"NAME", 'C', 20, 0}, {"NUM", 'N', 8, 0}};

Value list(std::initializer_list<Value> items) { return Value::array(items); }

// People has three records and Other has one, and both share a structure, so the record count
// tells which of the two an alias has open.
class TableAccessTest : public TableFixture {
protected:
    void SetUp() override
    {
        TableFixture::SetUp();
        // create returns the table's path, which a later test uses to open People by path instead
        // of by name.
        people_ = create("People", kPeople);
        fill(people_, {{Value("Anna"), Value(1)}, {Value("Bert"), Value(2)}, {Value("Cleo"), Value(3)}});
        other_ = create("Other", kPeople);
        fill(other_, {{Value("Xaver"), Value(9)}});
    }

    // A second open of a table in the same thread: its locks exclude ours like another user's would.
    void openRival(const char* table, const char* alias)
    {
        // NeUse leaves the new work area selected, so a DbGoto straight after this call moves the
        // rival and not the caller's table.
        ASSERT_TRUE(NeUse(Value(table), Value(alias)));
    }

    std::string people_, other_;
};

// Each case opens People in one mode and then tries a second, shared open. Only the exclusive mode
// keeps the second one out.
TEST_F(TableAccessTest, OpenModesAndSharingConflicts)
{
    struct Case {
        const char* what;
        bool exclusive, readOnly;
        bool secondOpens;  // a shared open by someone else at the same time
        bool canAppend;
    };
    const Case cases[] = {
        {"shared", false, false, true, true},
        {"exclusive", true, false, false, true},
        {"read-only", false, true, true, false},
    };
    ASSERT_TRUE(NeUse(Value("Other"), Value("O")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dbe::DbSelectArea("O");
        int before = dbe::Select();
        // As used in these tests, the fifth argument of NeUse is the retry budget, the sixth asks
        // for exclusive use and the seventh for read-only.
        ASSERT_TRUE(NeUse(Value("People"), Value("P"), Value(), Value(), Value(), Value(c.exclusive),
                          Value(c.readOnly)));
        EXPECT_EQ(dbe::Alias(), "P");
        EXPECT_NE(dbe::Select(), before) << "the new work area is selected";
        EXPECT_EQ(area("P").exclusive(), c.exclusive);
        EXPECT_EQ(area("P").readOnly(), c.readOnly);

        clearShown();
        bool second = NeUse(Value("People"), Value("Q"), Value(), Value(), Value(1));
        EXPECT_EQ(second, c.secondOpens);
        // NeUseError has to run before the messages are compared: the refused open shows nothing
        // itself, and it is this call without an argument that shows NetError.
        EXPECT_EQ(NeUseError(), !c.secondOpens) << "NetErr tells a sharing conflict";
        EXPECT_EQ(shown(), c.secondOpens ? std::vector<int>{} : std::vector<int>{msg::NetError});
        if (second)
            NeUse(Value(), Value("Q"));

        if (c.canAppend) {
            dbe::DbSelectArea("P");
            EXPECT_TRUE(dbe::DbAppend());
        }
        // NeUse without a file only closes the alias. The next case needs P free, and an exclusive
        // open would fail while this one lasts.
        NeUse(Value(), Value("P"));
        EXPECT_EQ(dbe::Select("P"), 0);
    }
}

// A given delay goes before NetDelay, which counts only when the delay is NIL. The figures give
// two tries per unit, with a started try counted in full: 2.5 gives 5, and 0.3 gives 0.6 and so 1.
// Zero means no limit, and a negative delay allows no try at all.
TEST_F(TableAccessTest, RetryBudgetCountsTries)
{
    struct Case {
        Value delay;
        double netDelay;
        int tries;  // -1: no limit
    };
    const Case cases[] = {
        {Value(), 10, 20}, {Value(10), 3, 20}, {Value(), 2.5, 5}, {Value(0.3), 10, 1},
        {Value(-1), 10, 0}, {Value(0), 10, -1}, {Value(), 0, -1},
    };
    for (const Case& c : cases) {
        ZemDef().set(ZD::NetDelay, c.netDelay);
        RetryBudget budget(c.delay);
        int tries = 0;
        // The cap of 1000 ends the loop for a budget without limit and stands for that result
        // below.
        while (budget.more() && tries < 1000) {
            ++tries;
            // A pause of zero uses up a try without waiting, so the test counts tries and not
            // time.
            budget.spend(std::chrono::milliseconds(0));
        }
        EXPECT_EQ(tries, c.tries < 0 ? 1000 : c.tries) << "delay " << c.delay.toNum() << " NetDelay " << c.netDelay;
    }
}

// Closing returns false although it succeeds, because no table was opened. Called with neither
// file nor alias, NeUse leaves the selected table alone.
TEST_F(TableAccessTest, CloseOnlyLeavesSelectionAndReturnsFalse)
{
    ASSERT_TRUE(NeUse(Value("People"), Value("P")));
    ASSERT_TRUE(NeUse(Value("Other"), Value("O")));
    int selected = dbe::Select();
    EXPECT_FALSE(NeUse(Value(), Value("P")));
    EXPECT_EQ(dbe::Select("P"), 0);
    EXPECT_EQ(dbe::Select(), selected);
    EXPECT_FALSE(NeUse());
    EXPECT_EQ(dbe::Alias(), "O");
}

TEST_F(TableAccessTest, MissingTableEndsTheOpenWithMessage10AndNoRetries)
{
    clearShown();
    // Budget 0 would repeat a sharing conflict without limit, so this call returns only because a
    // missing file is not treated as one; NetErr staying false below says the same.
    EXPECT_FALSE(NeUse(Value("Nothing"), Value(), Value(), Value(), Value(0)))
        << "a run-time error must not be retried even with budget 0";
    EXPECT_EQ(shown(), std::vector<int>{msg::OpenError});
    EXPECT_FALSE(dbe::NetErr());
}

// A table already open in the thread gets a further work area under the next free alias; every failed
// open, whatever its reason, is what NeUseError reports.
TEST_F(TableAccessTest, ATableOpenedAgainGetsTheNextFreeAlias)
{
    // O is held by Other throughout, which makes it the foreign alias that People is refused
    // further down.
    ASSERT_TRUE(NeUse(Value("Other"), Value("O")));
    struct Case {
        const char* what;
        Value file, alias;
        bool opens;
        const char* alias_;  // the alias afterwards ("" for a refused open)
        std::vector<int> messages;
    };
    const Case cases[] = {
        {"first open", Value("People"), Value(), true, "PEOPLE", {}},
        {"second open", Value("People"), Value(), true, "PEOPLE_2", {}},
        {"third open", Value("People"), Value(), true, "PEOPLE_3", {}},
        {"by its path", Value(people_), Value(), true, "PEOPLE_4", {}},
        {"given alias", Value("People"), Value("P"), true, "P", {}},
        {"given alias again", Value("People"), Value("p"), true, "P_2", {}},
        {"alias of another table", Value("People"), Value("O"), false, "", {msg::OpenError}},
        {"missing table", Value("Nothing"), Value(), false, "", {msg::OpenError}},
        {"after a failure", Value("Other"), Value(), true, "OTHER", {}},
    };
    // The cases build on one another, as nothing is closed in between: PEOPLE_4 is right only
    // because three opens came before it. The suffix is given only when the alias already belongs
    // to the same table; an alias held by another table is an error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearShown();
        EXPECT_EQ(NeUse(c.file, c.alias), c.opens);
        EXPECT_EQ(shown(), c.messages);
        EXPECT_EQ(NeUseError(Value(false)), !c.opens) << "NeUseError reports every failed open";
        if (c.opens) {
            EXPECT_EQ(dbe::Alias(), c.alias_) << "the caller reads the new alias";
            EXPECT_EQ(area(c.alias_).lastRec(), c.file.asStr() == "Other" ? 1u : 3u);
        }
    }
    EXPECT_EQ(text("O", "NAME").substr(0, 5), "Xaver") << "the refused open left O alone";
    // Closing one of them leaves the others open; its alias is free again.
    NeUse(Value(), Value("PEOPLE_2"));
    EXPECT_EQ(dbe::Select("PEOPLE_2"), 0);
    EXPECT_NE(dbe::Select("PEOPLE_3"), 0);
    // The lowest free number is taken again, here 2, although PEOPLE_3 and PEOPLE_4 are still
    // open.
    ASSERT_TRUE(NeUse(Value("People")));
    EXPECT_EQ(dbe::Alias(), "PEOPLE_2");
}

// The same through the stored-text functions, as a caller's text runs it.
TEST_F(TableAccessTest, ASecondOpenByNameAnswersItsAlias)
{
    // The array's elements are worked out from left to right, so each Alias() reads the work area
    // that the NeUse before it selected.
    Value r = xb::macroEval("{NeUse('People'), Alias(), NeUse('People'), Alias(), NeUseError(.F.)}");
    ASSERT_TRUE(r.isArray());
    const auto& v = r.asArray().items;
    ASSERT_EQ(v.size(), 5u);
    EXPECT_TRUE(v[0].toBool());
    EXPECT_EQ(v[1].toStr(), "PEOPLE");
    EXPECT_TRUE(v[2].toBool());
    EXPECT_EQ(v[3].toStr(), "PEOPLE_2");
    EXPECT_FALSE(v[4].toBool());
}

// With the announcement in the table header cleared, the engine's own open does not bring the
// index in, so an order found afterwards was attached by NeUse. It does so for the bare name only,
// not for one ending in .dbf.
TEST_F(TableAccessTest, IndexFileBesideTheTableIsAttachedForABareName)
{
    // An index file the table header does not announce, as other software leaves them.
    ASSERT_TRUE(NeUse(Value("People"), Value("P"), Value(), Value(), Value(), Value(true)));
    dbe::OrderCreateSpec orderDef;
    // The index file carries the table's own name, which is how it can be found beside the table.
    orderDef.bag = GenFname("People", Value("M"), Value("I"));
    orderDef.tag = "NAME";
    orderDef.keyText = "NAME";
    dbe::OrderLayer& layer = dbe::OrderLayer::ensure(area("P"));
    ASSERT_TRUE(layer.create(area("P"), orderDef)) << (layer.error() ? layer.error()->message() : "");
    // Takes back the mark that creating the index left in the header; otherwise the index would
    // open with the table under either form of the name.
    EXPECT_TRUE(area("P").setStructuralIndexFlag(false));
    NeUse(Value(), Value("P"));

    struct Case {
        const char* name;
        int orders;
    };
    for (const Case& c : {Case{"People", 1}, Case{"people.dbf", 0}, Case{"PEOPLE.DBF", 0}, Case{"Other", 0}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(NeUse(Value(c.name), Value("T")));
        dbe::OrderLayer* l = dbe::OrderLayer::of(area("T"));
        // A table without any index may have no order layer at all, as Other does here, and that
        // counts as 0 orders.
        EXPECT_EQ(l ? l->orderCount() : 0, c.orders);
        if (c.orders) {
            EXPECT_EQ(dbe::RecNo(), 1u) << "stays on the record the open found";
            EXPECT_EQ(Nesetorder(Value("NAME")).toStr(), "NAME");
        }
        NeUse(Value(), Value("T"));
    }
}

// Here the header still announces the index, so it opens under both forms of the name. The
// difference lies in the controlling order: 1 for the bare name, 0 with .dbf, which leaves the
// table in record order.
TEST_F(TableAccessTest, NameWithDbfLeavesTheStructuralIndexWithoutControllingOrder)
{
    ASSERT_TRUE(NeUse(Value("Other"), Value("O"), Value(), Value(), Value(), Value(true)));
    dbe::OrderCreateSpec orderDef;
    orderDef.bag = GenFname("Other", Value("M"), Value("I"));
    orderDef.tag = "NAME";
    orderDef.keyText = "NAME";
    ASSERT_TRUE(dbe::OrderLayer::ensure(area("O")).create(area("O"), orderDef));
    NeUse(Value(), Value("O"));

    struct Case {
        const char* name;
        int focus;
    };
    for (const Case& c : {Case{"Other", 1}, Case{"Other.dbf", 0}, Case{"OTHER.DBF", 0}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(NeUse(Value(c.name), Value("T")));
        dbe::OrderLayer* l = dbe::OrderLayer::of(area("T"));
        ASSERT_TRUE(l) << "the structural index opens with the table";
        EXPECT_EQ(l->focus(), c.focus);
        // Changes still reach the index.
        ASSERT_TRUE(NeAppend(Value("T"), Value(false), Value(), Value(false), Value(false)));
        std::vector<std::string> faults;
        // verify compares the index with the table, so it would notice if the appended record had
        // been left out while no order was in control.
        EXPECT_TRUE(l->verify(area("T"), faults)) << (faults.empty() ? "" : faults.front());
        NeUse(Value(), Value("T"));
    }
}

// Without its third argument NeSetindex stays on the current record, with true it goes to the top
// of the new order.
TEST_F(TableAccessTest, SetindexGoesToTopOrBack)
{
    ASSERT_TRUE(NeUse(Value("People"), Value("P"), Value(), Value(), Value(), Value(true)));
    dbe::OrderCreateSpec orderDef;
    orderDef.bag = GenFname("ByNum", Value("M"), Value("I"));
    orderDef.tag = "DOWN";
    // NUM 1, 2 and 3 become the keys 999, 998 and 997, so record 3 sorts first and the top differs
    // from both record 1 and the starting record 2.
    orderDef.keyText = "STR(1000-NUM,4)";
    ASSERT_TRUE(dbe::OrderLayer::ensure(area("P")).create(area("P"), orderDef));
    dbe::DbGoto(2);
    NeSetindex(Value("ByNum"));
    EXPECT_EQ(dbe::RecNo(), 2u);
    NeSetindex(Value("ByNum"), Value(), Value(true));
    EXPECT_EQ(dbe::RecNo(), 3u) << "first record in the descending order";

    clearShown();
    EXPECT_TRUE(Nesetorder().isNil());
    EXPECT_EQ(shown(), std::vector<int>{msg::NoOrder});
    // Nesetorder returns the order that was in control before the call. Order 0 switches DOWN off
    // and so answers DOWN, and the next call finds none and answers an empty text.
    EXPECT_EQ(Nesetorder(Value(0)).toStr(), "DOWN");
    EXPECT_EQ(Nesetorder(Value("DOWN")).toStr(), "");
}

// An alias argument may be NIL, a single name or an array. Blank entries are passed over wherever
// they stand, also at the end, and NeUnlock reads the same forms as NeRLock.
TEST_F(TableAccessTest, AliasListForms)
{
    ASSERT_TRUE(NeUse(Value("People"), Value("P")));
    ASSERT_TRUE(NeUse(Value("Other"), Value("O")));
    struct Case {
        const char* what;
        Value aliases;
        bool pLocked, oLocked;
    };
    const Case cases[] = {
        {"NIL: the selected area", Value(), false, true},
        {"one alias", Value("P"), true, false},
        {"array with empty entries", list({Value(""), Value("P"), Value("  "), Value("O")}), true, true},
        {"array ending empty", list({Value("P"), Value("")}), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Selected anew for each case, because NIL means the selected area and must lead to O and
        // not to P.
        dbe::DbSelectArea("O");
        ASSERT_TRUE(NeRLock(c.aliases));
        EXPECT_EQ(area("P").isLocked(area("P").recNo()), c.pLocked);
        EXPECT_EQ(area("O").isLocked(area("O").recNo()), c.oLocked);
        NeUnlock(c.aliases);
        EXPECT_TRUE(area("P").lockedRecords().empty());
        EXPECT_TRUE(area("O").lockedRecords().empty());
    }
    clearShown();
    // The budget of 0 would wait without limit for a lock held by someone else; an alias that is
    // not open must not get into that wait.
    EXPECT_FALSE(NeRLock(Value("NOSUCH"), Value(), Value(0))) << "an unknown alias fails at once";
    EXPECT_EQ(shown(), std::vector<int>{msg::RecordLockFailed});
    EXPECT_FALSE(NeRLock(list({Value("")}), Value(false))) << "nothing named, nothing locked";
}

// Runs the same steps for record and file locks. The rival's file lock stands in the way of both
// kinds, so one rival is enough.
TEST_F(TableAccessTest, ExhaustedBudgetFailsWithMessageAndZeroWaitsForTheRelease)
{
    ASSERT_TRUE(NeUse(Value("People"), Value("P")));
    struct Case {
        const char* what;
        bool (*lock)(const Value&, const Value&, const Value&);
        int message;
    };
    for (const Case& c : {Case{"record", &NeRLock, msg::RecordLockFailed}, Case{"file", &NeFLock, msg::FileLockFailed}}) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> held{false}, release{false};
        std::thread rival([&] {
            NeUse(Value("People"), Value("R"));
            EXPECT_TRUE(NeFLock(Value("R")));
            // Raised only once the lock is held, so the calls below cannot get in before the
            // rival.
            held = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Outlast the default budget's twenty tries before giving way.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            NeUnlock(Value("R"));
            NeUse(Value(), Value("R"));
        });
        while (!held)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));

        clearShown();
        // The rival holds on until release is set further down, so the default budget is certain
        // to run out here.
        EXPECT_FALSE(c.lock(Value("P"), Value(), Value()));
        EXPECT_EQ(shown(), std::vector<int>{c.message});
        clearShown();
        // The second argument turns the message off; a budget of 1 allows two tries.
        EXPECT_FALSE(c.lock(Value("P"), Value(false), Value(1)));
        EXPECT_TRUE(shown().empty()) << "silent when asked";

        release = true;
        // The rival keeps its lock for another 300 ms after release, so this call has to wait and
        // cannot succeed on its first try.
        EXPECT_TRUE(c.lock(Value("P"), Value(), Value(0))) << "budget 0 waits until the lock is free";
        rival.join();
        // The next case starts a rival that needs the file lock on People, which our lock would
        // prevent.
        NeUnlock(Value("P"));
    }
}

// Opening follows the same pattern as locking: with the default budget it fails while the rival
// has exclusive use, and with budget 0 it waits until the rival has closed.
TEST_F(TableAccessTest, OpenRetriesUntilAnExclusiveOpenEnds)
{
    std::atomic<bool> held{false}, release{false};
    std::thread rival([&] {
        NeUse(Value("People"), Value("R"), Value(), Value(), Value(), Value(true));
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        NeUse(Value(), Value("R"));
    });
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    clearShown();
    EXPECT_FALSE(NeUse(Value("People"), Value("P")));
    EXPECT_TRUE(shown().empty()) << "a refused open shows nothing by itself";
    EXPECT_TRUE(NeUseError(Value(false)));
    release = true;
    EXPECT_TRUE(NeUse(Value("People"), Value("P"), Value(), Value(), Value(0)));
    // The successful open has cleared the failure that NeUseError reported just before.
    EXPECT_FALSE(NeUseError());
    rival.join();
}

// The caller holds record 2 of People; the call then asks for record 3 of People and a table someone
// else has locked. The failure must give back record 3 only.
TEST_F(TableAccessTest, FailedListKeepsTheLocksHeldBeforeTheCall)
{
    ASSERT_TRUE(NeUse(Value("People"), Value("P")));
    ASSERT_TRUE(NeUse(Value("Other"), Value("O")));
    openRival("Other", "RO");
    // This file lock lasts for the whole test, so O cannot be locked and each list below fails at
    // its second entry, after P has been locked.
    ASSERT_TRUE(NeFLock(Value("RO")));

    struct Case {
        const char* what;
        bool (*lock)(const Value&, const Value&, const Value&);
    };
    for (const Case& c : {Case{"record locks", &NeRLock}, Case{"file locks", &NeFLock}}) {
        SCOPED_TRACE(c.what);
        dbe::DbSelectArea("P");
        dbe::DbGoto(2);
        ASSERT_TRUE(NeRLock(Value("P")));
        dbe::DbGoto(3);
        EXPECT_FALSE(c.lock(list({Value("P"), Value("O")}), Value(false), Value(2)));
        // Just record 2 may remain. Giving back every lock on P would lose the caller's own, and
        // giving back none would leave record 3 or the file locked.
        EXPECT_EQ(area("P").lockedRecords(), std::vector<uint32_t>{2});
        EXPECT_FALSE(area("P").fileLocked());
        EXPECT_TRUE(area("O").lockedRecords().empty());

        // The lock list kept by P is not proof enough, so a second open tries the records: 3 must
        // be free and 2 must still be taken.
        openRival("People", "RP");
        dbe::DbSelectArea("RP");
        dbe::DbGoto(3);
        EXPECT_TRUE(NeRLock(Value("RP"), Value(false), Value(1))) << "record 3 was given back";
        dbe::DbGoto(2);
        EXPECT_FALSE(NeRLock(Value("RP"), Value(false), Value(1))) << "record 2 is still the caller's";
        NeUse(Value(), Value("RP"));
        NeUnlock(Value("P"));
    }
}

// Threads and processes add 1 to one field under NeRLock: a lost update shows that two writers held
// the lock together.
TEST_F(TableAccessTest, TwoWritersNeverHoldOneRecordLock)
{
    constexpr int kProcesses = 2, kThreads = 2, kRounds = 150;
    // fork gives each child its own copy of these counters, so they compare only the threads
    // within one process.
    std::atomic<int> inside{0}, overlaps{0};
    auto worker = [&] {
        NeUse(Value("People"), Value("W"));
        dbe::DbSelectArea("W");
        for (int i = 0; i < kRounds; ++i) {
            dbe::DbGoto(1);
            if (!NeRLock(Value("W"), Value(false), Value(0)))
                continue;
            if (inside.fetch_add(1) != 0)
                overlaps++;
            dbe::FieldPut("NUM", Value(dbe::FieldGet("NUM").toNum() + 1));
            // Committed before the lock is released, so that the next writer reads the new number
            // and not the old one.
            EXPECT_TRUE(NeCommit(Value("W")));
            // Lowered while the lock is still held; after the unlock the next holder could already
            // be inside and would be counted as an overlap.
            inside.fetch_sub(1);
            NeUnlock(Value("W"));
        }
        NeUse(Value(), Value("W"));
    };
    auto run = [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(worker);
        for (auto& t : threads)
            t.join();
    };
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The threads are started only in the children, after the fork. _exit ends a child at
        // once, so it does not run on into the parent's checks and the remaining tests.
        if (pid == 0) {
            run();
            _exit(overlaps == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_TRUE(NeUse(Value("People"), Value("P")));
    dbe::DbGoto(1);
    // Anna starts with 1, and 2 processes with 2 threads of 150 rounds add 600, so 601 is
    // expected. A round skipped for want of the lock would lower the sum too.
    EXPECT_EQ(dbe::FieldGet("NUM").toNum(), 1 + kProcesses * kThreads * kRounds);
}

// N comes first in the list and cannot be written, while P comes second and must be committed all
// the same. The failed edit stays in N's buffer under its lock until a later commit succeeds.
TEST_F(TableAccessTest, FailedCommitKeepsTheEditsAndStillCommitsTheRest)
{
    std::string notes = create("Notes", {{"NAME", 'C', 10, 0}, {"TEXT", 'M', 10, 0}});
    fill(notes, {{Value("n1"), Value("short")}});
    ASSERT_TRUE(NeUse(Value("Notes"), Value("N")));
    ASSERT_TRUE(NeUse(Value("People"), Value("P")));
    ASSERT_TRUE(NeRLock(list({Value("N"), Value("P")})));
    dbe::DbSelectArea("P");
    dbe::FieldPut("NAME", Value("Changed"));
    dbe::DbSelectArea("N");
    const std::string longText(4000, 'x');
    dbe::FieldPut("TEXT", Value(longText));

    // The memo file may not grow: the commit of N cannot write its memo.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tight = saved;
    // Set to the memo file's present size, so the 4000 characters cannot be added to it. With the
    // signal ignored, such a write fails with an error instead of ending the process.
    tight.rlim_cur = rlim_t(fsys::file_size(GenFname("Notes", Value("M"), Value("B"))));
    setrlimit(RLIMIT_FSIZE, &tight);
    bool committed = NeCommit(list({Value("N"), Value("P")}));
    // The limit applies to every file the process writes, so it is lifted straight after the
    // commit, before a check can fail and write its report.
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_FALSE(committed);
    EXPECT_EQ(text("N", "TEXT"), longText) << "the edit is kept in the buffer";
    // Read through a second open, because P itself would show its edit even if nothing had been
    // written.
    openRival("People", "RP");
    dbe::DbGoto(1);
    EXPECT_EQ(text("RP", "NAME").substr(0, 7), "Changed") << "the second entry was committed";

    EXPECT_TRUE(NeCommit(Value("N"))) << "a later commit writes the kept edit";
    NeUnlock(list({Value("N"), Value("P")}));
    openRival("Notes", "RN");
    dbe::DbGoto(1);
    EXPECT_EQ(text("RN", "TEXT"), longText);
}

// Stored texts reach these functions through the registry, so each one is called there once, with
// its arguments passed as an array and a count.
TEST_F(TableAccessTest, FunctionsAreCallableByName)
{
    Value args[] = {Value("People"), Value("P")};
    EXPECT_TRUE(xb::callFunction("NeUse", xb::Args(args, 2)).toBool());
    Value alias[] = {Value("P")};
    EXPECT_TRUE(xb::callFunction("NeRLock", xb::Args(alias, 1)).toBool());
    EXPECT_TRUE(xb::callFunction("NeCommit", xb::Args(alias, 1)).toBool());
    xb::callFunction("NeUnlock", xb::Args(alias, 1));
    EXPECT_TRUE(area("P").lockedRecords().empty());
}

}  // namespace
