#include "WFUNX/shell/alternate.h"
#include "platform/testsupport/tempdir.h"
#include "platform/tools/console.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace zem;
namespace fsys = std::filesystem;

namespace {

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
    }
    void TearDown() override
    {
        xb::setAlternateFile("", false);
    }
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
    WAlternate("X");
    WAlternate("");
    xb::setAlternateFile("", false);
    EXPECT_EQ(readBytes(f), "\r\nX\r\n");
}

TEST_F(AlternateTest, TextIsWrittenInTheFilesCodePage)
{
    fsys::path f850 = dir / "850.txt";
    ASSERT_TRUE(xb::setAlternateFile(f850.string(), false));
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
