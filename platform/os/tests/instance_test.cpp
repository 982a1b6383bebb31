/*
 * Checks the single-instance lock and the question for a window title between real processes.
 * Helper starts a second program and talks to it over pipes, while the test process takes the same
 * lock through the library. A line read from the helper tells which state it reached, so the tests
 * wait on that line before the next step instead of sleeping. A private runtime directory and a
 * lock name with the process id keep parallel runs apart.
 */
#include "platform/os/instance.h"
#include "platform/testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Handed to the helper so that it inherits the XDG_RUNTIME_DIR set by the fixture and works in the
// same directory.
extern char** environ;

namespace {

// The helper program with its standard input and output on pipes.
struct Helper {
    pid_t pid = -1;
    FILE* out = nullptr;
    int in = -1;

    Helper(const std::string& name, const std::string& title)
    {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
        // The child must not keep the parent's pipe ends: holding the write end of its own input,
        // it would never see end of file and never finish.
        posix_spawn_file_actions_addclose(&fa, toChild[1]);
        posix_spawn_file_actions_addclose(&fa, fromChild[0]);
        std::string prog = OXA_INSTANCE_HELPER;
        char* argv[] = {prog.data(), const_cast<char*>(name.c_str()), const_cast<char*>(title.c_str()), nullptr};
        ::posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in = toChild[1];
        out = ::fdopen(fromChild[0], "r");
    }
    // Blocks until the helper writes a line or ends; "<eof>" stands for the latter, so a
    // comparison fails readably.
    std::string line()
    {
        char buf[512] = {};
        if (!out || !std::fgets(buf, sizeof buf, out))
            return "<eof>";
        std::string s = buf;
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }
    // Closing the input ends the helper's read loop, so it has to come before waitpid, which would
    // otherwise wait forever. With crash set, SIGKILL leaves the helper no chance to clean up. The
    // result is the raw wait status.
    int finish(bool crash = false)
    {
        if (crash)
            ::kill(pid, SIGKILL);
        if (in >= 0)
            ::close(in), in = -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (out)
            std::fclose(out), out = nullptr;
        return status;
    }
    ~Helper()
    {
        // finish resets both members, so a helper already finished is not killed or waited for a
        // second time.
        if (out || in >= 0)
            finish(true);
    }
};

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        // The lock belongs to the test process, not to the fixture, and would otherwise carry over
        // into the next test.
        xb::os::releaseSingleInstance();
        xb::os::setWindowHandler(nullptr);
    }
    oxa::test::TempDir tmp_{"oxa-instance"};
    std::string dir_ = tmp_.path().string();
    std::string name_ = "OXATEST" + std::to_string(::getpid());
};

TEST_F(SingleInstance, SecondProcessIsKeptOutAndRaisesTheFirstWindow)
{
    Helper first(name_, "Oxa - Mandant 1");
    ASSERT_EQ(first.line(), "FIRST");

    EXPECT_EQ(xb::os::acquireSingleInstance(name_), xb::os::InstanceState::Other);
    Helper second(name_, "x");
    EXPECT_EQ(second.line(), "OTHER");
    second.finish();

    // Another program name is another instance.
    Helper otherName(name_ + "B", "x");
    EXPECT_EQ(otherName.line(), "FIRST");
    otherName.finish();

    EXPECT_TRUE(xb::os::askInstance(name_, "Oxa - Mandant 1", false));
    EXPECT_TRUE(xb::os::askInstance(name_, "Oxa - Mandant 1", true));
    // The helper prints this line only when asked to raise its window, so it proves that the
    // request arrived.
    EXPECT_EQ(first.line(), "RAISED Oxa - Mandant 1");
    EXPECT_FALSE(xb::os::askInstance(name_, "Oxa - Mandant 2", true));
    EXPECT_FALSE(xb::os::askInstance(name_, "two\nlines", true));
    EXPECT_FALSE(xb::os::askInstance(name_ + "C", "Oxa - Mandant 1", true));  // nobody there
}

TEST_F(SingleInstance, LockEndsWithACrashedHolder)
{
    Helper first(name_, "T");
    ASSERT_EQ(first.line(), "FIRST");
    first.finish(true);

    // The crashed copy left its socket file; the new holder answers on a fresh one.
    EXPECT_EQ(xb::os::acquireSingleInstance(name_), xb::os::InstanceState::First);
    // Asking again in the process that already holds the lock gives First, not Other.
    EXPECT_EQ(xb::os::acquireSingleInstance(name_), xb::os::InstanceState::First);
    EXPECT_FALSE(xb::os::askInstance(name_, "Haupt", false));  // no handler yet
    xb::os::setWindowHandler([](const std::string& t, bool) { return t == "Haupt"; });
    EXPECT_TRUE(xb::os::askInstance(name_, "Haupt", false));

    Helper late(name_, "T");
    EXPECT_EQ(late.line(), "OTHER");
    late.finish();

    // This process lives on, so only the explicit release can let the next helper in.
    xb::os::releaseSingleInstance();
    Helper after(name_, "T");
    EXPECT_EQ(after.line(), "FIRST");
}

}  // namespace
