// Every open list follows what this program writes to its table from any other window: a new row, a
// deleted one (a settled open item leaves its list so), rows an import adds. Without a key the list shows
// them and its status row counts what it shows; the cursor stays on its record and its row. Another
// workstation's writes (a process of its own) come with the idle refresh.
#include "W32/tests/w32fixture.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/value/text.h"

#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using xb::Value;
namespace dbe = xb::dbe;

class ListChanges : public w32test::Session {
protected:
    struct List {
        const char* function;
        const char* mask;
    };
    // What is pending handled, then one pass of the program's event loop (without its idle refresh),
    // where the lists look at what was written.
    static void look()
    {
        settle();
        zem::ZemAppEvent(Value(5), Value(0));
        settle();
    }
    static std::shared_ptr<zem::XbpZemBrowse> browse(const char* mask)
    {
        return zem::XbpZemBrowse::of(zem::MskGetTb(Value(mask)));
    }
    // The record count the status row of the list shows.
    static std::string shownCount(const char* mask)
    {
        auto w = window(mask);
        if (!w)
            return "(no list)";
        const Value field = w->m(zem::ZM::ZemStatusRowRecords);
        Value caption;
        if (!field.isObject() || !field.asObject()->getMember("caption", caption))
            return "(no status row)";
        return xb::trimBlanks(caption.toStr());
    }
    // The rows the list shows: its area's records under its order, scope, filter and deleted setting.
    static uint32_t rowsOf(zem::XbpZemBrowse& b)
    {
        dbe::WorkArea* wa = dbe::areaByAlias(b.alias());
        return wa ? wa->countVisible() : 0;
    }
    // The address list opened: its browse and its work area (nullptr when missing).
    static std::pair<std::shared_ptr<zem::XbpZemBrowse>, dbe::WorkArea*> addressList()
    {
        xb::callFunction("Adressen", xb::Args());
        settle();
        auto b = browse("2000");
        return {b, b ? dbe::areaByAlias(b->alias()) : nullptr};
    }
    // A copy of record from appended to wa and committed; false when a step failed.
    static bool appendCopy(dbe::WorkArea& wa, uint32_t from)
    {
        std::vector<Value> values;
        if (!wa.goTo(from))
            return false;
        for (int i = 1; i <= wa.fieldCount(); ++i)
            values.push_back(wa.fieldGet(i));
        if (!wa.append())
            return false;
        for (int i = 1; i <= wa.fieldCount(); ++i) {
            EXPECT_TRUE(wa.fieldPut(i, values[size_t(i - 1)]));
        }
        return wa.commit();
    }
    // Another station's step on the table at path, in a child process; whether its writes went through.
    static bool elsewhere(const std::string& path, const std::function<bool(dbe::WorkArea&)>& step)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            dbe::DbCloseAll();
            dbe::WorkArea* other = dbe::DbUseArea(true, "FOXCDX", path, "DORT", true, false)
                                       ? dbe::areaByAlias("DORT")
                                       : nullptr;
            _exit(other && step(*other) ? 0 : 1);
        }
        int status = -1;
        return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // Another window's write: the table opened under an alias of its own.
    struct Other {
        explicit Other(const std::string& path)
        {
            EXPECT_TRUE(zem::NeUse(Value(path), Value("ANDERES")));
            wa = dbe::areaByAlias("ANDERES");
        }
        ~Other() { zem::NeUse(Value(), Value("ANDERES")); }
        // A copy of record from, appended and committed; its record number.
        uint32_t copyOf(uint32_t from)
        {
            EXPECT_TRUE(appendCopy(*wa, from));
            const uint32_t added = wa->recNo();
            wa->unlock();
            return added;
        }
        void remove(uint32_t rec)
        {
            ASSERT_TRUE(wa->goTo(rec));
            ASSERT_TRUE(wa->rlock());
            ASSERT_TRUE(wa->deleteRecord());
            ASSERT_TRUE(wa->commit());
            wa->unlock();
        }
        dbe::WorkArea* wa = nullptr;
    };
};

TEST_F(ListChanges, EveryListShowsAnotherWindowsWritesAndCountsThem)
{
    const List lists[] = {{"Adressen", "2000"}, {"Wartikel", "560"}, {"Wrechnung", "551"},
                          {"WGut", "554"},      {"WLS", "520"},      {"WopDeb", "532"}};
    for (const List& l : lists) {
        SCOPED_TRACE(l.function);
        xb::callFunction(l.function, xb::Args());
        settle();
        auto b = browse(l.mask);
        ASSERT_TRUE(b);
        dbe::WorkArea* wa = dbe::areaByAlias(b->alias());
        ASSERT_TRUE(wa);
        const uint32_t before = rowsOf(*b);
        EXPECT_EQ(shownCount(l.mask), std::to_string(before)) << "the count at opening is what the list shows";
        if (before == 0) {
            // An empty list (no open document in the demo): a new document's row comes and counts.
            Other other(wa->path());
            ASSERT_TRUE(other.wa && other.wa->append());
            ASSERT_TRUE(other.wa->commit());
            other.wa->unlock();
            look();
            EXPECT_EQ(shownCount(l.mask), std::to_string(rowsOf(*b)));
            EXPECT_EQ(b->filledRows(), int(rowsOf(*b)));
            continue;
        }
        // The cursor one row down when there is one.
        if (before > 1)
            press(b, Qt::Key_Down);
        const uint32_t cursorRec = wa->recNo();
        const int cursorRow = b->rowPos();
        const std::string cursorText = b->cellText(cursorRow, 1);
        const int filled = b->filledRows();
        // The cursor stays on its record, and its row shows it. A full page keeps the row; a short list
        // shows from its top, where a row added above moves the cursor's row down by one.
        auto expectCursorKept = [&] {
            EXPECT_EQ(wa->recNo(), cursorRec) << "the cursor stays on its record";
            EXPECT_EQ(b->cellText(b->rowPos(), 1), cursorText) << "its row shows it";
            if (filled == b->rowCount()) {
                EXPECT_EQ(b->rowPos(), cursorRow) << "on the same row";
            }
        };

        Other other(wa->path());
        ASSERT_TRUE(other.wa);
        const uint32_t added = other.copyOf(cursorRec);
        look();
        EXPECT_EQ(rowsOf(*b), before + 1);
        EXPECT_EQ(shownCount(l.mask), std::to_string(before + 1)) << "a new row counts at once";
        if (filled < b->rowCount()) {
            EXPECT_EQ(b->filledRows(), filled + 1) << "and shows without a key";
        }
        expectCursorKept();

        other.remove(added);
        look();
        EXPECT_EQ(shownCount(l.mask), std::to_string(before)) << "a deleted row leaves the count";
        EXPECT_EQ(b->filledRows(), filled);
        expectCursorKept();

        // The row under the cursor goes (an open item settled): the list shows one row less.
        other.remove(cursorRec);
        look();
        EXPECT_EQ(shownCount(l.mask), std::to_string(before - 1));
        EXPECT_EQ(rowsOf(*b), before - 1);
        if (filled < b->rowCount()) {
            EXPECT_EQ(b->filledRows(), filled - 1);
        }
    }
}

// Three rows another open adds one after the other come into the open address list and its count with
// the next look, and the cursor keeps its record.
TEST_F(ListChanges, RowsAnotherOpenAddsShowAtTheNextLook)
{
    const auto [b, wa] = addressList();
    ASSERT_TRUE(b && wa);
    const uint32_t before = rowsOf(*b);
    const uint32_t cursorRec = wa->recNo();
    {
        Other other(wa->path());
        for (int i = 0; i < 3; ++i)
            other.copyOf(cursorRec);
    }
    look();
    EXPECT_EQ(shownCount("2000"), std::to_string(before + 3));
    EXPECT_EQ(wa->recNo(), cursorRec);
}

// Another workstation, a process of its own, first appends a copy of the cursor's record, then deletes it.
// This program counts none of its writes: the idle refresh, by the table file's size and time, brings each
// into the open list and its count, and the cursor keeps its record.
TEST_F(ListChanges, AnotherStationsWritesShowWithTheIdleRefresh)
{
    const auto [b, wa] = addressList();
    ASSERT_TRUE(b && wa);
    const std::string path = wa->path();
    press(b, Qt::Key_Down);
    const uint32_t before = rowsOf(*b), cursorRec = wa->recNo();
    const std::string cursorText = b->cellText(b->rowPos(), 1);
    const int filled = b->filledRows();
    ASSERT_EQ(shownCount("2000"), std::to_string(before));
    const auto idleRefresh = [] {
        settle();
        zem::XbpZemBrowse::TbUpdate();
        settle();
    };

    ASSERT_TRUE(elsewhere(path, [&](dbe::WorkArea& other) { return appendCopy(other, cursorRec); }));
    idleRefresh();
    EXPECT_EQ(shownCount("2000"), std::to_string(before + 1)) << "the other station's new row counts";
    EXPECT_EQ(rowsOf(*b), before + 1);
    if (filled < b->rowCount()) {
        EXPECT_EQ(b->filledRows(), filled + 1) << "and shows";
    }
    EXPECT_EQ(wa->recNo(), cursorRec);
    EXPECT_EQ(b->cellText(b->rowPos(), 1), cursorText);

    ASSERT_TRUE(elsewhere(path, [&](dbe::WorkArea& other) {
        return other.goTo(other.lastRec()) && other.rlock() && other.deleteRecord() && other.commit();
    }));
    idleRefresh();
    EXPECT_EQ(shownCount("2000"), std::to_string(before)) << "the row the other station deleted leaves the count";
    EXPECT_EQ(b->filledRows(), filled);
    EXPECT_EQ(wa->recNo(), cursorRec);
}

// A list over a table too large to count at once (3,000 addresses more): its window and first page come
// without a walk over the table, reading a page of records and flags; the count in its status row follows
// in the event loop, from the deletion flags alone. Another station's appends, deletions and recalls reach
// the count the same way after the idle refresh, which reads the page again; a list opened after them
// shows the first page of the table as it now stands.
TEST_F(ListChanges, ALargeListIsDrawnFirstAndCountedAfterwards)
{
    constexpr int kAdded = 3000;
    {
        ASSERT_TRUE(zem::NeUse(Value("Adressen"), Value("FUELLEN")));
        dbe::WorkArea& fill = *dbe::areaByAlias("FUELLEN");
        ASSERT_TRUE(fill.goTo(1));
        std::vector<Value> values;
        for (int i = 1; i <= fill.fieldCount(); ++i)
            values.push_back(fill.fieldGet(i));
        const int name = fill.fieldPos("NAME");
        for (int n = 0; n < kAdded; ++n) {
            ASSERT_TRUE(fill.append());
            for (int i = 1; i <= fill.fieldCount(); ++i)
                ASSERT_TRUE(fill.fieldPut(i, i == name ? Value("Zusatz " + std::to_string(n)) : values[size_t(i - 1)]));
            // Some deleted: the list shows fewer rows than the table has.
            if (n % 100 == 0) {
                ASSERT_TRUE(fill.deleteRecord());
            }
        }
        ASSERT_TRUE(fill.commit());
        fill.unlock();
        zem::NeUse(Value(), Value("FUELLEN"));
    }
    // The event loop until the list shows the count of what it shows (a few passes at most); the records
    // and flags the count read.
    struct Reads {
        uint64_t records = 0, flags = 0;
    };
    const auto readsOf = [](dbe::WorkArea& wa) { return Reads{wa.recordsRead(), wa.flagsRead()}; };
    const auto counted = [&](dbe::WorkArea& wa, uint32_t expected) {
        const Reads before = readsOf(wa);
        for (int i = 0; i < 100 && shownCount("2000") != std::to_string(expected); ++i)
            zem::ZemAppEvent(Value(2), Value(0));
        EXPECT_EQ(shownCount("2000"), std::to_string(expected));
        EXPECT_EQ(wa.recordsRead(), before.records) << "the count reads no record, only flags";
        return Reads{wa.recordsRead() - before.records, wa.flagsRead() - before.flags};
    };
    // A page is read when the list is drawn: its rows, their flags and the rows a step passes over.
    constexpr uint64_t kPageReads = 300;

    // What the list will show, counted beside it.
    uint32_t rows = 0;
    {
        ASSERT_TRUE(zem::NeUse(Value("Adressen"), Value("ZAEHLEN")));
        rows = dbe::areaByAlias("ZAEHLEN")->countVisible();
        zem::NeUse(Value(), Value("ZAEHLEN"));
    }
    auto [b, wa] = addressList();
    ASSERT_TRUE(b && wa);
    const std::string path = wa->path();
    EXPECT_LT(wa->recordsRead() + wa->flagsRead(), kPageReads) << "the open reads a page, not the table";
    EXPECT_GT(b->filledRows(), 0);
    EXPECT_GE(counted(*wa, rows).flags, uint64_t(kAdded)) << "the count looks at every flag, after the page";

    const auto flag = [](uint32_t rec, bool del) {
        return [rec, del](dbe::WorkArea& other) {
            return other.goTo(rec) && other.rlock() && (del ? other.deleteRecord() : other.recall()) && other.commit();
        };
    };
    // The idle refresh draws the page again; what it read.
    const auto idleRefresh = [&] {
        const Reads before = readsOf(*wa);
        settle();
        zem::XbpZemBrowse::TbUpdate();
        settle();
        return wa->recordsRead() + wa->flagsRead() - before.records - before.flags;
    };
    const uint32_t last = wa->lastRec();
    struct Step {
        const char* what;
        std::function<bool(dbe::WorkArea&)> step;
        int change;
    };
    const Step steps[] = {
        {"two appended", [](dbe::WorkArea& o) { return appendCopy(o, 1) && o.unlock() && appendCopy(o, 2); }, 2},
        {"three deleted", [&](dbe::WorkArea& o) { return flag(last, true)(o) && flag(last - 1, true)(o) && flag(last - 2, true)(o); }, -3},
        {"one recalled", flag(last - 1, false), 1},
        {"a new one deleted", flag(last + 1, true), -1},
    };
    uint32_t expected = rows;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(elsewhere(path, s.step));
        expected = uint32_t(int(expected) + s.change);
        EXPECT_LT(idleRefresh(), kPageReads) << "the refresh reads a page";
        counted(*wa, expected);
        EXPECT_EQ(rowsOf(*b), expected);
    }

    // Opened again after another station's write: the first page is the table's first as it now stands.
    zem::XbpZemDialog::of(zem::MskGet(Value("2000")))->callSlot("close", Value(), Value());
    settle();
    ASSERT_TRUE(elsewhere(path, flag(last - 1, true)));
    --expected;
    std::tie(b, wa) = addressList();
    ASSERT_TRUE(b && wa);
    EXPECT_LT(wa->recordsRead() + wa->flagsRead(), kPageReads) << "the open reads a page, not the table";
    const uint32_t top = wa->recNo();
    counted(*wa, expected);
    ASSERT_TRUE(wa->goTop());
    EXPECT_EQ(wa->recNo(), top) << "the list opens on its first row";
}

}  // namespace
