// The table of a tag's decoded pages against a plain map: random puts, replacements and takes (whose
// gaps pull later entries of a probe run back) leave the same contents, found and iterated alike.
#include "platform/dbe/pagetable.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace xb::dbe;

namespace {

struct Page {
    uint32_t off = 0;
};

TEST(PageTable, AgreesWithAPlainMapThroughPutsAndTakes)
{
    std::mt19937 rng(3);
    PageTable<Page> table;
    std::map<uint32_t, uint32_t> plain;
    // Few distinct offsets, so that probe runs grow long and takes hit their middle.
    auto offset = [&] { return uint32_t(1024 + (rng() % 3000) * 512); };
    for (int step = 0; step < 200000; ++step) {
        const uint32_t off = offset();
        if (rng() % 3) {
            auto p = std::make_unique<Page>();
            p->off = off;
            ASSERT_EQ(table.put(off, std::move(p))->off, off);
            plain[off] = off;
        } else {
            std::unique_ptr<Page> p = table.take(off);
            ASSERT_EQ(p != nullptr, plain.erase(off) == 1) << off;
            if (p) {
                ASSERT_EQ(p->off, off);
            }
        }
        if (step % 1000 == 0) {
            ASSERT_EQ(table.size(), plain.size());
            for (uint32_t probe = 1024; probe < 1024 + 3000 * 512; probe += 512)
                ASSERT_EQ(table.find(probe) != nullptr, plain.count(probe) == 1) << probe;
            std::map<uint32_t, uint32_t> seen;
            for (const auto& [off, page] : table)
                seen[off] = page->off;
            ASSERT_EQ(seen, plain);
        }
    }
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find(1024), nullptr);
    EXPECT_EQ(table.take(1024), nullptr);
}

}  // namespace
