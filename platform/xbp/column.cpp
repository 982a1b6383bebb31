/*
 * Holds what a browse column is made of: its presentation parameters, its width and three cell
 * groups for heading, data and footing. Neither columns nor groups have a widget, so changes to
 * cells or colours are stored here and the owning browse is told to redraw, if there is one yet.
 * Heading and footing texts live in their groups, while questions about data cells (text,
 * rectangle, row under a point) are passed on to the browse under the column's current number.
 * XbpColumn::create applies the parameter list before it creates its groups.
 */
#include "platform/xbp/column.h"

#include "platform/tools/format.h"
#include "platform/xbp/browse.h"
#include "platform/xbp/guithread.h"

namespace xb::xbp {

// Joins the cells with line breaks, a NIL cell giving an empty line: "A", NIL, "B" becomes A, a
// blank line and B.
std::string XbpCellGroup::caption() const
{
    std::string out;
    for (size_t i = 0; i < cells_.size(); ++i) {
        if (i)
            out += '\n';
        out += cells_[i].isString() ? cells_[i].asStr() : cells_[i].isNil() ? std::string() : displayValue(cells_[i]);
    }
    return out;
}

void XbpCellGroup::setCell(int row, const Value& v)
{
    // Rows outside 1 to 64 are ignored without a report, which also bounds the resize below.
    if (row < 1 || row > 64)
        return;
    // Grows up to the row asked for; setting row 3 of an empty group leaves rows 1 and 2 NIL.
    if (size_t(row) > cells_.size())
        cells_.resize(size_t(row));
    cells_[size_t(row) - 1] = v;
    if (column_ && column_->browse())
        column_->browse()->invalidateRect();
}

// For the data area the text comes from the browse and not from cells_; NIL is returned while the
// column is in no browse. Heading and footing read their own cells, with NIL for a row never set.
Value XbpCellGroup::getCell(int row) const
{
    if (area_ == Area::Data) {
        auto* b = column_ ? column_->browse() : nullptr;
        if (!b)
            return {};
        for (int c = 1; c <= b->colCount(); ++c)
            if (b->getColumn(c).get() == column_)
                return Value(b->cellText(row, c));
        return {};
    }
    return row >= 1 && size_t(row) <= cells_.size() ? cells_[size_t(row) - 1] : Value();
}

bool XbpCellGroup::setColorFG(int colour)
{
    fg_ = colour;
    if (column_ && column_->browse())
        column_->browse()->refreshAll();
    return true;
}

bool XbpCellGroup::setColorBG(int colour)
{
    bg_ = colour;
    if (column_ && column_->browse())
        column_->browse()->refreshAll();
    return true;
}

namespace {
// Finds the column by identity on each call, so the number stays right when columns move. Numbers
// start at 1, which leaves 0 for a column that is in no browse.
int columnNumber(const XbpColumn* col)
{
    auto* b = col ? col->browse() : nullptr;
    if (!b)
        return 0;
    for (int c = 1; c <= b->colCount(); ++c)
        if (b->getColumn(c).get() == col)
            return c;
    return 0;
}
}  // namespace

Value XbpCellGroup::cellRect(int row) const
{
    int c = columnNumber(column_);
    if (!c || area_ != Area::Data)
        return {};
    return column_->browse()->cellRect(row, c);
}

// Goes through the visible rows and compares heights only. The lower bound belongs to the row and
// the upper one does not, so with rows at 100 to 118 and 118 to 136 a y of 118 falls in the second
// alone.
int XbpCellGroup::cellFromPos(XbPoint p) const
{
    auto* b = column_ ? column_->browse() : nullptr;
    int c = columnNumber(column_);
    // This also covers a null browse, for which columnNumber returns 0, so the loop can use b
    // unchecked.
    if (!c || area_ != Area::Data)
        return 0;
    for (int r = 1; r <= b->rowCount(); ++r) {
        Value rc = b->cellRect(r, c);
        if (rc.isArray() && p.y >= rc[1].toNum() && p.y < rc[3].toNum())
            return r;
    }
    return 0;
}

bool XbpCellGroup::create()
{
    // The group is drawn by its browse; it counts as created so that editors can be made inside it.
    markCreatedWithoutWidget();
    return true;
}

// Null until the column belongs to a browse; an editor can be placed in the group only after that.
QWidget* XbpCellGroup::childContainer() const
{
    auto* b = column_ ? column_->browse() : nullptr;
    return b ? b->dataViewport() : nullptr;
}

const ClassTable<XbpCellGroup>& XbpCellGroup::classTable()
{
    using G = XbpCellGroup;
    // Built once, on the first call, and shared by all groups. The caption member is not
    // symmetric: reading joins all rows, writing sets row 1 only.
    static const ClassTable<G> t = [] {
        ClassTable<G> c;
        c.member("maxRow", [](G& g) { return Value(g.maxRow); }, [](G& g, const Value& v) { g.maxRow = int(v.toNum()); })
            .member("caption", [](G& g) { return Value(g.caption()); }, [](G& g, const Value& v) { g.setCell(1, v); })
            .method("setCell", [](G& g, Args a) {
                g.setCell(int(arg(a, 0).toNum()), arg(a, 1));
                return Value(true);
            })
            .method("getCell", [](G& g, Args a) { return g.getCell(int(arg(a, 0).toNum())); })
            .method("setColorFG", [](G& g, Args a) {
                // Read before the change, because the caller gets the previous colour back.
                int old = g.fgColor();
                g.setColorFG(int(arg(a, 0).toNum()));
                return Value(old);
            })
            .method("setColorBG", [](G& g, Args a) {
                int old = g.bgColor();
                g.setColorBG(int(arg(a, 0).toNum()));
                return Value(old);
            })
            .method("cellRect", [](G& g, Args a) { return g.cellRect(int(arg(a, 0).toNum())); })
            .method("cellFromPos", [](G& g, Args a) { return Value(g.cellFromPos(pointFromValue(arg(a, 0)))); })
            .method("create", [](G& g, Args) {
                g.create();
                return Value(g.self());
            });
        return c;
    }();
    return t;
}

// The groups exist from construction on, so captions and colours can be set before create().
XbpColumn::XbpColumn()
    : heading_(std::make_shared<XbpCellGroup>(this, XbpCellGroup::Area::Heading)),
      data_(std::make_shared<XbpCellGroup>(this, XbpCellGroup::Area::Data)),
      footing_(std::make_shared<XbpCellGroup>(this, XbpCellGroup::Area::Footing))
{
}

Value XbpColumn::presParam(int id) const
{
    auto it = pp_.find(id);
    return it == pp_.end() ? Value() : it->second;
}

// Every parameter is stored, but only the captions and the width take effect at once. A width of 0
// or less is kept in the map and leaves width_ as it was.
void XbpColumn::setPresParam(int id, const Value& v)
{
    pp_[id] = v;
    if (id == colpp::HA_CAPTION)
        heading_->setCell(1, v);
    else if (id == colpp::FA_CAPTION)
        footing_->setCell(1, v);
    else if (id == colpp::WIDTH && v.toNum() > 0)
        width_ = int(v.toNum());
}

int XbpColumn::dataAlign() const { return int(presParam(colpp::DA_ALIGN).toNum()); }

// The plain column has no editor to open or close, so the hook does nothing here.
void XbpColumn::hiliteRow(int, bool, bool, bool) {}

void XbpColumn::release()
{
    dataLink = Value();
    colorBlock = Value();
    pp_.clear();
    presParams_ = Value();
    // Only the contents are dropped; the groups stay, so heading(), dataArea() and footing() still
    // return them.
    for (auto& g : {heading_, data_, footing_})
        if (g)
            g->clearCells();
}

bool XbpColumn::create()
{
    // The presentation list holds {id, value} pairs; the browse reads them when it lays out.
    if (presParams_.isArray())
        for (size_t i = 0; i < presParams_.arrayLen(); ++i) {
            const Value& pair = presParams_[i];
            // Entries that are not pairs are skipped. When an id occurs twice the later value
            // wins, as each call overwrites the one before.
            if (pair.isArray() && pair.arrayLen() >= 2)
                setPresParam(int(pair[0].toNum()), pair[1]);
        }
    markCreatedWithoutWidget();
    for (auto& g : {heading_, data_, footing_}) {
        g->configure(self(), self(), {}, {}, {}, true);
        g->create();
    }
    // Only for a parent browse that this column is not yet attached to; one that already holds it
    // is not refreshed here.
    if (auto b = std::dynamic_pointer_cast<XbpBrowse>(parent()); b && browse_ != b.get())
        b->refreshAll();
    return true;
}

const ClassTable<XbpColumn>& XbpColumn::classTable()
{
    using C = XbpColumn;
    static const ClassTable<C> t = [] {
        ClassTable<C> c;
        c.member("dataLink", [](C& col) { return col.dataLink; }, [](C& col, const Value& v) { col.dataLink = v; })
            .member("picture", [](C& col) { return Value(col.picture); },
                    [](C& col, const Value& v) { col.picture = v.toStr(); })
            .member("type", [](C& col) { return Value(col.type); }, [](C& col, const Value& v) { col.type = int(v.toNum()); })
            .member("colorBlock", [](C& col) { return col.colorBlock; },
                    [](C& col, const Value& v) { col.colorBlock = v; })
            .member("heading", [](C& col) { return Value(col.heading()); },
                    [](C& col, const Value& v) {
                        // A value that is not a cell group leaves the present heading in place.
                        if (auto g = std::dynamic_pointer_cast<XbpCellGroup>(partFromValue(v)))
                            col.setHeading(g);
                    })
            .member("dataArea", [](C& col) { return Value(col.dataArea()); })
            .member("footing", [](C& col) { return Value(col.footing()); })
            .member("status", [](C& col) { return Value(col.isCreated() ? 1 : 0); })
            .method("setPresParam", [](C& col, Args a) {
                // Fetched before it is overwritten, since the method returns the previous value.
                Value old = col.presParam(int(arg(a, 0).toNum()));
                col.setPresParam(int(arg(a, 0).toNum()), arg(a, 1));
                return old;
            })
            .method("hiliteRow", [](C& col, Args a) {
                // NIL as the second argument counts as on, so a call that gives just the row shows
                // the cursor.
                col.hiliteRow(int(arg(a, 0).toNum()), arg(a, 1).isNil() || arg(a, 1).toBool(), arg(a, 2).toBool(),
                              arg(a, 3).toBool());
                return Value(col.self());
            })
            .method("currentSize", [](C& col, Args) {
                int h = col.browse() ? col.browse()->currentSize().h : 0;
                return sizeValue({col.width(), h});
            })
            .method("setSize", [](C& col, Args a) {
                // Only the width of the given size is used; the height reported by currentSize is
                // that of the browse.
                col.setWidth(sizeFromValue(arg(a, 0)).w);
                if (col.browse())
                    col.browse()->refreshAll();
                return Value(true);
            })
            .method("resize", [](C& col, Args) { return Value(col.self()); })
            .method("create", [](C& col, Args a) {
                // Without arguments the settings from an earlier configuration stay in force.
                if (!a.empty())
                    configureFromArgs(col, a);
                col.create();
                return Value(col.self());
            });
        return c;
    }();
    return t;
}

}  // namespace xb::xbp
