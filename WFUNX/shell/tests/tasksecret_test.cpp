// The installation's task secret made by stations that start together.
#include "WFUNX/shell/tasksecret.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fsys = std::filesystem;

// Stations started at one moment on an installation without its secret: each makes one and links it into
// place; every one ends with the secret that got there first, none with an error, and no work file stays.
TEST(TaskSecret, StationsStartingTogetherEndWithOneSecret)
{
    oxa::test::TempDir tmp{"oxa-tasksecret"};
    zem::ZemDef().Initclass();
    zem::ZemDef().set(zem::ZD::PAth, tmp.path().string());
    constexpr int kStations = 6, kRounds = 40;
    int failed = 0;
    std::string why;
    for (int round = 0; round < kRounds; ++round) {
        fsys::remove(zem::taskSecretPath());
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> stations;
        for (int s = 0; s < kStations; ++s) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(go[1]);
                char c;
                (void)!::read(go[0], &c, 1);  // all start when the parent closes its end
                std::string error;
                const bool made = zem::createTaskSecret(&error);
                if (!made)
                    std::fprintf(stderr, "station: %s\n", error.c_str());
                ::_exit(made ? 0 : 1);
            }
            stations.push_back(pid);
        }
        ::close(go[0]);
        ::close(go[1]);
        for (pid_t pid : stations) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            failed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        std::string secret;
        EXPECT_TRUE(zem::readTaskSecret(secret, &why)) << why;
    }
    EXPECT_EQ(failed, 0) << "of " << kStations * kRounds << " starts";
    for (const auto& e : fsys::directory_iterator(fsys::path(zem::taskSecretPath()).parent_path()))
        EXPECT_EQ(e.path().filename(), fsys::path(zem::taskSecretPath()).filename()) << "a work file stays";
    zem::ZemDef().Initclass();
}

}  // namespace
