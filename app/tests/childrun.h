// Runs a program as a child process under limits, for tests that kill or starve a writer: a wall-clock
// limit (a hang is killed and reported), an address-space limit (runaway memory fails instead of
// swapping), a file-size limit (writes beyond it fail with EFBIG) and extra environment variables.
#pragma once

#include "platform/testsupport/tempdir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace oxatest {

struct ChildRun {
    int status = -1;  // exit status when the child exited
    int signal = 0;   // the signal that ended it (other than our own kill after the time limit)
    bool timedOut = false;
    std::string out, err;
};

struct Limits {
    int seconds = 60;
    long long fileSize = 0;  // bytes; 0: none
    std::vector<std::pair<std::string, std::string>> env;
    std::string input;  // standard input ("" reads as empty)
};

inline std::string slurp(const std::string& path)
{
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

// In a forked child: sets the variables and runs the program (status 127 when it cannot).
[[noreturn]] inline void execWith(const std::string& program, const std::vector<std::string>& args,
                                  const std::vector<std::pair<std::string, std::string>>& env)
{
    // A test binary run again as a child runs the one test its filter names: a shard of the parent's
    // run would leave that test out of the child's shard.
    for (const char* sharding : {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE"})
        unsetenv(sharding);
    for (auto& [k, v] : env)
        setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

// A child started and not yet waited for: its files and its time limit.
class StartedChild {
public:
    // workDir: the child's working folder ("": the parent's).
    StartedChild(const std::string& program, const std::vector<std::string>& args, const Limits& limits,
                 const std::string& workDir = {})
        : until_(std::chrono::steady_clock::now() + std::chrono::seconds(limits.seconds))
    {
        const std::string in = dir_.file("in"), out = dir_.file("out"), err = dir_.file("err");
        if (FILE* f = std::fopen(in.c_str(), "wb")) {
            std::fwrite(limits.input.data(), 1, limits.input.size(), f);
            std::fclose(f);
        }
        pid_ = fork();
        if (pid_ == 0) {
            // A child never outlives a test that died.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            int i = open(in.c_str(), O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(i, 0), dup2(o, 1), dup2(e, 2);
            rlimit as{size_t(4) << 30, size_t(4) << 30};
            setrlimit(RLIMIT_AS, &as);
            if (limits.fileSize > 0) {
                rlimit fs{rlim_t(limits.fileSize), rlim_t(limits.fileSize)};
                setrlimit(RLIMIT_FSIZE, &fs);
                signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails with EFBIG instead
            }
            if (!workDir.empty() && chdir(workDir.c_str()) != 0)
                _exit(127);
            execWith(program, args, limits.env);
        }
    }
    ~StartedChild() { finish(); }
    StartedChild(const StartedChild&) = delete;
    StartedChild& operator=(const StartedChild&) = delete;

    // Waits until the child has stopped itself (SIGSTOP) within its time limit: false when it ended, or is
    // killed for its time, first.
    bool waitStopped()
    {
        while (!ended_) {
            int ws = 0;
            const pid_t w = waitpid(pid_, &ws, WNOHANG | WUNTRACED);
            if (w == pid_ && WIFSTOPPED(ws))
                return true;
            if (w == pid_)
                end(ws);
            else if (std::chrono::steady_clock::now() > until_)
                killForTime();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // Lets a stopped child go on.
    void resume() { kill(pid_, SIGCONT); }
    // Kills the child now, as a crash or a power cut would end it (finish() then reports the signal).
    void killNow() { kill(pid_, SIGKILL); }
    // Waits for the end within the time limit (a hang is killed and reported).
    ChildRun finish()
    {
        while (!ended_) {
            int ws = 0;
            if (waitpid(pid_, &ws, WNOHANG) == pid_)
                end(ws);
            else if (std::chrono::steady_clock::now() > until_)
                killForTime();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        r_.out = slurp(dir_.file("out"));
        r_.err = slurp(dir_.file("err"));
        return r_;
    }

private:
    oxa::test::TempDir dir_{"oxa-child"};  // the child's input and output files
    std::chrono::steady_clock::time_point until_;
    pid_t pid_ = -1;
    bool ended_ = false;
    ChildRun r_;
    void end(int ws)
    {
        ended_ = true;
        if (WIFEXITED(ws))
            r_.status = WEXITSTATUS(ws);
        else if (WIFSIGNALED(ws))
            r_.signal = WTERMSIG(ws);
    }
    void killForTime()
    {
        kill(pid_, SIGKILL);
        int ws = 0;
        waitpid(pid_, &ws, 0);
        r_.timedOut = ended_ = true;
    }
};

inline ChildRun runChild(const std::string& program, const std::vector<std::string>& args, const Limits& limits)
{
    return StartedChild(program, args, limits).finish();
}

}  // namespace oxatest
