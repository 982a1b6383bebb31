/*
 * Shows the records of a data source as a table, reaching the source through code blocks that
 * skip, jump and report positions. A move to another row asks mayLeaveRow, tells the columns
 * through leave while the source still stands on the old record, moves the source, reads rows with
 * fetchRow or refill, and ends in afterMove, which lays out the columns and publishes a new page
 * to the grid. Between calls the source must stand on the record of row rowPos, since row reads
 * and skips count from there.
 */
#include "platform/xbp/browse.h"

#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/browsegrid.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/qtconvert.h"

#include <QFontMetrics>

#include <algorithm>
#include <mutex>

namespace xb::xbp {

// Working state of the browse. rowPos, colPos, firstScroll and the frozen lists count from 1, the
// vectors from 0, hence the many minus ones below.
struct XbpBrowse::State {
    std::vector<ColumnRef> cols;
    std::vector<int> leftFrozen;
    std::vector<int> rightFrozen;
    int rowCount = 1;
    int rowPos = 1;
    int colPos = 1;
    // Rows from the top that hold a record; refill leaves the rows below them without cells.
    int filled = 0;
    int firstScroll = 1;  // the first column that pans, 1-based
    bool hilite = true;
    // Makes the next stabilize read the page anew; refill clears it.
    bool needRefill = true;
    bool refreshHeld = false;
    std::vector<std::vector<BrowseCell>> rows;
    // Visible columns from left to right: left frozen, panned, right frozen.
    std::vector<BrowseColumnView> layout;
    // Font metrics of the grid, read on the GUI thread for the font they belong to.
    std::string metricsFont = "\x01";
    // Start values until checkGeometry has measured the font of a created browse.
    int rowHeight = 18;
    int charWidth = 7;
    // Set back to -1 by -1 to make the next checkGeometry work out the heights again.
    XbSize laidOutSize{-1, -1};
    int headerH = 0;
    int footerH = 0;
    int dataH = 0;
    int dataW = 0;
    std::function<void()> changeHook;
    bool left = false;  // the cursor cell was left before the data source moved
    // Guards the page pointer. A page is not changed after publish has stored it; the next publish
    // puts a new one in its place.
    mutable std::mutex pageMu;
    std::shared_ptr<const BrowsePage> page;
};

namespace {
// Sets the position and the frozen mark; captions, colours and alignment are added by publish.
BrowseColumnView placed(int col, int x, int w, bool frozen)
{
    BrowseColumnView v;
    v.col = col;
    v.x = x;
    v.width = w;
    v.frozen = frozen;
    return v;
}
constexpr int kScrollBarExtent = 16;
// Page reads while rows change underneath before the cursor's row alone is read anew.
constexpr int kRefillAttempts = 3;
// Taken twice off the browse's size and once off a mouse position.
constexpr int kFrame = 1;

// Anything but a number means no colour of its own.
int colourOf(const Value& v) { return v.isNumeric() ? int(v.asNum()) : xbe::clr::DEFAULT; }
}  // namespace

XbpBrowse::XbpBrowse() : d(std::make_unique<State>()) { tabStop = true; }
XbpBrowse::~XbpBrowse() = default;

// Moves the source by up to n records and returns the signed number it reports, which callers
// compare with the request to notice the first or last record. An answer in the wrong direction
// counts as no move: a request of 5 answered with -2 is clamped to 0.
int XbpBrowse::skip(int n)
{
    if (n == 0 || !skipBlock.isBlock())
        return 0;
    Value r = evalBlockWith(skipBlock, Value(n), Value(self()));
    int moved = int(r.toNum());
    // A source that reports more than it was asked for is held to the request.
    return n > 0 ? std::clamp(moved, 0, n) : std::clamp(moved, n, 0);
}

// Reads the record the source stands on into the row with the 0-based index; the caller has to
// place the source first. The row is reset before reading, so no colour or text of the record
// shown there earlier remains.
void XbpBrowse::fetchRow(int index)
{
    auto& row = d->rows[size_t(index)];
    row.assign(d->cols.size(), BrowseCell{});
    for (size_t c = 0; c < d->cols.size(); ++c) {
        XbpColumn& col = *d->cols[c];
        BrowseCell& cell = row[c];
        Value v = evalBlock(col.dataLink);
        // A bitmap cell carries either a number or an object, and no text.
        if (col.type == COLTYPE_BITMAP) {
            cell.image = v.isNumeric() ? int(v.asNum()) : 0;
            if (v.isObject())
                cell.bitmap = v;
        } else {
            cell.text = xbTransform(v, col.picture);
            cell.numeric = v.isNumeric();
        }
        // The colour block gets the value already read, its column and the row counted from 1, and
        // answers {foreground, background}. An answer that is no array of at least two elements
        // leaves the cell's colours alone.
        if (col.colorBlock.isBlock()) {
            Value cl = evalBlockWith(col.colorBlock, v, Value(col.self()), Value(index + 1));
            if (cl.isArray() && cl.arrayLen() >= 2) {
                cell.fg = colourOf(cl[0]);
                cell.bg = colourOf(cl[1]);
            }
        }
    }
}

// Fills the page around the data source's record, which becomes row wantRow when enough records lie
// above it; the source ends on the cursor's record again.
void XbpBrowse::refill(int wantRow, bool retry)
{
    // Taken before the first skip, as the identity backOn compares with once the page is read.
    const Value here = sourceRecord();
    const int n = d->rowCount;
    wantRow = std::clamp(wantRow, 1, n);
    // Rows another station adds or removes while the page is read shift the count back to the cursor's
    // record: found by its identity, the page is read again around it (a few times at most, then the
    // cursor's row is read anew so that it shows the record the source stands on).
    for (int attempt = 1;; ++attempt) {
        d->rows.assign(size_t(n), {});
        // With 10 rows, wantRow 5 and the source on its third record, skip(-4) moves -2: above is
        // 2, hitTop is true, and the cursor ends in row 3 instead of 5.
        const int above = -skip(-(wantRow - 1));
        const bool hitTop = above < wantRow - 1;
        fetchRow(0);
        int filled = 1;
        while (filled < n && skip(1) == 1)
            fetchRow(filled++);
        // The loop leaves the source on row filled, and it has to return to row above + 1: with 10
        // rows filled and 2 records above, that is skip(-7).
        skip(above + 1 - filled);
        d->rowPos = above + 1;
        d->filled = filled;
        d->needRefill = false;
        if (!backOn(here)) {
            // Back on it by identity: the page read around another record is read again.
            if (attempt < kRefillAttempts)
                continue;
            fetchRow(d->rowPos - 1);
            return;
        }
        // Near the end the page is filled from above, as far as records exist there.
        if (retry && filled < n && !hitTop)
            refill(d->rowPos + (n - filled), false);
        // The nested call passes false for retry, so it does not nest again. With 10 rows, the
        // cursor in row 3 and 6 rows filled, it asks for row 3 + 4 = 7.
        return;
    }
}

// The identity of the current record, or nil without a phyPosBlock, which makes backOn accept any
// position.
Value XbpBrowse::sourceRecord() { return phyPosBlock.isBlock() ? evalBlock(phyPosBlock) : Value(); }

// Checks that the source is on the given record. False means it had drifted and goPhyPosBlock has
// just moved it back, so rows read before may be out of step. True also covers the cases where the
// record cannot be checked or reached again.
bool XbpBrowse::backOn(const Value& here)
{
    if (here.isNil() || !goPhyPosBlock.isBlock())
        return true;
    const Value now = sourceRecord();
    // Identities are compared as two numbers or two texts; a pair of other types counts as
    // different.
    const bool same = (now.isNumeric() && here.isNumeric() && now.asNum() == here.asNum()) ||
                      (now.isString() && here.isString() && now.asStr() == here.asStr());
    if (same)
        return true;
    // Gone from the source: the count stands, the cursor on the record that took its place.
    return !evalBlockWith(goPhyPosBlock, here).toBool();
}

// Brings row height, area sizes and row count in line with the font and size of the part. True
// means the sizes were worked out anew; a changed row count also sets needRefill for stabilize to
// act on.
bool XbpBrowse::checkGeometry()
{
    std::string font = fontCompoundName();
    if (font != d->metricsFont && isCreated()) {
        // The widget may be touched on the GUI thread only, so the font is measured there and just
        // the two numbers come back. A font name that cannot be resolved leaves the widget's own
        // font in use.
        auto m = onGuiResult([&] {
            QFont f = widget()->font();
            if (!font.empty()) {
                bool ok = false;
                QFont g = fontFromCompoundName(font, &ok);
                if (ok)
                    f = g;
            }
            QFontMetrics fm(f);
            return std::pair<int, int>(fm.height() + 4, std::max(1, fm.horizontalAdvance(QLatin1Char('0'))));
        });
        d->metricsFont = font;
        d->rowHeight = m.first;
        d->charWidth = m.second;
        // Another row height changes the number of rows even at the same size, so the comparison
        // below must not end the method early.
        d->laidOutSize = {-1, -1};
    }
    XbSize s = currentSize();
    if (s == d->laidOutSize)
        return false;
    d->laidOutSize = s;
    int headRows = 1;
    bool footer = false;
    for (auto& c : d->cols) {
        // The heading with the most lines sets the height for the whole heading row, up to 4
        // lines.
        headRows = std::max(headRows, std::min(c->heading()->maxRow, 4));
        // One column with a footing text or a footing click callback is enough to give the browse
        // a footer.
        footer = footer || !c->footing()->caption().empty() || !c->footing()->slot("LBCLICK").empty();
    }
    d->headerH = headRows * d->rowHeight + 2;
    d->footerH = footer ? d->rowHeight + 2 : 0;
    // With a height of 300, one heading line, no footer, a horizontal scroll bar and rows of 18,
    // the header takes 20 and the data area 300 - 2 - 20 - 16 = 262, which gives 14 full rows.
    d->dataH = std::max(0, s.h - 2 * kFrame - d->headerH - d->footerH - (hScroll ? kScrollBarExtent : 0));
    d->dataW = std::max(0, s.w - 2 * kFrame - (vScroll ? kScrollBarExtent : 0));
    int rows = std::max(1, d->dataH / std::max(1, d->rowHeight));
    if (rows != d->rowCount) {
        d->rowCount = rows;
        // A smaller page keeps the cursor inside it; refill then puts the source's record into
        // this row.
        d->rowPos = std::min(d->rowPos, rows);
        d->needRefill = true;
    }
    return true;
}

// Gives a width to the columns that have none yet, then lists the visible columns with their x
// positions. A width once set is kept, even when the font or the data change later.
void XbpBrowse::layoutColumns()
{
    const int n = int(d->cols.size());
    for (auto& c : d->cols) {
        if (c->width() > 0)
            continue;
        // The first source that yields a width wins: the width in characters, the width in pixels,
        // the picture, and last the value of the current record (two characters for a bitmap).
        int chars = int(c->presParam(colpp::WIDTH_CHARS).toNum());
        if (chars <= 0 && c->presParam(colpp::HA_WIDTH).toNum() > 0) {
            c->setWidth(int(c->presParam(colpp::HA_WIDTH).toNum()));
            continue;
        }
        if (chars <= 0 && !c->picture.empty()) {
            std::string_view pic = c->picture;
            // Functions at the start of a picture take no room: "@R 999.99" counts as 6
            // characters, while "@!" alone leaves nothing and the data decides.
            if (pic.front() == '@') {
                auto sp = pic.find(' ');
                pic = sp == std::string_view::npos ? std::string_view() : pic.substr(sp + 1);
            }
            chars = int(pic.size());
        }
        if (chars <= 0)
            chars = c->type == COLTYPE_BITMAP ? 2 : int(xbTransform(evalBlock(c->dataLink), c->picture).size());
        // The column is at least as wide as its heading caption: a 6-character picture under a
        // 10-character caption gives 10 * 7 + 8 = 78 pixels when a character is 7 wide.
        chars = std::max<int>({chars, int(c->heading()->caption().size()), 1});
        c->setWidth(chars * d->charWidth + 8);
    }
    auto frozen = [&](int c) {
        return std::find(d->leftFrozen.begin(), d->leftFrozen.end(), c) != d->leftFrozen.end() ||
               std::find(d->rightFrozen.begin(), d->rightFrozen.end(), c) != d->rightFrozen.end();
    };
    d->layout.clear();
    int x = 0;
    // Numbers in the list that match no column are passed over, so a list may outlive a deleted
    // column.
    for (int c : d->leftFrozen)
        if (c >= 1 && c <= n) {
            d->layout.push_back(placed(c, x, d->cols[size_t(c) - 1]->width(), true));
            x += d->cols[size_t(c) - 1]->width();
        }
    // Right frozen columns are placed from the right edge inwards. With dataW 400 and widths 60
    // and 80 they start at 260 and 320, and right ends as 260, the limit for the panned columns. A
    // column in both lists counts as left frozen.
    int right = d->dataW;
    std::vector<BrowseColumnView> rightCols;
    for (auto it = d->rightFrozen.rbegin(); it != d->rightFrozen.rend(); ++it)
        if (*it >= 1 && *it <= n && !std::count(d->leftFrozen.begin(), d->leftFrozen.end(), *it)) {
            right -= d->cols[size_t(*it) - 1]->width();
            rightCols.push_back(placed(*it, right, d->cols[size_t(*it) - 1]->width(), true));
        }
    bool first = true;
    for (int c = std::max(1, d->firstScroll); c <= n; ++c) {
        if (frozen(c))
            continue;
        int w = d->cols[size_t(c) - 1]->width();
        // The first panned column is placed even if it is too wide for the room left; without that
        // a wide column could never be brought into view.
        if (!first && x + w > right)
            break;
        d->layout.push_back(placed(c, x, w, false));
        x += w;
        first = false;
    }
    // Collected from right to left, so turned round to keep the layout in screen order; panLeft
    // relies on the last entry being the rightmost column.
    for (auto it = rightCols.rbegin(); it != rightCols.rend(); ++it)
        d->layout.push_back(*it);
}

// Clamps the cursor column and the pan start to the existing columns, then pans just far enough to
// show the cursor's column. The layout is up to date afterwards, as publish needs it.
void XbpBrowse::ensureColVisible()
{
    const int n = int(d->cols.size());
    d->colPos = n ? std::clamp(d->colPos, 1, n) : 1;
    d->firstScroll = std::clamp(d->firstScroll, 1, std::max(1, n));
    if (!n) {
        // The last column went: nothing of the old layout may be drawn any more.
        d->layout.clear();
        return;
    }
    layoutColumns();
    auto shown = [&] {
        return std::any_of(d->layout.begin(), d->layout.end(), [&](const BrowseColumnView& v) { return v.col == d->colPos; });
    };
    // A cursor left of the panned columns makes its column the first of them. A frozen column is
    // in the layout already and causes no panning.
    if (d->colPos < d->firstScroll && !shown()) {
        d->firstScroll = d->colPos;
        layoutColumns();
    }
    // Ends at the latest when firstScroll reaches colPos, because layoutColumns places the first
    // panned column in any case.
    while (!shown() && d->firstScroll < d->colPos) {
        ++d->firstScroll;
        layoutColumns();
    }
}

// Builds a fresh page from the state and hands it to the grid. The position blocks are evaluated
// here, in the calling thread, and the page carries their plain numbers.
void XbpBrowse::publish()
{
    auto page = std::make_shared<BrowsePage>();
    page->rowHeight = d->rowHeight;
    page->headerH = d->headerH;
    page->footerH = d->footerH;
    page->dataH = d->dataH;
    page->dataW = d->dataW;
    page->rowCount = d->rowCount;
    page->rowPos = d->rowPos;
    page->colPos = d->colPos;
    page->filled = d->filled;
    page->cursorMode = cursorMode;
    page->hilite = d->hilite;
    page->hScroll = hScroll;
    page->vScroll = vScroll;
    page->columns = d->layout;
    // Captions, alignment and colours are asked of the columns at each publish, so a change to
    // them shows from the next one on.
    for (auto& v : page->columns) {
        XbpColumn& c = *d->cols[size_t(v.col) - 1];
        v.heading = c.heading()->caption();
        v.footing = c.footing()->caption();
        v.align = c.dataAlign();
        v.headAlign = int(c.presParam(colpp::HA_ALIGN).toNum());
        v.headFg = c.heading()->fgColor();
        // The colour set on the heading itself wins; the column's presentation parameter is the
        // fallback. The data area below follows the same rule.
        v.headBg = c.heading()->bgColor() != xbe::clr::DEFAULT ? c.heading()->bgColor()
                                                               : colourOf(c.presParam(colpp::HA_BGCLR));
        v.footFg = c.footing()->fgColor();
        v.dataBg = c.dataArea()->bgColor() != xbe::clr::DEFAULT ? c.dataArea()->bgColor()
                                                                : colourOf(c.presParam(colpp::DA_BGCLR));
        v.dataFg = c.dataArea()->fgColor();
        v.type = c.type;
        v.font = c.presParam(colpp::COMPOUNDNAME).toStr();
    }
    page->rows = d->rows;
    // Without blocks for the two ends the vertical range is 0 to 100.
    page->vMin = firstPosBlock.isBlock() ? int(evalBlock(firstPosBlock).toNum()) : 0;
    page->vMax = lastPosBlock.isBlock() ? int(evalBlock(lastPosBlock).toNum()) : 100;
    page->vValue = scrollPosition();
    // The horizontal range counts the columns that can pan: 8 columns with 2 of them frozen give
    // 6.
    int scrolling = 0;
    for (int c = 1; c <= int(d->cols.size()); ++c)
        if (!std::count(d->leftFrozen.begin(), d->leftFrozen.end(), c) &&
            !std::count(d->rightFrozen.begin(), d->rightFrozen.end(), c))
            ++scrolling;
    page->hMax = std::max(1, scrolling);
    page->hValue = d->firstScroll;
    {
        // Held for the exchange of the pointer alone; no code block runs under this lock.
        std::lock_guard lock(d->pageMu);
        d->page = page;
    }
    // The lambda keeps the page alive through its own reference and tests grid_ when it runs,
    // since aboutToDestroy sets it to null.
    if (isCreated())
        onGui([this, page] {
            if (grid_)
                grid_->setPage(page);
        });
}

// Tells the cursor's column, or all columns with a row cursor, that the highlight goes. It has to
// run before the source moves, so that code reacting to it still finds the old record. The mark in
// left keeps arrive from reporting the same cell again.
void XbpBrowse::leave()
{
    if (d->left || !d->hilite || cursorMode == xbe::BRW_CURSOR_NONE || !isCreated())
        return;
    d->left = true;
    if (cursorMode == xbe::BRW_CURSOR_ROW) {
        for (auto& c : d->cols)
            c->hiliteRow(d->rowPos, false, false, true);
    } else if (d->colPos >= 1 && d->colPos <= int(d->cols.size())) {
        d->cols[size_t(d->colPos) - 1]->hiliteRow(d->rowPos, false, false, true);
    }
}

// Counterpart of leave, run after the move: reports the new cell as highlighted. The old position
// is passed in because rowPos and colPos have changed by now.
void XbpBrowse::arrive(int oldRow, int oldCol)
{
    if (!d->hilite || cursorMode == xbe::BRW_CURSOR_NONE)
        return;
    auto each = [&](int col, const std::function<void(XbpColumn&)>& f) {
        if (cursorMode == xbe::BRW_CURSOR_ROW)
            for (auto& c : d->cols)
                f(*c);
        else if (col >= 1 && col <= int(d->cols.size()))
            f(*d->cols[size_t(col) - 1]);
    };
    // Reached without leave, as from stabilize: the old cell is reported now, provided the cursor
    // really changed place.
    if (!d->left && (oldRow != d->rowPos || oldCol != d->colPos))
        each(oldCol, [&](XbpColumn& c) { c.hiliteRow(oldRow, false, false, true); });
    d->left = false;
    each(d->colPos, [&](XbpColumn& c) { c.hiliteRow(d->rowPos, true, false, true); });
}

// Common end of the cursor moves. The order matters: the layout is settled before it is published,
// and the columns, the stableBlock and the change hook run last, when the new page is already in
// place.
void XbpBrowse::afterMove(int oldRow, int oldCol)
{
    ensureColVisible();
    publish();
    arrive(oldRow, oldCol);
    if (stableBlock.isBlock())
        evalBlockWith(stableBlock, Value(self()));
    if (d->changeHook)
        d->changeHook();
}

bool XbpBrowse::stabilize()
{
    // Noted before checkGeometry, which may lower rowPos when the page gets shorter.
    const int oldRow = d->rowPos, oldCol = d->colPos;
    bool changed = checkGeometry();
    if (d->needRefill) {
        refill(d->rowPos);
        changed = true;
    }
    if (changed)
        afterMove(oldRow, oldCol);
    return true;
}

// The callback "mayLeaveRow" is asked before the cursor leaves its row (keys, clicks, the scroll bar):
// a false answer keeps it there.
bool XbpBrowse::mayLeaveRow() { return slot("mayLeaveRow").empty() || callSlot("mayLeaveRow").toBool(); }

// Moves one record down. checkGeometry comes before the move because the test for the last row
// needs the current row count.
void XbpBrowse::down()
{
    if (!mayLeaveRow())
        return;
    checkGeometry();
    leave();
    const int oldRow = d->rowPos, oldCol = d->colPos;
    // On the last record nothing moves, but afterMove still has to run: it gives the highlight
    // back that leave has taken away.
    if (skip(1) != 1)
        return afterMove(oldRow, oldCol);
    if (d->rowPos < d->rowCount) {
        ++d->rowPos;
        // A record added behind the last filled row makes the page grow by one.
        d->filled = std::max(d->filled, d->rowPos);
    } else {
        // In the last row the page scrolls: rows 1, 2, 3 become 2, 3, 1, and fetchRow then
        // overwrites the old first row at the end.
        std::rotate(d->rows.begin(), d->rows.begin() + 1, d->rows.end());
    }
    fetchRow(d->rowPos - 1);
    afterMove(oldRow, oldCol);
}

void XbpBrowse::up()
{
    if (!mayLeaveRow())
        return;
    checkGeometry();
    leave();
    const int oldRow = d->rowPos, oldCol = d->colPos;
    if (skip(-1) != -1)
        return afterMove(oldRow, oldCol);
    if (d->rowPos > 1) {
        --d->rowPos;
    } else {
        // In the first row the page scrolls the other way: rows 1, 2, 3 become 3, 1, 2, and the
        // first is read anew. A page that was not full gains a filled row.
        std::rotate(d->rows.rbegin(), d->rows.rbegin() + 1, d->rows.rend());
        d->filled = std::min(d->filled + 1, d->rowCount);
    }
    fetchRow(d->rowPos - 1);
    afterMove(oldRow, oldCol);
}

// Moves the source a whole page on and reads the page around the record it reached, with the
// cursor in the same row if possible.
void XbpBrowse::pageDown()
{
    if (!mayLeaveRow())
        return;
    checkGeometry();
    leave();
    const int oldRow = d->rowPos, oldCol = d->colPos;
    // No move at all means the source is on its last record as far as skip can tell; a shorter
    // move than asked for still counts as paging.
    if (skip(d->rowCount) == 0 && d->rowPos < d->filled) {
        // Already on the last page: the cursor goes to its last row.
        skip(d->filled - d->rowPos);
        d->rowPos = d->filled;
    }
    refill(d->rowPos);
    afterMove(oldRow, oldCol);
}

void XbpBrowse::pageUp()
{
    if (!mayLeaveRow())
        return;
    checkGeometry();
    leave();
    const int oldRow = d->rowPos, oldCol = d->colPos;
    // On the first record with the cursor further down, the rest of the way is 1 - rowPos: from
    // row 4 that is skip(-3).
    if (skip(-d->rowCount) == 0 && d->rowPos > 1) {
        skip(1 - d->rowPos);
        d->rowPos = 1;
    }
    refill(d->rowPos);
    afterMove(oldRow, oldCol);
}

void XbpBrowse::goTop()
{
    if (!mayLeaveRow())
        return;
    checkGeometry();
    leave();
    const int oldRow = d->rowPos, oldCol = d->colPos;
    evalBlock(goTopBlock);
    // Nothing lies above the first record, so it belongs in row 1.
    refill(1);
    afterMove(oldRow, oldCol);
}

void XbpBrowse::goBottom()
{
    if (!mayLeaveRow())
        return;
    checkGeometry();
    leave();
    const int oldRow = d->rowPos, oldCol = d->colPos;
    evalBlock(goBottomBlock);
    // Asking for the last row fills the page with the records before the last one. With fewer
    // records than rows the cursor ends in the row of the last record.
    refill(d->rowCount);
    afterMove(oldRow, oldCol);
}

// Jumps to a position in the units of the goPosBlock, which belong to the same scale as posBlock
// and the two end blocks.
void XbpBrowse::goPosition(int pos)
{
    if (!mayLeaveRow())
        return;
    checkGeometry();
    leave();
    const int oldRow = d->rowPos, oldCol = d->colPos;
    if (goPosBlock.isBlock()) {
        evalBlockWith(goPosBlock, Value(pos), Value(self()));
    } else {
        // Without a positioning block the ends are still reachable.
        evalBlock(pos <= 0 ? goTopBlock : goBottomBlock);
    }
    // The start of the scale puts the cursor in row 1; elsewhere it keeps its row and the records
    // move beneath it.
    refill(pos <= 0 ? 1 : d->rowPos);
    afterMove(oldRow, oldCol);
}

int XbpBrowse::scrollPosition() const
{
    if (!posBlock.isBlock())
        return 0;
    // The block expects the browse as its argument, and self() needs a non-const object; hence the
    // cast.
    return int(evalBlockWith(posBlock, Value(const_cast<XbpBrowse*>(this)->self())).toNum());
}

// Moves the cursor sideways. The record stays the same, so mayLeaveRow is not asked. A number
// outside the columns changes nothing and gives false, which is what stops left and right at the
// edges.
bool XbpBrowse::setColPos(int col)
{
    if (col < 1 || col > int(d->cols.size()))
        return false;
    const int oldRow = d->rowPos, oldCol = d->colPos;
    leave();
    d->colPos = col;
    afterMove(oldRow, oldCol);
    return true;
}

void XbpBrowse::left() { setColPos(d->colPos - 1); }
void XbpBrowse::right() { setColPos(d->colPos + 1); }
void XbpBrowse::firstCol() { setColPos(1); }
void XbpBrowse::lastCol() { setColPos(int(d->cols.size())); }

void XbpBrowse::panLeft()
{
    if (d->firstScroll > 1)
        --d->firstScroll;
    // The layout is needed at once to see whether the cursor's column has dropped out on the
    // right.
    layoutColumns();
    // The cursor then goes to the last panned column still shown. If it stayed behind,
    // ensureColVisible would pan back to it and undo this step.
    if (std::none_of(d->layout.begin(), d->layout.end(), [&](auto& v) { return v.col == d->colPos; }) &&
        !d->layout.empty())
        d->colPos = d->layout.back().frozen ? d->colPos : d->layout.back().col;
    afterMove(d->rowPos, d->colPos);
}

void XbpBrowse::panRight()
{
    layoutColumns();
    // Once the last column is in view among the panned ones, there is nothing further to uncover.
    const bool lastShown = std::any_of(d->layout.begin(), d->layout.end(),
                                       [&](auto& v) { return !v.frozen && v.col == int(d->cols.size()); });
    if (!lastShown)
        ++d->firstScroll;
    layoutColumns();
    // A cursor that would fall off on the left goes along, because ensureColVisible would
    // otherwise pan back to it. A left frozen column stays in view, so there the cursor may
    // remain.
    if (d->colPos < d->firstScroll &&
        !std::count(d->leftFrozen.begin(), d->leftFrozen.end(), d->colPos))
        d->colPos = d->firstScroll;
    afterMove(d->rowPos, d->colPos);
}

void XbpBrowse::panHome()
{
    d->firstScroll = 1;
    d->colPos = 1;
    afterMove(d->rowPos, d->colPos);
}

void XbpBrowse::panEnd()
{
    // Setting the cursor is enough: ensureColVisible, called in afterMove, pans until the last
    // column shows.
    d->colPos = int(d->cols.size());
    afterMove(d->rowPos, d->colPos);
}

// Goes to a cell of the current page, as for a mouse click. Rows without a record are refused, and
// so is another row when mayLeaveRow objects; a move within the row needs no permission.
bool XbpBrowse::moveTo(int row, int col)
{
    if (row < 1 || row > d->filled)
        return false;
    if (row != d->rowPos && !mayLeaveRow())
        return false;
    const int oldRow = d->rowPos, oldCol = d->colPos;
    leave();
    if (row != d->rowPos) {
        // The cursor goes as far as the source really went, so that row and record stay together
        // if records have vanished meanwhile.
        int moved = skip(row - d->rowPos);
        d->rowPos += moved;
        fetchRow(d->rowPos - 1);
    }
    if (col >= 1 && col <= int(d->cols.size()))
        d->colPos = col;
    afterMove(oldRow, oldCol);
    return true;
}

// Without a created part, or while refreshes are held, the request is just noted; create or the
// end of the hold carries it out.
void XbpBrowse::refreshAll()
{
    d->needRefill = true;
    if (isCreated() && !d->refreshHeld)
        stabilize();
}

// Spares the page reads during a run of changes. The state is a flag and not a counter, so one
// release ends several holds. The release reads the page even if nothing asked for it.
void XbpBrowse::holdRefresh(bool hold)
{
    const bool was = d->refreshHeld;
    d->refreshHeld = hold;
    if (was && !hold)
        refreshAll();
}

// Rereads the cursor's row in place and relies on the source standing on that record. Before the
// first page is read there are no rows, so the full refresh takes over.
void XbpBrowse::refreshCurrent()
{
    if (d->rows.empty())
        return refreshAll();
    fetchRow(d->rowPos - 1);
    publish();
}

// Rereads the filled rows from one number to the other without moving the cursor: the source
// visits each row and comes back.
void XbpBrowse::refreshRows(int from, int to)
{
    from = std::max(1, from);
    to = std::min(to, d->filled);
    const Value here = sourceRecord();
    for (int r = from; r <= to; ++r) {
        // With the cursor in row 3, row 5 takes skip(2), fetchRow(4) and skip(-2). If the source
        // stops early, the row keeps its old cells, since the record reached belongs to another
        // row.
        int moved = skip(r - d->rowPos);
        if (moved == r - d->rowPos)
            fetchRow(r - 1);
        skip(-moved);
        // Records added or removed meanwhile can make the way back miss; the identity then leads
        // to the cursor's record before the next row is counted from it.
        backOn(here);
    }
    publish();
}

// Shows the cursor again. This and deHilite publish the page without telling the columns, unlike a
// cursor move.
void XbpBrowse::hiliteRow()
{
    d->hilite = true;
    publish();
}

void XbpBrowse::deHilite()
{
    d->hilite = false;
    publish();
}

int XbpBrowse::rowPos() const { return d->rowPos; }
int XbpBrowse::colPos() const { return d->colPos; }
int XbpBrowse::rowCount() const { return d->rowCount; }
int XbpBrowse::filledRows() const { return d->filled; }
int XbpBrowse::firstScrollCol() const { return d->firstScroll; }

// Answers from the cells already read, without touching the source. The column is checked against
// the row's own length, because a row without a record has no cells.
std::string XbpBrowse::cellText(int row, int col) const
{
    if (row < 1 || row > int(d->rows.size()) || col < 1 || size_t(col) > d->rows[size_t(row) - 1].size())
        return {};
    return d->rows[size_t(row) - 1][size_t(col) - 1].text;
}

std::pair<int, int> XbpBrowse::cellColors(int row, int col) const
{
    if (row < 1 || row > int(d->rows.size()) || col < 1 || size_t(col) > d->rows[size_t(row) - 1].size())
        return {xbe::clr::DEFAULT, xbe::clr::DEFAULT};
    const auto& c = d->rows[size_t(row) - 1][size_t(col) - 1];
    return {c.fg, c.bg};
}

// Gives {x1, y1, x2, y2} with y counted from the bottom of the data area. With dataH 262 and rows
// of 18, row 1 spans 244 to 262 and row 14 spans 10 to 28. A column panned out of view gives nil.
Value XbpBrowse::cellRect(int row, int col) const
{
    if (row < 1 || row > d->rowCount)
        return {};
    for (auto& v : d->layout)
        if (v.col == col) {
            const int y1 = d->dataH - row * d->rowHeight;
            return Value::array({Value(v.x), Value(y1), Value(v.x + v.width), Value(y1 + d->rowHeight)});
        }
    return {};
}

void XbpBrowse::setChangeHook(std::function<void()> hook) { d->changeHook = std::move(hook); }

// Returns the number of columns, which is the new column's number when it was accepted.
int XbpBrowse::addColumn(const ColumnRef& c)
{
    insColumn(int(d->cols.size()) + 1, c);
    return int(d->cols.size());
}

// Puts a column before column n; n may be one past the last, which appends. A column not yet
// created is created here as a child of the browse.
bool XbpBrowse::insColumn(int n, const ColumnRef& c)
{
    if (!c || n < 1 || n > int(d->cols.size()) + 1)
        return false;
    c->attach(this);
    if (!c->isCreated()) {
        c->configure(self(), self(), {}, {}, c->presParams_, true);  // keeps the column's own parameters
        c->create();
    }
    d->cols.insert(d->cols.begin() + (n - 1), c);
    // The new column may bring a higher heading or the first footing, so the heights have to be
    // worked out again.
    d->laidOutSize = {-1, -1};
    refreshAll();
    return true;
}

// Takes column n out and returns it detached but not destroyed, or null for a number out of range.
// The cursor is put back inside the remaining columns by ensureColVisible during the refresh.
ColumnRef XbpBrowse::delColumn(int n)
{
    if (n < 1 || n > int(d->cols.size()))
        return nullptr;
    ColumnRef c = d->cols[size_t(n) - 1];
    d->cols.erase(d->cols.begin() + (n - 1));
    c->attach(nullptr);
    d->laidOutSize = {-1, -1};
    refreshAll();
    return c;
}

// Exchanges column n and returns the old one, detached. A null column or a number out of range
// changes nothing and gives null.
ColumnRef XbpBrowse::setColumn(int n, const ColumnRef& c)
{
    if (!c || n < 1 || n > int(d->cols.size()))
        return nullptr;
    ColumnRef old = d->cols[size_t(n) - 1];
    old->attach(nullptr);
    c->attach(this);
    if (!c->isCreated()) {
        c->configure(self(), self(), {}, {}, c->presParams_, true);  // keeps the column's own parameters
        c->create();
    }
    d->cols[size_t(n) - 1] = c;
    refreshAll();
    return old;
}

ColumnRef XbpBrowse::getColumn(int n) const
{
    return n >= 1 && n <= int(d->cols.size()) ? d->cols[size_t(n) - 1] : nullptr;
}

int XbpBrowse::colCount() const { return int(d->cols.size()); }

// The list holds column numbers from 1 and its order is the order on screen. afterMove lays the
// columns out again; the records stay as read.
void XbpBrowse::setLeftFrozen(std::vector<int> cols)
{
    d->leftFrozen = std::move(cols);
    afterMove(d->rowPos, d->colPos);
}

void XbpBrowse::setRightFrozen(std::vector<int> cols)
{
    d->rightFrozen = std::move(cols);
    afterMove(d->rowPos, d->colPos);
}

std::vector<int> XbpBrowse::leftFrozen() const { return d->leftFrozen; }
std::vector<int> XbpBrowse::rightFrozen() const { return d->rightFrozen; }

// Returns whether the key belongs to the browse, not whether the cursor moved: Up on the first
// record is still used up here and does not reach the parent.
bool XbpBrowse::handleKey(int key)
{
    switch (key) {
    case xbe::K_UP: up(); return true;
    case xbe::K_DOWN: down(); return true;
    case xbe::K_PGUP: pageUp(); return true;
    case xbe::K_PGDN: pageDown(); return true;
    case xbe::ctrl(xbe::K_PGUP): goTop(); return true;
    case xbe::ctrl(xbe::K_PGDN): goBottom(); return true;
    case xbe::K_LEFT: left(); return true;
    case xbe::K_RIGHT: right(); return true;
    // With a row cursor there is no column to move to: Home and End go to the first and last row.
    case xbe::K_HOME: cursorMode == xbe::BRW_CURSOR_ROW ? goTop() : firstCol(); return true;
    case xbe::K_END: cursorMode == xbe::BRW_CURSOR_ROW ? goBottom() : lastCol(); return true;
    case xbe::ctrl(xbe::K_LEFT): panLeft(); return true;
    case xbe::ctrl(xbe::K_RIGHT): panRight(); return true;
    // The first and the last cell of the whole list, as in every table a clerk knows.
    case xbe::ctrl(xbe::K_HOME): goTop(); panHome(); return true;
    case xbe::ctrl(xbe::K_END): goBottom(); panEnd(); return true;
    case xbe::K_ENTER:
        // Enter leaves the cursor alone and reports its cell as {row, column}, the same form a
        // double click sends.
        callSlot("ITEMSELECTED", Value::array({Value(d->rowPos), Value(d->colPos)}));
        return true;
    default: return false;
    }
}

// The KEYBOARD callback comes first and ends the matter with a true answer; then the browse's own
// keys are tried. What remains goes to the parent, unless that is the desktop.
Value XbpBrowse::keyboard(int key)
{
    Value taken = callSlot("KEYBOARD", Value(key), Value());
    // A key the grid does not use is the window's (Esc, Alt+N, Ctrl+S …).
    if (!taken.toBool() && !handleKey(key))
        if (PartRef p = parent(); p && p != appDesktop())
            p->keyboard(key);
    return Value(self());
}

// Finds the column and the area under the mouse and runs the matching callbacks. Part positions
// count from the bottom and the layout from the top, so y is turned round first.
void XbpBrowse::routeMouse(int event, const Value& mp1)
{
    XbPoint p = pointFromValue(mp1);
    const XbSize s = currentSize();
    const int qy = s.h - p.y - kFrame;  // from the top inside the frame, as part positions count
    const int qx = p.x - kFrame;
    const BrowseColumnView* hit = nullptr;
    for (auto& v : d->layout)
        if (qx >= v.x && qx < v.x + v.width)
            hit = &v;
    // A click beside the last visible column belongs to no cell and is dropped.
    if (!hit)
        return;
    ColumnRef col = d->cols[size_t(hit->col) - 1];
    Value at = Value::array({Value(p.x), Value(p.y)});
    // Heading clicks go to the column; the right button is reported to the browse as well, with
    // the column. None of them moves the cursor.
    if (qy < d->headerH) {
        const char* s2 = event == xbe::M_RbDown       ? "RBDOWN"
                         : event == xbe::M_LbDblClick ? "LBDBLCLICK"
                         : event == xbe::M_LbClick    ? "LBCLICK"
                                                      : nullptr;
        if (s2)
            col->heading()->callSlot(s2, at, Value(hit->col));
        if (event == xbe::M_RbDown)
            callSlot("HEADERRBDOWN", at, Value(col));
        return;
    }
    // Below the data area the footer answers, if there is one.
    if (qy >= d->headerH + d->dataH) {
        if (d->footerH && qy < d->headerH + d->dataH + d->footerH) {
            if (event == xbe::M_LbClick)
                col->footing()->callSlot("LBCLICK", at, Value(hit->col));
            else if (event == xbe::M_RbDown)
                callSlot("FOOTERRBDOWN", at, Value(col));
        }
        return;
    }
    // With a height of 300, y = 250 gives qy = 49; a header of 20 and rows of 18 make that (49 -
    // 20) / 18 + 1 = row 2. The result may lie below the last filled row.
    const int row = (qy - d->headerH) / std::max(1, d->rowHeight) + 1;
    const Value rc = Value::array({Value(row), Value(hit->col)});
    switch (event) {
    case xbe::M_LbDown:
        // The column hears of the click before the cursor moves (an editor arms itself there).
        if (row <= d->filled)
            col->dataArea()->callSlot("LBDOWN", at, Value(row));
        // No mark is reported when moveTo refuses, that is on an empty row or when the cursor may
        // not leave its own.
        if (moveTo(row, hit->col))
            callSlot("ITEMMARKED", rc);
        break;
    case xbe::M_LbClick: col->dataArea()->callSlot("LBCLICK", at, Value(row)); break;
    case xbe::M_LbDblClick:
        col->dataArea()->callSlot("LBDBLCLICK", at, Value(row));
        // The column hears of a double click on an empty row too, but a selection needs a record.
        if (row <= d->filled)
            callSlot("ITEMSELECTED", rc);
        break;
    // The right button leaves the cursor where it is, so the callback gets the clicked cell as a
    // second argument.
    case xbe::M_RbDown:
        col->dataArea()->callSlot("RBDOWN", at, Value(row));
        callSlot("ITEMRBDOWN", at, rc);
        break;
    default: break;
    }
}

void XbpBrowse::handleEvent(int event, const Value& mp1, const Value& mp2)
{
    switch (event) {
    case xbe::BRW_Navigate: {
        // For lines and pages just the sign of the second value counts: above zero goes down,
        // anything else up.
        int kind = int(mp1.toNum()), v = int(mp2.toNum());
        if (kind == xbe::BRW_NAV_LINE)
            v > 0 ? down() : up();
        else if (kind == xbe::BRW_NAV_PAGE)
            v > 0 ? pageDown() : pageUp();
        else if (kind == xbe::BRW_NAV_POSITION)
            goPosition(v);
        else if (kind == xbe::BRW_NAV_PAN) {
            d->firstScroll = std::max(1, v);
            layoutColumns();
            // The cursor follows the scroll bar, as in panRight; otherwise afterMove would pan
            // back to its column.
            if (std::none_of(d->layout.begin(), d->layout.end(), [&](auto& c) { return c.col == d->colPos; }))
                d->colPos = d->firstScroll;
            afterMove(d->rowPos, d->colPos);
        }
        return;
    }
    case xbe::P_Resize:
        // The base class handles the new size first; stabilize then compares it with the size last
        // laid out and reads more rows if needed.
        XbpPart::handleEvent(event, mp1, mp2);
        stabilize();
        return;
    case xbe::M_LbDown:
    case xbe::M_LbClick:
    case xbe::M_LbDblClick:
    case xbe::M_RbDown:
        XbpPart::handleEvent(event, mp1, mp2);
        routeMouse(event, mp1);
        return;
    case xbe::M_Wheel: {
        XbpPart::handleEvent(event, mp1, mp2);
        int delta = mp2.isArray() && mp2.arrayLen() > 1 ? int(mp2[1].toNum()) : 0;
        // A WHEEL callback replaces the browse's own scrolling. Without one, a wheel event moves
        // one row, however large its delta.
        if (slot("WHEEL").empty() && delta)
            delta > 0 ? up() : down();
        return;
    }
    default: XbpPart::handleEvent(event, mp1, mp2);
    }
}

// The first page is read after the part exists, because checkGeometry measures the font only on a
// created browse.
bool XbpBrowse::create()
{
    if (!XbpPart::create())
        return false;
    d->needRefill = true;
    stabilize();
    return true;
}

QWidget* XbpBrowse::createWidget(QWidget* parentWidget)
{
    grid_ = new BrowseGrid(this, parentWidget);
    watch(grid_->viewport());
    return grid_;
}

// Clears the plain pointer before the widget goes, so page deliveries and dataViewport find null
// instead of a dead grid.
void XbpBrowse::aboutToDestroy() { grid_ = nullptr; }

QWidget* XbpBrowse::dataViewport() const
{
    // grid_ is set and cleared together with the widget, so it is read on the GUI thread alone.
    checkGuiThread("dataViewport");
    return grid_ ? grid_->viewport() : nullptr;
}

const ClassTable<XbpBrowse>& XbpBrowse::classTable()
{
    using B = XbpBrowse;
    static const ClassTable<B> t = [] {
        ClassTable<B> c;
        // The accessors capture the member pointer by value: the table outlives this lambda and
        // its parameters.
        auto block = [&c](const char* name, Value B::*m) {
            c.member(name, [m](B& b) { return b.*m; }, [m](B& b, const Value& v) { b.*m = v; });
        };
        block("skipBlock", &B::skipBlock);
        block("goTopBlock", &B::goTopBlock);
        block("goBottomBlock", &B::goBottomBlock);
        block("phyPosBlock", &B::phyPosBlock);
        block("posBlock", &B::posBlock);
        block("firstPosBlock", &B::firstPosBlock);
        block("lastPosBlock", &B::lastPosBlock);
        block("goPosBlock", &B::goPosBlock);
        block("goPhyPosBlock", &B::goPhyPosBlock);
        block("stableBlock", &B::stableBlock);
        for (const char* name : {"itemRbDown", "headerRbDown", "footerRbDown"})
            c.member(name, [name](B& b) { return b.slot(name).asValue(); },
                     [name](B& b, const Value& v) { b.setSlot(name, v); });
        c.member("cursorMode", [](B& b) { return Value(b.cursorMode); },
                 [](B& b, const Value& v) {
                     // A new cursor shape needs no data, so publishing the page again is enough.
                     b.cursorMode = int(v.toNum());
                     if (b.isCreated())
                         b.publish();
                 })
            .member("hScroll", [](B& b) { return Value(b.hScroll); }, [](B& b, const Value& v) { b.hScroll = v.toBool(); })
            .member("vScroll", [](B& b) { return Value(b.vScroll); }, [](B& b, const Value& v) { b.vScroll = v.toBool(); })
            .member("rowPos", [](B& b) { return Value(b.rowPos()); })
            .member("colPos", [](B& b) { return Value(b.colPos()); }, [](B& b, const Value& v) { b.setColPos(int(v.toNum())); })
            .member("rowCount", [](B& b) { return Value(b.rowCount()); })
            .member("colCount", [](B& b) { return Value(b.colCount()); })
            ;
        // Frozen column lists as arrays of column numbers.
        auto frozen = [&c](const char* name, std::vector<int> (B::*get)() const, void (B::*set)(std::vector<int>)) {
            // Reading gives a new array, so changing an element of it has no effect until the
            // array is assigned back. Assigning anything but an array clears the list.
            c.member(name, [get](B& b) {
                std::vector<int> cols = (b.*get)();
                return Value::array(std::vector<Value>(cols.begin(), cols.end()));
            }, [set](B& b, const Value& v) {
                std::vector<int> cols;
                if (v.isArray())
                    for (size_t i = 0; i < v.arrayLen(); ++i)
                        cols.push_back(int(v[i].toNum()));
                (b.*set)(std::move(cols));
            });
        };
        frozen("leftFrozen", &B::leftFrozen, &B::setLeftFrozen);
        frozen("rightFrozen", &B::rightFrozen, &B::setRightFrozen);
        // Navigation methods answer the browse itself, so calls can be chained.
        auto nav = [&c](const char* name, void (B::*m)()) {
            c.method(name, [m](B& b, Args) {
                (b.*m)();
                return Value(b.self());
            });
        };
        nav("up", &B::up);
        nav("down", &B::down);
        nav("pageUp", &B::pageUp);
        nav("pageDown", &B::pageDown);
        nav("goTop", &B::goTop);
        nav("goBottom", &B::goBottom);
        nav("left", &B::left);
        nav("right", &B::right);
        nav("firstCol", &B::firstCol);
        nav("lastCol", &B::lastCol);
        nav("panLeft", &B::panLeft);
        nav("panRight", &B::panRight);
        nav("panHome", &B::panHome);
        nav("panEnd", &B::panEnd);
        nav("refreshAll", &B::refreshAll);
        nav("refreshCurrent", &B::refreshCurrent);
        nav("hiliteRow", &B::hiliteRow);
        nav("deHilite", &B::deHilite);
        c.method("stabilize", [](B& b, Args) { return Value(b.stabilize()); })
            .method("forceStable", [](B& b, Args) { return Value(b.forceStable()); })
            .method("refreshRows", [](B& b, Args a) {
                b.refreshRows(int(arg(a, 0).toNum()), int(arg(a, 1).toNum()));
                return Value(b.self());
            })
            .method("addColumn", [](B& b, Args a) {
                auto col = std::dynamic_pointer_cast<XbpColumn>(partFromValue(arg(a, 0)));
                // Anything that is not a column is taken as the data block of a new one.
                if (!col) {
                    // addColumn(bDataLink, nWidth, cHeading): a column made on the spot.
                    col = std::make_shared<XbpColumn>();
                    col->dataLink = arg(a, 0);
                    if (arg(a, 2).isString())
                        col->setPresParam(colpp::HA_CAPTION, arg(a, 2));
                    if (arg(a, 1).toNum() > 0)
                        col->setPresParam(colpp::WIDTH_CHARS, arg(a, 1));
                }
                b.addColumn(col);
                return Value(col);
            })
            .method("insColumn", [](B& b, Args a) {
                auto col = std::dynamic_pointer_cast<XbpColumn>(partFromValue(arg(a, 1)));
                return Value(b.insColumn(int(arg(a, 0).toNum()), col));
            })
            .method("delColumn", [](B& b, Args a) {
                auto col = b.delColumn(int(arg(a, 0).toNum()));
                // A null reference becomes nil, which a program can test for, rather than an
                // object value with nothing in it.
                return col ? Value(col) : Value();
            })
            .method("setColumn", [](B& b, Args a) {
                auto col = b.setColumn(int(arg(a, 0).toNum()), std::dynamic_pointer_cast<XbpColumn>(partFromValue(arg(a, 1))));
                return col ? Value(col) : Value();
            })
            .method("getColumn", [](B& b, Args a) {
                auto col = b.getColumn(int(arg(a, 0).toNum()));
                return col ? Value(col) : Value();
            })
            .method("goPosition", [](B& b, Args a) {
                b.goPosition(int(arg(a, 0).toNum()));
                return Value(b.self());
            })
            .method("cellRect", [](B& b, Args a) { return b.cellRect(int(arg(a, 0).toNum()), int(arg(a, 1).toNum())); });
        return c;
    }();
    return t;
}

// Makes the three classes callable by name; each call gives a new object that is not yet created
// as a part.
void registerBrowseFunctions()
{
    registerFunction("XbpBrowse", [](Args) { return Value(std::make_shared<XbpBrowse>()); });
    registerFunction("XbpColumn", [](Args) { return Value(std::make_shared<XbpColumn>()); });
    registerFunction("XbpCellGroup", [](Args) {
        return Value(std::make_shared<XbpCellGroup>(nullptr, XbpCellGroup::Area::Heading));
    });
}

}  // namespace xb::xbp
