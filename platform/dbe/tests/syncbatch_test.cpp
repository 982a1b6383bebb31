// Commits inside a sync batch flush each file once, when the batch ends or flushes; an area closed
// inside the batch flushes its own file and is not touched again; a durable commit does not wait; an
// emptied table is flushed as a commit is.
#include "platform/dbe/dbe.h"
#include "platform/dbe/tests/dbftestutil.h"
#include "platform/dbe/dbffile.h"
#include "platform/dbe/enginenote.h"
#include "platform/dbe/fileswap.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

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

namespace {

// A disk that keeps what each sync forced, as a power cut would: from its making on, each file of dir is
// copied into the disk's folder when it is synced.
class SyncedDisk {
public:
    SyncedDisk(const test::ScratchDir& dir, std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            test::writeAll(disk_.file(name), test::readAll(dir.file(name)));
        s_disk = disk_.path().string();
        setCrashHook([](const char* step) {
            if (std::strncmp(step, "synced ", 7) != 0)
                return;
            const std::string path = step + 7;
            test::writeAll(s_disk + "/" + std::filesystem::path(path).filename().string(), test::readAll(path));
        });
    }
    ~SyncedDisk() { setCrashHook(nullptr); }
    // The power goes: nothing more reaches the disk.
    void cut() { setCrashHook(nullptr); }
    // The power goes right after the times-th sync from now on of the file named (its name in dir). With
    // at: counted from the first sync of the file named at on, right after which between runs once
    // (another open's step meanwhile).
    void cutAfter(const std::string& name, int times = 1, const std::string& at = {},
                  std::function<void()> between = {})
    {
        s_last = name;
        s_times = times;
        s_at = at;
        s_between = std::move(between);
        setCrashHook([](const char* step) {
            if (std::strncmp(step, "synced ", 7) != 0)
                return;
            const std::string path = step + 7, name = std::filesystem::path(path).filename().string();
            test::writeAll(s_disk + "/" + name, test::readAll(path));
            if (name == s_at) {
                s_at.clear();
                if (s_between)
                    std::exchange(s_between, {})();
            } else if (s_at.empty() && name == s_last && --s_times == 0) {
                setCrashHook(nullptr);
            }
        });
    }
    std::string file(const std::string& name) const { return disk_.file(name); }

private:
    static inline std::string s_disk, s_last, s_at;
    static inline int s_times = 0;
    static inline std::function<void()> s_between;
    test::ScratchDir disk_;
};

struct TagText {
    const char* tag;
    const char* key;
    const char* cond;
};

void createTags(std::initializer_list<TagText> tags)
{
    for (const TagText& t : tags) {
        OrderCreateSpec request;
        request.tag = t.tag;
        request.keyText = t.key;
        request.forText = t.cond;
        OrderLayer& layer = OrderLayer::ensure(*current());
        ASSERT_TRUE(layer.create(*current(), request)) << layer.error()->message();
    }
}

}  // namespace

// A power cut keeps what was forced to the disk and perhaps nothing more. The files as their last sync
// left them (each copied at its sync) open with every committed record in every tag: records committed
// one by one, in a batch, and keys changed after they were first written.
TEST(SyncBatch, APowerCutKeepsEveryCommittedRecordInItsIndex)
{
    dbeSys();
    test::ScratchDir dir;
    const std::string table = dir.file("cut.dbf");
    ASSERT_TRUE(DbCreate(table, Structure{{"NAME", 'C', 12, 0}, {"NUM", 'N', 6, 0}}));
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", false, false));
    createTags({{"NAME", "NAME", ""}, {"NUM", "NUM", ""}});
    DbCloseAll();
    SyncedDisk disk(dir, {"cut.dbf", "cut.cdx"});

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
    disk.cut();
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

// A record written with its keys as they were leaves the index file as it was: no write mark, no page and
// nothing to flush (a payment's item and its customer). A changed key marks, writes and flushes the index,
// and the mark is gone again when the change is done.
TEST(SyncBatch, AWriteThatChangesNoKeyLeavesTheIndexUntouched)
{
    dbeSys();
    test::ScratchDir dir;
    const std::string table = dir.file("keys.dbf");
    ASSERT_TRUE(DbCreate(table, Structure{{"NAME", 'C', 12, 0}, {"PAID", 'N', 8, 2}}));
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", false, false));
    createTags({{"NAME", "NAME", ""}});
    DbCloseAll();
    static std::vector<std::string> s_synced;
    s_synced.clear();
    setCrashHook([](const char* step) {
        if (std::strncmp(step, "synced ", 7) == 0)
            s_synced.push_back(std::filesystem::path(step + 7).extension().string());
    });
    struct Unhook {
        ~Unhook() { setCrashHook(nullptr); }
    } unhook;
    auto indexBytes = [&] { return test::readAll(dir.file("keys.cdx")); };

    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", true, false));
    ASSERT_TRUE(DbAppend());
    FieldPut("NAME", Value("Meier"));
    ASSERT_TRUE(current()->commit());
    ASSERT_TRUE(DbUnlock());
    const std::string before = indexBytes();
    s_synced.clear();
    struct Case {
        const char* what;
        const char* field;
        Value value;
        bool keyChanged;
    };
    for (const Case& c : {Case{"paid amount", "PAID", Value(12.5), false}, Case{"same name", "NAME", Value("Meier"), false},
                          Case{"new name", "NAME", Value("Schulze"), true}}) {
        s_synced.clear();
        const std::string was = indexBytes();
        DbGoto(1);
        ASSERT_TRUE(RLock()) << c.what;
        FieldPut(c.field, c.value);
        ASSERT_TRUE(current()->commit()) << c.what;
        ASSERT_TRUE(DbUnlock()) << c.what;
        const bool indexSynced = std::find(s_synced.begin(), s_synced.end(), ".cdx") != s_synced.end();
        EXPECT_EQ(indexSynced, c.keyChanged) << c.what;
        EXPECT_EQ(indexBytes() != was, c.keyChanged) << c.what;
        EXPECT_NE(std::find(s_synced.begin(), s_synced.end(), ".dbf"), s_synced.end()) << c.what;
    }
    EXPECT_NE(indexBytes(), before);
    // The mark of the change is gone, and the index finds the new key.
    EXPECT_EQ(indexBytes().substr(16, 4), std::string(4, '\0'));
    EXPECT_TRUE(DbSeek(Value("Schulze")));
    std::vector<std::string> faults;
    OrderLayer::of(*current())->verify(*current(), faults);
    EXPECT_EQ(faults, std::vector<std::string>{});
    DbCloseAll();
}

// The memos of committed records reach the disk with them: new memos, a memo grown past its blocks (it
// moves to the file's end) and one rewritten in place, alone and in a batch.
TEST(SyncBatch, APowerCutKeepsTheMemosOfCommittedRecords)
{
    dbeSys();
    test::ScratchDir dir;
    const std::string table = dir.file("memo.dbf");
    ASSERT_TRUE(DbCreate(table, Structure{{"NAME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}}));
    SyncedDisk disk(dir, {"memo.dbf", "memo.fpt"});

    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", true, false));
    std::map<uint32_t, std::string> committed;
    auto write = [&](uint32_t recno, const std::string& note) {
        if (recno == 0) {
            ASSERT_TRUE(DbAppend());
        } else {
            ASSERT_TRUE(DbGoto(recno) && RLock());
        }
        FieldPut("NAME", Value("r" + std::to_string(RecNo())));
        FieldPut("NOTE", Value(note));
        ASSERT_TRUE(current()->commit());
        ASSERT_TRUE(DbUnlock());
        committed[RecNo()] = note;
    };
    for (int i = 0; i < 5; ++i)
        write(0, "Notiz " + std::to_string(i));
    {
        SyncBatch batch;
        for (int i = 0; i < 5; ++i)
            write(0, std::string(300 + i, char('a' + i)));
    }
    write(2, std::string(2000, 'g'));  // grows: new blocks at the end
    write(7, "kurz");                   // fits: in place
    disk.cut();
    DbCloseAll();

    ASSERT_TRUE(DbUseArea(true, "FOXCDX", disk.file("memo.dbf"), "T", true, false));
    ASSERT_EQ(LastRec(), 10u);
    for (const auto& [recno, note] : committed) {
        ASSERT_TRUE(DbGoto(recno));
        EXPECT_EQ(FieldGet("NOTE").asStr(), note) << recno;
    }
    DbCloseAll();
}

// A record on the disk never points past its memo file: whichever way its flush goes (a commit alone, a
// batch's end, a batch's records flushed ahead of their index, a flush of its own, the close after a key
// changed in place), the memo file is forced before the table, also when the disk writes the memo file last
// of the files one flush forces at once. A power cut right after the table's sync keeps every memo.
TEST(SyncBatch, AMemoReachesTheDiskBeforeTheRecordThatPointsToIt)
{
    dbeSys();
    enum class Way { Alone, BatchEnd, RecordsAhead, OwnThread, CloseAfterKeyInPlace };
    setSyncLastHook([](const std::string& path) { return path.ends_with(".fpt"); });
    // The index after the cut lacks the new keys and is rebuilt at the open, which says so.
    setEngineNoteHook([](const std::string&) {});
    struct Unhook {
        ~Unhook()
        {
            setSyncLastHook(nullptr);
            setEngineNoteHook(nullptr);
        }
    } unhook;
    const std::string note(900, 'n');
    for (const auto& [what, way] :
         {std::pair{"a commit alone", Way::Alone}, {"a batch's end", Way::BatchEnd},
          {"records flushed ahead", Way::RecordsAhead}, {"a flush of its own", Way::OwnThread},
          {"the close after a key changed in place", Way::CloseAfterKeyInPlace}}) {
        SCOPED_TRACE(what);
        test::ScratchDir dir;
        const std::string table = dir.file("memo.dbf");
        ASSERT_TRUE(DbCreate(table, Structure{{"NAME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}}));
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", false, false));
        createTags({{"NAME", "NAME", ""}});
        ASSERT_TRUE(DbAppend());
        FieldPut("NAME", Value("alt"));
        FieldPut("NOTE", Value("alte Notiz"));
        ASSERT_TRUE(current()->commit());
        DbCloseAll();
        SyncedDisk disk(dir, {"memo.dbf", "memo.fpt", "memo.cdx"});
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", true, false));
        disk.cutAfter("memo.dbf");
        const auto append = [&] {
            ASSERT_TRUE(DbAppend());
            FieldPut("NAME", Value("neu"));
            FieldPut("NOTE", Value(note));
            ASSERT_TRUE(current()->commit());
        };
        if (way == Way::Alone) {
            append();
        } else if (way == Way::BatchEnd) {
            SyncBatch batch;
            append();
        } else if (way == Way::RecordsAhead) {
            SyncBatch batch;
            append();
            ASSERT_TRUE(SyncBatch::flushRecords());
            disk.cut();
        } else if (way == Way::OwnThread) {
            SyncBatch batch;
            append();
            EXPECT_TRUE(SyncBatch::flushLater()->wait());
        } else {
            ASSERT_TRUE(DbGoto(1) && RLock());
            FieldPut("NAME", Value("neu"));
            FieldPut("NOTE", Value(note));
            ASSERT_TRUE(current()->writeCurrent());
            ASSERT_TRUE(DbUnlock());
        }
        DbCloseAll();
        disk.cut();

        ASSERT_TRUE(DbUseArea(true, "FOXCDX", disk.file("memo.dbf"), "T", true, false));
        ASSERT_GE(LastRec(), 1u);
        for (uint32_t r = 1; r <= LastRec(); ++r) {
            ASSERT_TRUE(DbGoto(r));
            const Value v = current()->fieldGet(current()->fieldPos("NOTE"));
            EXPECT_FALSE(current()->lastError()) << r << ": " << current()->lastError()->description;
            if (FieldGet("NAME").asStr().starts_with("neu")) {
                EXPECT_EQ(v.toStr(), note) << r;
            }
        }
        DbCloseAll();
    }
}

// A record written while a flush of its own still forces its table (SyncBatch::flushLater) could reach the
// disk with that flush, after the flush's memo turn: a new memo of that table waits until the flush has ended.
TEST(SyncBatch, AMemoWrittenWhileItsTableIsFlushedWaitsForTheFlush)
{
    dbeSys();
    test::ScratchDir dir;
    const std::string table = dir.file("later.dbf");
    ASSERT_TRUE(DbCreate(table, Structure{{"NAME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}}));
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", false, false));
    createTags({{"NAME", "NAME", ""}});
    DbCloseAll();
    static std::vector<std::string> s_events;
    s_events.clear();
    setCrashHook([](const char* step) {
        s_events.push_back(std::strncmp(step, "synced ", 7) == 0
                               ? "synced " + std::filesystem::path(step + 7).filename().string()
                               : std::string(step));
    });
    struct Unhook {
        ~Unhook() { setCrashHook(nullptr); }
    } unhook;
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", true, false));
    const auto append = [](const char* name) {
        ASSERT_TRUE(DbAppend());
        FieldPut("NAME", Value(name));
        FieldPut("NOTE", Value(std::string(300, name[0])));
        ASSERT_TRUE(current()->commit());
    };
    SyncBatch batch;
    append("erster");
    const std::shared_ptr<LaterFlush> later = SyncBatch::flushLater();
    s_events.clear();
    append("zweiter");
    const auto at = [](const std::string& e) {
        return size_t(std::find(s_events.begin(), s_events.end(), e) - s_events.begin());
    };
    EXPECT_LT(at("synced later.dbf"), at("record-written"));
    EXPECT_TRUE(later->wait());
    DbCloseAll();
}

// What another open wrote and never flushed (a station that died) reaches the disk with syncNow of this
// one: the record and its memo survive a power cut after it.
TEST(SyncBatch, SyncNowForcesWhatAnotherOpenWrote)
{
    dbeSys();
    test::ScratchDir dir;
    const std::string table = dir.file("other.dbf");
    ASSERT_TRUE(DbCreate(table, Structure{{"NAME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}}));
    SyncedDisk disk(dir, {"other.dbf", "other.fpt"});
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "DEAD", true, false));
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "LIVE", true, false));
    DbSelectArea("DEAD");
    ASSERT_TRUE(DbAppend());
    FieldPut("NAME", Value("offen"));
    FieldPut("NOTE", Value(std::string(700, 'n')));
    ASSERT_TRUE(current()->writeCurrent());
    DbSelectArea("LIVE");
    ASSERT_TRUE(current()->syncNow());
    disk.cut();
    DbCloseAll();

    ASSERT_TRUE(DbUseArea(true, "FOXCDX", disk.file("other.dbf"), "T", true, false));
    ASSERT_EQ(LastRec(), 1u);
    ASSERT_TRUE(DbGoto(1));
    EXPECT_EQ(FieldGet("NAME").asStr(), "offen     ");
    std::string note;
    EXPECT_NO_THROW(note = FieldGet("NOTE").asStr()) << "the memo did not reach the disk";
    EXPECT_EQ(note, std::string(700, 'n'));
    DbCloseAll();
}

// An index that trails its table (the table's commit reached the disk, the index's last one did not)
// is found at the open and rebuilt, with a note saying so; an index that does not trail is left alone.
// Shared, exclusive and read-only opens; a tag whose FOR condition leaves the last records out tells
// nothing and is no reason to rebuild.
TEST(SyncBatch, AnIndexThatTrailsItsTableIsRebuiltAtTheOpen)
{
    dbeSys();
    struct Case {
        const char* what;
        bool shared, readOnly, trailing;
    };
    const Case cases[] = {
        {"shared", true, false, true},
        {"exclusive", false, false, true},
        {"read-only", true, true, true},
        {"up to date", true, false, false},
    };
    std::vector<std::string> notes;
    setEngineNoteHook([&](const std::string& text) { notes.push_back(text); });
    struct Unhook {
        ~Unhook() { setEngineNoteHook(nullptr); }
    } unhook;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScratchDir dir;
        const std::string table = dir.file("trail.dbf");
        ASSERT_TRUE(DbCreate(table, Structure{{"NAME", 'C', 12, 0}, {"NUM", 'N', 6, 0}}));
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", false, false));
        createTags({{"NAME", "NAME", ""}, {"NUM", "NUM", ""}, {"EARLY", "NAME", "NUM < 5"}});
        auto append = [&](int n) {
            for (int i = 0; i < n; ++i) {
                ASSERT_TRUE(DbAppend());
                FieldPut("NAME", Value("k" + std::to_string(997 * LastRec() % 1000)));
                FieldPut("NUM", Value(double(LastRec())));
                ASSERT_TRUE(DbUnlock());
            }
            ASSERT_TRUE(current()->commit());
        };
        append(30);
        const std::string before = test::readAll(dir.file("trail.cdx"));
        append(10);
        DbCloseAll();
        if (c.trailing)
            test::writeAll(dir.file("trail.cdx"), before);

        notes.clear();
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", c.shared, c.readOnly));
        EXPECT_EQ(notes.size(), c.trailing ? 1u : 0u);
        if (!notes.empty()) {
            EXPECT_NE(notes[0].find("trail.cdx"), std::string::npos) << notes[0];
        }
        std::vector<std::string> faults;
        OrderLayer::of(*current())->verify(*current(), faults);
        EXPECT_EQ(faults, std::vector<std::string>{});
        for (int tag = 1; tag <= 2; ++tag) {
            OrdSetFocus(Value(double(tag)));
            uint32_t keys = 0;
            for (DbGoTop(); !Eof(); DbSkip(1))
                ++keys;
            EXPECT_EQ(keys, 40u) << tag;
        }
        DbCloseAll();
        // The rebuilt index is whole: the next open finds nothing to rebuild.
        notes.clear();
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", true, false));
        EXPECT_EQ(notes.size(), 0u);
        DbCloseAll();
    }
}

// Keys changed in place (a record's key replaced, not one added at the table's end): a power cut right after
// the table's sync and before its index's leaves the index with the records' old keys, which no look at the
// last records finds. The open rebuilds it: after a commit alone, after a batch's records flushed ahead of
// their index, and when another open's sync took the change to the disk before its own commit. Another open
// while the change is under way, the commit's end and a close without a commit leave the index alone.
TEST(SyncBatch, APowerCutBeforeTheIndexOfKeysChangedInPlaceRebuildsIt)
{
    dbeSys();
    std::vector<std::string> notes;
    setEngineNoteHook([&](const std::string& text) { notes.push_back(text); });
    struct Unhook {
        ~Unhook() { setEngineNoteHook(nullptr); }
    } unhook;
    enum class Way { Alone, Batch, OtherSync, BetweenOthersSyncs };
    struct Case {
        const char* what;
        Way way;
        bool changeOnDisk;  // the table on the disk holds the change
    };
    for (const Case& c : {Case{"a commit alone", Way::Alone, true},
                          Case{"a batch's records ahead of their index", Way::Batch, true},
                          Case{"another open's sync", Way::OtherSync, true},
                          Case{"between another open's table and index syncs", Way::BetweenOthersSyncs, false}}) {
        SCOPED_TRACE(c.what);
        test::ScratchDir dir;
        const std::string table = dir.file("place.dbf");
        ASSERT_TRUE(DbCreate(table, Structure{{"NAME", 'C', 12, 0}, {"NUM", 'N', 6, 0}, {"NOTE", 'C', 10, 0}}));
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", false, false));
        createTags({{"NAME", "NAME", ""}, {"NUM", "NUM", ""}, {"LOW", "NAME", "NUM < 10"}});
        for (int i = 1; i <= 30; ++i) {
            ASSERT_TRUE(DbAppend());
            FieldPut("NAME", Value("name" + std::to_string(i)));
            FieldPut("NUM", Value(double(i)));
        }
        ASSERT_TRUE(current()->commit());
        DbCloseAll();
        SyncedDisk disk(dir, {"place.dbf", "place.cdx"});
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", true, false));
        auto change = [](uint32_t recno, const char* name, double num) {
            ASSERT_TRUE(DbGoto(recno) && RLock());
            FieldPut("NAME", Value(name));
            FieldPut("NUM", Value(num));
            ASSERT_TRUE(current()->writeCurrent());
            ASSERT_TRUE(DbUnlock());
        };
        disk.cutAfter("place.dbf");
        if (c.way == Way::Alone) {
            change(5, "neu5", 5);
            ASSERT_TRUE(current()->commit());
        } else if (c.way == Way::Batch) {
            SyncBatch batch;
            IndexHold hold;
            change(5, "neu5", 5);
            change(7, "neu7", 70);
            ASSERT_TRUE(current()->commit());
            ASSERT_TRUE(SyncBatch::flushRecords());
            disk.cut();
        } else if (c.way == Way::BetweenOthersSyncs) {
            // Another open commits a key changed in place; after its table's sync, before its index's, this
            // open changes a key in place: the other's index sync takes the new key to the disk, and the
            // table on the disk has the record as it was (the write mark of neither change is on it).
            ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "OTHER", true, false));
            ASSERT_TRUE(DbGoto(10) && RLock());
            FieldPut("NUM", Value(8.0));
            disk.cutAfter("place.cdx", 2, "place.dbf", [&] {
                DbSelectArea("T");
                change(5, "neu5", 5);
                DbSelectArea("OTHER");
            });
            ASSERT_TRUE(current()->commit());
            ASSERT_TRUE(DbUnlock());
            DbSelectArea("T");
        } else {
            change(5, "neu5", 5);
            // Another open writes a field no key holds and commits: its table's sync takes the change along.
            ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "OTHER", true, false));
            ASSERT_TRUE(DbGoto(10) && RLock());
            FieldPut("NOTE", Value("anderer"));
            ASSERT_TRUE(current()->commit());
            ASSERT_TRUE(DbUnlock());
            DbSelectArea("T");
        }
        disk.cut();
        DbCloseAll();

        ASSERT_TRUE(DbUseArea(true, "FOXCDX", disk.file("place.dbf"), "T", true, false));
        std::vector<std::string> faults;
        OrderLayer::of(*current())->verify(*current(), faults);
        EXPECT_EQ(faults, std::vector<std::string>{});
        OrdSetFocus(Value("NAME"));
        EXPECT_EQ(DbSeek(Value("neu5")), c.changeOnDisk);
        EXPECT_EQ(DbSeek(Value("name5")), !c.changeOnDisk);
        DbCloseAll();
        // The rebuilt index went to the disk and its mark with it: the next open rebuilds nothing.
        notes.clear();
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", disk.file("place.dbf"), "T", true, false));
        EXPECT_EQ(notes, std::vector<std::string>{});
        DbCloseAll();
    }

    // No cut: another open while a change is under way sees it and rebuilds nothing; the mark is gone once
    // the change and its record are on the disk, by the commit or by the close.
    test::ScratchDir dir;
    const std::string table = dir.file("live.dbf");
    ASSERT_TRUE(DbCreate(table, Structure{{"NAME", 'C', 12, 0}}));
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", false, false));
    createTags({{"NAME", "NAME", ""}});
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(DbAppend());
        FieldPut("NAME", Value("name" + std::to_string(i)));
    }
    ASSERT_TRUE(current()->commit());
    DbCloseAll();
    const auto mark = [&] { return test::readAll(dir.file("live.cdx")).substr(24, 4); };
    const std::string none(4, '\0');
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "close");
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", true, false));
        ASSERT_TRUE(DbGoto(2) && RLock());
        FieldPut("NAME", Value(commit ? "zwei" : "deux"));
        ASSERT_TRUE(current()->writeCurrent());
        EXPECT_EQ(mark(), "OXIP");
        notes.clear();
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "OTHER", true, false));
        EXPECT_EQ(notes, std::vector<std::string>{}) << "nothing rebuilt under a change under way";
        EXPECT_TRUE(DbSeek(Value(commit ? "zwei" : "deux")));
        DbCloseArea();
        DbSelectArea("T");
        if (commit) {
            ASSERT_TRUE(current()->commit());
            EXPECT_EQ(mark(), none);
        }
        DbCloseAll();
        EXPECT_EQ(mark(), none);
        notes.clear();
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", true, false));
        EXPECT_EQ(notes, std::vector<std::string>{});
        DbCloseAll();
    }
}
