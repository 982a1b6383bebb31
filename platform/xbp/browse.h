// The browse grid: rows come from a data source reached through blocks (skip, go top, go bottom,
// position), one page at a time, so a browse over a million records shows at once. The browse keeps
// the data source on the record of its cursor row; every move is made through the skip block.
// Blocks are evaluated on the thread that drives the browse; the widget only paints the page it was
// handed.
#pragma once

#include "platform/xbp/column.h"

#include <memory>

namespace xb::xbe {
// Cursor modes.
constexpr int BRW_CURSOR_NONE = 1;
constexpr int BRW_CURSOR_CELL = 2;
constexpr int BRW_CURSOR_ROW = 3;
// Scroll bar moves of the user, queued like every input: mp1 the kind, mp2 the value.
constexpr int BRW_Navigate = P_Base + 300;
constexpr int BRW_NAV_LINE = 1;      // mp2 +1 / -1
constexpr int BRW_NAV_PAGE = 2;      // mp2 +1 / -1
constexpr int BRW_NAV_POSITION = 3;  // mp2 the relative position 0..100
constexpr int BRW_NAV_PAN = 4;       // mp2 the first scrolling column
}  // namespace xb::xbe

namespace xb::xbp {

class BrowseGrid;

class XbpBrowse : public PartClass<XbpBrowse, XbpPart> {
public:
    XbpBrowse();
    ~XbpBrowse() override;
    std::string className() const override { return "XbpBrowse"; }
    static const ClassTable<XbpBrowse>& classTable();

    // The data source. skipBlock(n) moves by up to n records and returns the count actually moved.
    Value skipBlock;
    Value goTopBlock;
    Value goBottomBlock;
    Value phyPosBlock;
    // The vertical scroll bar: posBlock gives the current relative position between firstPosBlock
    // and lastPosBlock (0 and 100 by default); goPosBlock(n) moves to one.
    Value posBlock;
    Value firstPosBlock;
    Value lastPosBlock;
    Value goPosBlock;
    // Our own: goPhyPosBlock(id) puts the data source back on the record phyPosBlock named id and is
    // true when that record is still one the source shows (false: the source stays where it was). A page filled anew ends on the cursor's record
    // by it, not by counting the rows it passed (rows another station adds or removes meanwhile shift
    // the count). Without it the count stands.
    Value goPhyPosBlock;
    // Evaluated each time the browse has become stable after a move.
    Value stableBlock;
    int cursorMode = xbe::BRW_CURSOR_CELL;
    bool hScroll = true;
    bool vScroll = true;

    // Columns, 1-based.
    int addColumn(const ColumnRef& c);
    bool insColumn(int n, const ColumnRef& c);
    ColumnRef delColumn(int n);
    ColumnRef setColumn(int n, const ColumnRef& c);
    ColumnRef getColumn(int n) const;
    int colCount() const;
    // Columns kept at the left or right edge while the others pan.
    void setLeftFrozen(std::vector<int> cols);
    void setRightFrozen(std::vector<int> cols);
    std::vector<int> leftFrozen() const;
    std::vector<int> rightFrozen() const;

    // Whether the cursor may leave its row now (the callback "mayLeaveRow"; none: yes). Every move of
    // the data source asks first, the browse's own and those made for it (a search).
    bool mayLeaveRow();
    // Navigation: each moves the data source and the cursor and leaves the browse stable.
    void up();
    void down();
    void pageUp();
    void pageDown();
    void goTop();
    void goBottom();
    void left();
    void right();
    void firstCol();
    void lastCol();
    void panLeft();
    void panRight();
    void panHome();
    void panEnd();
    // Moves the cursor to a row of the page (1 .. rowCount) and a column, as a click does.
    bool moveTo(int row, int col);
    bool setColPos(int col);

    // Fetches the page again (rows added or removed underneath); the cursor stays on its record.
    void refreshAll();
    // While held, refreshAll (and every change of columns) only marks the page as stale: a run of column
    // changes fetches the page once, when the hold is released.
    void holdRefresh(bool hold);
    void refreshCurrent();
    void refreshRows(int from, int to);
    // Brings the page up to date after a refresh, a resize or a change of columns; true when stable.
    bool stabilize();
    bool forceStable() { return stabilize(); }
    void hiliteRow();
    void deHilite();

    int rowPos() const;
    int colPos() const;
    int rowCount() const;
    // Rows of the page holding a record (fewer than rowCount at the end of a short table).
    int filledRows() const;
    // The scroll bar: the current relative position and its range (posBlock and its kin).
    int scrollPosition() const;
    // Jumps to a relative position of the scroll bar (goPosBlock).
    void goPosition(int pos);
    // The first column that pans (the view's left edge after the frozen columns).
    int firstScrollCol() const;

    // The text and colours shown in a cell of the page (row 1 .. rowCount); for tests and tools.
    std::string cellText(int row, int col) const;
    std::pair<int, int> cellColors(int row, int col) const;
    // A cell's rectangle {x1, y1, x2, y2} in the data viewport's coordinates (bottom-left origin);
    // NIL when the cell is not visible. Editors laid over a cell use this.
    Value cellRect(int row, int col) const;
    // A callback for the system's cell editors: the page scrolled, the cursor moved, the columns or
    // the size changed. Called on the thread driving the browse after the browse is stable.
    void setChangeHook(std::function<void()> hook);

    // The grid's own key handling (navigation, Enter selects); true when the key was used.
    bool handleKey(int key);
    Value keyboard(int key) override;
    void handleEvent(int event, const Value& mp1, const Value& mp2) override;
    bool create() override;

    // GUI thread: the widget that holds the data rows (the container of cell editors).
    QWidget* dataViewport() const;

protected:
    QWidget* createWidget(QWidget* parentWidget) override;
    void aboutToDestroy() override;

private:
    struct State;
    std::unique_ptr<State> d;
    BrowseGrid* grid_ = nullptr;  // GUI thread

    int skip(int n);
    void fetchRow(int index);
    void refill(int wantRow, bool retry = true);
    // The record the data source stands on (phyPosBlock), NIL without the block.
    Value sourceRecord();
    // After rows were passed to and fro: the data source back on the record `here` by its identity when the
    // count led elsewhere (false: the page was read around another record). True when the count led back,
    // or the record is gone from the source (the count stands).
    bool backOn(const Value& here);
    // Un-highlights the cursor cell while the data source still stands on its record; each move calls
    // it first, so an editor over the cell saves into the record it was opened on.
    void leave();
    void arrive(int oldRow, int oldCol);
    void layoutColumns();
    void ensureColVisible();
    void publish();
    void afterMove(int oldRow, int oldCol);
    bool checkGeometry();
    void routeMouse(int event, const Value& mp1);
};

// Registers XbpBrowse(), XbpColumn() and XbpCellGroup() for stored texts.
void registerBrowseFunctions();

}  // namespace xb::xbp
