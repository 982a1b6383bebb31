// The file mapping covers only what the file holds, follows the file as it grows (also past the room
// reserved at first), maps read-only descriptors read-only, and keeps no more resident than its budget.
#include "platform/dbe/filemap.h"
#include "platform/dbe/tests/dbftestutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string_view>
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

// Resident kB of the mapping that begins at p, as the system counts it.
// A file mapped later is served by reads and writes until it has been asked for often enough; the mapping
// then made covers what the file holds by then (written by others meanwhile, or cut and grown again).
TEST(FileMap, MapsLaterOnlyAfterRepeatedAccess)
{
    test::ScratchDir dir;
    std::string path = dir.file("later.bin");
    test::writeAll(path, std::string(1000, 'a'));
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        FileMap m;
        m.mapLater(fd);
        EXPECT_TRUE(m.writable());
        m.grown(1000);  // before the mapping: nothing is covered yet
        EXPECT_FALSE(m.covered(1));
        // Another writer grows the file meanwhile.
        ASSERT_EQ(pwrite(fd, "bcd", 3, 1000), 3);
        for (uint32_t i = 1; i < FileMap::kMapAfter; ++i)
            ASSERT_FALSE(i % 2 ? m.covers(10) : m.reach(10)) << "access " << i << " is served by a read";
        EXPECT_EQ(m.data(), nullptr);
        EXPECT_TRUE(m.reach(1003));
        ASSERT_NE(m.data(), nullptr);
        EXPECT_EQ(std::string(m.data() + 999, 4), "abcd");
        EXPECT_FALSE(m.covers(1004)) << "past the end of the file";
    }
    {
        // A file cut before its mapping is mapped at the size it has when it is mapped.
        FileMap m;
        m.mapLater(fd);
        ASSERT_EQ(ftruncate(fd, 0), 0);
        m.truncated();
        ASSERT_EQ(pwrite(fd, "xy", 2, 0), 2);
        for (uint32_t i = 1; i < FileMap::kMapAfter; ++i)
            ASSERT_FALSE(m.covers(2));
        EXPECT_TRUE(m.covers(2));
        EXPECT_EQ(std::string(m.data(), 2), "xy");
        EXPECT_FALSE(m.covers(3));
    }
    ::close(fd);
}

long residentKb(const void* p)
{
    char want[32];
    std::snprintf(want, sizeof want, "%lx-", reinterpret_cast<unsigned long>(p));
    FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f)
        return -1;
    char line[512];
    bool in = false;
    long kb = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strchr(line, '-') && std::strchr(line, ' ') && std::strchr(line, '-') < std::strchr(line, ' '))
            in = std::strncmp(line, want, std::strlen(want)) == 0;
        if (in && std::sscanf(line, "Rss: %ld kB", &kb) == 1)
            break;
    }
    std::fclose(f);
    return kb;
}

TEST(FileMap, KeepsNoMoreResidentThanItsBudget)
{
    test::ScratchDir dir;
    std::string path = dir.file("big.bin");
    constexpr size_t kSize = size_t(24) << 20;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // Written in pieces of a few pages, as records and index pages are written (a file written in large
    // blocks is cached in large blocks, and a fault then maps a whole block).
    const std::string piece(16384, 'a');
    for (size_t at = 0; at < kSize; at += piece.size())
        ASSERT_EQ(pwrite(fd, piece.data(), piece.size(), off_t(at)), ssize_t(piece.size()));
    // Its pages leave the cache, so that the faults below read them anew (a busy system may have cached
    // the pieces in larger blocks, or read them back so after evicting them).
    ASSERT_EQ(fdatasync(fd), 0);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    {
        constexpr size_t kBudget = size_t(1) << 20;
        FileMap m(kBudget);
        ASSERT_TRUE(m.map(fd));
        ASSERT_TRUE(m.covers(kSize));
        std::mt19937 rng(3);
        std::string shadow(kSize, 'a');
        long most = 0;
        // Scattered writes and reads over a file many times the budget; the pages let go in between
        // keep what was written through them.
        for (int i = 0; i < 20000; ++i) {
            size_t at = rng() % (kSize - 100);
            m.use(at, 100);
            if (i % 2) {
                std::memcpy(m.data() + at, "changed", 7);
                shadow.replace(at, 7, "changed");
            } else {
                ASSERT_EQ(std::string_view(m.data() + at, 100), std::string_view(shadow).substr(at, 100));
            }
            EXPECT_LE(m.residentBytes(), kBudget);
            if (i % 500 == 0)
                most = std::max(most, residentKb(m.data()));
        }
        EXPECT_GE(most, 0) << "the mapping was not found";
        EXPECT_LE(most, long(kBudget / 1024));
        EXPECT_TRUE(test::readAll(path) == shadow);
        // A write made just before the pages are let go reaches the file.
        m.use(kSize / 2, 8);
        std::memcpy(m.data() + kSize / 2, "kept1234", 8);
        m.release();
        EXPECT_EQ(m.residentBytes(), 0u);
        EXPECT_FALSE(m.resident(kSize / 2, 8));
        char back[8];
        ASSERT_EQ(pread(fd, back, 8, off_t(kSize / 2)), 8);
        EXPECT_EQ(std::string(back, 8), "kept1234");
        m.use(kSize / 2, 8);
        EXPECT_TRUE(m.resident(kSize / 2, 8));
        EXPECT_EQ(std::string(m.data() + kSize / 2, 8), "kept1234");
    }
    ::close(fd);
}

}  // namespace
