// A table of a million records: a walk in key order and random seeks keep the index page cache and the
// process's own memory within their bounds (pages of the mapped files are the system's cache of them).
#include "platform/dbe/cdx_file.h"
#include "platform/dbe/order.h"
#include "platform/dbe/tests/dbftestutil.h"
#include "platform/tools/tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <random>

using namespace xb;
using namespace xb::dbe;

namespace {

constexpr uint32_t kRecords = 1000000;

std::string nameOf(uint32_t i)
{
    char s[32];
    std::snprintf(s, sizeof s, "Name %010u", i * 2654435761u);
    return s;
}

// The process's own resident memory (not the pages of mapped files), in kB.
long residentKb()
{
    long anon = 0;
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    while (std::fgets(line, sizeof line, f))
        std::sscanf(line, "RssAnon: %ld", &anon);
    std::fclose(f);
    return anon;
}

// ID N(10), NAME C(30) with scattered names, written as a block, and the tag NAME built on it.
void makeTable(const std::string& path)
{
    ASSERT_TRUE(DbCreate(path, Structure{{"ID", 'N', 10, 0}, {"NAME", 'C', 30, 0}}));
    std::string head = test::readAll(path);
    const size_t headerLen = uint8_t(head[8]) | uint8_t(head[9]) << 8;
    head.resize(headerLen);
    const uint32_t n = kRecords;
    head[4] = char(n), head[5] = char(n >> 8), head[6] = char(n >> 16), head[7] = char(n >> 24);
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, head.data(), head.size()), ssize_t(head.size()));
    std::string block;
    for (uint32_t i = 0; i < n; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "%10u", i + 1);
        std::string name = nameOf(i);
        name.resize(30, ' ');
        block += ' ';
        block += id;
        block += name;
        if (block.size() > (size_t(1) << 20) || i + 1 == n) {
            ASSERT_EQ(write(fd, block.data(), block.size()), ssize_t(block.size()));
            block.clear();
        }
    }
    ASSERT_EQ(write(fd, "\x1A", 1), 1);
    ::close(fd);
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", path, "BIG", false, false));
    OrderCreateSpec request;
    request.tag = "NAME";
    request.keyText = "NAME";
    ASSERT_TRUE(OrderLayer::ensure(*current()).create(*current(), request));
    DbCloseAll();
}

TEST(LargeTable, WalkAndSeeksStayWithinTheirMemoryBound)
{
    dbeSys();
    registerToolsFunctions();
    test::ScratchDir dir;
    const std::string table = dir.file("big.dbf");
    makeTable(table);

    // The tag alone, through its own open: the decoded pages stay within the cache bound.
    {
        std::string err;
        auto f = CdxFile::open(dir.file("big.cdx"), false, true, CodePage::CP850, err);
        ASSERT_TRUE(f) << err;
        CdxTag* t = f->tag("NAME");
        ASSERT_TRUE(t && f->lock(false));
        size_t most = 0, mostStored = 0;
        uint32_t seen = 0;
        CdxCursor c;
        for (bool ok = t->first(c); ok; ok = t->next(c))
            if (++seen % 1000 == 0) {
                most = std::max(most, t->cacheBytes());
                mostStored = std::max(mostStored, f->pageStoreBytes());
            }
        // Seeks search the pages the store keeps (and read the others into it).
        std::mt19937 rng(3);
        uint32_t wrong = 0;
        for (int i = 0; i < 50000; ++i) {
            const uint32_t n = rng() % kRecords;
            wrong += !t->seekFirst(nameOf(n), c) || t->keyOf(c).substr(0, 15) != nameOf(n);
            if (i % 1000 == 0)
                mostStored = std::max(mostStored, f->pageStoreBytes());
        }
        f->unlock();
        EXPECT_EQ(seen, kRecords);
        EXPECT_EQ(wrong, 0u);
        EXPECT_LE(most, CdxTag::kCacheBudget);
        EXPECT_GT(mostStored, 0u);
        EXPECT_LE(mostStored, CdxFile::kPageStoreBudget);
    }

    // The whole table through a shared work area: the table (41 MB) and the index (12 MB) are more
    // than the walk and the seeks may hold in the process's own memory.
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "BIG", true, false));
    const long before = residentKb();
    long most = before;
    uint32_t walked = 0;
    std::string prev;
    for (DbGoTop(); !Eof(); DbSkip(1)) {
        if (++walked % 100000 == 0) {
            std::string name = FieldGet(2).asStr();
            EXPECT_LT(prev, name);
            prev = name;
            most = std::max(most, residentKb());
        }
    }
    EXPECT_EQ(walked, kRecords);
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        uint32_t n = rng() % kRecords;
        ASSERT_TRUE(DbSeek(Value(nameOf(n))));
        ASSERT_EQ(FieldGet(1).asNum(), double(n + 1));
        if (i % 1000 == 0)
            most = std::max(most, residentKb());
    }
    DbCloseAll();
    EXPECT_LT(most - before, 24 * 1024) << "resident memory grew from " << before << " kB to " << most << " kB";
}

}  // namespace
