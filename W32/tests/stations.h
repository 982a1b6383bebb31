// Other stations of the posting tests: this test program run again as a child, logged in on the same
// installation, that stops at a named crash point as a crash would; and the wait for a killed station's
// locks to go.
#pragma once

#include "W32/documents/doclocks.h"
#include "W32/documents/posting.h"
#include "W32/tests/w32fixture.h"
#include "app/tests/childrun.h"
#include "WFUNX/shell/genfname.h"
#include "platform/dbe/fileswap.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace w32test {

// The crash point named by OXA_CRASH_AT stops this process there, as a crash would; "A>B" stops at the
// first B after A was passed (inside the append of a step: "posting-archive>append-keys"); "A*n" at the
// n-th time A is passed (the step of the run's n-th document: "posting-archive*3").
inline void stopAt(const char* step)
{
    static bool passed = false;
    static int times = 0;
    const char* at = std::getenv("OXA_CRASH_AT");
    const char* after = at ? std::strchr(at, '>') : nullptr;
    if (const char* star = at && !after ? std::strchr(at, '*') : nullptr) {
        if (std::string_view(at, size_t(star - at)) == step && ++times == std::atoi(star + 1))
            std::raise(SIGKILL);
        return;
    }
    if (at && !after && std::strcmp(at, step) == 0)
        std::raise(SIGKILL);
    if (!after)
        return;
    if (passed && std::strcmp(after + 1, step) == 0)
        std::raise(SIGKILL);
    passed = passed || std::string_view(at, size_t(after - at)) == step;
}

// A station's clerk who lets a box wait: with OXA_BOX_WAIT naming a folder, the box numbered OXA_BOX_WAIT_ID
// (without it, each box) writes its number to the file "box" there and waits until the file "release"
// appears (at most two minutes); then yes / OK.
inline int answerBox(const zem::MessageBox& box)
{
    const char* folder = std::getenv("OXA_BOX_WAIT");
    const char* id = std::getenv("OXA_BOX_WAIT_ID");
    if (!folder || (id && std::atoi(id) != box.id))
        return 1;
    const std::filesystem::path dir(folder);
    {
        const std::filesystem::path partial = dir / "box.part";
        if (FILE* f = std::fopen(partial.c_str(), "w")) {
            std::fprintf(f, "%d\n", box.id);
            std::fclose(f);
        }
        std::filesystem::rename(partial, dir / "box");
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!std::filesystem::exists(dir / "release") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 1;
}

// Starts this program as another station: logged in on the installation at root with the main menu built,
// every question answered yes (after OXA_BOX_WAIT's wait), the parameter record open, stopping at the crash
// point OXA_CRASH_AT names.
inline bool startStation(const char* root)
{
    if (!xb::xbp::ensureGuiApplication())
        return false;
    zem::ZemDef().Initclass();
    zem::MskResetRegistry();
    zem::XbpZemBrowse::resetRegistry();
    oxa::registerAllFunctions();
    zem::setMessageBoxFn(&answerBox);
    xb::dbe::setCrashHook(&stopAt);
    if (!paramtest::openDemoSession(root) || !paramtest::openMainMenu())
        return false;
    // A station waits for the other's posting as long as a busy machine may need.
    zem::ZemDef().set(zem::ZD::NetDelay, Value(30));
    if (!zem::NeUse(Value("MValues")))
        return false;
    zem::ZemDef().set(zem::ZD::ValAlias, Value(xb::dbe::Alias()));
    return true;
}

// Another station's clerk acting on one document of a list (ChosenElsewhere.ActsAsAnotherStation, this
// program run again logged in on the installation at root): what is "post:551:540002" (the list's browse
// number and the document's number; "delete:…" deletes it), every question answered yes.
inline oxatest::ChildRun actElsewhere(const std::filesystem::path& root, const std::string& what)
{
    return oxatest::runChild("/proc/self/exe", {"--gtest_filter=ChosenElsewhere.ActsAsAnotherStation"},
                             {300, 0,
                              {{"OXA_ELSEWHERE_ROOT", root.string()}, {"OXA_ELSEWHERE_DO", what},
                               {"QT_QPA_PLATFORM", "offscreen"}},
                              {}});
}

// A killed station's locks go with its mapped files, and a busy kernel may drop those a moment after the
// process is reaped: waits until no lock is left on the tables named.
inline void waitForTheLocksOfTheKilled(std::initializer_list<std::string> tables)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        bool held = false;
        for (const std::string& name : tables) {
            const int fd = ::open(zem::GenFname(name).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            struct flock fl{};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            held |= ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
            ::close(fd);
        }
        if (!held || std::chrono::steady_clock::now() > end)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// While it lives, the crash points passed and the files forced to disk, in their order (a file as "synced
// NAME.EXT", its folder left out): which files reached the disk before which write.
class DiskOrder {
public:
    DiskOrder()
    {
        events().clear();
        xb::dbe::setCrashHook(&note);
    }
    ~DiskOrder() { xb::dbe::setCrashHook(nullptr); }
    DiskOrder(const DiskOrder&) = delete;
    DiskOrder& operator=(const DiskOrder&) = delete;
    // Where the event (a crash point, "synced NAME.EXT") came first; size() when it never did.
    size_t at(const std::string& event) const
    {
        const std::vector<std::string>& e = events();
        return size_t(std::find(e.begin(), e.end(), event) - e.begin());
    }
    size_t synced(const std::string& file) const { return at("synced " + file); }
    size_t size() const { return events().size(); }
    const std::vector<std::string>& all() const { return events(); }
    std::string text() const
    {
        std::string out;
        for (const std::string& e : events())
            out += e + "\n";
        return out;
    }

private:
    static std::vector<std::string>& events()
    {
        static std::vector<std::string> e;
        return e;
    }
    static void note(const char* step)
    {
        std::string s(step);
        if (s.rfind("synced ", 0) == 0) {
            std::string name = std::filesystem::path(s.substr(7)).filename().string();
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
            s = "synced " + name;
        }
        events().push_back(s);
    }
};

// After a station was killed at the crash point of step: a document killed after its mark and before its
// header's delete refuses every change (standOnIt stands the header area on it); then the posting is
// completed at the next start of the client (atStart) or by the next posting's lock.
inline void completeKilledPosting(const std::string& step, bool atStart, const std::function<bool()>& standOnIt,
                                  const std::string& headerAlias)
{
    if (step != "log" && step != "header" && step != "done") {
        ASSERT_TRUE(standOnIt());
        w32::documents::DocumentLocks locks;
        EXPECT_FALSE(locks.acquire(headerAlias, "", "", true));
        EXPECT_TRUE(locks.refusedForPosting());
    }
    if (atStart) {
        EXPECT_EQ(w32::documents::WVerbRecover(), step == "done" ? 0 : 1);
    } else {
        ASSERT_TRUE(w32::documents::WVerbLock());
        w32::documents::WVerbUnlock();
    }
}

}  // namespace w32test
