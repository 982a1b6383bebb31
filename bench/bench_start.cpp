// Process start to the login dialog: oxa is started (offscreen, on a ready installation) until its login
// dialog shows, ten times; prints the median and the slowest time against the goal of one second.
// A plain program; run as "bench_start". It starts itself as the program ("--child …").
#include "WFUNX/shell/login.h"
#include "app/oxastart.h"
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
constexpr double kGoalSeconds = 1.0;

// One start of the program as a child; the seconds until it ended (at its login dialog), -1 on failure.
double startOnce(const std::string& self, const std::string& base, const std::string& runtime)
{
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setenv("OXA_BASE", base.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        alarm(60);  // a start that hangs ends by itself
        execl(self.c_str(), self.c_str(), "--child", "-platform", "offscreen", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) {
        // The login dialog is shown: that is the start measured.
        zem::setLoginHook([](const zem::LoginView&) { std::_Exit(0); });
        return oxa::runOxa(argc - 1, argv + 1);
    }
    oxa::test::TempDir dir("oxa-bench-start");
    const std::string self = "/proc/self/exe";
    const std::string base = dir.file("base"), runtime = dir.path().string();
    // The first start builds the installation; it is not counted.
    const double first = startOnce(self, base, runtime);
    if (first < 0) {
        std::fputs("bench_start: the program did not reach its login\n", stderr);
        return 1;
    }
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const double s = startOnce(self, base, runtime);
        if (s < 0) {
            std::fputs("bench_start: a start failed\n", stderr);
            return 1;
        }
        times.push_back(s);
    }
    std::sort(times.begin(), times.end());
    std::printf("start to login dialog (%d runs, first start with a new installation %.2f s): median %.3f s, "
                "slowest %.3f s (goal %.1f s)\n",
                kRuns, first, times[kRuns / 2], times.back(), kGoalSeconds);
    return times[kRuns / 2] <= kGoalSeconds ? 0 : 1;
}
