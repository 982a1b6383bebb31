// Damaged index files: sibling links that loop and pages that point back up the tree end every walk
// with "index damaged" instead of looping or growing without bound; a table over such a file goes on
// in record order and reports the damage.
#include "platform/dbe/cdx_node.h"
#include "platform/dbe/cdx_seek.h"
#include "platform/dbe/order.h"
#include "platform/dbe/tests/dbftestutil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <set>
#include <unistd.h>

using namespace xb;
using namespace xb::dbe;
using namespace xb::dbe::test;

namespace {

constexpr size_t kKeyLen = 10;
constexpr uint32_t kEntries = 3000;

std::string keyFor(uint32_t i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "K%08u ", i);
    return std::string(buf, kKeyLen);
}

// One tag of kEntries keys over many leaves under an interior root; returns the leaf offsets in order.
std::vector<uint32_t> buildTag(const std::string& path, uint32_t& root)
{
    std::string err;
    auto f = CdxFile::create(path, true, CodePage::CP850, err);
    EXPECT_TRUE(f) << err;
    f->lock(true);
    CdxTag* t = f->addTag({"NAME", "NAME", "", KeyType::Character, kKeyLen, false, false});
    std::vector<std::pair<std::string, uint32_t>> entries;
    for (uint32_t i = 1; i <= kEntries; ++i)
        entries.emplace_back(keyFor(i), i);
    EXPECT_TRUE(t->bulkLoad(entries));
    EXPECT_TRUE(f->unlock());
    std::vector<uint32_t> leaves;
    CdxCursor c;
    for (bool ok = t->first(c); ok; ok = t->next(c))
        if (leaves.empty() || leaves.back() != c.leaf)
            leaves.push_back(c.leaf);
    root = getLE32(reinterpret_cast<const unsigned char*>(readAll(path).data() + t->headerOffset()));
    return leaves;
}

void patch32(const std::string& path, uint32_t at, uint32_t value, bool bigEndian = false)
{
    unsigned char b[4];
    bigEndian ? putBE32(b, value) : putLE32(b, value);
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(pwrite(fd, b, 4, at), 4);
    close(fd);
}

struct Damage {
    const char* name;
    // Patches the file, given the leaves in order and the root page.
    std::function<void(const std::string&, const std::vector<uint32_t>&, uint32_t)> apply;
};

const Damage kDamages[] = {
    {"right link back to the first leaf",
     [](const std::string& p, const std::vector<uint32_t>& l, uint32_t) { patch32(p, l[3] + 8, l[0]); }},
    {"right link to itself",
     [](const std::string& p, const std::vector<uint32_t>& l, uint32_t) { patch32(p, l[2] + 8, l[2]); }},
    {"left link forward to the last leaf",
     [](const std::string& p, const std::vector<uint32_t>& l, uint32_t) { patch32(p, l[l.size() - 2] + 4, l.back()); }},
    {"left link to itself",
     [](const std::string& p, const std::vector<uint32_t>& l, uint32_t) { patch32(p, l.back() + 4, l.back()); }},
    {"child pointer back to the root",
     [](const std::string& p, const std::vector<uint32_t>&, uint32_t root) { patch32(p, root + 12 + kKeyLen + 4, root, true); }},
    {"every child pointer to the root",
     [](const std::string& p, const std::vector<uint32_t>&, uint32_t root) {
         const uint16_t count = getLE16(reinterpret_cast<const unsigned char*>(readAll(p).data() + root + 2));
         for (uint32_t i = 0; i < count; ++i)
             patch32(p, root + 12 + i * (kKeyLen + 8) + kKeyLen + 4, root, true);
     }},
};

}  // namespace

// Every walk of the tag ends, and the damage it meets is named.
TEST(CdxDamage, WalksEndOnLoops)
{
    ScratchDir dir;
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.name);
        std::string path = dir.file("t.cdx");
        uint32_t root = 0;
        std::vector<uint32_t> leaves = buildTag(path, root);
        ASSERT_GT(leaves.size(), 6u);
        d.apply(path, leaves, root);
        std::string err;
        auto f = CdxFile::open(path, true, false, CodePage::CP850, err);
        ASSERT_TRUE(f) << err;
        CdxTag& t = *f->tags()[0];
        f->lock(false);
        CdxCursor c;
        uint32_t steps = 0;
        for (bool ok = t.first(c); ok && steps <= 2 * kEntries; ok = t.next(c))
            ++steps;
        EXPECT_LE(steps, kEntries);
        for (bool ok = t.last(c); ok && steps <= 4 * kEntries; ok = t.prev(c))
            ++steps;
        t.keyCount();
        t.gotoKeyNo(kEntries, c);
        if (t.last(c))
            t.keyNo(c);
        t.seekFirst(keyFor(kEntries - 5), c);
        std::vector<std::string> faults;
        t.verify(faults);
        f->verifyPages(faults);
        EXPECT_FALSE(faults.empty());
        EXPECT_TRUE(f->damaged());
        EXPECT_NE(f->error().find("index damaged"), std::string::npos) << f->error();
        f->unlock();
    }
}

// A table whose index loops: the walk in index order stops with a CORRUPTION error naming the damage,
// and the area goes on in record order.
TEST(CdxDamage, TableGoesOnWithoutTheOrder)
{
    ScratchDir dir;
    dbeSys();
    ASSERT_TRUE(DbCreate(dir.file("t.dbf"), {{"NAME", 'C', int(kKeyLen), 0, 0}}));
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", dir.file("t.dbf"), "", false));
    for (uint32_t i = 1; i <= kEntries; ++i) {
        ASSERT_TRUE(current()->append());
        ASSERT_TRUE(current()->fieldPut(1, Value(keyFor(i))));
    }
    OrderCreateSpec order;
    order.keyText = "NAME";
    order.tag = "NAME";
    ASSERT_TRUE(OrderLayer::ensure(*current()).create(*current(), order)) << OrderLayer::of(*current())->error()->description;
    DbCloseAll();
    // The leaves of the tag, found by walking it, then a right link back to the first one.
    std::vector<uint32_t> leaves;
    {
        std::string err;
        auto f = CdxFile::open(dir.file("t.cdx"), true, false, CodePage::CP850, err);
        ASSERT_TRUE(f) << err;
        f->lock(false);
        CdxCursor c;
        for (bool ok = f->tags()[0]->first(c); ok; ok = f->tags()[0]->next(c))
            if (leaves.empty() || leaves.back() != c.leaf)
                leaves.push_back(c.leaf);
        f->unlock();
    }
    ASSERT_GT(leaves.size(), 4u);
    patch32(dir.file("t.cdx"), leaves[3] + 8, leaves[1]);

    ASSERT_TRUE(DbUseArea(true, "FOXCDX", dir.file("t.dbf"), "", false));
    WorkArea* wa = current();
    ASSERT_EQ(OrderLayer::of(*wa)->focus(), 1);
    uint32_t steps = 0;
    bool ok = wa->goTop();
    while (ok && !wa->eof() && steps <= kEntries)
        ok = wa->skip(1), ++steps;
    EXPECT_FALSE(ok);
    ASSERT_TRUE(wa->lastError());
    EXPECT_EQ(wa->lastError()->genCode, eg::CORRUPTION);
    EXPECT_NE(wa->lastError()->description.find("index damaged"), std::string::npos) << wa->lastError()->description;
    EXPECT_EQ(OrderLayer::of(*wa)->focus(), 0);
    // Record order from here on; writes no longer touch the damaged file.
    EXPECT_TRUE(wa->goTop());
    EXPECT_EQ(wa->recNo(), 1u);
    ASSERT_TRUE(wa->fieldPut(1, Value(std::string("CHANGED"))));
    EXPECT_TRUE(wa->goBottom());
    EXPECT_EQ(wa->recNo(), kEntries);
    DbCloseAll();
}
