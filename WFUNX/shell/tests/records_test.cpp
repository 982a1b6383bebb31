/*
 * Tests the record operations of the shell on real table files: appending with stamps and an
 * identity from the counter table DataRef, deleting with a copy into an archive, copying fields,
 * and taking back a row that was begun. Appends lock the counter, draw a number and write it into
 * DATAREFNR; a DataRefHold keeps the counter open across many appends and can draw numbers in
 * blocks. Rivals are played by second areas on the same table, by threads and by forked processes.
 * The results are read back through areas of their own, through the messages shown, through the
 * recorded history entries and through the event log.
 */
#include "WFUNX/shell/datarefhold.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tests/tablefixture.h"
#include "platform/dbe/order.h"
#include "platform/tools/dates.h"
#include "platform/value/text.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

using namespace zem;
using namespace zem::testing;
namespace dbe = xb::dbe;

namespace {

// Adds the identity and the six stamp fields behind the table's own fields. The order matters to
// callers that fill rows by position: DATAREFNR is the first field after their own.
Structure audited(Structure fields)
{
    for (FieldDesc f : Structure{{"DATAREFNR", 'C', 10, 0},
                                 {"NEWUSER", 'C', 25, 0},
                                 {"NEWDATUM", 'D', 8, 0},
                                 {"NEWZEIT", 'C', 8, 0},
                                 {"CHANGEUSER", 'C', 25, 0},
                                 {"CHANGEDATE", 'D', 8, 0},
                                 {"CHANGETIME", 'C', 8, 0}})
        fields.push_back(f);
    return fields;
}

// DATAREFNR is the fourth field here, which is why the rows filled in below carry four values, the
// last being the identity.
const Structure kKunden = audited({{"KUNR", 'C', 6, 0}, {"NAME", 'C', 20, 0}, {"ORT", 'C', 20, 0}});

// The defaulted comparison lets whole lists of entries be checked in one EXPECT_EQ, so a surplus
// entry fails as well as a wrong one.
struct HistoryEntry {
    std::string alias, action, text;
    bool operator==(const HistoryEntry&) const = default;
};

// Replaces the history callback by one that collects its entries, and shortens the wait for the
// counter so that tests with a busy counter end soon. Both settings are global and outlive the
// fixture, hence the resets in TearDown.
class RecordsTest : public TableFixture {
protected:
    void SetUp() override
    {
        TableFixture::SetUp();
        setDataRefWait(std::chrono::milliseconds(200));
        setMskDbHistorie([this](const std::string& alias, const std::string& action, const std::string& text) {
            // Appends and deletions may come from other threads of a test, so the list is guarded
            // here and in history().
            std::lock_guard lock(historyMutex_);
            history_.push_back({alias, action, text});
        });
    }
    void TearDown() override
    {
        // The callback holds a pointer to this fixture and must be gone before the fixture is.
        setMskDbHistorie(nullptr);
        setDataRefWait(std::chrono::seconds(10));
        TableFixture::TearDown();
    }

    double counter()
    {
        // Reads the counter through an area of its own that is closed again at once, so the number
        // is the one in the table and not one kept by a hold or by the area under test.
        NeUse(Value("DataRef"), Value("CNT"), Value("D"));
        double v = area("CNT").fieldGet(1).toNum();
        NeUse(Value(), Value("CNT"));
        return v;
    }

    std::vector<HistoryEntry> history()
    {
        // Returns a copy taken under the lock, which the caller can compare while other threads go
        // on.
        std::lock_guard lock(historyMutex_);
        return history_;
    }

    // Kunden with three customers numbered 1 to 3, open as K on the first.
    // A record appended to K (unlocked again): its identity, "" when refused.
    std::string appended()
    {
        // The identity is read before the unlock, while the area stands on the new record and
        // nobody else can change it.
        const bool ok = NeAppend(Value("K"));
        const std::string id = ok ? text("K", "DATAREFNR") : "";
        NeUnlock(Value("K"));
        return id;
    }
    // Another station draws a number from the counter open as OTHER.
    void otherDraws()
    {
        // Draws as a real station does: lock, read, add one, commit, unlock. The commit comes
        // before the unlock so that whoever locks next reads the new number. The caller must have
        // opened OTHER on the counter table.
        ASSERT_TRUE(NeRLock(Value("OTHER")));
        EXPECT_TRUE(area("OTHER").fieldPut(1, Value(area("OTHER").fieldGet(1).toNum() + 1)));
        ASSERT_TRUE(area("OTHER").commit());
        NeUnlock(Value("OTHER"));
    }
    void openKunden()
    {
        std::string path = create("Kunden", kKunden);
        // The identities are written directly and do not touch the counter; the stamp fields
        // behind them stay blank.
        fill(path, {{Value("K1"), Value("Anna"), Value("Aachen"), Value("0000000001")},
                    {Value("K2"), Value("Bert"), Value("Bonn"), Value("0000000002")},
                    {Value("K3"), Value("Cleo"), Value("Celle"), Value("0000000003")}});
        ASSERT_TRUE(NeUse(Value("Kunden"), Value("K")));
    }

private:
    std::mutex historyMutex_;
    std::vector<HistoryEntry> history_;
};

// With the counter at 41 the append must draw 42, write it with leading zeros to ten digits and
// leave 42 in the counter table.
TEST_F(RecordsTest, AppendStampsAndDrawsTheNextIdentity)
{
    createCounter(41);
    create("Kunden", kKunden);
    ASSERT_TRUE(NeUse(Value("Kunden"), Value("K")));
    dbe::DbSelectArea("K");
    // The appended area is also the selected one; its number is kept to show that work on the
    // counter table does not leave another area selected.
    int selected = dbe::Select();
    xb::Date today = xb::Date::today();

    // After the alias come the message, the time to keep trying, the wish for a history entry and
    // the wish for an identity. NIL takes the default; here only the history entry is asked for.
    ASSERT_TRUE(NeAppend(Value("K"), Value(), Value(), Value(true)));
    EXPECT_EQ(dbe::Select(), selected) << "the caller's selection is restored";
    EXPECT_EQ(text("K", "DATAREFNR"), "0000000042");
    EXPECT_EQ(text("K", "NEWUSER").substr(0, 6), "TESTER");
    EXPECT_EQ(area("K").fieldGet(area("K").fieldPos("NEWDATUM")).toDate().toDtos(), today.toDtos());
    EXPECT_EQ(text("K", "NEWZEIT").size(), 8u);
    EXPECT_GE(xb::timeToSeconds(text("K", "NEWZEIT")), 0);
    EXPECT_TRUE(area("K").isLocked(area("K").recNo())) << "the new record stays locked for the caller";
    EXPECT_EQ(counter(), 42);
    EXPECT_EQ(history(), (std::vector<HistoryEntry>{{"K", "N", "angelegt"}}));
    NeUnlock(Value("K"));
}

// An identity needs the field DATAREFNR and a caller who has not passed false. A history entry
// needs the stamped table, the caller's wish and the switch DoDbhistorie together, so only the
// last case gets one.
TEST_F(RecordsTest, StampsAndIdentityOnlyWhereTheTableAndTheCallerWantThem)
{
    struct Case {
        const char* what;
        Structure fields;
        Value dataRef, history;
        bool dbHistorie;
        bool stamped;
        // Two kinds of none: nullptr for a table without the field, "" for a table that has it but
        // must leave it blank.
        const char* identity;  // nullptr: the table has no DATAREFNR
        size_t historyEntries;
    };
    const Case cases[] = {
        {"plain table", {{"NAME", 'C', 10, 0}}, Value(), Value(true), true, false, nullptr, 0},
        {"identity without stamps", {{"NAME", 'C', 10, 0}, {"DATAREFNR", 'C', 10, 0}}, Value(), Value(), true, false,
         "0000000008", 0},
        {"no number asked", kKunden, Value(false), Value(true), true, true, "", 0},
        {"history switched off", kKunden, Value(), Value(true), false, true, "0000000008", 0},
        {"history asked", kKunden, Value(), Value(true), true, true, "0000000008", 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sets the counter to 7 again for each case, so a drawn number is 8 whatever the cases
        // before did.
        createCounter(7);
        // Names T1 to T5 give each case an empty table, on which one append must make exactly one
        // record.
        std::string name = "T" + std::to_string(++n);
        create(name, c.fields);
        ZemDef().set(ZD::DoDbhistorie, c.dbHistorie);
        size_t before = history().size();
        ASSERT_TRUE(NeUse(Value(name), Value("T")));
        ASSERT_TRUE(NeAppend(Value("T"), Value(), Value(), c.history, c.dataRef));
        EXPECT_EQ(area("T").lastRec(), 1u);
        if (c.identity) {
            // Character fields come back padded to their width, so a blank identity is ten spaces
            // and not an empty string.
            EXPECT_EQ(text("T", "DATAREFNR"), std::string(c.identity).empty() ? std::string(10, ' ') : c.identity);
        }
        if (area("T").fieldPos("NEWUSER")) {
            EXPECT_EQ(text("T", "NEWUSER").substr(0, 6), c.stamped ? "TESTER" : "      ");
        }
        // The pointer is tested before the character behind it. Only a case that expects a number
        // moves the counter from 7 to 8.
        EXPECT_EQ(counter(), c.identity && *c.identity ? 8 : 7);
        // The list grows over all cases, so only the difference since the start of this case
        // counts.
        EXPECT_EQ(history().size() - before, c.historyEntries);
        NeUse(Value(), Value("T"));
    }
}

TEST_F(RecordsTest, BusyCounterFailsTheAppendAndWritesNothing)
{
    createCounter(5);
    create("Kunden", kKunden);
    // A second area on the counter table plays the other station; while it holds the record lock
    // no number can be drawn.
    ASSERT_TRUE(NeUse(Value("DataRef"), Value("HOLD"), Value("D")));
    ASSERT_TRUE(NeRLock(Value("HOLD")));
    ASSERT_TRUE(NeUse(Value("Kunden"), Value("K")));

    for (double netDelay : {10.0, 0.0}) {
        SCOPED_TRACE(netDelay);
        ZemDef().set(ZD::NetDelay, netDelay);  // 0 would wait forever without the bound on the counter
        clearShown();
        EXPECT_FALSE(NeAppend(Value("K")));
        EXPECT_EQ(shown(), std::vector<int>{msg::NoDataRef});
        EXPECT_EQ(area("K").lastRec(), 0u) << "no record without its identity";
        clearShown();
        // The same refusal with messages switched off: false as the second argument silences the
        // box but not the failure.
        EXPECT_FALSE(NeAppend(Value("K"), Value(false)));
        EXPECT_TRUE(shown().empty());
    }
    NeUnlock(Value("HOLD"));
    // Four refused appends have used up nothing: the counter still stands at 5, and the first
    // success gets 6.
    EXPECT_TRUE(NeAppend(Value("K")));
    EXPECT_EQ(text("K", "DATAREFNR"), "0000000006");
}

// A table whose appends wait for another process's lock must not hold the counter meanwhile: appends
// to every other table go on at once.
TEST_F(RecordsTest, WaitingAppendLeavesTheCounterToOtherTables)
{
    createCounter(5);
    create("Kunden", kKunden);
    create("Busy", kKunden);
    ASSERT_TRUE(NeUse(Value("Busy"), Value("HOLD")));
    // Locks the whole table, so an append to Busy has to wait although the counter is free.
    ASSERT_TRUE(NeFLock(Value("HOLD")));
    // Starts as true so that a thread which never reaches its append fails the check at the end
    // instead of passing it by accident.
    std::atomic<bool> waiting{false}, busyAppended{true};
    std::thread other([&] {
        if (NeUse(Value("Busy"), Value("B"))) {
            waiting = true;
            busyAppended = NeAppend(Value("B"), Value(false), Value(2));  // tries for two seconds
            NeUse(Value(), Value("B"));
        }
        // Also set when the table could not be opened; otherwise the loop in the main thread would
        // never end.
        waiting = true;
    });
    while (!waiting)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The flag is set just before the append begins, so this pause lets the other thread get into
    // its waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(NeUse(Value("Kunden"), Value("K")));
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(NeAppend(Value("K"), Value(false)));
    // The other append tries for two seconds and the wait for the counter is only 200 ms here. Had
    // the waiting thread kept the counter locked, this append would fail or come too late.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    other.join();
    EXPECT_FALSE(busyAppended);
    EXPECT_EQ(text("K", "DATAREFNR"), "0000000006");
    EXPECT_EQ(counter(), 6) << "the failed append drew no number";
    NeUnlock(Value("HOLD"));
}

// A counter table that does not exist is treated otherwise than a busy one: the record is appended
// with a blank identity and the user is told, where a busy counter refuses the append.
TEST_F(RecordsTest, MissingCounterTableAppendsWithoutIdentity)
{
    create("Kunden", kKunden);
    ASSERT_TRUE(NeUse(Value("Kunden"), Value("K")));
    clearShown();
    EXPECT_TRUE(NeAppend(Value("K")));
    EXPECT_EQ(area("K").lastRec(), 1u);
    EXPECT_EQ(text("K", "DATAREFNR"), std::string(10, ' '));
    std::vector<int> s = shown();
    EXPECT_EQ(s.back(), msg::NoDataRef);
}

// A run's hold keeps the counter open, but each draw still waits for its lock and writes nothing without
// it; the counter is closed with the last hold.
TEST_F(RecordsTest, AHeldCounterIsDrawnUnderItsLockAndClosedWithTheHold)
{
    createCounter(5);
    create("Kunden", kKunden);
    ASSERT_TRUE(NeUse(Value("Kunden"), Value("K")));
    ASSERT_TRUE(NeUse(Value("DataRef"), Value("HOLD"), Value("D")));
    dbe::DbSelectArea("K");
    {
        // Holds nest on a thread. The inner one ends first and must leave the counter open for the
        // outer one, which the check for NEDATAREF after the inner block shows.
        DataRefHold run;
        {
            DataRefHold nested;
            ASSERT_TRUE(NeAppend(Value("K")));
            EXPECT_EQ(text("K", "DATAREFNR"), "0000000006");
            NeUnlock(Value("K"));
        }
        EXPECT_EQ(dbe::Alias(), "K") << "the selected area stays";
        ASSERT_NE(dbe::areaByAlias("NEDATAREF"), nullptr) << "open while a hold lives";
        // Another station draws meanwhile: the held counter reads it under its lock.
        ASSERT_TRUE(NeRLock(Value("HOLD")));
        clearShown();
        // An open counter is not a locked one: with the lock in other hands the append is refused
        // as without a hold, and the table keeps its one record.
        EXPECT_FALSE(NeAppend(Value("K"), Value(false)));
        EXPECT_EQ(area("K").lastRec(), 1u) << "no record without its identity";
        // The other station jumps to 20. The next identity must be 21, which proves that the held
        // counter reads the number again under its lock; a remembered 6 would give 7.
        EXPECT_TRUE(area("HOLD").fieldPut(1, Value(20.0)));
        ASSERT_TRUE(area("HOLD").commit());
        NeUnlock(Value("HOLD"));
        ASSERT_TRUE(NeAppend(Value("K")));
        EXPECT_EQ(text("K", "DATAREFNR"), "0000000021");
        NeUnlock(Value("K"));
        // A counter opened on the thread meanwhile uses the held one and leaves it open.
        {
            // Draws 22 after the append's 21, so both work on the same counter. Its end must not
            // close the area that belongs to the hold.
            DataRefCounter own;
            ASSERT_TRUE(own.open());
            ASSERT_TRUE(own.lock());
            EXPECT_EQ(own.draw(), 22);
            own.unlock();
        }
        ASSERT_NE(dbe::areaByAlias("NEDATAREF"), nullptr);
    }
    // The last hold is gone and so is the area. Numbers drawn under a hold without a block are all
    // used, so the counter stays at 22.
    EXPECT_EQ(dbe::areaByAlias("NEDATAREF"), nullptr);
    EXPECT_EQ(counter(), 22);
}

// A hold with a block takes that many identities with one counter write and gives them in turn; another
// station drawing meanwhile gets the numbers past the block. The rest goes back with the hold unless
// someone has drawn after it.
TEST_F(RecordsTest, AHoldWithABlockGivesItsIdentitiesInTurnAndReturnsTheRest)
{
    createCounter(5);
    create("Kunden", kKunden);
    ASSERT_TRUE(NeUse(Value("Kunden"), Value("K")));
    ASSERT_TRUE(NeUse(Value("DataRef"), Value("OTHER"), Value("D")));
    dbe::DbSelectArea("K");
    {
        // From 5, a block of four takes 6 to 9 and writes 9 to the counter at once. The appends
        // that follow are served from the block without moving the counter.
        DataRefHold run(4);
        EXPECT_EQ(appended(), "0000000006");
        EXPECT_EQ(counter(), 9) << "four taken at once";
        EXPECT_EQ(appended(), "0000000007");
        EXPECT_EQ(appended(), "0000000008");
        // The other station takes 10 while 9 is still unused in the block. This run gives 9 next,
        // then needs a new block, which can only begin at 11 and sets the counter to 14.
        otherDraws();
        EXPECT_EQ(counter(), 10);
        EXPECT_EQ(appended(), "0000000009");
        EXPECT_EQ(appended(), "0000000011") << "the next block begins past the other station's number";
        EXPECT_EQ(counter(), 14);
    }
    // Of the block 11 to 14 only 11 was used and the counter still showed the block's end, so it
    // can be set back from 14 to 11.
    EXPECT_EQ(counter(), 11) << "the three not given go back";
    {
        DataRefHold run(4);
        EXPECT_EQ(appended(), "0000000012");
        // The block was 12 to 15, the other station now holds 16. Setting the counter back to 12
        // would hand out 16 a second time later, so 13 to 15 are given up.
        otherDraws();
    }
    EXPECT_EQ(counter(), 16) << "drawn after the block: its rest stays a gap";
    EXPECT_EQ(dbe::areaByAlias("NEDATAREF"), nullptr);
}

// Identities taken alone from a hold (for rows a run numbers itself) come from the block the appends use;
// without a hold there is none.
TEST_F(RecordsTest, IdentitiesTakenFromAHoldShareItsBlock)
{
    createCounter(5);
    create("Kunden", kKunden);
    ASSERT_TRUE(NeUse(Value("Kunden"), Value("K")));
    // Without a hold on this thread there is no block to take from; the empty result tells the
    // caller so, and no number is drawn.
    EXPECT_EQ(DataRefHold::take(), std::nullopt);
    {
        DataRefHold run(4);
        // In numbers: take gives 6, the append 7, the next two takes 8 and 9. The block is then
        // empty, so the following take draws 10 to 13 and the counter goes from 9 to 13.
        EXPECT_EQ(DataRefHold::take(), 6);
        EXPECT_EQ(counter(), 9) << "four taken at once";
        ASSERT_TRUE(NeAppend(Value("K")));
        EXPECT_EQ(text("K", "DATAREFNR"), "0000000007");
        NeUnlock(Value("K"));
        EXPECT_EQ(DataRefHold::take(), 8);
        EXPECT_EQ(DataRefHold::take(), 9);
        EXPECT_EQ(DataRefHold::take(), 10);
        EXPECT_EQ(counter(), 13);
    }
    // 11, 12 and 13 were not used and nobody drew after them, so the counter returns to the last
    // number given, 10.
    EXPECT_EQ(counter(), 10) << "the three not given go back";
}

// Holds that keep their rest (payments posted one at a time): the block drawn by the first serves the next
// ones without opening the counter, another station's draws meanwhile take numbers past it, and the rest
// is never given back; a plain hold takes no part of it.
TEST_F(RecordsTest, AKeptRestServesTheNextHoldsWithoutTheCounter)
{
    createCounter(5);
    create("Kunden", kKunden);
    ASSERT_TRUE(NeUse(Value("Kunden"), Value("K")));
    ASSERT_TRUE(NeUse(Value("DataRef"), Value("OTHER"), Value("D")));
    dbe::DbSelectArea("K");
    {
        // The second argument keeps what is left of the block for later holds. Such a hold opens
        // the counter only when it needs a number, so a hold that finds enough left over never
        // touches the table.
        DataRefHold one(3, true);
        EXPECT_EQ(dbe::areaByAlias("NEDATAREF"), nullptr) << "opened only when an identity is needed";
        EXPECT_EQ(appended(), "0000000006");
        EXPECT_EQ(counter(), 8) << "three taken at once";
    }
    EXPECT_EQ(counter(), 8) << "the rest is kept, not given back";
    // Takes 9, past the block 6 to 8. The plain hold below therefore gets 10, although 7 and 8 are
    // still waiting for holds that share the kept rest.
    otherDraws();
    {
        DataRefHold plain;
        EXPECT_EQ(appended(), "0000000010") << "a plain hold draws for itself";
    }
    // Each hold in the loop uses one kept number, 7 and then 8; the counter table stays closed
    // throughout.
    for (const char* expected : {"0000000007", "0000000008"}) {
        DataRefHold next(3, true);
        EXPECT_EQ(appended(), expected);
        EXPECT_EQ(dbe::areaByAlias("NEDATAREF"), nullptr) << "the kept block needs no counter";
    }
    {
        // The rest is used up and the counter stands at 10, so a new block 11 to 13 is drawn and
        // 13 is written.
        DataRefHold last(3, true);
        EXPECT_EQ(appended(), "0000000011") << "the next block begins past the other station's numbers";
        EXPECT_EQ(counter(), 13);
    }
    EXPECT_EQ(dbe::areaByAlias("NEDATAREF"), nullptr);
}

// Four processes of two threads each append 1,000 records, one thread of each under a hold of the counter:
// the identities are 1 to 8,000, each once.
TEST_F(RecordsTest, ConcurrentAppendsGetDistinctGapFreeIdentities)
{
    constexpr int kProcesses = 4, kThreads = 2, kAppends = 1000;
    createCounter(0);
    create("Orders", audited({{"NR", 'N', 6, 0}}));
    // Eight threads queue for one counter record, so the short wait of the fixture would make
    // appends fail that are merely late. The children inherit the longer one through the fork.
    setDataRefWait(std::chrono::seconds(60));
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // The processes are forked before this test starts any thread; each child starts its
        // threads itself, so no child begins with a copy of a lock held by a thread it does not
        // have.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::atomic<int> failed{0};
            auto worker = [&](bool held) {
                // An optional, because only one thread of each process takes a hold. Being the
                // worker's first local, it lives until the worker returns and so covers all its
                // appends.
                std::optional<DataRefHold> hold;
                if (held)
                    hold.emplace();
                if (!NeUse(Value("Orders"), Value("O"))) {
                    // Counted as a loss of all its appends, so a table that cannot be opened makes
                    // the child fail.
                    failed += kAppends;
                    return;
                }
                for (int i = 0; i < kAppends; ++i) {
                    if (!NeAppend(Value("O"), Value(), Value(0))) {
                        failed++;
                        continue;
                    }
                    // Committed while the lock is still held, so the row is in the file before
                    // another station may lock it.
                    EXPECT_TRUE(NeCommit(Value("O")));
                    NeUnlock(Value("O"));
                }
                NeUse(Value(), Value("O"));
            };
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back(worker, t == 0);
            for (auto& t : threads)
                t.join();
            // Leaves at once with the result as exit code. A normal return would carry on with the
            // remaining tests and the parent's cleanup in the child.
            _exit(failed == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    // The parent waits for all children before it reads the table, so the count below is final.
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an append failed in a child";
    }

    constexpr int kTotal = kProcesses * kThreads * kAppends;
    ASSERT_TRUE(NeUse(Value("Orders"), Value("O")));
    EXPECT_EQ(area("O").lastRec(), uint32_t(kTotal));
    std::set<long> seen;
    for (uint32_t r = 1; r <= area("O").lastRec(); ++r) {
        area("O").goTo(r);
        std::string id = text("O", "DATAREFNR");
        // The set refuses a number it already has, which is how a duplicate is found. With 8,000
        // different numbers, the smallest 1 and the largest 8,000, there is no room for a gap.
        EXPECT_TRUE(seen.insert(std::stol(id)).second) << "duplicate identity " << id;
    }
    ASSERT_EQ(seen.size(), size_t(kTotal));
    EXPECT_EQ(*seen.begin(), 1);
    EXPECT_EQ(*seen.rbegin(), kTotal) << "gap-free";
    EXPECT_EQ(counter(), kTotal);
}

TEST_F(RecordsTest, DeleteCopiesIntoTheArchiveAndMovesOn)
{
    createCounter(100);
    openKunden();
    // The archive needs the fields of its table plus three for who deleted the record and when.
    Structure archiveFields = kKunden;
    archiveFields.push_back({"DELETUSER", 'C', 25, 0});
    archiveFields.push_back({"DELETDATE", 'D', 8, 0});
    archiveFields.push_back({"DELETTIME", 'C', 8, 0});
    std::string archivePath = GenFname("Kunden", Value("M"), Value("D"), true);
    ASSERT_TRUE(dbe::DbCreate(archivePath, archiveFields));

    // A user other than the fixture's TESTER, so the stamps in the archive show who made the
    // deletion.
    ZemDef().set(ZD::User, "LOESCHER");
    dbe::DbSelectArea("K");
    dbe::DbGoto(2);
    int selected = dbe::Select();
    clearShown();
    // The second argument is the question or message, the third whether to move on to the next
    // record, the last the table name, which switches on the archive copy and the history entry.
    ASSERT_TRUE(NeDelete(Value("K"), Value(), Value(), Value(), Value("Kunden")));
    EXPECT_EQ(shown(), std::vector<int>{msg::DeleteQuestion});
    EXPECT_EQ(dbe::Select(), selected);
    EXPECT_EQ(area("K").recNo(), 3u) << "on the record that followed";
    EXPECT_TRUE(area("K").lockedRecords().empty());
    EXPECT_EQ(history(), (std::vector<HistoryEntry>{{"K", "L", "gelöscht"}}));

    ASSERT_TRUE(NeUse(Value(archivePath), Value("A")));
    ASSERT_EQ(area("A").lastRec(), 1u);
    area("A").goTo(1);
    EXPECT_EQ(text("A", "KUNR").substr(0, 2), "K2");
    EXPECT_EQ(text("A", "NAME").substr(0, 4), "Bert");
    // The archive row takes over the identity of the deleted record, so the two can be matched;
    // its NEWUSER and delete stamps are new.
    EXPECT_EQ(text("A", "DATAREFNR"), "0000000002") << "the deleted record keeps its identity";
    EXPECT_EQ(text("A", "NEWUSER").substr(0, 8), "LOESCHER");
    EXPECT_EQ(text("A", "DELETUSER").substr(0, 8), "LOESCHER");
    EXPECT_EQ(area("A").fieldGet(area("A").fieldPos("DELETDATE")).toDate().toDtos(), xb::Date::today().toDtos());
    EXPECT_EQ(text("A", "CHANGEUSER"), std::string(25, ' '));
    EXPECT_EQ(counter(), 100) << "the archive row draws no identity";

    // Reads the record through a second area, so the mark must be in the table and not only in the
    // area that deleted it.
    ASSERT_TRUE(NeUse(Value("Kunden"), Value("V")));
    area("V").goTo(2);
    EXPECT_TRUE(area("V").deleted()) << "the deletion is committed";
}

// Gives a table's structure the three delete fields, the form an archive must have to take a copy
// with its delete stamps.
Structure archived(Structure fields)
{
    fields.push_back({"DELETUSER", 'C', 25, 0});
    fields.push_back({"DELETDATE", 'D', 8, 0});
    fields.push_back({"DELETTIME", 'C', 8, 0});
    return fields;
}

// "NAME|DATAREFNR" of every record of a table file, deleted ones with "*".
std::vector<std::string> rows(const std::string& path)
{
    std::vector<std::string> out;
    xb::ErrorRef err;
    // Opened apart from the named areas, so looking at the file moves no record pointer and frees
    // no lock of the test. A file that cannot be opened gives one telling row, which shows up in
    // the failed comparison.
    auto wa = dbe::WorkArea::open({path, "", true, true}, err);
    if (!wa)
        return {"cannot open"};
    for (uint32_t r = 1; r <= wa->lastRec(); ++r) {
        wa->goTo(r);
        out.push_back((wa->deleted() ? "*" : "") + xb::trimBlanks(wa->fieldGet(wa->fieldPos("NAME")).toStr()) + "|" +
                      wa->fieldGet(wa->fieldPos("DATAREFNR")).toStr());
    }
    return out;
}

// Every directory kind keeps the archive beside its table, where the dictionary makes it.
TEST_F(RecordsTest, DeleteArchivesBesideTheTableInEveryDirectoryKind)
{
    ZemDef().set(ZD::Gruppe, "G0001");
    for (const char* kind : {"M", "D", "S", "C", "G"}) {
        SCOPED_TRACE(kind);
        const std::string name = std::string("Tab") + kind;
        const std::string path = create(name, kKunden, kind);
        fill(path, {{Value("K1"), Value("Anna"), Value("Aachen"), Value("0000000011")},
                    {Value("K2"), Value("Bert"), Value("Bonn"), Value("0000000012")}});
        const std::string archive = deletedArchivePath(path);
        // The path derived from the table's path and the one derived from its name and kind must
        // agree; otherwise a deletion would look for its archive elsewhere than where the archive
        // was made.
        EXPECT_EQ(archive, GenFname(name, Value(kind), Value(), true));
        // The archive's directory may not exist yet, and creating the table needs it.
        std::filesystem::create_directories(std::filesystem::path(archive).parent_path());
        ASSERT_TRUE(dbe::DbCreate(archive, archived(kKunden)));

        ASSERT_TRUE(NeUse(Value(name), Value("T"), Value(kind)));
        dbe::DbGoto(2);
        clearShown();
        ASSERT_TRUE(NeDelete(Value("T"), Value(false), Value(), Value(), Value(name)));
        EXPECT_TRUE(shown().empty());
        NeUse(Value(), Value("T"));
        EXPECT_EQ(rows(path), (std::vector<std::string>{"Anna|0000000011", "*Bert|0000000012"}));
        EXPECT_EQ(rows(archive), (std::vector<std::string>{"Bert|0000000012"}));
    }
    // One entry for each of the five kinds; asking without a message does not suppress the
    // history.
    EXPECT_EQ(history().size(), 5u);
}

// Counts the areas in use from 1 to 255. Tests compare two counts, so a file opened in the
// background and not closed shows as a difference.
int openAreas()
{
    int n = 0;
    for (int i = 1; i <= 255; ++i)
        n += dbe::areaAt(i) != nullptr;
    return n;
}

// Under a hold (a posting run) a deleted-records archive is opened once for all deletions: each copy is
// written with its deletion, one that must be taken back (the next table's archive is missing) is taken
// back in the kept area, and the hold's end closes it.
TEST_F(RecordsTest, AHoldKeepsTheDeletedArchiveOpenForTheNextDeletion)
{
    createCounter(0);
    openKunden();
    const std::string archive = GenFname("Kunden", Value("M"), Value("D"), true);
    ASSERT_TRUE(dbe::DbCreate(archive, archived(kKunden)));
    // Orte gets no archive on purpose, so that a deletion which includes it must fail at its copy.
    create("Orte", kKunden);
    ASSERT_TRUE(NeUse(Value("Orte"), Value("O")));
    ASSERT_TRUE(NeAppend(Value("O"), Value(false)));
    NeUnlock(Value("O"));
    const int before = openAreas();
    {
        DataRefHold run;
        // Counted after the hold has begun, so whatever the hold itself opens is not mistaken for
        // the archive.
        const int held = openAreas();
        dbe::DbSelectArea("K");
        dbe::DbGoto(1);
        ASSERT_TRUE(NeDelete(Value("K"), Value(false), Value(), Value(), Value("Kunden")));
        EXPECT_EQ(openAreas(), held + 1) << "the archive stays open";
        EXPECT_EQ(rows(archive), std::vector<std::string>{"Anna|0000000001"});
        dbe::DbGoto(3);
        ASSERT_TRUE(NeDelete(Value("K"), Value(false), Value(), Value(), Value("Kunden")));
        EXPECT_EQ(openAreas(), held + 1) << "and is not opened again";
        EXPECT_EQ(rows(archive), (std::vector<std::string>{"Anna|0000000001", "Cleo|0000000003"}));
        dbe::DbGoto(2);
        clearShown();
        // Deletes from both tables in one call. The copy of Bert is written first, then the one
        // for Orte fails, so nothing may be deleted and the copy already written gets its deletion
        // mark.
        EXPECT_FALSE(NeDelete(Value::array({Value("K"), Value("O")}), Value(false), Value(), Value(), Value("Kunden")));
        EXPECT_EQ(rows(archive), (std::vector<std::string>{"Anna|0000000001", "Cleo|0000000003", "*Bert|0000000002"}))
            << "the copy of a deletion that did not happen is taken back";
    }
    // Back to the count before the hold, so the archive and everything else the hold opened are
    // closed.
    EXPECT_EQ(openAreas(), before);
    EXPECT_EQ(rows(GenFname("Kunden")),
              (std::vector<std::string>{"*Anna|0000000001", "Bert|0000000002", "*Cleo|0000000003"}));
}

// No archive copy, no deletion: the record stays, the user is told why, and no history entry is written.
TEST_F(RecordsTest, ADeletionWhoseArchiveCopyFailsKeepsTheRecord)
{
    openKunden();
    std::filesystem::create_directories(std::filesystem::path(GenFname("RunError", Value("C"))).parent_path());
    // The event log must exist beforehand, because the refusals are expected to leave their
    // reasons in it.
    ASSERT_TRUE(RunErrorCreate());
    const std::string archive = GenFname("Kunden", Value("M"), Value("D"), true);
    // Limits the wait for a lock to half a second, so the case with the locked archive ends soon.
    ZemDef().set(ZD::NetDelay, 0.5);
    struct Case {
        const char* what;
        // arrange puts an obstacle in the way of the copy and release takes it away. The cases
        // rely on their order: the first needs the archive missing, the second creates it, the
        // third uses that file again and the last replaces it.
        std::function<void()> arrange, release;
        std::vector<int> messages;
    };
    const Case cases[] = {
        {"archive missing", [] {}, [] {}, {msg::ArchiveCopyFailed}},
        {"archive held exclusively elsewhere",
         [&] {
             ASSERT_TRUE(dbe::DbCreate(archive, archived(kKunden)));
             // The sixth argument opens the archive exclusively, so the deletion cannot open it at
             // all; in the next case it can, but does not get a lock.
             ASSERT_TRUE(NeUse(Value(archive), Value("HOLD"), Value(), Value(), Value(), Value(true)));
         },
         [] { NeUse(Value(), Value("HOLD")); }, {msg::ArchiveCopyFailed}},
        {"archive locked past the wait",
         [&] {
             ASSERT_TRUE(NeUse(Value(archive), Value("HOLD")));
             ASSERT_TRUE(NeFLock(Value("HOLD")));
         },
         [] { NeUse(Value(), Value("HOLD")); }, {msg::ArchiveCopyFailed}},
        {"archive damaged",
         [&] {
             std::filesystem::remove(archive);
             // A few bytes of text in place of a table. Opening it fails with a message of its
             // own, so two messages follow the question here.
             std::FILE* f = std::fopen(archive.c_str(), "wb");
             std::fputs("kein DBF", f);
             std::fclose(f);
         },
         [&] { std::filesystem::remove(archive); }, {msg::OpenError, msg::ArchiveCopyFailed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        dbe::DbSelectArea("K");
        dbe::DbGoto(2);
        clearShown();
        EXPECT_FALSE(NeDelete(Value("K"), Value(), Value(), Value(), Value("Kunden")));
        // The question comes first in every case: the user has agreed before the copy is tried.
        std::vector<int> expected{msg::DeleteQuestion};
        expected.insert(expected.end(), c.messages.begin(), c.messages.end());
        EXPECT_EQ(shown(), expected);
        EXPECT_EQ(area("K").recNo(), 2u);
        EXPECT_TRUE(area("K").lockedRecords().empty());
        // The obstacle goes first, because a file held exclusively could not be read for the
        // checks below.
        c.release();
        EXPECT_EQ(rows(GenFname("Kunden")), (std::vector<std::string>{"Anna|0000000001", "Bert|0000000002",
                                                                      "Cleo|0000000003"}));
        if (std::filesystem::exists(archive)) {
            EXPECT_EQ(rows(archive), std::vector<std::string>{}) << "no half archive row left";
        }
    }
    EXPECT_TRUE(history().empty());
    // Each refusal is in the event log with its reason.
    ASSERT_TRUE(NeUse(Value("RunError"), Value("RE"), Value("C")));
    // Each of the four cases has written at least one row; an exact count would depend on the
    // length of the reasons.
    EXPECT_GE(area("RE").lastRec(), std::size(cases)) << "(a long reason goes on in a further row)";
    area("RE").goTo(1);
    EXPECT_EQ(text("RE", "DURCHF").rfind("Nicht gelöscht (K): die Löschhistorie ", 0), 0u) << text("RE", "DURCHF");
    NeUse(Value(), Value("RE"));

    // Without the deletion history nothing needs copying.
    ZemDef().set(ZD::DoDelhistorie, false);
    // The last case removed the archive file, so this deletion succeeds only because the switch
    // makes the copy needless.
    dbe::DbSelectArea("K");
    dbe::DbGoto(2);
    ASSERT_TRUE(NeDelete(Value("K"), Value(false), Value(), Value(), Value("Kunden")));
    EXPECT_TRUE(history().empty()) << "archive and history switched off";
}

TEST_F(RecordsTest, DeleteQuestionLocksAndTargets)
{
    openKunden();
    // A second area on the same table is the rival; its record lock stands in the way of K
    // although both belong to one process.
    ASSERT_TRUE(NeUse(Value("Kunden"), Value("R")));

    struct Case {
        const char* what;
        // NIL asks the standard question, a number asks that question instead, and false asks
        // nothing and also silences the message about a failed lock.
        Value mess;
        bool answer;
        bool rivalLocks;
        bool deleted;
        std::vector<int> messages;
    };
    // All cases use record 1, so the one that really deletes it has to be the last.
    const Case cases[] = {
        {"declined", Value(), false, false, false, {msg::DeleteQuestion}},
        {"own question", Value(4711), false, false, false, {4711}},
        {"locked elsewhere", Value(), true, true, false, {msg::DeleteQuestion, msg::DeleteLockFailed}},
        {"locked elsewhere, silent", Value(false), true, true, false, {}},
        {"unasked", Value(false), true, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dbe::DbSelectArea("R");
        dbe::DbGoto(1);
        if (c.rivalLocks) {
            ASSERT_TRUE(NeRLock(Value("R")));
        }
        dbe::DbSelectArea("K");
        dbe::DbGoto(1);
        answer(c.answer);
        clearShown();
        EXPECT_EQ(NeDelete(Value("K"), c.mess, Value(), Value(1)), c.deleted);
        EXPECT_EQ(shown(), c.messages);
        // A successful deletion has moved the area away from the record, so it is brought back
        // before its mark is read.
        area("K").goTo(1);
        EXPECT_EQ(area("K").deleted(), c.deleted);
        NeUnlock(Value("R"));
    }
    EXPECT_TRUE(history().empty()) << "no file name: no archive and no history";
}

TEST_F(RecordsTest, TheDeleteQuestionNamesTheRecordByItsKeyFields)
{
    openKunden();
    struct Case {
        const char* what;
        const char* key;  // the controlling order's key; none: no order
        // 0 is no record number; it stands for a position behind the last record.
        uint32_t rec;
        std::string naming;
    };
    // The second key names KUNR twice and NAME within UPPER. The record is still named K2 / Bert:
    // each field once, and with its stored value instead of the upper-case one. The case without
    // an order must come first, as the orders created later stay in focus.
    const Case cases[] = {
        {"no order: the record number", nullptr, 2, "Nr. 2"},
        {"each field of the key once, in key order", "KUNR+UPPER(NAME)+KUNR", 2, "\"K2 / Bert\""},
        {"a field outside the key is not named", "ORT", 3, "\"Celle\""},
        {"end of file: nothing", "ORT", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.key) {
            dbe::OrderCreateSpec order;
            // The index of the case makes the tag, T1 to T3, so the orders created on the same
            // area do not clash.
            order.tag = "T" + std::to_string(&c - cases);
            order.keyText = c.key;
            dbe::OrderLayer& layer = dbe::OrderLayer::ensure(area("K"));
            ASSERT_TRUE(layer.create(area("K"), order)) << (layer.error() ? layer.error()->message() : "");
            ASSERT_TRUE(layer.setFocus(area("K"), layer.orderByName(order.tag)));
        }
        if (c.rec) {
            area("K").goTo(c.rec);
        } else {
            area("K").goBottom();
            // One step beyond the last record puts the area at the end of file, where there is
            // nothing to name.
            area("K").skip(1);
        }
        EXPECT_EQ(recordNaming("K"), c.naming);
    }
}

TEST_F(RecordsTest, DeletingTheLastRecordOrWithoutSkipGoesToTheFirst)
{
    openKunden();
    struct Case {
        uint32_t from;
        Value skip;
        uint32_t expected;
    };
    // From record 3 no record follows, so the area goes to the first; from record 2 the false asks
    // for that directly. Without an alias the deletion works on the selected area.
    for (const Case& c : {Case{3, Value(), 1}, Case{2, Value(false), 1}}) {
        SCOPED_TRACE(c.from);
        dbe::DbGoto(c.from);
        ASSERT_TRUE(NeDelete(Value(), Value(false), c.skip));
        EXPECT_EQ(area("K").recNo(), c.expected);
    }
}

TEST_F(RecordsTest, CopyRecLeavesOutIdentityStampsAndNamedFields)
{
    openKunden();
    // The target shares KUNR and NAME with the source and has two fields the source lacks, PLZ and
    // C_NEW, which must come through the copy unchanged.
    std::string target = create("Ziel", audited({{"KUNR", 'C', 6, 0}, {"NAME", 'C', 20, 0}, {"PLZ", 'C', 5, 0},
                                                 {"C_NEW", 'C', 1, 0}}));
    fill(target, {{Value("Z0"), Value("Alt"), Value("12345"), Value("X")}});
    ASSERT_TRUE(NeUse(Value("Ziel"), Value("Z")));
    ASSERT_TRUE(NeRLock(Value("Z")));
    dbe::DbSelectArea("K");
    dbe::DbGoto(2);
    EXPECT_TRUE(area("K").lockRecord(2));
    // Gives the source a creation stamp. Without it the field would be blank on both sides and a
    // wrongly copied stamp would not be seen.
    EXPECT_TRUE(area("K").fieldPut(area("K").fieldPos("NEWUSER"), Value("ANLEGER")));

    struct Case {
        const char* what;
        Value noCopy;
        const char* kunr;
    };
    // Leaving out "Kunr" keeps Z0 and copies Bert; leaving out "name" keeps Alt and copies K2. The
    // names are matched without regard to case, as a single text or as an array.
    for (const Case& c : {Case{"one name", Value("Kunr"), "Z0"}, Case{"array", Value::array({Value("name")}), "K2"}}) {
        SCOPED_TRACE(c.what);
        dbe::DbSelectArea("Z");
        // Undoes the uncommitted copy of the case before, so the second case again starts from Z0
        // and Alt.
        area("Z").rollback();
        ASSERT_TRUE(CopyRec(Value("K"), c.noCopy));
        EXPECT_EQ(text("Z", "KUNR").substr(0, 2), c.kunr);
        EXPECT_EQ(text("Z", "NAME").substr(0, 4), c.noCopy.isString() ? "Bert" : "Alt ");
        EXPECT_EQ(text("Z", "PLZ"), "12345") << "a field the source lacks keeps its value";
        EXPECT_EQ(text("Z", "C_NEW"), "X");
        EXPECT_EQ(text("Z", "DATAREFNR"), std::string(10, ' '));
        EXPECT_EQ(text("Z", "NEWUSER"), std::string(25, ' '));
    }
    area("K").rollback();

    // Record 3 onto the current record 1 of the same table.
    dbe::DbSelectArea("K");
    dbe::DbGoto(1);
    ASSERT_TRUE(NeRLock());
    // Without an alias the source is the selected table itself, here its record 3. The copy must
    // come back to record 1 and leave that record's own identity in place.
    ASSERT_TRUE(CopyRec(Value(), Value(), Value(3)));
    EXPECT_EQ(area("K").recNo(), 1u);
    EXPECT_EQ(text("K", "NAME").substr(0, 4), "Cleo");
    EXPECT_EQ(text("K", "DATAREFNR"), "0000000001");
}

}  // namespace

namespace {

// A process of its own that holds the lock of one record until the pipe it reads from is closed.
class OtherStation {
public:
    OtherStation(const std::string& path, uint32_t recno)
    {
        // Two pipes, one for each direction: over the first the child reports whether it has the
        // lock, over the second it learns that it may end.
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            // Needed for the end of the child: while it kept this end open itself, its read on the
            // pipe would never see the pipe closed.
            close(release[1]);
            xb::ErrorRef err;
            auto wa = dbe::WorkArea::open({path, "OTHER", true, false}, err);
            const char held = wa && wa->goTo(recno) && wa->lockRecord(recno) ? 'L' : '-';
            (void)!write(ready[1], &held, 1);
            // Blocks until the parent closes its end, and holds the lock all that time.
            char c;
            (void)!read(release[0], &c, 1);
            // Ends the child without running the tests or the destructors it copied from the
            // parent; the lock goes with the process.
            _exit(0);
        }
        // With the parent's copy closed, a child that dies before reporting makes the read below
        // return 0 instead of waiting forever, and locked() is then false.
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char c = 0;
        // Waits for the child's report, so once the constructor returns it is settled whether the
        // lock is held.
        locked_ = read(ready[0], &c, 1) == 1 && c == 'L';
        close(ready[0]);
    }
    ~OtherStation()
    {
        // Closing the pipe lets the child end, and waiting for it makes sure that the lock is gone
        // when the destructor returns.
        if (release_ >= 0)
            close(release_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    bool locked() const { return locked_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool locked_ = false;
};

// The rows of the event log: DURCHF|DATEI|BESCHREIB.
std::vector<std::string> eventRows()
{
    std::vector<std::string> out;
    xb::ErrorRef err;
    auto wa = dbe::WorkArea::open({GenFname("RunError", Value("C")), "", true, true}, err);
    // If the log cannot be opened the list stays empty, so tests that expect an entry fail on the
    // count.
    for (uint32_t r = 1; wa && r <= wa->lastRec(); ++r) {
        wa->goTo(r);
        auto field = [&](const char* name) { return xb::trimBlanks(wa->fieldGet(wa->fieldPos(name)).toStr()); };
        out.push_back(field("DURCHF") + "|" + field("DATEI") + "|" + field("BESCHREIB"));
    }
    return out;
}

}  // namespace

// A row begun and given up goes again, deleted on disk; a row that cannot be taken back stays and is named
// in exactly one event-log row (table, record, cause), with nothing shown.
TEST_F(RecordsTest, ARowBegunAndGivenUpIsTakenBackOrNamedInTheEventLog)
{
    createCounter(10);
    openKunden();
    std::filesystem::create_directories(std::filesystem::path(GenFname("RunError", Value("C"))).parent_path());
    ASSERT_TRUE(RunErrorCreate());
    ZemDef().set(ZD::NetDelay, 0.5);
    const std::string path = GenFname("Kunden");
    struct Case {
        const char* what;
        TakeBack how;
        bool unlockFirst;    // the caller's lock was given up before the take-back
        bool otherHolds;     // another process holds the row's lock meanwhile
        bool readOnly;       // the table is open read-only in the area that takes back
        bool taken;
        const char* cause;   // the start of the event log's reason, "" when nothing is logged
    };
    // The third case shows that a lock given up before is no obstacle: the take-back gets it again
    // by itself. It fails only where another process has the lock, or where the area may not
    // write.
    const Case cases[] = {
        {"committed", TakeBack::Commit, false, false, false, true, ""},
        {"written for the caller's commit", TakeBack::Write, false, false, false, true, ""},
        {"its lock given up meanwhile", TakeBack::Commit, true, false, false, true, ""},
        {"locked by another process", TakeBack::Commit, true, true, false, false, "record "},
        {"table open read-only", TakeBack::Commit, false, false, true, false, "table is open read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log grows from case to case; its state before this one is kept to tell the new rows
        // apart.
        const std::vector<std::string> logBefore = eventRows();
        ASSERT_TRUE(NeAppend(Value("K")));
        const uint32_t rec = area("K").recNo();
        ASSERT_TRUE(putFieldValue(area("K"), "NAME", Value("Dora")));
        const std::string id = text("K", "DATAREFNR");
        if (c.unlockFirst)
            NeUnlock(Value("K"));
        // An optional, so the other process exists only in the case that needs it and can be ended
        // before the checks.
        std::optional<OtherStation> other;
        if (c.otherHolds) {
            other.emplace(path, rec);
            ASSERT_TRUE(other->locked());
        }
        const char* alias = "K";
        if (c.readOnly) {
            // K gives up its lock first, so that the only obstacle left is the area opened
            // read-only, which the seventh argument asks for.
            NeUnlock(Value("K"));
            ASSERT_TRUE(NeUse(Value("Kunden"), Value("RO"), Value(), Value(), Value(), Value(), Value(true)));
            area("RO").goTo(rec);
            alias = "RO";
        }
        clearShown();
        EXPECT_EQ(takeBackRow(area(alias), c.how), c.taken);
        EXPECT_TRUE(shown().empty()) << "no box: the failure before has said so";
        // Locked afterwards only if K still held the lock beforehand. A lock that the take-back
        // took for itself must be given up again.
        EXPECT_EQ(area(alias).isLocked(rec), !c.unlockFirst && !c.readOnly)
            << "the caller's locks stay as they were";
        other.reset();
        NeUnlock(Value("K"));
        if (c.readOnly)
            NeUse(Value(), Value("RO"));
        // Records count from 1 and the list from 0. A row taken back keeps its name and identity
        // and only gains the mark; one that failed stands there unmarked.
        EXPECT_EQ(rows(path).at(rec - 1), (c.taken ? "*Dora|" : "Dora|") + id);
        std::vector<std::string> logged = eventRows();
        // Drops the rows logged before this case, so that exactly one row, or none, must remain.
        logged.erase(logged.begin(), logged.begin() + long(logBefore.size()));
        if (!*c.cause) {
            EXPECT_TRUE(logged.empty()) << logged.front();
            continue;
        }
        ASSERT_EQ(logged.size(), 1u);
        // A search from the back that may only match at position 0 is a test for the beginning;
        // the end of the reason is left open.
        EXPECT_EQ(logged[0].rfind("Angefangener Satz " + std::to_string(rec) + " in KUNDEN.DBF nicht zurückgenommen|" +
                                      path + "|" + c.cause,
                                  0),
                  0u)
            << logged[0];
    }
}

// The disk refuses the take-back's write (a full disk, here the file size limit): the row is named in the
// event log, which still has room.
TEST_F(RecordsTest, ATakeBackTheDiskRefusesIsNamedInTheEventLog)
{
    const std::string path = create("Notizen", {{"NAME", 'C', 20, 0}, {"TEXT", 'M', 10, 0}});
    std::filesystem::create_directories(std::filesystem::path(GenFname("RunError", Value("C"))).parent_path());
    ASSERT_TRUE(RunErrorCreate());
    ASSERT_TRUE(NeUse(Value("Notizen"), Value("N")));
    ASSERT_TRUE(NeAppend(Value("N")));
    // The long memo text makes the memo file larger than 300,000 bytes, far above the event log,
    // so that a limit can be set which stops the one and not the other.
    ASSERT_TRUE(putFields(area("N"), {{"NAME", Value("Anna")}, {"TEXT", Value(std::string(300000, 'a'))}}));
    ASSERT_TRUE(NeCommit(Value("N")));
    NeUnlock(Value("N"));
    ASSERT_TRUE(NeAppend(Value("N")));
    // This second row is begun but not committed; its memo text is what the take-back would have
    // to write.
    ASSERT_TRUE(putFields(area("N"), {{"NAME", Value("Dora")}, {"TEXT", Value(std::string(100000, 'd'))}}));
    const std::string memo = area("N").memoPath();
    ASSERT_GT(std::filesystem::file_size(memo), 300000u);
    ASSERT_LT(std::filesystem::file_size(GenFname("RunError", Value("C"))), 100000u);

    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Without this the system would end the process with a signal at the first write past the
    // limit; ignored, the write just fails and the code under test sees an error.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = before;
    // The limit is the present size of the memo file: it cannot grow by a byte, while the log,
    // below 100,000 bytes, still can. Only the soft limit is lowered, so it can be raised again.
    full.rlim_cur = rlim_t(std::filesystem::file_size(memo));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    clearShown();
    const bool taken = takeBackRow(area("N"));
    // Limit and signal are put back before the checks, as they hold for the whole process and
    // would affect the tests that follow.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(taken);
    EXPECT_TRUE(shown().empty());
    const std::vector<std::string> logged = eventRows();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("Angefangener Satz 2 in NOTIZEN.DBF nicht zurückgenommen|" + path + "|", 0), 0u)
        << logged[0];
    // The text must go on after the path, so a reason is given; its wording is not fixed here
    // because it comes from the failed write.
    EXPECT_GT(logged[0].size(), ("Angefangener Satz 2 in NOTIZEN.DBF nicht zurückgenommen|" + path + "|").size())
        << "the cause is named";
    NeUnlock(Value("N"));
}
