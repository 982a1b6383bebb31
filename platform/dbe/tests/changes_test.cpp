// What another process commits to a shared table changes the file's stamp (size and time), which this
// program's lists watch for other stations' writes: an append, a field changed in place and a deletion
// alike, although a change in place goes through the shared mapping of the file.
#include "platform/dbe/changes.h"
#include "platform/dbe/tests/dbftestutil.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace xb;
using namespace xb::dbe;

namespace {

// The step in a process of its own, on the table opened shared; true when it committed.
bool inAnotherProcess(const std::string& table, const std::function<bool()>& step)
{
    const pid_t pid = fork();
    if (pid == 0) {
        DbCloseAll();
        _exit(DbUseArea(true, "FOXCDX", table, "DORT", true, false) && step() && DbCommit() ? 0 : 1);
    }
    int status = -1;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(TableStamp, EveryWriteAnotherProcessCommitsChangesIt)
{
    dbeSys();
    test::ScratchDir dir;
    const std::string table = dir.file("t.dbf");
    ASSERT_TRUE(DbCreate(table, Structure{{"NAME", 'C', 20, 0}}));
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "HIER", true, false));
    for (const char* name : {"Anna", "Bert"}) {
        ASSERT_TRUE(DbAppend());
        FieldPut("NAME", Value(name));
        ASSERT_TRUE(DbCommit());
        DbUnlock();
    }
    const struct {
        const char* what;
        std::function<bool()> step;
    } cases[] = {
        {"an append", [] { return DbAppend() && (FieldPut("NAME", Value("Cora")), true); }},
        {"a field changed in place", [] { return DbGoto(1) && RLock() && (FieldPut("NAME", Value("Ada")), true); }},
        {"a deletion", [] { return DbGoto(2) && RLock() && DbDelete(); }},
        {"a recall", [] { return DbGoto(2) && RLock() && DbRecall(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = fileStampOf(table);
        ASSERT_NE(before, 0u);
        ASSERT_TRUE(inAnotherProcess(table, c.step));
        EXPECT_NE(fileStampOf(table), before);
    }
    DbCloseAll();
}

}  // namespace
