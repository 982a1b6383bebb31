// The two waits of a user at the start: process start to the login dialog, and the login (DEMO, typed
// into the dialog) to the main window with its menu ready for input. oxa is started ten times each way
// (offscreen, on a ready installation); prints median and slowest against the goal of each.
// A plain program; run as "bench_start". It starts itself as the program ("--child …").
#include "WFUNX/shell/login.h"
#include "WFUNX/shell/startup.h"
#include "app/oxastart.h"
#include "app/tests/loginscript.h"
#include "platform/testsupport/tempdir.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRuns = 10;
constexpr double kStartGoal = 1.0;  // start to the login dialog
constexpr double kLoginGoal = 2.0;  // the login to the main window

// One run of the program as a child ("--child" ends at the login dialog, "--child-login" logs in and ends
// at the main window): the seconds it took, -1 on failure. The login child reports its own time (from the
// typed Enter on) through a pipe, the process start is not part of it.
double runOnce(const std::string& self, const std::string& base, const std::string& runtime, const char* mode)
{
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return -1;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(pipeFd[0]);
        setenv("OXA_BASE", base.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("OXA_BENCH_FD", std::to_string(pipeFd[1]).c_str(), 1);
        alarm(60);  // a start that hangs ends by itself
        execl(self.c_str(), self.c_str(), mode, "-platform", "offscreen", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFd[1]);
    double reported = -1;
    if (read(pipeFd[0], &reported, sizeof reported) != sizeof reported)
        reported = -1;
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::strcmp(mode, "--child") == 0 ? s : reported;
}

// The child's side: the seconds since since, written to the parent's pipe; then the process ends.
[[noreturn]] void report(std::chrono::steady_clock::time_point since)
{
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    if (const char* fd = std::getenv("OXA_BENCH_FD"))
        (void)!write(std::atoi(fd), &s, sizeof s);
    std::_Exit(0);
}

// Ten timed runs after one uncounted; prints the line and returns whether the median meets the goal, or
// false (with a line on stderr) when a run failed.
bool measure(const char* what, const char* mode, double goal, const std::string& self, const std::string& base,
             const std::string& runtime)
{
    const double first = runOnce(self, base, runtime, mode);
    std::vector<double> times;
    for (int i = 0; first >= 0 && i < kRuns; ++i) {
        const double s = runOnce(self, base, runtime, mode);
        if (s < 0)
            break;
        times.push_back(s);
    }
    if (times.size() != size_t(kRuns)) {
        std::fprintf(stderr, "bench_start: %s: a run failed\n", what);
        return false;
    }
    std::sort(times.begin(), times.end());
    std::printf("%s (%d runs, the first uncounted %.2f s): median %.3f s, slowest %.3f s (goal %.1f s)\n", what,
                kRuns, first, times[kRuns / 2], times.back(), goal);
    return times[kRuns / 2] <= goal;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) {
        // The login dialog is shown: that is the start measured.
        zem::setLoginHook([](const zem::LoginView&) { std::_Exit(0); });
        return oxa::runOxa(argc - 1, argv + 1);
    }
    if (argc > 1 && std::strcmp(argv[1], "--child-login") == 0) {
        static std::chrono::steady_clock::time_point typed;
        zem::setLoginHook([](const zem::LoginView& v) {
            typed = std::chrono::steady_clock::now();
            oxatest::answerLogin(v, "DEMO", "demo", false);
        });
        // The client loop's first pass: the main window with its menu waits for input.
        zem::setClientLoopHook([] { report(typed); });
        return oxa::runOxa(argc - 1, argv + 1);
    }
    oxa::test::TempDir dir("oxa-bench-start");
    const std::string self = "/proc/self/exe";
    const std::string base = dir.file("base"), runtime = dir.path().string();
    // The first start builds the installation; it is not counted.
    if (runOnce(self, base, runtime, "--child") < 0) {
        std::fputs("bench_start: the program did not reach its login\n", stderr);
        return 1;
    }
    const bool start = measure("start to login dialog", "--child", kStartGoal, self, base, runtime);
    const bool login = measure("login to main window", "--child-login", kLoginGoal, self, base, runtime);
    return start && login ? 0 : 1;
}
