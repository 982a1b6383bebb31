// The file mapping covers only what the file holds, follows the file as it grows (also past the room
// reserved at first), and maps read-only descriptors read-only.
#include "platform/dbe/filemap.h"
#include "platform/dbe/tests/dbftestutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace xb::dbe;

namespace {

TEST(FileMap, CoversWhatTheFileHoldsAsItGrows)
{
    test::ScratchDir dir;
    std::string path = dir.file("grow.bin");
    test::writeAll(path, std::string(1000, 'a'));
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        FileMap m;
        ASSERT_TRUE(m.map(fd));
        EXPECT_TRUE(m.writable());
        EXPECT_TRUE(m.covers(1000));
        EXPECT_FALSE(m.covers(1001)) << "past the end of the file";
        EXPECT_EQ(m.data()[999], 'a');

        // Another writer appends: the mapping sees it once asked for more.
        ASSERT_EQ(pwrite(fd, "bcd", 3, 1000), 3);
        EXPECT_FALSE(m.covered(1003));
        EXPECT_TRUE(m.covers(1003));
        EXPECT_EQ(std::string(m.data() + 1000, 3), "bcd");

        // Far past the room reserved at first (a sparse file costs no disk).
        const uint64_t far = uint64_t(300) << 20;
        ASSERT_EQ(pwrite(fd, "xyz", 3, off_t(far)), 3);
        EXPECT_TRUE(m.covers(far + 3));
        EXPECT_EQ(std::string(m.data() + far, 3), "xyz");
        EXPECT_EQ(std::string(m.data() + 1000, 3), "bcd");

        // Writes through the mapping reach the file.
        std::memcpy(m.data() + 10, "QQ", 2);
        char back[2];
        ASSERT_EQ(pread(fd, back, 2, 10), 2);
        EXPECT_EQ(std::string(back, 2), "QQ");

        // A cut file is not touched until it grows again.
        ASSERT_EQ(ftruncate(fd, 0), 0);
        m.truncated();
        EXPECT_FALSE(m.covers(1));
        ASSERT_EQ(pwrite(fd, "n", 1, 0), 1);
        m.grown(1);
        EXPECT_TRUE(m.covered(1));
        EXPECT_EQ(m.data()[0], 'n');
    }
    ::close(fd);

    int ro = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(ro, 0);
    {
        FileMap m;
        ASSERT_TRUE(m.map(ro));
        EXPECT_FALSE(m.writable());
        EXPECT_TRUE(m.covers(1));
    }
    ::close(ro);
}

}  // namespace
