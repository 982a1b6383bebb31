// The standard column profile of a browse (table TbProfil, record number = browse number), the active
// definitions with the sizes of the columns on screen, the font steps and the frozen column.
#include "WFUNX/browse/zembrowse.h"

#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/value/text.h"

namespace zem {

namespace dbe = xb::dbe;

namespace {

// A definition counts as blank when its picture and its heading are both blank, whatever its code
// holds. One of only two elements is judged by its picture alone, and a value that is no array
// does not count as blank.
bool blankDefinition(const Value& d)
{
    return d.isArray() && d.arrayLen() >= 2 && xb::alltrim(d[1].toStr()).empty() &&
           (d.arrayLen() < 3 || xb::alltrim(d[2].toStr()).empty());
}

}  // namespace

Value XbpZemBrowse::TbColumns()
{
    // The result is a pair of arrays in every case. The second stays empty here, and so does the
    // first when the table cannot be opened or the record is blank or out of range.
    Value result = Value::array({Value::array(), Value::array()});
    const int previous = dbe::Select();
    if (!NeUse(Value("TbProfil"), Value(), Value("S"), Value("R"), Value(), Value(false), Value(true)))
        return result;
    dbe::WorkArea* wa = dbe::current();
    const int number = proNr();
    // The browse number serves as the record number, so it is checked against 1 and the last
    // record before the move.
    if (wa && number >= 1 && uint32_t(number) <= wa->lastRec() && wa->goTo(uint32_t(number)) && !wa->eof()) {
        const int pos = wa->fieldPos("PROFILE");
        const std::string text = pos ? wa->fieldGet(pos).toStr() : std::string();
        if (!xb::alltrim(text).empty()) {
            const Value defs = MemotoA(text);
            if (defs.isArray())
                result[0] = defs;
            m(TB::TbStdCols) = Value(text);
        }
    }
    dbe::DbCloseArea();
    // The caller's work area was noted before the table was opened and is selected again here.
    dbe::DbSelectArea(previous);
    return result;
}

Value XbpZemBrowse::TbGetColArr()
{
    const Value active = m(TB::TbActCols);
    if (active.isNil())
        return Value();
    const Value defs = MemotoA(active.toStr());
    const int n = colCount();
    if (!defs.isArray() || defs.arrayLen() < size_t(n))
        return active;
    const Value height(double(currentSize().h));
    // k counts the blank definitions passed so far, since these are taken to have no column on
    // screen. With definitions A, blank, C and two columns, column 2 looks at index 1, finds it
    // blank, raises k to 1 and takes C at index 2.
    size_t k = 0;
    for (int i = 1; i <= n; ++i) {
        while (size_t(i - 1) + k < defs.arrayLen() && blankDefinition(defs[size_t(i - 1) + k]))
            ++k;
        if (size_t(i - 1) + k >= defs.arrayLen())
            break;
        const Value& d = defs[size_t(i - 1) + k];
        auto col = getColumn(i);
        const Value width(double(col ? col->width() : 0));
        if (!d.isArray())
            continue;
        auto& items = d.asArray().items;
        // Three elements get width and height appended, five or more have elements 3 and 4
        // replaced; a definition of four is left as it is.
        if (items.size() == 3) {
            items.push_back(width);
            items.push_back(height);
        } else if (items.size() >= 5) {
            items[3] = width;
            items[4] = height;
        }
    }
    return Value(AtoMemo(defs));
}

void XbpZemBrowse::TbSetFontSize(const Value& largerArg, const Value& familyArg, const Value& displayOnlyArg)
{
    const bool larger = largerArg.isNil() || largerArg.toBool();
    const bool family = familyArg.toBool(), displayOnly = displayOnlyArg.toBool();
    if (m(TB::Tbfont).isNil())
        m(TB::Tbfont) = Value(1);
    if (m(TB::TbfontSize).isNil())
        m(TB::TbfontSize) = Value(1);
    if (!displayOnly) {
        if (family) {
            const int f = int(m(TB::Tbfont).toNum()) + 1;
            // After family 5 comes family 1 again, whereas the size step below stops at 1 and at
            // 4.
            m(TB::Tbfont) = Value(f > 5 ? 1 : f);
        } else {
            const int s = int(m(TB::TbfontSize).toNum()) + (larger ? 1 : -1);
            m(TB::TbfontSize) = Value(std::clamp(s, 1, 4));
        }
    }
    if (!m(TB::TbActCols).isString() || xb::alltrim(m(TB::TbActCols).asStr()).empty())
        return;
    const Value text = TbGetColArr();
    if (!text.isString() || xb::alltrim(text.asStr()).empty())
        return;
    // The widths on screen are put into the definitions before TbGenColumns builds the columns
    // from them; otherwise the current widths would be lost with each font step.
    m(TB::TbActCols) = text;
    const Value defs = MemotoA(text.asStr());
    auto marks = of(m(TB::MArkObject));
    if (defs.isArray() && defs.arrayLen() > 0) {
        TbGenColumns(Value::array({defs, Value::array()}), Value(true), Value(false), Value(false));
        if (marks) {
            // The marks list shows the same columns in the same font.
            for (TB f : {TB::Tbfont, TB::TbfontSize, TB::TbfontBold, TB::TbfontItalic})
                marks->m(f) = m(f);
            marks->TbGenColumns(Value::array({defs, Value::array()}), Value(true), Value(false), Value(true));
        }
    }
    for (XbpZemBrowse* b : {this, marks.get()})
        if (b && b->isCreated()) {
            b->refreshAll();
            b->forceStable();
        }
}

void XbpZemBrowse::TbColFreeze(const Value& side)
{
    const Value column = m(TB::ColRbDownHeader);
    if (!column.isNumeric())
        return;
    const int n = int(column.asNum());
    // No side at all, or L in either case, freezes the column on the left; any other text freezes
    // it on the right.
    if (side.isNil() || xb::upperAscii(xb::alltrim(side.toStr())) == "L")
        setLeftFrozen({n});
    else
        setRightFrozen({n});
    if (isCreated())
        refreshAll();
}

}  // namespace zem
