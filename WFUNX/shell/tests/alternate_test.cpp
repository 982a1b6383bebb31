/*
 * Tests the text output to alternate files: where the line breaks go, in which code page the bytes
 * are written, how files stack and what a refused write does. The tests open files in a temporary
 * directory, write with WAlternate, close and compare the raw bytes. xb::setAlternateFile opens
 * one file directly; NeAlternate works as a stack, where a name opens a file above the current
 * one, a call without arguments goes back to the one below, and true ends the output. The fixture
 * collects the numbers of message boxes instead of showing them.
 */
#include "WFUNX/shell/alternate.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/msgnumbers.h"
#include "platform/testsupport/tempdir.h"
#include "platform/tools/console.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace zem;
namespace fsys = std::filesystem;

namespace {

// Binary mode keeps CR LF and code page bytes as they are on disk. A file that cannot be opened
// reads as an empty string.
std::string readBytes(const fsys::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class AlternateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = setMessageBoxFn([this](const MessageBox& box) {
            shown.push_back(box.id);
            return 1;
        });
    }
    void TearDown() override
    {
        // The output state outlives the fixture, so a file left open by a failed ASSERT would take
        // the next test's lines. The box function goes back last: the installed one holds this
        // fixture, and until then it catches messages from the closing.
        NeAlternate(xb::Value(true));
        xb::setAlternateFile("", false);
        setMessageBoxFn(previous_);
    }
    std::vector<int> shown;
    MessageBoxFn previous_;
    // Must stand before dir, which is initialised from it: members are initialised in the order of
    // declaration.
    oxa::test::TempDir tmp_{"oxa-alternate"};
    fsys::path dir = tmp_.path();
};

}  // namespace

TEST_F(AlternateTest, LineBreaksGoInFront)
{
    fsys::path f = dir / "a.txt";
    ASSERT_TRUE(xb::setAlternateFile(f.string(), false));
    WAlternate("A", true);
    WAlternate("B");
    WAlternate("C");
    xb::setAlternateFile("", false);
    EXPECT_EQ(readBytes(f), "A\r\nB\r\nC");

    ASSERT_TRUE(xb::setAlternateFile(f.string(), false));
    // Without true even the first line gets its break, and an empty text still writes one. A, B
    // and C are gone: opening with false starts the file afresh.
    WAlternate("X");
    WAlternate("");
    xb::setAlternateFile("", false);
    EXPECT_EQ(readBytes(f), "\r\nX\r\n");
}

TEST_F(AlternateTest, TextIsWrittenInTheFilesCodePage)
{
    fsys::path f850 = dir / "850.txt";
    ASSERT_TRUE(xb::setAlternateFile(f850.string(), false));
    // The source text holds ü as two UTF-8 bytes, the file one. In the expected string "l" ends
    // the hex escape; a following letter from a to f would be read as part of it.
    WAlternate("Müller", true);
    xb::setAlternateFile("", false);
    EXPECT_EQ(readBytes(f850), std::string("M\x81ller"));

    fsys::path f1252 = dir / "1252.txt";
    ASSERT_TRUE(xb::setAlternateFile(f1252.string(), false, xb::FileEncoding::Cp1252));
    WAlternate("Müller", true);
    xb::setAlternateFile("", false);
    EXPECT_EQ(readBytes(f1252), std::string("M\xFCller"));
}

TEST_F(AlternateTest, NothingWithoutAFileAndConsoleIsRestored)
{
    WAlternate("lost");
    // Both setters answer the setting they replace, which is how the test reads the state
    // WAlternate left.
    EXPECT_TRUE(xb::setConsole(true));    // console is on again after the call
    EXPECT_FALSE(xb::setAlternate(false));  // alternate output is off again
}

TEST_F(AlternateTest, StackedFilesResumeWithoutLosingLines)
{
    fsys::path outer = dir / "outer.txt", inner = dir / "inner.txt";
    NeAlternate(xb::Value(outer.string()));
    WAlternate("o1", true);
    NeAlternate(xb::Value(inner.string()));
    WAlternate("i1", true);
    NeAlternate();  // back to the outer file, appending
    WAlternate("o2");
    NeAlternate(xb::Value(true));
    WAlternate("after close");
    EXPECT_EQ(readBytes(outer), "o1\r\no2");
    EXPECT_EQ(readBytes(inner), "i1");
}

TEST_F(AlternateTest, EachFileInItsOwnEncoding)
{
    struct Case {
        xb::Value encoding;
        std::string bytes;
    } cases[] = {
        {xb::Value(), "M\x81ller"},
        {xb::Value("850"), "M\x81ller"},
        {xb::Value("1252"), "M\xFCller"},
        {xb::Value("utf-8"), "M\xC3\xBCller"},
        {xb::Value("UTF8"), "M\xC3\xBCller"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding.toStr());
        const fsys::path f = dir / ("e" + std::to_string(++n) + ".txt");
        ASSERT_TRUE(NeAlternate(xb::Value(f.string()), false, c.encoding));
        EXPECT_TRUE(WAlternate("Müller", true));
        NeAlternate();
        EXPECT_EQ(readBytes(f), c.bytes);
    }
    // The file below a closed one resumes in its own encoding.
    const fsys::path outer = dir / "outer.txt", inner = dir / "inner.txt";
    // The outer file is UTF-8, the inner one gets the default 850: the same "ä" is 84 hex in one
    // and C3 A4 in the other.
    ASSERT_TRUE(NeAlternate(xb::Value(outer.string()), false, xb::Value("UTF-8")));
    ASSERT_TRUE(NeAlternate(xb::Value(inner.string())));
    WAlternate("ä", true);
    NeAlternate();
    WAlternate("ä", true);
    NeAlternate();
    EXPECT_EQ(readBytes(inner), "\x84");
    EXPECT_EQ(readBytes(outer), "\xC3\xA4");
    EXPECT_TRUE(shown.empty());

    // An unknown encoding or a file that cannot be made: message 107, nothing opened.
    EXPECT_FALSE(NeAlternate(xb::Value((dir / "x.txt").string()), false, xb::Value("EBCDIC")));
    EXPECT_FALSE(NeAlternate(xb::Value((dir / "no" / "such" / "x.txt").string())));
    EXPECT_EQ(shown, (std::vector<int>{msg::WriteFailed, msg::WriteFailed}));
    EXPECT_FALSE(fsys::exists(dir / "x.txt"));
}

// A write the disk refuses ends the run: the answer is false, the partial file goes, the user is told,
// and nothing more is written. (A file-size limit stands in for the full disk, in a child process.)
TEST_F(AlternateTest, AFailedWriteEndsTheRunAndRemovesThePartialFile)
{
    const fsys::path f = dir / "full.txt";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The signal's default action would kill the child; ignored, it leaves the write to fail
        // with an error.
        std::signal(SIGXFSZ, SIG_IGN);
        // The first line has 30 bytes, each later one 32 with its break: six lines make 190, the
        // seventh would pass 200.
        rlimit limit{200, 200};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        if (!NeAlternate(xb::Value(f.string())))
            ::_exit(10);
        int written = 0;
        while (written < 1000 && WAlternate(std::string(30, 'x'), written == 0))
            ++written;
        const bool stopped = written > 0 && written < 1000;
        const bool quiet = !WAlternate("more");  // the run is over: nothing more is written
        const bool told = shown == std::vector<int>{msg::WriteFailed};
        const bool removed = !fsys::exists(f);
        NeAlternate();
        const bool again = NeAlternate(xb::Value((dir / "next.txt").string())) && WAlternate("ok", true);
        ::_exit((stopped ? 0 : 1) | (quiet ? 0 : 2) | (told ? 0 : 4) | (removed ? 0 : 8) | (again ? 0 : 16));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // The flags add up: 12, for example, means not told (4) and file left (8).
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1 not stopped, 2 wrote on, 4 not told, 8 file left, 16 no next file";
    EXPECT_FALSE(fsys::exists(f));
    EXPECT_EQ(readBytes(dir / "next.txt"), "ok");
}
