// Every open list follows what this program writes to its table from any other window: a new row, a
// deleted one (a settled open item leaves its list so), rows an import adds. Without a key the list shows
// them and its status row counts what it shows; the cursor stays on its record and its row.
#include "W32/tests/w32fixture.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/value/text.h"

#include <QTest>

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
            std::vector<Value> values;
            EXPECT_TRUE(wa->goTo(from));
            for (int i = 1; i <= wa->fieldCount(); ++i)
                values.push_back(wa->fieldGet(i));
            EXPECT_TRUE(wa->append());
            for (int i = 1; i <= wa->fieldCount(); ++i)
                wa->fieldPut(i, values[size_t(i - 1)]);
            EXPECT_TRUE(wa->commit());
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

// Three rows an import adds come into the open address list and its count with the next look.
TEST_F(ListChanges, RowsAddedInARunShowOnceItEnds)
{
    xb::callFunction("Adressen", xb::Args());
    settle();
    auto b = browse("2000");
    ASSERT_TRUE(b);
    dbe::WorkArea* wa = dbe::areaByAlias(b->alias());
    ASSERT_TRUE(wa);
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

}  // namespace
