// The columns of a browse and their cell groups (heading, data area, footing). They are parts without
// a widget of their own: the browse draws every cell, and a cell group lends the browse's data viewport
// as the container of an editor laid over a cell.
#pragma once

#include "platform/xbp/part.h"
#include "platform/xbp/partclass.h"

#include <map>

namespace xb::xbp {

class XbpBrowse;
class XbpColumn;

// Column presentation parameters as the column definitions pass them; any other number is kept but
// has no effect on this grid.
namespace colpp {
constexpr int HA_BGCLR = 102;    // heading background (0: the default)
constexpr int DA_HILITE_BGCLR = 104;
constexpr int COMPOUNDNAME = 105;  // font of the cells
constexpr int WIDTH = 106;         // width in pixels
constexpr int HA_WIDTH = 108;      // a second width in pixels (icon columns give both)
constexpr int HA_ALIGN = 110;      // heading text alignment: 1 centred, 2 right
constexpr int WIDTH_CHARS = 116;   // width in characters of the cell font
constexpr int DA_BGCLR = 118;      // background of the data cells
constexpr int DA_ALIGN = 121;      // data text alignment: 1 centred, 2 right
constexpr int HA_CAPTION = 123;    // heading text
constexpr int FA_CAPTION = 130;    // footing text
}  // namespace colpp

// Cell types of a column: a text, or an image whose value is a resource number or a bitmap object.
constexpr int COLTYPE_TEXT = 1;
constexpr int COLTYPE_BITMAP = 2;

// A row of cells: a column's heading and footing have one, its data area one per visible row.
class XbpCellGroup : public PartClass<XbpCellGroup, XbpPart> {
public:
    enum class Area { Heading, Data, Footing };
    XbpCellGroup(XbpColumn* column, Area area) : column_(column), area_(area) {}
    std::string className() const override { return "XbpCellGroup"; }
    static const ClassTable<XbpCellGroup>& classTable();

    Area area() const { return area_; }
    XbpColumn* column() const { return column_; }
    // The text of a heading or footing cell (rows 1 .. maxRow, lines of one caption).
    std::string caption() const;
    void setCell(int row, const Value& v);
    Value getCell(int row) const;
    int maxRow = 1;
    // Colours of the group's cells; clr::DEFAULT leaves the grid's own.
    int fgColor() const { return fg_; }
    int bgColor() const { return bg_; }
    bool setColorFG(int colour);
    bool setColorBG(int colour);
    // {x1, y1, x2, y2} of a cell in the coordinates of the group's container (bottom-left origin);
    // NIL when the cell is not visible.
    Value cellRect(int row) const;
    // The row under a position given in the container's coordinates; 0 outside.
    int cellFromPos(XbPoint p) const;
    // Empties the cells (a closed browse's columns keep nothing).
    void clearCells() { cells_.clear(); }

    bool create() override;
    QWidget* childContainer() const override;

protected:
    QWidget* createWidget(QWidget*) override { return nullptr; }

private:
    XbpColumn* column_;
    Area area_;
    std::vector<Value> cells_;
    int fg_ = xbe::clr::DEFAULT;
    int bg_ = xbe::clr::DEFAULT;
};

class XbpColumn : public PartClass<XbpColumn, XbpPart> {
public:
    XbpColumn();
    std::string className() const override { return "XbpColumn"; }
    static const ClassTable<XbpColumn>& classTable();

    // The cell value: evaluated without argument with the data source on the row's record.
    Value dataLink;
    std::string picture;
    int type = COLTYPE_TEXT;
    // {|value, column, row| {fg, bg}}: per cell colours; a NIL element keeps the default.
    Value colorBlock;

    std::shared_ptr<XbpCellGroup> heading() const { return heading_; }
    std::shared_ptr<XbpCellGroup> dataArea() const { return data_; }
    std::shared_ptr<XbpCellGroup> footing() const { return footing_; }
    // Replaces the heading (a cell group made for this column).
    void setHeading(std::shared_ptr<XbpCellGroup> h) { heading_ = std::move(h); }

    // The browse holding the column, or null before it was added.
    XbpBrowse* browse() const { return browse_; }
    // Presentation parameters given at new() / create().
    Value presParam(int id) const;
    void setPresParam(int id, const Value& v);
    // Width in pixels: set explicitly, from the parameters, from the picture or from the value's length.
    int width() const { return width_; }
    void setWidth(int px) { width_ = px; }
    int dataAlign() const;

    // The grid draws or removes its cursor in a cell (row 1 .. rowCount of the page). Editable
    // columns override this to open and close their editor.
    virtual void hiliteRow(int row, bool on, bool frame, bool repaint);

    bool create() override;
    // Drops the column's blocks, cells and presentation when its browse closes: blocks made for a
    // column often hold the browse or its window, which would otherwise never be freed. Columns that
    // hold more drop that too.
    virtual void release();

protected:
    QWidget* createWidget(QWidget*) override { return nullptr; }

private:
    friend class XbpBrowse;
    void attach(XbpBrowse* b) { browse_ = b; }
    XbpBrowse* browse_ = nullptr;
    std::shared_ptr<XbpCellGroup> heading_;
    std::shared_ptr<XbpCellGroup> data_;
    std::shared_ptr<XbpCellGroup> footing_;
    std::map<int, Value> pp_;
    int width_ = 0;
};

using ColumnRef = std::shared_ptr<XbpColumn>;

}  // namespace xb::xbp
