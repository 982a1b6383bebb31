/*
 * Checks file copying, the failure log, the temporary directory, and host names and addresses
 * against the real system. The file tests work in a temporary directory with a source of known
 * bytes and permissions, and collect log lines in the fixture. Each copy is judged by its result,
 * the target's contents and the log together. The host tests need no fixture and check only what
 * holds on any machine with a usual setup.
 */
#include "platform/os/os.h"
#include "platform/testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace fsys = std::filesystem;

namespace {

// A file that cannot be opened reads as empty, so a missing target has to be checked with exists.
std::string slurp(const fsys::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void spit(const fsys::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

class OsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        fsys::create_directories(dir_ / "Belege");
        // The length is given because the text contains a zero byte, at which a plain C string
        // would end. With "ü" as two bytes it is 9 + 7 + 1 + 4 = 21, and the 22nd byte is the
        // literal's own terminating zero.
        spit(dir_ / "Quelle.TXT", std::string("Zeile 1\r\nBücher\0Ende", 22));
        ::chmod((dir_ / "Quelle.TXT").c_str(), 0640);
        spit(dir_ / "vorhanden.txt", "alt");
        xb::os::setLogSink([this](const std::string& l) { log_.push_back(l); });
    }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture, so it has to go before the fixture does.
        xb::os::setLogSink(nullptr);
    }
    std::string p(const char* name) const { return (dir_ / name).string(); }
    // Counts directory entries, subfolders included but not their contents.
    size_t filesIn(const fsys::path& d) const
    {
        return size_t(std::distance(fsys::directory_iterator(d), fsys::directory_iterator()));
    }
    oxa::test::TempDir tmp_{"oxa-os"};
    fsys::path dir_ = tmp_.path();
    std::vector<std::string> log_;
};

TEST_F(OsFiles, CopyFileCases)
{
    const std::string original = slurp(dir_ / "Quelle.TXT");
    struct Case {
        const char* source;
        const char* target;
        bool overwrite;
        bool ok;
        const char* expectTarget;  // nullptr: the source's bytes
    } cases[] = {
        {"Quelle.TXT", "Kopie.txt", false, true, nullptr},
        {"quelle.txt", "Kopie2.txt", false, true, nullptr},      // source found ignoring case
        {"Quelle.TXT", "belege/Kopie.txt", false, true, nullptr},  // directory found ignoring case
        {"Quelle.TXT", "vorhanden.txt", false, false, "alt"},      // existing target kept
        {"Fehlt.txt", "neu.txt", false, false, ""},
        {"Belege", "ordner.txt", false, false, ""},                // a folder is no file
        {"Quelle.TXT", "keinordner/x.txt", false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.target);
        // Emptied for each case, so that the count below belongs to this copy alone.
        log_.clear();
        EXPECT_EQ(xb::os::copyFile(p(c.source), p(c.target), c.overwrite), c.ok);
        fsys::path target = dir_ / c.target;
        // The copy is asked for under "belege" but must land in the existing "Belege", so the
        // result is read under the real name.
        if (std::string(c.target).rfind("belege", 0) == 0)
            target = dir_ / "Belege" / "Kopie.txt";
        if (c.ok) {
            EXPECT_EQ(slurp(target), original);
            struct stat st{};
            ::stat(target.c_str(), &st);
            // 0640 differs from the 0644 that a new file gets under the common umask 022, so a
            // match shows that the bits were copied.
            EXPECT_EQ(st.st_mode & 0777, 0640u);
            EXPECT_TRUE(log_.empty());
        } else {
            // A text here means an existing target must keep it; an empty one means that no target
            // may have appeared.
            if (*c.expectTarget) {
                EXPECT_EQ(slurp(target), c.expectTarget);
            } else {
                EXPECT_FALSE(fsys::exists(target));
            }
            // One failed copy gives exactly one line, however many steps it went through.
            ASSERT_EQ(log_.size(), 1u);
            EXPECT_NE(log_[0].find("(errno "), std::string::npos) << log_[0];
        }
    }
    EXPECT_TRUE(xb::os::copyFile(p("Quelle.TXT"), p("vorhanden.txt"), true));
    EXPECT_EQ(slurp(dir_ / "vorhanden.txt"), original);
    // No half-written helper file stays behind.
    EXPECT_EQ(filesIn(dir_), 5u);
    // The five entries above are Belege, Quelle.TXT, vorhanden.txt, Kopie.txt and Kopie2.txt; this
    // folder holds only the copy made through "belege".
    EXPECT_EQ(filesIn(dir_ / "Belege"), 1u);
}

TEST_F(OsFiles, FailureLogNamesCallPathAndErrno)
{
    EXPECT_FALSE(xb::os::copyFile(p("Fehlt.txt"), p("x"), false));
    ASSERT_EQ(log_.size(), 1u);
    // The source's open is what fails, so its path is named and not the target's. The wording and
    // number are those of ENOENT on Linux with English messages.
    EXPECT_EQ(log_[0], "open(" + p("Fehlt.txt") + "): No such file or directory (errno 2)");
}

TEST_F(OsFiles, TempPathFollowsTmpdir)
{
    const char* old = std::getenv("TMPDIR");
    // Copied at once, because the setenv below may invalidate the pointer from getenv.
    std::string saved = old ? old : "";
    ::setenv("TMPDIR", dir_.c_str(), 1);
    EXPECT_EQ(xb::os::tempPath(), dir_.string() + "/");
    ::setenv("TMPDIR", (dir_ / "fehlt").c_str(), 1);
    EXPECT_EQ(xb::os::tempPath(), "/tmp/");
    // A variable that was unset before is removed again, not left behind empty.
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

TEST(OsHost, NamesAndAddresses)
{
    std::string host = xb::os::hostName();
    EXPECT_FALSE(host.empty());
    EXPECT_EQ(host.find('.'), std::string::npos);

    struct Case {
        const char* text;
        const char* address;
    } cases[] = {
        {"localhost", "127.0.0.1"},
        {"10.1.2.3", "10.1.2.3"},
        {"192.168.0.17   ", "192.168.0.17"},
        {"", ""},
        {"   ", ""},
    };
    // Trailing blanks are ignored, and blank text resolves to nothing instead of to the local
    // host.
    for (const auto& c : cases)
        EXPECT_EQ(xb::os::hostAddress(c.text), c.address) << "'" << c.text << "'";

    std::string station = xb::os::stationAddress();
    // A machine without a network may give "", so the test only rules out loopback.
    EXPECT_NE(station, "127.0.0.1");
    EXPECT_FALSE(xb::os::osText().empty());
    EXPECT_FALSE(xb::os::executableName().empty());
    EXPECT_EQ(xb::os::executableName().find('/'), std::string::npos);
}

}  // namespace
