// Commits inside a sync batch flush each file once, when the batch ends or flushes; an area closed
// inside the batch flushes its own file and is not touched again; a durable commit does not wait; an
// emptied table is flushed as a commit is.
#include "platform/dbe/dbe.h"
#include "platform/dbe/tests/dbftestutil.h"
#include "platform/dbe/dbffile.h"
#include "platform/dbe/workarea.h"

#include <gtest/gtest.h>

using namespace xb;
using namespace xb::dbe;

namespace {

void appendRow(const char* alias, const char* text)
{
    DbSelectArea(alias);
    ASSERT_TRUE(DbAppend());
    FieldPut("T", Value(text));
    ASSERT_TRUE(current()->commit());
}

TEST(SyncBatch, FlushesEachFileOnceAtItsEnd)
{
    dbeSys();
    test::ScratchDir dir;
    for (const char* name : {"a.dbf", "b.dbf"})
        ASSERT_TRUE(DbCreate(dir.file(name), Structure{{"T", 'C', 8, 0}}));
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", dir.file("a.dbf"), "A", true, false));
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", dir.file("b.dbf"), "B", true, false));

    // Outside a batch a commit flushes what was written, and only that.
    uint64_t before = tableFileSyncs();
    appendRow("A", "eins");
    EXPECT_EQ(tableFileSyncs() - before, 1u);
    before = tableFileSyncs();
    ASSERT_TRUE(current()->commit());
    EXPECT_EQ(tableFileSyncs() - before, 0u) << "nothing written since the last flush";

    before = tableFileSyncs();
    {
        SyncBatch outer;
        {
            SyncBatch inner;
            for (const char* t : {"zwei", "drei", "vier"}) {
                appendRow("A", t);
                appendRow("B", t);
            }
        }
        EXPECT_EQ(tableFileSyncs() - before, 0u) << "an inner batch leaves the flush to the outer one";
        EXPECT_TRUE(SyncBatch::flush());
        EXPECT_EQ(tableFileSyncs() - before, 2u);
        appendRow("A", "fuenf");
        EXPECT_EQ(tableFileSyncs() - before, 2u);
    }
    EXPECT_EQ(tableFileSyncs() - before, 3u);

    // A durable commit flushes at once; an area closed in the batch flushes its file as it goes, and the
    // batch's end does not reach for it again.
    before = tableFileSyncs();
    {
        SyncBatch batch;
        DbSelectArea("A");
        ASSERT_TRUE(DbAppend());
        FieldPut("T", Value("sechs"));
        ASSERT_TRUE(current()->commitDurable());
        EXPECT_EQ(tableFileSyncs() - before, 1u);
        appendRow("B", "sieben");
        DbSelectArea("B");
        DbCloseArea();
        EXPECT_EQ(tableFileSyncs() - before, 2u);
    }
    EXPECT_EQ(tableFileSyncs() - before, 2u);
    DbCloseAll();

    ASSERT_TRUE(DbUseArea(true, "FOXCDX", dir.file("a.dbf"), "A", true, true));
    EXPECT_EQ(current()->lastRec(), 6u);
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", dir.file("b.dbf"), "B", true, true));
    EXPECT_EQ(current()->lastRec(), 4u);
    DbCloseAll();
}

// Emptying a table is flushed like a commit: at once outside a batch, with the batch inside one.
TEST(SyncBatch, AZapReachesTheDiskLikeACommit)
{
    dbeSys();
    test::ScratchDir dir;
    ASSERT_TRUE(DbCreate(dir.file("z.dbf"), Structure{{"T", 'C', 8, 0}}));
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", dir.file("z.dbf"), "Z", false, false));
    appendRow("Z", "eins");
    uint64_t before = tableFileSyncs();
    ASSERT_TRUE(current()->zap());
    EXPECT_EQ(tableFileSyncs() - before, 1u);
    appendRow("Z", "zwei");
    before = tableFileSyncs();
    {
        SyncBatch batch;
        ASSERT_TRUE(current()->zap());
        EXPECT_EQ(tableFileSyncs() - before, 0u);
    }
    EXPECT_EQ(tableFileSyncs() - before, 1u);
    EXPECT_EQ(current()->lastRec(), 0u);
    DbCloseAll();
}

}  // namespace
