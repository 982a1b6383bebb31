#include "platform/tools/format.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/browse.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/tests/browsesource.h"
#include "platform/xbp/tests/guienv.h"

#include <QImage>
#include <QWidget>

namespace xb::xbp::test {
namespace {

class BrowseTest : public GuiTest {
protected:
    std::shared_ptr<XbpBrowse> makeBrowse(MemorySource& src, int columns = 2, XbSize size = {400, 300})
    {
        auto d = makeDialog({size.w + 20, size.h + 20});
        auto b = std::make_shared<XbpBrowse>();
        src.attach(*b);
        for (int c = 1; c <= columns; ++c)
            b->addColumn(src.column("Spalte " + std::to_string(c), c));
        b->configure(d->drawingArea(), nullptr, {10, 10}, size, {}, true);
        EXPECT_TRUE(b->create());
        return b;
    }
    static std::string text(XbpBrowse& b, int row, int col) { return std::string(alltrim(b.cellText(row, col))); }
    // Every filled row shows consecutive records ending or starting at the cursor's record.
    static void expectConsistent(XbpBrowse& b, MemorySource& src, const std::string& where)
    {
        ASSERT_GE(b.rowPos(), 1) << where;
        EXPECT_EQ(text(b, b.rowPos(), 1), std::to_string(src.current())) << where;
        for (int r = 1; r <= b.filledRows(); ++r) {
            long idx = src.cur + (r - b.rowPos());
            ASSERT_GE(idx, 0) << where << " row " << r;
            ASSERT_LT(idx, src.size()) << where << " row " << r;
            EXPECT_EQ(text(b, r, 1), std::to_string(src.ids[size_t(idx)])) << where << " row " << r;
        }
    }
};

TEST_F(BrowseTest, OpensPagesAndJumpsOverAHundredThousandRecords)
{
    MemorySource src(100000);
    auto b = makeBrowse(src);
    const int n = b->rowCount();
    ASSERT_GT(n, 5);
    ASSERT_EQ(b->filledRows(), n);

    struct Step {
        const char* what;
        std::function<void(XbpBrowse&)> act;
        int firstId;  // the record on row 1 afterwards
        int rowPos;
    };
    const Step steps[] = {
        {"open", [](XbpBrowse&) {}, 1, 1},
        {"down", [](XbpBrowse& x) { x.down(); }, 1, 2},
        {"page down", [](XbpBrowse& x) { x.pageDown(); }, 1 + n, 2},
        {"page up", [](XbpBrowse& x) { x.pageUp(); }, 1, 2},
        {"page up at the top", [](XbpBrowse& x) { x.pageUp(); }, 1, 1},
        {"up at the top", [](XbpBrowse& x) { x.up(); }, 1, 1},
        {"bottom", [](XbpBrowse& x) { x.goBottom(); }, 100000 - n + 1, n},
        {"down at the bottom", [](XbpBrowse& x) { x.down(); }, 100000 - n + 1, n},
        {"page down on the last page", [](XbpBrowse& x) { x.pageDown(); }, 100000 - n + 1, n},
        {"up", [](XbpBrowse& x) { x.up(); }, 100000 - n + 1, n - 1},
        {"top", [](XbpBrowse& x) { x.goTop(); }, 1, 1},
    };
    for (const auto& s : steps) {
        s.act(*b);
        EXPECT_EQ(text(*b, 1, 1), std::to_string(s.firstId)) << s.what;
        EXPECT_EQ(b->rowPos(), s.rowPos) << s.what;
        expectConsistent(*b, src, s.what);
    }
    // Scrolling past the page end by single rows moves the page, not the cursor row.
    for (int i = 0; i < n + 3; ++i)
        b->down();
    EXPECT_EQ(b->rowPos(), n);
    EXPECT_EQ(src.current(), n + 4);
    expectConsistent(*b, src, "after scrolling down");
    EXPECT_EQ(text(*b, 1, 2), std::to_string(2 * 5));
}

TEST_F(BrowseTest, CursorStaysOnItsRecordWhileRowsChangeUnderneath)
{
    MemorySource src(50);
    auto b = makeBrowse(src, 1);
    for (int i = 0; i < 4; ++i)
        b->down();
    const int row = b->rowPos();
    ASSERT_EQ(src.current(), 5);

    struct Change {
        const char* what;
        std::function<void()> change;
        int current;  // the record the cursor shows afterwards
    };
    const Change changes[] = {
        {"a record added above", [&] { src.insertAt(0, 1000); }, 5},
        {"a record added below", [&] { src.insertAt(src.cur + 1, 2000); }, 5},
        {"a record above removed", [&] { src.eraseAt(1); }, 5},
        {"the cursor's record removed: the next one takes its row", [&] { src.eraseAt(src.cur); }, 2000},
    };
    for (const auto& c : changes) {
        c.change();
        b->refreshAll();
        EXPECT_EQ(src.current(), c.current) << c.what;
        EXPECT_EQ(text(*b, b->rowPos(), 1), std::to_string(c.current)) << c.what;
        EXPECT_EQ(b->rowPos(), row) << c.what;
        expectConsistent(*b, src, c.what);
    }
    // Another station deletes everything: the browse shows no record and moves without error.
    while (src.size())
        src.eraseAt(0);
    b->refreshAll();
    b->down();
    b->pageUp();
    b->goBottom();
    EXPECT_EQ(text(*b, 1, 1), "");
    EXPECT_EQ(b->rowPos(), 1);
}

// Another station adds or removes rows while the page is being read (between the rows passed upwards and
// those read downwards): the cursor stays on its record, found by its identity, not on the row the count
// leads to; a record gone meanwhile leaves the cursor where the count led.
TEST_F(BrowseTest, CursorStaysOnItsRecordWhenRowsChangeWhileThePageIsRead)
{
    struct Change {
        const char* what;
        std::function<void(MemorySource&)> change;  // after the first move upwards of the refresh
        int current;                                // the record under the cursor afterwards
    };
    const Change changes[] = {
        {"three rows added between the page's top and the cursor",
         [](MemorySource& s) {
             for (int i = 0; i < 3; ++i)
                 s.insertAt(s.cur + 1, 1000 + i);
         },
         30},
        {"two rows above the cursor removed", [](MemorySource& s) { s.ids.erase(s.ids.begin() + s.cur + 1, s.ids.begin() + s.cur + 3); },
         30},
        {"a row added below the cursor", [](MemorySource& s) { s.insertAt(s.cur + 40, 2000); }, 30},
        {"the cursor's record removed: the count leads to the one after it",
         [](MemorySource& s) { s.ids.erase(std::find(s.ids.begin(), s.ids.end(), 30)); }, 31},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        MemorySource src(60);
        auto b = makeBrowse(src, 1);
        // The cursor on the page's last row, 30 records down.
        for (int i = 0; i < 29; ++i)
            b->down();
        ASSERT_EQ(src.current(), 30);
        const int row = b->rowPos();
        bool changed = false;
        src.afterSkip = [&](long n) {
            if (n < 0 && !changed) {
                changed = true;
                c.change(src);
            }
        };
        b->refreshAll();
        src.afterSkip = nullptr;
        ASSERT_TRUE(changed);
        EXPECT_EQ(src.current(), c.current);
        EXPECT_EQ(b->rowPos(), row);
        expectConsistent(*b, src, c.what);
    }
}

TEST_F(BrowseTest, EmptySourceAndShortSourceFillWhatExists)
{
    MemorySource empty(0);
    auto b = makeBrowse(empty);
    b->pageDown();
    b->goBottom();
    EXPECT_EQ(b->rowPos(), 1);
    EXPECT_EQ(text(*b, 1, 1), "");

    MemorySource shortSrc(3);
    auto s = makeBrowse(shortSrc);
    EXPECT_EQ(s->filledRows(), 3);
    s->goBottom();
    EXPECT_EQ(s->rowPos(), 3);
    EXPECT_EQ(text(*s, 1, 1), "1");
    s->pageDown();
    EXPECT_EQ(s->rowPos(), 3);
}

TEST_F(BrowseTest, ScrollPositionToAndFromZeroToHundred)
{
    MemorySource src(1001);
    auto b = makeBrowse(src);
    EXPECT_EQ(b->scrollPosition(), 0);
    b->goBottom();
    EXPECT_EQ(b->scrollPosition(), 100);
    const struct {
        int pos;
        int current;
    } cases[] = {{50, 501}, {0, 1}, {100, 1001}, {25, 251}};
    for (auto c : cases) {
        // The scroll bar's move arrives as a queued event like every input.
        b->handleEvent(xbe::BRW_Navigate, Value(xbe::BRW_NAV_POSITION), Value(c.pos));
        EXPECT_EQ(src.current(), c.current) << c.pos;
        EXPECT_EQ(b->scrollPosition(), c.pos) << c.pos;
        expectConsistent(*b, src, "position " + std::to_string(c.pos));
    }
    b->goTop();
    EXPECT_EQ(b->rowPos(), 1);
}

TEST_F(BrowseTest, ColourBlocksColourSingleCells)
{
    MemorySource src(40);
    auto b = makeBrowse(src, 2);
    // Even rows tinted, odd records in red text in the second column.
    b->getColumn(2)->colorBlock = Value(makeBlock([](Args a) {
        int value = int(a[0].toNum()), row = int(a[2].toNum());
        return Value::array({value % 4 == 2 ? Value(xbe::clr::RED) : Value(),
                             row % 2 == 0 ? Value(xbe::clr::rgb(240, 240, 240)) : Value()});
    }));
    b->refreshAll();
    b->deHilite();  // the cursor would paint over the colours of its row
    struct {
        int row;
        int fg;
        int bg;
    } cases[] = {{1, xbe::clr::RED, xbe::clr::DEFAULT},
                 {2, xbe::clr::DEFAULT, xbe::clr::rgb(240, 240, 240)},
                 {3, xbe::clr::RED, xbe::clr::DEFAULT},
                 {4, xbe::clr::DEFAULT, xbe::clr::rgb(240, 240, 240)}};
    for (auto c : cases) {
        auto [fg, bg] = b->cellColors(c.row, 2);
        EXPECT_EQ(fg, c.fg) << c.row;
        EXPECT_EQ(bg, c.bg) << c.row;
        EXPECT_EQ(b->cellColors(c.row, 1).second, xbe::clr::DEFAULT) << c.row;
    }
    // The painted cell shows the tint at its corner.
    QImage shot = b->dataViewport()->grab().toImage();
    Value r = b->cellRect(2, 2);
    ASSERT_TRUE(r.isArray());
    const int h = b->dataViewport()->height();
    QColor px = shot.pixelColor(int(r[0].toNum()) + 1, h - int(r[3].toNum()) + 1);
    EXPECT_EQ(px, QColor(240, 240, 240));
}

TEST_F(BrowseTest, FrozenColumnsStayWhilePanning)
{
    MemorySource src(20);
    auto b = makeBrowse(src, 8, {260, 200});
    for (int c = 1; c <= 8; ++c)
        b->getColumn(c)->setWidth(80);
    b->setLeftFrozen({1});
    const Value firstRect = b->cellRect(1, 1);
    ASSERT_TRUE(firstRect.isArray());
    EXPECT_EQ(firstRect[0].toNum(), 0);
    int lastFirstScroll = b->firstScrollCol();
    for (int i = 0; i < 6; ++i) {
        b->right();
        EXPECT_TRUE(b->cellRect(1, b->colPos()).isArray()) << "current column visible at step " << i;
        EXPECT_TRUE(b->cellRect(1, 1).isArray()) << "frozen column visible at step " << i;
        EXPECT_EQ(b->cellRect(1, 1)[0].toNum(), 0) << i;
        EXPECT_GE(b->firstScrollCol(), lastFirstScroll);
        lastFirstScroll = b->firstScrollCol();
    }
    EXPECT_GT(b->firstScrollCol(), 2);
    EXPECT_FALSE(b->cellRect(1, 2).isArray());  // panned out of view
    b->panHome();
    EXPECT_EQ(b->colPos(), 1);
    EXPECT_TRUE(b->cellRect(1, 2).isArray());
}

// Columns replaced under a hold: the page is fetched once, when the hold ends; a browse left without
// columns draws nothing of its old layout.
TEST_F(BrowseTest, ColumnsReplacedUnderAHoldFetchThePageOnce)
{
    MemorySource src(50);
    auto b = makeBrowse(src, 3);
    while (b->colCount())
        b->delColumn(b->colCount());
    b->refreshAll();
    EXPECT_EQ(b->cellText(1, 1), "");
    int evaluations = 0;
    b->holdRefresh(true);
    for (int c = 1; c <= 4; ++c) {
        auto col = src.column("Neu " + std::to_string(c), 1);
        const Value inner = col->dataLink;
        col->dataLink = Value(makeBlock([&evaluations, inner](Args) {
            ++evaluations;
            return evalBlock(inner);
        }));
        b->addColumn(col);
    }
    EXPECT_EQ(evaluations, 0);
    b->holdRefresh(false);
    // One value per cell of the page, and one per column for its width.
    EXPECT_GT(evaluations, 0);
    EXPECT_LE(evaluations, 4 * (b->rowCount() + 1));
    EXPECT_EQ(text(*b, 2, 4), text(*b, 2, 1));
}

TEST_F(BrowseTest, CellGeometryPlacesAnEditorAndChangesAreAnnounced)
{
    MemorySource src(100);
    auto b = makeBrowse(src, 3);
    int announced = 0;
    b->setChangeHook([&] { ++announced; });
    b->down();
    b->right();
    EXPECT_GE(announced, 2);

    Value r = b->cellRect(b->rowPos(), b->colPos());
    ASSERT_TRUE(r.isArray());
    auto area = b->getColumn(2)->dataArea();
    EXPECT_EQ(area->cellRect(b->rowPos()).arrayLen(), 4u);
    // An editor made inside the data area sits exactly on the cell.
    auto editor = std::make_shared<XbpSle>();
    XbPoint pos{int(r[0].toNum()), int(r[1].toNum())};
    XbSize size{int(r[2].toNum() - r[0].toNum()), int(r[3].toNum() - r[1].toNum())};
    editor->configure(area, nullptr, pos, size, {}, true);
    ASSERT_TRUE(editor->create());
    QRect g = editor->widget()->geometry();
    const int vh = b->dataViewport()->height();
    EXPECT_EQ(g.x(), pos.x);
    EXPECT_EQ(g.width(), size.w);
    EXPECT_EQ(g.y(), vh - pos.y - size.h);
    EXPECT_EQ(area->cellFromPos({pos.x + 2, pos.y + 2}), b->rowPos());
    editor->destroy();
}

TEST_F(BrowseTest, KeysAndClicksArriveThroughTheQueue)
{
    MemorySource src(100);
    auto b = makeBrowse(src, 2);
    Value selected;
    b->setSlot("itemSelected", [&](const Value& mp1, const Value&, XbpPart&) {
        selected = mp1;
        return Value();
    });
    b->post(xbe::P_Keyboard, Value(xbe::K_DOWN));
    b->post(xbe::P_Keyboard, Value(xbe::K_DOWN));
    b->post(xbe::P_Keyboard, Value(xbe::K_ENTER));
    ASSERT_TRUE(pumpUntil([&] { return selected.isArray(); }));
    EXPECT_EQ(b->rowPos(), 3);
    EXPECT_EQ(selected[0].toNum(), 3);
    // A keyboard callback that takes the key keeps it from the grid.
    b->setSlot("keyboard", [](const Value&, const Value&, XbpPart&) { return Value(true); });
    b->keyboard(xbe::K_DOWN);
    EXPECT_EQ(b->rowPos(), 3);
    // A click on row 5 of the data area moves the cursor there (browse coordinates, bottom left).
    Value r = b->cellRect(5, 1);
    const int headerTop = b->currentSize().h - b->dataViewport()->geometry().top();
    b->handleEvent(xbe::M_LbDown, pointValue({int(r[0].toNum()) + 4, headerTop - (b->dataViewport()->height() - int(r[3].toNum())) - 4}), {});
    EXPECT_EQ(b->rowPos(), 5);
    EXPECT_EQ(src.current(), 5);
}

}  // namespace
}  // namespace xb::xbp::test
