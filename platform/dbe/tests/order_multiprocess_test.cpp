// Two processes append to one shared indexed table and change keys of each other's records; every tag
// still holds every record once, in order, with its current key. Writers and a zap killed part way.
#include "platform/dbe/check.h"
#include "platform/dbe/enginenote.h"
#include "platform/dbe/filelock.h"
#include "platform/dbe/fileswap.h"
#include "platform/dbe/lockhold.h"
#include "platform/dbe/order.h"
#include "platform/dbe/tests/dbftestutil.h"
#include "platform/macro/registry.h"
#include "platform/tools/tools.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace xb;
using namespace xb::dbe;

namespace {

// The work of one process; returns its exit status.
int hammer(const std::string& table, int who)
{
    if (!DbUseArea(true, "FOXCDX", table, "T", true, false))
        return 10;
    uint32_t seed = uint32_t(who) * 7919u;
    for (int i = 0; i < 150; ++i) {
        if (!DbAppend())
            return 11;
        FieldPut("NAME", Value(std::string(1, char('A' + (i * 7 + who) % 26)) + "name" + std::to_string(i)));
        FieldPut("NUM", Value(double((i * 37 + who * 1000) % 5000)));
        if (!DbUnlock())
            return 12;
        if (i % 3 == 0) {
            seed = seed * 1103515245u + 12345u;
            uint32_t r = 1 + (seed >> 8) % LastRec();
            DbGoto(r);
            for (int tries = 0; !RLock() && tries < 2000; ++tries)
                usleep(200);
            FieldPut("NAME", Value("changed by " + std::to_string(who)));
            FieldPut("NUM", Value(double(seed % 10000)));
            DbUnlock();
        }
    }
    DbCloseAll();
    return 0;
}

// A table NAME C(20), NUM N(8) of n records (prefix + number, number) with the tags NAME (UPPER(NAME))
// and NUM, closed again; with note, a memo NOTE too (note(number)).
void makeNameNumTable(const std::string& table, const std::string& prefix, int n,
                      const std::function<std::string(int)>& note = {})
{
    Structure fields{{"NAME", 'C', 20, 0}, {"NUM", 'N', 8, 0}};
    if (note)
        fields.push_back({"NOTE", 'M', 10, 0});
    ASSERT_TRUE(DbCreate(table, fields));
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", false, false));
    for (int i = 0; i < n; ++i) {
        EXPECT_TRUE(DbAppend());
        FieldPut("NAME", Value(prefix + std::to_string(i)));
        FieldPut("NUM", Value(double(i)));
        if (note)
            FieldPut("NOTE", Value(note(i)));
    }
    for (const char* key : {"UPPER(NAME)", "NUM"}) {
        OrderCreateSpec request;
        request.tag = key[0] == 'U' ? "NAME" : "NUM";
        request.keyText = key;
        ASSERT_TRUE(OrderLayer::ensure(*current()).create(*current(), request));
    }
    DbCloseAll();
}

// A table NAME C(width) holding the names, indexed on NAME, open shared in the areas A (selected) and B.
void openTwice(const std::string& table, int width, const std::vector<std::string>& names)
{
    ASSERT_TRUE(DbCreate(table, Structure{{"NAME", 'C', width, 0}}));
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "A", false, false));
    for (const std::string& name : names) {
        EXPECT_TRUE(DbAppend());
        FieldPut("NAME", Value(name));
    }
    OrderCreateSpec request;
    request.tag = "NAME";
    request.keyText = "NAME";
    ASSERT_TRUE(OrderLayer::ensure(*current()).create(*current(), request));
    DbCloseAll();
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "A", true, false));
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "B", true, false));
    DbSelectArea("A");
}

}  // namespace

TEST(OrderMultiProcess, TwoWritersLeaveEveryTagConsistent)
{
    dbeSys();
    registerToolsFunctions();
    test::ScratchDir dir;
    const std::string table = dir.file("shared.dbf");
    makeNameNumTable(table, "seed", 50);

    test::runInProcesses(2, [&](int who) { return hammer(table, who); });

    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", true, false));
    EXPECT_EQ(LastRec(), 350u);
    std::vector<std::string> faults;
    OrderLayer::of(*current())->verify(*current(), faults);
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(OrderLayer::of(*current())->keyCount(*current()), 350u);
}

// A writer killed between writing a record and writing its keys leaves its index marked; the next open
// rebuilds every tag from the table before it answers, and clears the mark.
TEST(OrderMultiProcess, AWriterKilledInsideAChangeIsRepairedAtTheNextOpen)
{
    dbeSys();
    registerToolsFunctions();
    test::ScratchDir dir;
    const std::string table = dir.file("killed.dbf");
    makeNameNumTable(table, "name", 40);
    const std::string cdx = dir.file("killed.cdx");
    auto marked = [&] { return test::readAll(cdx).substr(16, 4) == "OXRW"; };
    ASSERT_FALSE(marked());

    pid_t pid = fork();
    if (pid == 0) {
        setCrashHook([](const char* step) {
            if (std::strcmp(step, "record-written") == 0)
                std::raise(SIGKILL);
        });
        if (DbUseArea(true, "FOXCDX", table, "T", true, false) && RLock()) {
            FieldPut("NAME", Value("zuletzt"));
            FieldPut("NUM", Value(999.0));
            DbUnlock();
        }
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(marked());

    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", true, false));
    std::vector<std::string> faults;
    OrderLayer::of(*current())->verify(*current(), faults);
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_FALSE(marked());
    EXPECT_TRUE(DbSeek(Value("ZULETZT")));
    EXPECT_EQ(RecNo(), 1u);
    DbCloseAll();
}

// A process killed inside an append (after the new record is on disk, before its values are) leaves
// a deleted row, not a blank one (read as unfilled): the records shown, the tags and the next append are as if it had not
// begun. The earlier record a joint append writes with the new one keeps its change.
TEST(OrderMultiProcess, AnAppendKilledBeforeItsValuesLeavesNoBlankRow)
{
    dbeSys();
    registerToolsFunctions();
    const struct {
        const char* name;
        bool indexed;
        const char* crashAt;  // a step inside the append, else killed after it returned
        bool changeFirst;     // record 1 changed (unwritten) before the append
    } cases[] = {
        {"indexed, killed at its keys", true, "append-keys", false},
        {"indexed, killed before the values are written", true, nullptr, false},
        {"no index, killed before the values are written", false, nullptr, false},
        {"no index, an earlier change written with the blank record", false, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDir dir;
        const std::string table = dir.file("append.dbf");
        if (c.indexed) {
            makeNameNumTable(table, "name", 10);
        } else {
            ASSERT_TRUE(DbCreate(table, Structure{{"NAME", 'C', 20, 0}, {"NUM", 'N', 8, 0}}));
            ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", false, false));
            for (int i = 0; i < 10; ++i) {
                EXPECT_TRUE(DbAppend());
                FieldPut("NAME", Value("name" + std::to_string(i)));
                FieldPut("NUM", Value(double(i)));
            }
            DbCloseAll();
        }
        static const char* s_crashAt;
        s_crashAt = c.crashAt;
        const pid_t pid = fork();
        if (pid == 0) {
            setCrashHook([](const char* step) {
                if (s_crashAt && std::strcmp(step, s_crashAt) == 0)
                    std::raise(SIGKILL);
            });
            if (!DbUseArea(true, "FOXCDX", table, "T", true, false))
                _exit(3);
            if (c.changeFirst) {
                if (!RLock())
                    _exit(4);
                FieldPut("NAME", Value("changed"));
            }
            if (!DbAppend())
                _exit(5);
            FieldPut("NAME", Value("halb"));
            std::raise(SIGKILL);
            _exit(6);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", true, false));
        EXPECT_EQ(LastRec(), 11u);
        DbGoto(11);
        EXPECT_TRUE(Deleted());
        EXPECT_TRUE(current()->unfilled());
        EXPECT_EQ(rtrim(FieldGet("NAME").asStr()), "");
        DbGoto(1);
        EXPECT_FALSE(current()->unfilled());
        EXPECT_EQ(rtrim(FieldGet("NAME").asStr()), c.changeFirst ? "changed" : "name0");
        if (c.indexed) {
            std::vector<std::string> faults;
            OrderLayer::of(*current())->verify(*current(), faults);
            EXPECT_EQ(faults, std::vector<std::string>{});
        }
        // The next append is a record of its own, shown with the others.
        ASSERT_TRUE(DbAppend());
        EXPECT_FALSE(current()->unfilled()) << "this open's own append is being filled";
        FieldPut("NAME", Value("danach"));
        ASSERT_TRUE(DbUnlock());
        DbCloseAll();
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", true, false));
        const bool hidden = setDeletedHidden(true);
        std::vector<std::string> shown;
        for (DbGoTop(); !Eof(); DbSkip(1))
            shown.push_back(std::string(rtrim(FieldGet("NAME").asStr())));
        setDeletedHidden(hidden);
        EXPECT_EQ(shown.size(), 11u);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "danach"), 1);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), ""), 0);
        DbCloseAll();
    }
}

// A walk steps within a leaf it holds without taking the index lock; another open's change in
// between is still seen at the next step, and a scope still ends the walk.
TEST(OrderMultiProcess, AWalkSeesAnotherOpensChangeBetweenTwoSteps)
{
    dbeSys();
    registerToolsFunctions();
    test::ScratchDir dir;
    const std::string table = dir.file("walk.dbf");
    openTwice(table, 20, {"Berg", "Dorn", "Feld", "Hain", "Kamp"});
    DbGoTop();
    DbSkip(1);
    EXPECT_EQ(FieldGet("NAME").asStr(), std::string("Dorn") + std::string(16, ' '));
    // B puts a record between Dorn and Feld and moves Hain behind Kamp.
    DbSelectArea("B");
    EXPECT_TRUE(DbAppend());
    FieldPut("NAME", Value("Eck"));
    DbUnlock();
    DbGoto(4);
    ASSERT_TRUE(RLock());
    FieldPut("NAME", Value("Zorn"));
    DbUnlock();
    DbSelectArea("A");
    auto name = [] { return std::string(rtrim(FieldGet("NAME").asStr())); };
    std::vector<std::string> seen;
    for (DbSkip(1); !Eof(); DbSkip(1))
        seen.push_back(name());
    EXPECT_EQ(seen, (std::vector<std::string>{"Eck", "Feld", "Kamp", "Zorn"}));
    // Backwards from the end, then a scope that ends the walk early.
    seen.clear();
    for (DbGoBottom(); !Bof(); DbSkip(-1))
        seen.push_back(name());
    EXPECT_EQ(seen, (std::vector<std::string>{"Zorn", "Kamp", "Feld", "Eck", "Dorn", "Berg"}));
    OrderLayer::of(*current())->setScope(ScopeEnd::Bottom, Value("F"));
    seen.clear();
    for (DbGoTop(); !Eof(); DbSkip(1))
        seen.push_back(name());
    EXPECT_EQ(seen, (std::vector<std::string>{"Berg", "Dorn", "Eck", "Feld"}));
}

// A seek that the cached pages answer goes without the index lock; another open's changes since the
// last lock (keys moved, records added with page splits) are still seen by the next seek.
TEST(OrderMultiProcess, ASeekSeesAnotherOpensChangeSinceItsLastLock)
{
    dbeSys();
    registerToolsFunctions();
    test::ScratchDir dir;
    const std::string table = dir.file("seek.dbf");
    // Keys of one length: no key is a prefix of another (a seek matches every key it begins).
    auto fixed = [](const char* head, uint32_t v) {
        char s[32];
        std::snprintf(s, sizeof s, "%s %07u", head, v);
        return std::string(s);
    };
    auto nameOf = [&](uint32_t i) { return fixed("Name", i * 2654435761u % 1000003u); };
    const uint32_t n = 3000;
    std::vector<std::string> names;
    for (uint32_t i = 0; i < n; ++i)
        names.push_back(nameOf(i));
    openTwice(table, 30, names);
    auto seekAll = [&](const std::function<std::string(uint32_t)>& key, uint32_t count) {
        uint32_t wrong = 0;
        for (uint32_t i = 0; i < count; ++i)
            wrong += !DbSeek(Value(key(i))) || RecNo() != i + 1;
        return wrong;
    };
    EXPECT_EQ(seekAll(nameOf, n), 0u);
    // B renames every seventh record and appends 2000 records with keys among the others.
    DbSelectArea("B");
    for (uint32_t r = 1; r <= n; r += 7) {
        DbGoto(r);
        ASSERT_TRUE(RLock());
        FieldPut("NAME", Value(fixed("Renamed", r)));
        DbUnlock();
    }
    for (uint32_t i = n; i < n + 2000; ++i) {
        EXPECT_TRUE(DbAppend());
        FieldPut("NAME", Value(nameOf(i)));
        DbUnlock();
    }
    DbSelectArea("A");
    auto current = [&](uint32_t i) { return i < n && i % 7 == 0 ? fixed("Renamed", i + 1) : nameOf(i); };
    EXPECT_EQ(seekAll(current, n + 2000), 0u);
    uint32_t stale = 0;
    for (uint32_t r = 1; r <= n; r += 7)
        stale += DbSeek(Value(nameOf(r - 1)));
    EXPECT_EQ(stale, 0u) << "old keys found";
    // And once more with nothing changed in between: the cached pages answer.
    EXPECT_EQ(seekAll(current, n + 2000), 0u);
}

namespace {

// The child's end of a pipe: one byte when done; the parent reads it without waiting.
bool readyWithoutWait(int fd)
{
    char c = 0;
    return ::read(fd, &c, 1) == 1;
}

}  // namespace

// A writer keeps its index write lock a moment after a change (a run of changes then takes it back
// without asking the system). Other opens must not notice more than a short wait: another open of this
// process gets it at once, another process once the writer rests, and a process that waits while the
// writer goes on writing gets its turn in between.
TEST(OrderMultiProcess, AKeptIndexLockNeverKeepsOthersOut)
{
    dbeSys();
    registerToolsFunctions();
    test::ScratchDir dir;
    const std::string table = dir.file("kept.dbf");
    makeNameNumTable(table, "name", 20);
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "A", true, false));
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "B", true, false));

    // Another open of this process: A's kept lock goes before B waits for it.
    DbSelectArea("A");
    ASSERT_TRUE(DbAppend());
    FieldPut("NAME", Value("kept once"));
    ASSERT_TRUE(DbUnlock());
    // The lock goes after 1 ms of rest: on a busy machine this thread can sleep longer than that between
    // the unlock and the look, so the change is written again until the lock is seen kept.
    for (int i = 0; i < 200 && held::keptCount() == 0; ++i)
        for (const char* name : {"kept again", "kept once"}) {
            ASSERT_TRUE(RLock());
            FieldPut("NAME", Value(name));
            ASSERT_TRUE(DbUnlock());
        }
    EXPECT_EQ(held::keptCount(), 1u);
    DbSelectArea("B");
    EXPECT_TRUE(DbSeek(Value("KEPT ONCE")));
    EXPECT_EQ(RecNo(), 21u);
    ASSERT_TRUE(RLock());
    FieldPut("NAME", Value("kept twice"));
    ASSERT_TRUE(DbUnlock()) << "B writes while A has written last";
    DbSelectArea("A");
    EXPECT_TRUE(DbSeek(Value("KEPT TWICE")));
    // Appends in turn: each area's kept append lock goes when the other appends, and no record number
    // is handed out twice.
    for (int i = 0; i < 3; ++i)
        for (const char* area : {"A", "B"}) {
            DbSelectArea(area);
            ASSERT_TRUE(DbAppend());
            EXPECT_EQ(RecNo(), uint32_t(22 + 2 * i + (area[0] == 'B')));
            FieldPut("NAME", Value(std::string("turn ") + area + std::to_string(i)));
            ASSERT_TRUE(DbUnlock());
        }
    DbSelectArea("A");
    EXPECT_EQ(LastRec(), 27u);
    EXPECT_TRUE(DbSeek(Value("TURN B2")));
    EXPECT_EQ(RecNo(), 27u);

    // Resting: the lock goes by itself, and another process reads without a wait of its own.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (held::keptCount() > 0 && std::chrono::steady_clock::now() < until)
        usleep(200);
    EXPECT_EQ(held::keptCount(), 0u);
    pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(dir.file("kept.cdx").c_str(), O_RDWR | O_CLOEXEC);
        _exit(fd >= 0 && lockRange(fd, kHeaderLockOffset, 1, true, false) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the index lock is free once the writer rests";

    // A process that waits while this one appends without a pause gets its seek done in between.
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    ASSERT_EQ(fcntl(done[0], F_SETFL, O_NONBLOCK), 0);
    pid = fork();
    if (pid == 0) {
        ::close(done[0]);
        usleep(20000);  // the run below is under way
        int rc = DbUseArea(true, "FOXCDX", table, "C", true, false) && DbSeek(Value("NAME7")) ? 0 : 1;
        rc = rc == 0 && ::write(done[1], "x", 1) == 1 ? 0 : 2;
        _exit(rc);
    }
    ::close(done[1]);
    DbSelectArea("A");
    int appended = 0;
    bool seen = false;
    const auto runUntil = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(seen = readyWithoutWait(done[0])) && std::chrono::steady_clock::now() < runUntil) {
        ASSERT_TRUE(DbAppend());
        FieldPut("NAME", Value("run" + std::to_string(appended++)));
        ASSERT_TRUE(DbUnlock());
    }
    ::close(done[0]);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(seen) << "the waiting process was kept out for the whole run";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> faults;
    OrderLayer::of(*current())->verify(*current(), faults);
    EXPECT_EQ(faults, std::vector<std::string>{});
    DbCloseAll();
}

namespace {

// One station of the kill test: opens the table, reads (a writer also writes) so that its pages are
// cached, says so on ready and waits for go. Then a writer changes a record, appends one and finds both
// by their keys; every station seeks and walks the NAME order. Each failure has its own exit status.
int station(const std::string& table, int who, bool writer, int ready, int go)
{
    if (!DbUseArea(true, "FOXCDX", table, "T", true, false))
        return 10;
    if (!DbSeek(Value("NAME7")) || RecNo() != 8)
        return 11;
    if (writer) {
        DbGoto(uint32_t(who));
        if (!RLock())
            return 12;
        FieldPut("NUM", Value(double(100 + who)));
        if (!DbUnlock())
            return 13;
    }
    // The second writer has its change typed (not written) when the other station is killed.
    auto change = [who] {
        DbGoto(uint32_t(10 + who));
        for (int tries = 0; !RLock() && tries < 20000; ++tries)
            usleep(200);
        FieldPut("NAME", Value("after" + std::to_string(who)));
    };
    if (writer && who == 2)
        change();
    char c = 0;
    if (::write(ready, "r", 1) != 1 || ::read(go, &c, 1) != 1)
        return 14;
    auto failed = [] { return current()->lastError() != nullptr; };
    if (writer) {
        if (who != 2)
            change();
        if (!DbUnlock() || failed())
            return 20;
        if (!DbAppend())
            return 21;
        FieldPut("NAME", Value("new" + std::to_string(who)));
        if (!DbUnlock() || failed())
            return 22;
        if (!DbSeek(Value("AFTER" + std::to_string(who))) || RecNo() != uint32_t(10 + who))
            return 23;
        if (!DbSeek(Value("NEW" + std::to_string(who))) || RecNo() <= 40)
            return 24;
    }
    if (!DbSeek(Value("NAME3")) || RecNo() != 4 || failed())
        return 30;
    std::string prev;
    uint32_t walked = 0;
    for (DbGoTop(); !Eof(); DbSkip(1), ++walked) {
        std::string name = upperUtf8(std::string(rtrim(FieldGet("NAME").asStr())));
        if (name < prev)
            return 31;
        prev = name;
    }
    if (failed() || walked < 40)
        return 32;
    DbCloseAll();
    return 0;
}

}  // namespace

// Stations that have the table open when another is killed inside a write go on without reopening:
// the first of them to meet the interrupted change repairs the index under its lock, as an open would,
// and the others wait for it. Every survivor's next write and read succeed, and every tag holds every
// record.
TEST(OrderMultiProcess, StationsWithTheTableOpenGoOnAfterAWriterIsKilled)
{
    dbeSys();
    registerToolsFunctions();
    constexpr int kWriters = 2, kReaders = 2;
    for (const char* point : {"record-written", "append-keys", "index-pages"}) {
        SCOPED_TRACE(point);
        test::ScratchDir dir;
        const std::string table = dir.file("crash.dbf");
        makeNameNumTable(table, "name", 40);
        ASSERT_FALSE(HasFatalFailure());
        const std::string cdx = dir.file("crash.cdx");
        auto marked = [&] { return test::readAll(cdx).substr(16, 4) == "OXRW"; };

        int ready[2], go[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(go), 0);
        std::vector<pid_t> stations;
        for (int who = 1; who <= kWriters + kReaders; ++who) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(ready[0]);
                ::close(go[1]);
                int rc = 0;
                try {
                    rc = station(table, who, who <= kWriters, ready[1], go[0]);
                } catch (const BreakException& e) {
                    auto err = e.value.isObject() ? std::dynamic_pointer_cast<ErrorObject>(e.value.asObject()) : nullptr;
                    std::fprintf(stderr, "station %d: %s\n", who, err ? err->message().c_str() : "break");
                    rc = 40;
                }
                _exit(rc);
            }
            stations.push_back(pid);
        }
        ::close(ready[1]);
        ::close(go[0]);
        char c = 0;
        for (size_t i = 0; i < stations.size(); ++i)
            ASSERT_EQ(::read(ready[0], &c, 1), 1);

        static const char* s_point;
        s_point = point;
        const pid_t victim = fork();
        if (victim == 0) {
            setCrashHook([](const char* step) {
                if (std::strcmp(step, s_point) == 0)
                    std::raise(SIGKILL);
            });
            if (!DbUseArea(true, "FOXCDX", table, "T", true, false))
                _exit(3);
            if (std::strcmp(s_point, "append-keys") == 0) {
                EXPECT_TRUE(DbAppend());
            } else {
                DbGoto(5);
                if (RLock()) {
                    FieldPut("NAME", Value("victim"));
                    DbUnlock();
                }
            }
            _exit(4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(victim, &status, 0), victim);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_TRUE(marked());

        ASSERT_EQ(::write(go[1], "gggg", stations.size()), ssize_t(stations.size()));
        for (size_t i = 0; i < stations.size(); ++i) {
            ASSERT_EQ(waitpid(stations[i], &status, 0), stations[i]);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << (i < size_t(kWriters) ? "writer " : "reader ") << i + 1 << " ended with " << WEXITSTATUS(status);
        }
        ::close(ready[0]);
        ::close(go[1]);
        EXPECT_FALSE(marked()) << "the survivors left the index repaired";

        ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", true, false));
        std::vector<std::string> faults;
        OrderLayer::of(*current())->verify(*current(), faults);
        EXPECT_EQ(faults, std::vector<std::string>{});
        EXPECT_EQ(OrderLayer::of(*current())->keyCount(*current()), LastRec());
        for (int who = 1; who <= kWriters; ++who) {
            EXPECT_TRUE(DbSeek(Value("AFTER" + std::to_string(who))));
            EXPECT_TRUE(DbSeek(Value("NEW" + std::to_string(who))));
        }
        DbCloseAll();
    }
}

namespace {

// The change counter of an index file (bytes 8..11, big-endian) and its write mark.
uint32_t changeCounter(const std::string& cdx)
{
    const std::string h = test::readAll(cdx).substr(8, 4);
    return uint32_t(uint8_t(h[0])) << 24 | uint32_t(uint8_t(h[1])) << 16 | uint32_t(uint8_t(h[2])) << 8 | uint8_t(h[3]);
}
bool writeMarked(const std::string& cdx) { return test::readAll(cdx).substr(16, 4) == "OXRW"; }

void appendName(const std::string& name)
{
    ASSERT_TRUE(DbAppend());
    FieldPut("NAME", Value(name));
    ASSERT_TRUE(DbUnlock());
    ASSERT_EQ(current()->lastError(), nullptr) << name;
}

}  // namespace

// Inside a hold a run of writes leaves the index pages unwritten and the file marked; the same open reads
// its own keys, another open of the file in this process takes it over without waiting for itself, and
// the hold's end writes the pages once and clears the mark.
TEST(IndexHold, WritesTheIndexOnceWhenItLetsTheFileGo)
{
    dbeSys();
    registerToolsFunctions();
    test::ScratchDir dir;
    const std::string table = dir.file("held.dbf");
    const std::string cdx = dir.file("held.cdx");
    makeNameNumTable(table, "name", 20);
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "A", true, false));
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "B", true, false));
    DbSelectArea("A");
    const uint32_t before = changeCounter(cdx);
    {
        IndexHold hold;
        for (int i = 0; i < 10; ++i)
            appendName("held" + std::to_string(i));
        DbGoto(3);
        ASSERT_TRUE(RLock());
        FieldPut("NAME", Value("renamed"));
        ASSERT_TRUE(DbUnlock());
        EXPECT_EQ(changeCounter(cdx), before) << "no page is written inside the hold";
        EXPECT_TRUE(writeMarked(cdx));
        EXPECT_TRUE(DbSeek(Value("HELD7")));
        EXPECT_EQ(RecNo(), 28u);
        // Another open of the file: A is let go (its pages written) before B locks.
        DbSelectArea("B");
        EXPECT_TRUE(DbSeek(Value("RENAMED")));
        EXPECT_EQ(RecNo(), 3u);
        EXPECT_EQ(changeCounter(cdx), before + 1);
        EXPECT_FALSE(writeMarked(cdx));
        appendName("from b");
        DbSelectArea("A");
        appendName("from a");
        EXPECT_TRUE(DbSeek(Value("FROM B")));
        EXPECT_TRUE(IndexHold::release());
        EXPECT_FALSE(writeMarked(cdx));
        appendName("after release");
        EXPECT_TRUE(writeMarked(cdx)) << "the hold goes on after a release";
    }
    EXPECT_FALSE(writeMarked(cdx));
    std::vector<std::string> faults;
    OrderLayer::of(*current())->verify(*current(), faults);
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(OrderLayer::of(*current())->keyCount(*current()), 33u);
    DbCloseAll();
}

// A process killed inside a hold leaves its index marked, with none of the held pages written: the
// next open rebuilds it, and every record written before the kill is found by its key.
TEST(IndexHold, AProcessKilledInsideAHoldLeavesTheIndexToBeRebuilt)
{
    dbeSys();
    registerToolsFunctions();
    test::ScratchDir dir;
    const std::string table = dir.file("killed.dbf");
    const std::string cdx = dir.file("killed.cdx");
    makeNameNumTable(table, "name", 20);
    const pid_t pid = fork();
    if (pid == 0) {
        if (DbUseArea(true, "FOXCDX", table, "T", true, false)) {
            IndexHold hold;
            for (int i = 0; i < 8; ++i) {
                if (!DbAppend())
                    _exit(4);
                FieldPut("NAME", Value("held" + std::to_string(i)));
                DbUnlock();
            }
            DbGoto(5);
            if (RLock()) {
                FieldPut("NAME", Value("renamed"));
                DbUnlock();
                std::raise(SIGKILL);
            }
        }
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(writeMarked(cdx));

    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", true, false));
    EXPECT_FALSE(writeMarked(cdx));
    std::vector<std::string> faults;
    OrderLayer::of(*current())->verify(*current(), faults);
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(LastRec(), 28u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(DbSeek(Value("HELD" + std::to_string(i)))) << i;
        EXPECT_EQ(RecNo(), uint32_t(21 + i));
    }
    EXPECT_TRUE(DbSeek(Value("RENAMED")));
    EXPECT_EQ(RecNo(), 5u);
    EXPECT_FALSE(DbSeek(Value("NAME4")));
    DbCloseAll();
}

// A station waiting for an index that a hold keeps gets its turn while the hold's run goes on; two
// processes whose holds take two tables in opposite orders never wait for each other.
TEST(IndexHold, NeverKeepsOtherStationsOut)
{
    dbeSys();
    registerToolsFunctions();
    test::ScratchDir dir;
    const std::string x = dir.file("x.dbf"), y = dir.file("y.dbf");
    makeNameNumTable(x, "name", 20);
    makeNameNumTable(y, "name", 20);

    int done[2];
    ASSERT_EQ(pipe(done), 0);
    ASSERT_EQ(fcntl(done[0], F_SETFL, O_NONBLOCK), 0);
    pid_t pid = fork();
    if (pid == 0) {
        ::close(done[0]);
        usleep(20000);  // the run below is under way
        int rc = DbUseArea(true, "FOXCDX", x, "C", true, false) && DbSeek(Value("NAME7")) && RecNo() == 8 ? 0 : 1;
        rc = rc == 0 && ::write(done[1], "x", 1) == 1 ? 0 : 2;
        _exit(rc);
    }
    ::close(done[1]);
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", x, "X", true, false));
    int status = 0;
    int appended = 0;
    {
        IndexHold hold;
        bool seen = false;
        const auto runUntil = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!(seen = readyWithoutWait(done[0])) && std::chrono::steady_clock::now() < runUntil)
            appendName("run" + std::to_string(appended++));
        EXPECT_TRUE(seen) << "the waiting station was kept out for the whole hold";
    }
    ::close(done[0]);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // A hold that only reads keeps a read lock: a station waiting to write gets its turn, and the reader
    // then finds its record.
    ASSERT_EQ(pipe(done), 0);
    ASSERT_EQ(fcntl(done[0], F_SETFL, O_NONBLOCK), 0);
    pid = fork();
    if (pid == 0) {
        ::close(done[0]);
        usleep(20000);
        int rc = DbUseArea(true, "FOXCDX", x, "C", true, false) && DbAppend() ? 0 : 1;
        FieldPut("NAME", Value("written meanwhile"));
        rc = rc == 0 && DbUnlock() && !current()->lastError() ? 0 : 2;
        rc = rc == 0 && ::write(done[1], "x", 1) == 1 ? 0 : 3;
        _exit(rc);
    }
    ::close(done[1]);
    {
        IndexHold hold;
        bool seen = false;
        const auto runUntil = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!(seen = readyWithoutWait(done[0])) && std::chrono::steady_clock::now() < runUntil)
            ASSERT_TRUE(DbSeek(Value("NAME7")));
        EXPECT_TRUE(seen) << "the waiting writer was kept out for the whole hold";
        EXPECT_TRUE(DbSeek(Value("WRITTEN MEANWHILE")));
        appendName("after the reads");
    }
    ::close(done[0]);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    appended += 2;
    DbCloseAll();

    // Opposite orders: each hold lets go what it keeps before it waits.
    const auto turns = [&](const std::string& first, const std::string& second, const char* who) {
        if (!DbUseArea(true, "FOXCDX", first, "F", true, false) || !DbUseArea(true, "FOXCDX", second, "S", true, false))
            return 10;
        IndexHold hold;
        for (int i = 0; i < 200; ++i)
            for (const char* area : {"F", "S"}) {
                DbSelectArea(area);
                if (!DbAppend())
                    return 11;
                FieldPut("NAME", Value(std::string(who) + std::to_string(i)));
                if (!DbUnlock() || current()->lastError())
                    return 12;
            }
        if (!IndexHold::release())
            return 13;
        DbCloseAll();
        return 0;
    };
    test::runInProcesses(2, [&](int who) { return who == 1 ? turns(x, y, "a") : turns(y, x, "b"); });
    for (const std::string& t : {x, y}) {
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", t, "T", true, false));
        std::vector<std::string> faults;
        OrderLayer::of(*current())->verify(*current(), faults);
        EXPECT_EQ(faults, std::vector<std::string>{}) << t;
        EXPECT_EQ(OrderLayer::of(*current())->keyCount(*current()), t == x ? 420u + uint32_t(appended) : 420u) << t;
        DbCloseAll();
    }
}

namespace {

constexpr int kZapRecords = 10000;

// The memo of the record numbered i.
std::string zapNote(int i) { return "Notiz " + std::to_string(i) + std::string(size_t(i % 90), 'x'); }

void copyZapTable(const test::ScratchDir& from, const test::ScratchDir& to)
{
    for (const char* name : {"zap.dbf", "zap.cdx", "zap.fpt"})
        test::writeAll(to.file(name), test::readAll(from.file(name)));
}

// What an open of the table finds after a zap was killed: "" when it is whole or empty as it should be (each tag
// agreeing with it, the memos readable, the check clean, an appended record the only new key), else the fault.
std::string afterKilledZap(const std::string& table)
{
    std::string out;
    for (const std::string& p : checkTable(table))
        out += "check: " + p + "\n";
    if (!DbUseArea(true, "FOXCDX", table, "T", true, false))
        return out + "does not open";
    const uint32_t last = LastRec();
    if (last != 0 && last != uint32_t(kZapRecords))
        out += "holds " + std::to_string(last) + " records\n";
    std::vector<std::string> faults;
    OrderLayer::of(*current())->verify(*current(), faults);
    for (size_t i = 0; i < faults.size() && i < 3; ++i)
        out += "tag: " + faults[i] + "\n";
    if (faults.size() > 3)
        out += std::to_string(faults.size()) + " faults in the tags\n";
    for (uint32_t r = 1; r <= last && out.empty(); r += 97) {
        current()->goTo(r);
        const Value note = current()->fieldGet(current()->fieldPos("NOTE"));
        if (current()->lastError() || note.toStr() != zapNote(int(r) - 1))
            out += "memo of record " + std::to_string(r) + " lost\n";
    }
    if (!DbAppend())
        return out + "no append";
    FieldPut("NAME", Value("zuletzt"));
    FieldPut("NUM", Value(0.0));
    FieldPut("NOTE", Value("neu"));
    if (!DbUnlock() || !current()->commit())
        return out + "the append is not written";
    for (const char* tag : {"NAME", "NUM"}) {
        OrdSetFocus(Value(tag));
        if (OrderLayer::of(*current())->keyCount(*current()) != last + 1)
            out += std::string("tag ") + tag + " holds " +
                   std::to_string(OrderLayer::of(*current())->keyCount(*current())) + " keys\n";
    }
    OrdSetFocus(Value("NAME"));
    if (!DbSeek(Value("ZULETZT")) || RecNo() != last + 1)
        out += "the appended record is not found\n";
    DbCloseAll();
    return out;
}

// Zaps the table in a child process; the crash hook stops it (SIGKILL) at the n-th step it passes (0: runs
// through), after telling each step on the pipe fd (-1: none). The child's wait status.
int zapInChild(const std::string& table, int n, int pipe)
{
    static int s_n, s_passed, s_pipe;
    s_n = n, s_passed = 0, s_pipe = pipe;
    const pid_t pid = fork();
    if (pid == 0) {
        setCrashHook([](const char* step) {
            if (s_pipe >= 0) {
                const std::string line = std::string(step) + "\n";
                (void)!::write(s_pipe, line.data(), line.size());
            }
            if (++s_passed == s_n)
                std::raise(SIGKILL);
        });
        if (!DbUseArea(true, "FOXCDX", table, "T", false, false))
            _exit(3);
        _exit(current()->zap() ? 0 : 4);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return status;
}

}  // namespace

// A table emptied by a zap (10,000 records, two tags, a memo) and killed at any moment of it: at each of its
// steps and of the files it forces to the disk, and at moments spread over its time. Each time the table opens
// as the next station opens it, whole or empty, each tag agreeing with it, its memos readable, the check clean,
// and a record appended then is the only new key. An index left with the keys of records beyond its table's
// end (as a zap of an earlier version left it) is rebuilt at the open.
TEST(OrderMultiProcess, AZapKilledAtAnyMomentLeavesTheTableWholeOrEmpty)
{
    dbeSys();
    registerToolsFunctions();
    std::vector<std::string> notes;
    setEngineNoteHook([&](const std::string& text) { notes.push_back(text); });
    struct Unhook {
        ~Unhook() { setEngineNoteHook(nullptr); }
    } unhook;
    test::ScratchDir full;
    makeNameNumTable(full.file("zap.dbf"), "name", kZapRecords, zapNote);

    // The steps of a zap that runs through.
    std::vector<std::string> steps;
    {
        test::ScratchDir dir;
        copyZapTable(full, dir);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const int status = zapInChild(dir.file("zap.dbf"), 0, fds[1]);
        ::close(fds[1]);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::string text;
        char buf[4096];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
            text.append(buf, size_t(n));
        ::close(fds[0]);
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            steps.push_back(text.substr(at, end - at));
        ASSERT_NE(std::find(steps.begin(), steps.end(), "zap-cut"), steps.end()) << text;
        EXPECT_EQ(afterKilledZap(dir.file("zap.dbf")), "");
    }
    for (size_t n = 1; n <= steps.size(); ++n) {
        SCOPED_TRACE("killed at " + steps[n - 1] + " (step " + std::to_string(n) + ")");
        test::ScratchDir dir;
        copyZapTable(full, dir);
        const int status = zapInChild(dir.file("zap.dbf"), int(n), -1);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(afterKilledZap(dir.file("zap.dbf")), "");
    }

    // Moments spread over the time of a zap, measured from the start of a child that opens and zaps.
    const auto zapTime = [&] {
        test::ScratchDir dir;
        copyZapTable(full, dir);
        const auto start = std::chrono::steady_clock::now();
        zapInChild(dir.file("zap.dbf"), 0, -1);
        return std::chrono::steady_clock::now() - start;
    };
    const auto whole = zapTime();
    constexpr int kMoments = 12;
    for (int k = 1; k < kMoments; ++k) {
        const auto after = whole * k / kMoments;
        SCOPED_TRACE("killed after " +
                     std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(after).count()) + " µs");
        test::ScratchDir dir;
        copyZapTable(full, dir);
        const pid_t pid = fork();
        if (pid == 0) {
            if (!DbUseArea(true, "FOXCDX", dir.file("zap.dbf"), "T", false, false))
                _exit(3);
            _exit(current()->zap() ? 0 : 4);
        }
        std::this_thread::sleep_for(after);
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_EQ(afterKilledZap(dir.file("zap.dbf")), "");
    }

    // The table cut behind its index's back: every record gone, or the later half.
    for (const uint32_t keep : {0u, uint32_t(kZapRecords / 2)}) {
        SCOPED_TRACE("cut to " + std::to_string(keep) + " records");
        test::ScratchDir dir;
        copyZapTable(full, dir);
        {
            auto wa = test::openTable(dir.file("zap.dbf"), false);
            ASSERT_TRUE(wa);
            const uint64_t end = wa->headerLength() + uint64_t(keep) * wa->recordLength();
            wa.reset();
            std::string bytes = test::readAll(dir.file("zap.dbf")).substr(0, size_t(end)) + "\x1A";
            bytes[4] = char(keep & 0xFF), bytes[5] = char(keep >> 8 & 0xFF), bytes[6] = char(keep >> 16 & 0xFF),
            bytes[7] = char(keep >> 24 & 0xFF);
            test::writeAll(dir.file("zap.dbf"), bytes);
        }
        notes.clear();
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", dir.file("zap.dbf"), "T", true, false));
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find("beyond the table's end"), std::string::npos) << notes[0];
        std::vector<std::string> faults;
        OrderLayer::of(*current())->verify(*current(), faults);
        EXPECT_EQ(faults, std::vector<std::string>{});
        EXPECT_EQ(OrderLayer::of(*current())->keyCount(*current()), keep);
        DbCloseAll();
    }
}
