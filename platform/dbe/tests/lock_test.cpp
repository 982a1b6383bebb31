// Locks between work areas, threads and processes.
#include "dbftestutil.h"
#include "platform/dbe/filelock.h"

#include <atomic>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace xb::dbe {
namespace {

using test::ScratchDir;

// Builds the table through an exclusive open that ends when `wa` goes out of scope, so callers are
// free to open the returned path either way. Every record starts with N at 0, which lets a test
// read a later value of N as a count of the writes made.
std::string counterTable(const ScratchDir& dir, int records)
{
    std::string path = dir.file("locks.dbf");
    EXPECT_TRUE(DbCreate(path, Structure{{"WHO", 'C', 12, 0}, {"N", 'N', 10, 0}}));
    auto wa = test::openTable(path, false);
    for (int i = 0; i < records; ++i) {
        EXPECT_TRUE(wa->append());
        EXPECT_TRUE(wa->fieldPut(2, Value(0)));
    }
    return path;
}

// Plain POSIX record locks belong to the whole process: they would let `b` in beside `a`, and
// closing one descriptor of the file would drop the locks of the others. This test demands that
// each work area owns its locks by itself.
TEST(DbfLocks, AreasExcludeEachOtherAndCloseDropsOnlyTheirOwn)
{
    ScratchDir dir;
    std::string path = counterTable(dir, 3);
    auto a = test::openTable(path);
    auto a2 = test::openTable(path);
    auto b = test::openTable(path);

    a->goTo(1);
    ASSERT_TRUE(a->rlock());
    b->goTo(1);
    EXPECT_FALSE(b->rlock()) << "same process, other area";
    EXPECT_EQ(b->lastError()->genCode, eg::LOCK);
    // Two different refusals: LOCK means another owner has the record, UNLOCKED means this area
    // tried to write without holding a lock at all.
    EXPECT_FALSE(b->fieldPut(2, Value(1))) << "writing needs the lock";
    EXPECT_EQ(b->lastError()->genCode, eg::UNLOCKED);
    // A file lock conflicts with a single record lock of another area; here `a` holds just record
    // 1.
    EXPECT_FALSE(b->flock());

    // Starts as true so that the check below passes only if the thread really ran and was refused.
    // The join comes before the read, so the captured variable is not shared at that moment.
    bool otherThread = true;
    std::thread([&] {
        auto c = test::openTable(path);
        otherThread = c->lockRecord(1);
    }).join();
    EXPECT_FALSE(otherThread) << "another thread";

    ASSERT_TRUE(a2->lockRecord(2));
    a.reset();  // closing one area releases its locks and no other
    EXPECT_TRUE(b->lockRecord(1));
    EXPECT_FALSE(b->lockRecord(2));
    // Record 1 has to be given up here, or the file lock that `a2` asks for next would be refused.
    EXPECT_TRUE(b->unlock());

    ASSERT_TRUE(a2->flock());
    // Nobody locked record 3 by itself; the file lock of `a2` covers it.
    EXPECT_FALSE(b->lockRecord(3));
    EXPECT_FALSE(b->append()) << "the new record lies in the locked range";
    EXPECT_TRUE(b->netError());
    EXPECT_EQ(b->lastRec(), 3u) << "a failed append adds nothing";
    EXPECT_TRUE(a2->append()) << "the holder of the file lock may append";
    a2->unlock();
    // The append by `a2` made record 4, so this one must land on 5. That shows `b` takes the count
    // from the table as it is now, not the 3 it saw before.
    EXPECT_TRUE(b->append());
    EXPECT_EQ(b->recNo(), 5u);
}

TEST(DbfLocks, LockedRecordIsReadAsStoredAndAppendsAreSeen)
{
    ScratchDir dir;
    std::string path = counterTable(dir, 1);
    auto a = test::openTable(path);
    auto b = test::openTable(path);
    // Both areas stand on record 1 before the change, so a value that `a` kept from this moment
    // would show up below as 0 instead of 42.
    a->goTo(1);
    b->goTo(1);
    ASSERT_TRUE(b->rlock());
    EXPECT_TRUE(b->fieldPut(2, Value(42)));
    b->unlock();
    ASSERT_TRUE(a->rlock());
    EXPECT_DOUBLE_EQ(a->fieldGet(2).asNum(), 42) << "read again under the lock";
    a->unlock();

    ASSERT_TRUE(b->append());
    b->unlock();
    EXPECT_EQ(a->lastRec(), 2u);
    a->goBottom();
    EXPECT_EQ(a->recNo(), 2u);
}

// A shared reader reads the file as it is now: records another area appended after the reader opened
// (many pages past the size it first saw) and changes made after its last read.
TEST(DbfLocks, SharedReaderSeesLaterAppendsAndChanges)
{
    ScratchDir dir;
    std::string path = counterTable(dir, 1);
    auto reader = test::openTable(path);
    auto writer = test::openTable(path);
    reader->goTo(1);
    for (int i = 2; i <= 3000; ++i) {
        // An append leaves the new record locked for the writer, which is why the write that
        // follows needs no rlock().
        ASSERT_TRUE(writer->append());
        EXPECT_TRUE(writer->fieldPut(2, Value(i)));
    }
    writer->unlock();
    EXPECT_EQ(reader->lastRec(), 3000u);
    double sum = 0;
    uint32_t seen = 0;
    for (reader->goTop(); !reader->eof(); reader->skip(1), ++seen)
        sum += reader->fieldGet(2).asNum();
    EXPECT_EQ(seen, 3000u);
    // Record 1 keeps its 0 and records 2 to 3000 hold their own number, so the sum is 1 + ... +
    // 3000 less 1, which is 4501499.
    EXPECT_DOUBLE_EQ(sum, 3000.0 * 3001 / 2 - 1);
    // Forward reads by turns with another writer: nothing read before may be served again.
    reader->goTo(2499);
    reader->goTo(2500);
    EXPECT_DOUBLE_EQ(reader->fieldGet(2).asNum(), 2500);
    // The writer changes the record right after the two just read in sequence, the one a
    // read-ahead would already hold with its old value 2501.
    writer->goTo(2501);
    ASSERT_TRUE(writer->rlock());
    EXPECT_TRUE(writer->fieldPut(2, Value(-1)));
    writer->unlock();
    reader->goTo(2501);
    EXPECT_DOUBLE_EQ(reader->fieldGet(2).asNum(), -1);
}

TEST(DbfLocks, ExclusiveOpenIsExclusive)
{
    ScratchDir dir;
    std::string path = counterTable(dir, 1);
    ErrorRef err;
    bool share = false;
    {
        // The shared area lives only in this block; its end frees the table for the exclusive open
        // that follows.
        auto shared = test::openTable(path);
        auto ex = WorkArea::open({path, "", false, false}, err, &share);
        EXPECT_FALSE(ex);
        EXPECT_TRUE(share);
    }
    auto ex = test::openTable(path, false);
    EXPECT_FALSE(WorkArea::open({path, "", true, false}, err, &share));
    EXPECT_TRUE(share);
    // The same refusal through the command-level call: it returns false, sets NetErr() and leaves
    // no table in use.
    EXPECT_FALSE(DbUseArea(true, "", path, "", true));
    EXPECT_TRUE(NetErr());
    EXPECT_FALSE(Used());
}

TEST(DbfLocks, TwoWritersNeverHoldOneRecord)
{
    ScratchDir dir;
    std::string path = counterTable(dir, 2);
    std::atomic<int> holders[2] = {0, 0};
    std::atomic<int> overlaps{0};
    std::atomic<int> granted{0};
    auto worker = [&](int id) {
        auto wa = test::openTable(path);
        for (int i = 0; i < 400; ++i) {
            // Neighbouring threads start on different records and then swap: threads 0 and 2 begin
            // with record 1, threads 1 and 3 with record 2, so both records stay contested.
            uint32_t rec = uint32_t(1 + (i + id) % 2);
            wa->goTo(rec);
            // A refused lock is skipped, not tried again, so the number of increments varies from
            // run to run. The total is therefore compared with `granted` and not with 4 x 400.
            if (!wa->rlock())
                continue;
            // fetch_add returns the count before the addition; anything but 0 means another thread
            // is between its lock and its unlock on this record.
            if (holders[rec - 1].fetch_add(1) != 0)
                ++overlaps;
            EXPECT_TRUE(wa->fieldPut(2, Value(wa->fieldGet(2).asNum() + 1)));
            EXPECT_TRUE(wa->fieldPut(1, Value("t" + std::to_string(id))));
            // The count must go down before the unlock. The other way round, the next thread could
            // rightly get the lock while the count was still 1 and be reported as an overlap.
            holders[rec - 1].fetch_sub(1);
            wa->unlock();
            ++granted;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(worker, t);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(overlaps.load(), 0);
    auto wa = test::openTable(path);
    wa->goTo(1);
    double total = wa->fieldGet(2).asNum();
    wa->goTo(2);
    total += wa->fieldGet(2).asNum();
    EXPECT_EQ(total, granted.load()) << "every increment made under a lock survives";
}

// 4 processes x 2 threads x 2,000 appends: every record present once and intact.
TEST(DbfLocks, ProcessesAndThreadsAppendWithoutLoss)
{
    ScratchDir dir;
    std::string path = dir.file("many.dbf");
    ASSERT_TRUE(DbCreate(path, Structure{{"PROC", 'N', 3, 0}, {"THR", 'N', 3, 0}, {"SEQ", 'N', 6, 0},
                                         {"CHECK", 'C', 20, 0}}));
    constexpr int kProcs = 4, kThreads = 2, kEach = 2000;
    auto tag = [](int p, int t, int s) { return "p" + std::to_string(p) + "t" + std::to_string(t) + "s" + std::to_string(s); };
    std::vector<pid_t> kids;
    for (int p = 0; p < kProcs; ++p) {
        // The work areas and threads are created in the child after the fork, so no open table or
        // running thread of this test is carried across it.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::atomic<bool> ok{true};
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&, t] {
                    ErrorRef err;
                    auto wa = WorkArea::open({path, "", true, false}, err);
                    if (!wa) {
                        std::fprintf(stderr, "open: %s\n", err->description.c_str());
                        ok = false;
                        return;
                    }
                    for (int s = 0; s < kEach && ok; ++s) {
                        bool step = wa->append() && wa->fieldPut(1, Value(p)) && wa->fieldPut(2, Value(t)) &&
                                    wa->fieldPut(3, Value(s)) && wa->fieldPut(4, Value(tag(p, t, s)));
                        if (!step) {
                            std::fprintf(stderr, "append %d/%d/%d: %s\n", p, t, s,
                                         wa->lastError() ? wa->lastError()->description.c_str() : "?");
                            ok = false;
                        }
                    }
                    if (!wa->unlock())
                        ok = false;
                });
            for (auto& th : threads)
                th.join();
            // A failed EXPECT in a child would be recorded only in the child's copy of the test
            // state, so the result travels as the exit code. _exit also keeps the child from
            // running the parent's exit handlers and the rest of the tests.
            _exit(ok ? 0 : 1);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    auto wa = test::openTable(path);
    ASSERT_EQ(wa->lastRec(), uint32_t(kProcs * kThreads * kEach));
    std::set<std::string> seen;
    for (wa->goTop(); !wa->eof(); wa->skip(1)) {
        int p = int(wa->fieldGet(1).asNum()), t = int(wa->fieldGet(2).asNum()), s = int(wa->fieldGet(3).asNum());
        std::string check = wa->fieldGet(4).asStr();
        // The expected text is rebuilt from the three numbers of the same record, so a record
        // mixed from two writers fails. With 4 x 2 x 2000 = 16000 records and no text seen twice,
        // no append has overwritten another.
        std::string want = tag(p, t, s);
        ASSERT_EQ(check.substr(0, want.size()), want) << "record " << wa->recNo();
        ASSERT_TRUE(seen.insert(want).second) << "written twice: " << want;
    }
    EXPECT_EQ(seen.size(), size_t(kProcs * kThreads * kEach));
}

TEST(DbfLocks, KilledHolderLeavesTableUsable)
{
    ScratchDir dir;
    std::string path = counterTable(dir, 2);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ErrorRef err;
        auto wa = WorkArea::open({path, "", true, false}, err);
        // The byte sent below reports that every step here worked. append(false) must leave the
        // earlier lock in place, since the parent then expects record 1 to be held.
        bool ok = wa && wa->goTo(1) && wa->rlock() && wa->lockRecord(2) && wa->append(false);
        char c = ok ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1)
            _exit(1);
        // The child keeps its locks until the kill, which gives it no chance to run any cleanup;
        // only the system can release them.
        for (;;)
            pause();
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    auto wa = test::openTable(path);
    wa->goTo(1);
    EXPECT_FALSE(wa->rlock()) << "the child holds the record";
    kill(pid, SIGKILL);
    // SIGKILL takes effect at some later moment. Once waitpid returns, the child has ended and its
    // descriptors are closed, so the locks tried next cannot meet it any more.
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(wa->rlock());
    EXPECT_TRUE(wa->flock());
    EXPECT_TRUE(wa->append());
    EXPECT_EQ(wa->recNo(), 4u) << "the child's appended record counts";
    close(ready[0]);
    close(ready[1]);
}

// The lock itself: a waiting lock is had only after the holder lets go, also when the holder keeps
// it longer than a waiter naps before it sleeps in the kernel; one that must not wait fails at once;
// and many quick hand-overs between processes never let two hold it.
TEST(DbfLocks, WaitingLockFollowsTheHolderAndNeverOverlaps)
{
    ScratchDir dir;
    const std::string path = dir.file("lock.bin");
    // Eight zero bytes, which the second half of the test reads as a uint64_t counter starting at
    // 0.
    test::writeAll(path, std::string(8, '\0'));
    int held[2], released[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(released), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fd = ::open(path.c_str(), O_RDWR);
        char c = fd >= 0 && lockRange(fd, kHeaderLockOffset, 1, true, false) ? 'y' : 'n';
        if (write(held[1], &c, 1) != 1)
            _exit(1);
        usleep(600000);
        // Written before the unlock, so whoever gets the lock afterwards must find this byte
        // already in the pipe.
        c = 'r';
        if (write(released[1], &c, 1) != 1)
            _exit(1);
        unlockRange(fd, kHeaderLockOffset, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(held[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    int fd = ::open(path.c_str(), O_RDWR);
    int other = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(lockRange(fd, kHeaderLockOffset, 1, false, false)) << "no wait: fails while held";
    ASSERT_TRUE(lockRange(fd, kHeaderLockOffset, 1, true, true));
    // Without blocking, a missing byte makes the read return -1 and the check fail; a blocking
    // read would just wait for the byte and hide a lock granted too early.
    fcntl(released[0], F_SETFL, O_NONBLOCK);
    EXPECT_EQ(read(released[0], &c, 1), 1) << "had before the holder let go";
    EXPECT_FALSE(lockRange(other, kHeaderLockOffset, 1, true, false)) << "another open of this process";
    unlockRange(fd, kHeaderLockOffset, 1);
    EXPECT_TRUE(lockRange(other, kHeaderLockOffset, 1, false, false));
    unlockRange(other, kHeaderLockOffset, 1);
    waitpid(pid, nullptr, 0);

    // Three processes count in the file under the lock.
    constexpr int kProcs = 3, kEach = 3000;
    std::vector<pid_t> kids;
    for (int p = 0; p < kProcs; ++p) {
        pid_t kid = fork();
        ASSERT_GE(kid, 0);
        if (kid == 0) {
            // Each child opens the file anew: the inherited `fd` refers to one open file that all
            // the children share, so it could not stand for separate holders.
            int f = ::open(path.c_str(), O_RDWR);
            for (int i = 0; i < kEach; ++i) {
                uint64_t n = 0;
                // The read, the addition and the write must all lie under one lock. Two processes
                // reading the same `n` would both write n + 1 and lose a count from the expected
                // 9000.
                if (f < 0 || !lockRange(f, kHeaderLockOffset, 1, true, true) || pread(f, &n, 8, 0) != 8)
                    _exit(1);
                ++n;
                if (pwrite(f, &n, 8, 0) != 8)
                    _exit(1);
                unlockRange(f, kHeaderLockOffset, 1);
            }
            _exit(0);
        }
        kids.push_back(kid);
    }
    for (pid_t kid : kids) {
        int status = 0;
        waitpid(kid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    uint64_t n = 0;
    ASSERT_EQ(pread(fd, &n, 8, 0), 8);
    EXPECT_EQ(n, uint64_t(kProcs * kEach)) << "every count made under the lock survives";
    for (int f : {fd, other, held[0], held[1], released[0], released[1]})
        close(f);
}

}  // namespace
}  // namespace xb::dbe

namespace xb::dbe {
namespace {

TEST(DbfLocks, RetryHookDecidesAboutAnotherAttempt)
{
    test::ScratchDir dir;
    dbeSys();
    std::string path = counterTable(dir, 1);
    auto holder = test::openTable(path);
    holder->goTo(1);
    ASSERT_TRUE(holder->rlock());
    ASSERT_TRUE(DbUseArea(true, "", path, "T", true));
    DbGoto(1);

    std::vector<int> attempts;
    // The hook is asked after each failed attempt, numbered from 1, and its result decides whether
    // to try again. Attempts 1 and 2 answer true, attempt 3 answers false, so RLock() gives up
    // after the third.
    setLockRetryHook([&](WorkArea&, LockKind kind, int attempt) {
        EXPECT_EQ(kind, LockKind::Record);
        attempts.push_back(attempt);
        return attempt < 3;
    });
    EXPECT_FALSE(RLock());
    EXPECT_EQ(attempts, (std::vector<int>{1, 2, 3}));

    // The holder lets go while the hook waits: the next attempt succeeds.
    setLockRetryHook([&](WorkArea&, LockKind, int) { return holder->unlock(); });
    EXPECT_TRUE(RLock());
    // The hook outlives this scope and refers to local variables, so it has to be cleared before
    // the test ends. The current area now holds record 1, which is why `holder` is refused next.
    setLockRetryHook(nullptr);
    EXPECT_FALSE(holder->rlock()) << "without a hook a failed lock is reported at once";
}

}  // namespace
}  // namespace xb::dbe
