// Commits inside a sync batch flush each file once, when the batch ends or flushes; an area closed
// inside the batch flushes its own file and is not touched again; a durable commit does not wait; an
// emptied table is flushed as a commit is.
#include "platform/dbe/dbe.h"
#include "platform/dbe/tests/dbftestutil.h"
#include "platform/dbe/dbffile.h"
#include "platform/dbe/fileswap.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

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

// What a batch's later writes rely on reaches the disk first: areas committed ahead are flushed before the
// others at the batch's end, in the order of their first commit ahead, also when they were committed plainly
// before; outside a batch a commit ahead flushes at once. (A payment's archive row before its item.)
TEST(SyncBatch, ACommitAheadIsFlushedBeforeThePlainOnes)
{
    dbeSys();
    test::ScratchDir dir;
    for (const char* name : {"item.dbf", "archive.dbf", "journal.dbf", "other.dbf"})
        ASSERT_TRUE(DbCreate(dir.file(name), Structure{{"T", 'C', 8, 0}}));
    for (const auto& [file, alias] : {std::pair{"item.dbf", "ITEM"}, {"archive.dbf", "ARCHIVE"},
                                      {"journal.dbf", "JOURNAL"}, {"other.dbf", "OTHER"}})
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", dir.file(file), alias, true, false));
    static std::vector<std::string> s_synced;
    s_synced.clear();
    setCrashHook([](const char* step) {
        if (std::strncmp(step, "synced ", 7) == 0)
            s_synced.push_back(std::filesystem::path(step + 7).stem().string());
    });
    struct Unhook {
        ~Unhook() { setCrashHook(nullptr); }
    } unhook;
    auto commitAhead = [](const char* alias, const char* text) {
        DbSelectArea(alias);
        ASSERT_TRUE(DbAppend());
        FieldPut("T", Value(text));
        ASSERT_TRUE(current()->commitAhead());
    };
    const std::vector<std::string> tables{"archive", "journal", "item", "other"};
    auto dbfs = [&] {
        std::vector<std::string> files;
        for (const std::string& f : s_synced)
            if (std::find(tables.begin(), tables.end(), f) != tables.end() &&
                (files.empty() || files.back() != f))
                files.push_back(f);
        return files;
    };

    commitAhead("ARCHIVE", "allein");
    EXPECT_EQ(dbfs(), std::vector<std::string>{"archive"}) << "outside a batch at once";
    s_synced.clear();
    {
        SyncBatch run;
        for (const char* t : {"eins", "zwei"}) {
            appendRow("ITEM", t);
            commitAhead("ARCHIVE", t);
            appendRow("OTHER", t);
            commitAhead("JOURNAL", t);
        }
        EXPECT_TRUE(s_synced.empty());
    }
    EXPECT_EQ(dbfs(), (std::vector<std::string>{"archive", "journal", "item", "other"}));

    // An area committed ahead and closed within the batch flushes as it goes; the order of the rest holds.
    s_synced.clear();
    {
        SyncBatch run;
        appendRow("ITEM", "drei");
        commitAhead("ARCHIVE", "drei");
        commitAhead("JOURNAL", "drei");
        DbSelectArea("ARCHIVE");
        DbCloseArea();
        EXPECT_EQ(dbfs(), std::vector<std::string>{"archive"});
    }
    EXPECT_EQ(dbfs(), (std::vector<std::string>{"archive", "journal", "item"}));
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

// A power cut keeps what was forced to the disk and perhaps nothing more. The files as their last sync
// left them (each copied at its sync) open with every committed record in every tag: records committed
// one by one, in a batch, and keys changed after they were first written.
TEST(SyncBatch, APowerCutKeepsEveryCommittedRecordInItsIndex)
{
    dbeSys();
    test::ScratchDir dir;
    test::ScratchDir disk;
    const std::string table = dir.file("cut.dbf");
    ASSERT_TRUE(DbCreate(table, Structure{{"NAME", 'C', 12, 0}, {"NUM", 'N', 6, 0}}));
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", false, false));
    for (const char* key : {"NAME", "NUM"}) {
        OrderCreateSpec request;
        request.tag = key;
        request.keyText = key;
        ASSERT_TRUE(OrderLayer::ensure(*current()).create(*current(), request));
    }
    DbCloseAll();
    // The disk holds the files as they were made; from here on, what each sync forces.
    for (const char* name : {"cut.dbf", "cut.cdx"})
        test::writeAll(disk.file(name), test::readAll(dir.file(name)));
    static std::string s_disk;
    s_disk = disk.path().string();
    setCrashHook([](const char* step) {
        if (std::strncmp(step, "synced ", 7) != 0)
            return;
        const std::string path = step + 7;
        test::writeAll(s_disk + "/" + std::filesystem::path(path).filename().string(), test::readAll(path));
    });
    struct Unhook {
        ~Unhook() { setCrashHook(nullptr); }
    } unhook;

    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", true, false));
    std::vector<std::string> committed;
    auto append = [&](const std::string& name, bool commit) {
        ASSERT_TRUE(DbAppend());
        FieldPut("NAME", Value(name));
        FieldPut("NUM", Value(double(LastRec())));
        ASSERT_TRUE(DbUnlock());
        if (commit) {
            ASSERT_TRUE(current()->commit());
            committed.push_back(name);
        }
    };
    for (int i = 0; i < 20; ++i)
        append("alone" + std::to_string(i), true);
    {
        SyncBatch batch;
        for (int i = 0; i < 20; ++i)
            append("batch" + std::to_string(i), true);
    }
    for (uint32_t r : {3u, 25u}) {
        DbGoto(r);
        ASSERT_TRUE(RLock());
        FieldPut("NAME", Value("changed" + std::to_string(r)));
        ASSERT_TRUE(current()->commit());
        ASSERT_TRUE(DbUnlock());
        committed.push_back("changed" + std::to_string(r));
    }
    std::erase(committed, std::string("alone2"));
    std::erase(committed, std::string("batch4"));
    // Written, not committed: these may be lost.
    for (int i = 0; i < 5; ++i)
        append("late" + std::to_string(i), false);
    setCrashHook(nullptr);
    DbCloseAll();

    // The power comes back: the disk's files.
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", disk.file("cut.dbf"), "T", true, false));
    EXPECT_GE(LastRec(), 40u);
    std::vector<std::string> faults;
    OrderLayer::of(*current())->verify(*current(), faults);
    EXPECT_EQ(faults, std::vector<std::string>{});
    for (const std::string& name : committed)
        EXPECT_TRUE(DbSeek(Value(name))) << name;
    DbCloseAll();
}
