/*
 * Opens and runs a window of sales figures for one record or for a list's marked records. The menu
 * functions at the end fill a ZemDispUmsatz object and pass it to WUUmsatz, which opens the
 * statistics table, computes the figures, lays out the texts and connects buttons, resizing and
 * focus. That object carries the state between the steps: WUUmsatzDisp copies its UmsatzArr into
 * the cells layOut made, so computing has to precede displaying. While the window is attached, a
 * block registered with the list mask under the window's name repeats computing, displaying and
 * drawing. The detach counter and the sub-total month lie outside the object and are shared
 * between windows.
 */
#include "W32/statistics/saleswindow.h"

#include "W32/statistics/saleschart.h"
#include "W32/statistics/salesdisplay.h"
#include "W32/statistics/salesrows.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/tooltips.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/sizing.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/shutdown.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/businessyear.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/session.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/controls.h"

namespace w32::statistics {

using namespace zem;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
using xb::Args;
using xb::arg;

namespace {

// The detach counter; GUI thread only.
std::string g_offset;

// Labels a little wider than 100, so that "Zwischensumme :" and "Gesamtumsatz Jahr" are not cut.
constexpr double kLabelWidth = 125, kValueWidth = 100;
// The layout group: the table, and room on the right for the trend chart, which takes the right half.
constexpr double kGroupWidth = kLabelWidth + 4 * kValueWidth + 40;
// Room above a window for the title bar the window manager adds.
constexpr int kTitleBarRoom = 40;
// The rows of the layout from the bottom row to the empty top row that the buttons take.
constexpr int kLayoutRows = 28;

double fsNum(int i) { return ZemDef().fs(i).toNum(); }

// One text of the layout; the cursor moves on to its right.
std::shared_ptr<XbpGetText> text(XbpZemStatic& grp, const std::string& caption, const Value& x, double width,
                                 const char* align)
{
    return GrpTxtPos(grp, {.titel = Value(caption), .x = x, .lx = Value(width), .position = Value(align)});
}

void newRow(XbpZemStatic& grp, int n) { grp.NewRow(Value(n)); }

// The layout cursor's row position.
double rowPos(XbpZemStatic& grp)
{
    // The cursor declared in layOut is reached here through current(). The group's own Offset_Y
    // stands in when there is no cursor or its V_y holds no number yet.
    const LayoutCursor* c = LayoutCursor::current();
    return c && c->V_y.isNumeric() ? c->V_y.asNum() : grp.Offset_Y.toNum();
}

// Finds the part behind one cell. The month rows and rows 16 and 18 hold arrays of parts addressed
// by k; rows 17 and 19 hold a single part, for which k is ignored. An index beyond either array
// gives nullptr.
std::shared_ptr<xbp::XbpPart> cell(const Value& cells, size_t i, size_t k)
{
    if (!cells.isArray() || i >= cells.arrayLen())
        return nullptr;
    const Value& c = cells[i];
    if (c.isArray())
        return k < c.arrayLen() ? xbp::partFromValue(c[k]) : nullptr;
    return xbp::partFromValue(c);
}

// Changes the caption of an existing text and creates none. A cell that yields no XbpStatic is
// passed over, so WUUmsatzDisp can loop over the indexes without knowing which rows layOut gave
// texts.
void setCell(const Value& cells, size_t i, size_t k, const Value& v)
{
    if (auto p = std::dynamic_pointer_cast<xbp::XbpStatic>(cell(cells, i, k)))
        p->setCaption(Value(v.toStr()));
}

struct Layout {
    // Indexed like UmsatzArr up to 18; slot 19 is the record line, which does not come from that
    // array.
    Value cells = Value::array(20);
    // Vertical positions noted while the rows are laid out and later handed unchanged to
    // WuUmsatzResize, so they hold for this layout alone.
    double lineY = 0, lineJahr = 0, lineKomplett = 0, lineZw = 0;
};

// The texts from the bottom of the window to its top.
Layout layOut(XbpZemStatic& grp, ZemDispUmsatz& o, const Value& recordText)
{
    // The cursor starts at the LabelColumn setting and climbs, so what is written first stands
    // lowest. UmsatzArr must be filled before this runs: the row labels are read from it here, and
    // WUUmsatzDisp later rewrites values but no labels.
    Layout l;
    LayoutCursor cursor;
    cursor.V_y = ZemDef().fs(fs::LabelColumn);
    const Value arr = o[DU::UmsatzArr];
    // An index beyond the array gives NIL, from which the code below makes blank texts.
    auto row = [&](size_t i) { return arr.isArray() && i < arr.arrayLen() ? arr[i] : Value(); };
    auto values = [&](size_t i, const char* align, double width) {
        Value cells = Value::array(3);
        const Value r = row(i);
        for (size_t k = 0; k < 3; ++k) {
            // A month row carries its label in element 0 and its values in 1 to 3, while rows 16
            // and 18 start with the values. For k = 0, row 3 is therefore read at element 1 and
            // row 16 at element 0.
            const size_t at = i == 16 || i == 18 ? k : k + 1;
            const std::string v = r.isArray() && at < r.arrayLen() ? r[at].toStr() : std::string();
            cells[k] = Value(text(grp, v, Value(), width, align));
        }
        return cells;
    };
    // The empty bottom row spans the group, so that the window is sized to show the chart's whole width.
    text(grp, "", Value(5), kGroupWidth - 10, "L");
    newRow(grp, 1);
    text(grp, "Gesamtumsatz Jahr", Value(5), kLabelWidth, "L");
    l.cells[18] = values(18, "R", kValueWidth);
    newRow(grp, 2);
    // Taken after the row step, so it is the position of the row that index 15 is about to use,
    // less 5.
    l.lineY = rowPos(grp) - 5;
    // Counts down from 15 to 0 because the layout climbs: index 0 ends up as the top row of the
    // block.
    for (size_t i = 16; i-- > 0;) {
        const Value r = row(i);
        const std::string label = r.isArray() && r.arrayLen() > 0 ? r[0].toStr() : std::string();
        if (!label.empty()) {
            text(grp, label, Value(5), kLabelWidth, "L");
            l.cells[i] = values(i, "R", kValueWidth);
            text(grp, "", Value(), 25, "L");
        } else {
            // A row without a label gets no texts but still takes its height, and its position is
            // kept for the resize function. With several such rows the one with the lowest index
            // stays, being visited last; with none the value remains 0.
            l.lineZw = rowPos(grp);
        }
        newRow(grp, 1);
    }
    newRow(grp, 1);
    l.lineJahr = rowPos(grp) - 5;
    text(grp, "", Value(5), kLabelWidth, "L");
    l.cells[16] = values(16, "R", kValueWidth);
    newRow(grp, 2);
    l.lineKomplett = rowPos(grp);
    newRow(grp, 1);
    text(grp, "Gesamtumsatz :", Value(5), kLabelWidth, "R");
    // Row 17 is one value and not an array, so it gets a single text two value columns wide, and
    // the cell is the part itself.
    l.cells[17] = Value(text(grp, xb::trimBlanks(row(17).toStr()), Value(), 2 * kValueWidth, "L"));
    newRow(grp, 1);
    text(grp, "Werte in :", Value(5), kLabelWidth, "R");
    text(grp, o[DU::Menge].toBool() ? "Stück" : "EURO", Value(), kValueWidth, "L");
    newRow(grp, 1);
    text(grp, "für :", Value(5), kLabelWidth, "R");
    // The text is created even when there is no block to evaluate, as for the overall totals, so
    // that slot 19 always holds a part.
    l.cells[19] = Value(text(grp, recordText.isBlock() ? xb::evalBlock(recordText).toStr() : std::string(), Value(),
                             3 * kValueWidth, "L"));
    newRow(grp, 1);
    text(grp, "Umsatz :", Value(5), kLabelWidth, "R");
    text(grp, o[DU::Text].toStr(), Value(), 2 * kValueWidth, "L");
    newRow(grp, 1);
    return l;
}

// The value of the list's field of the current record, for the record line.
Value recordTextBlock(const std::string& listAlias, const std::string& field)
{
    // The block looks the area up by alias at each evaluation and so shows the record the list
    // stands on at that moment. A closed table, an unknown field or the end of the file gives an
    // empty text. The name is put in upper case for fieldPos, as callers pass forms like "Kunr".
    return Value(xb::makeBlock([listAlias, field](Args) {
        dbe::WorkArea* wa = dbe::areaByAlias(listAlias);
        const int pos = wa ? wa->fieldPos(xb::upperAscii(field)) : 0;
        return pos > 0 && !wa->eof() ? Value(xb::trimBlanks(xb::displayValue(wa->fieldGet(pos)))) : Value("");
    }));
}

// The result is 0 both for a mask without a browse and for a browse without marks; callers treat
// the two alike.
size_t markCount(const Value& mask)
{
    auto browse = XbpZemBrowse::of(MskGetTb(mask));
    const Value marks = browse ? browse->m(TB::MArkArrTb) : Value();
    return marks.isArray() ? marks.arrayLen() : 0;
}

}  // namespace

std::string salesWindowOffset() { return g_offset; }

// The name is the window's identity: WUUmsatz finds an open window by it, and the list mask keeps
// the refresh block under it. For mask 560 with quantities, counter 1 and sub-mask AF it is
// "560400_M1AF". Whatever changes the counter thus changes the name of windows opened later, while
// open ones keep the copy they were created with.
std::string salesWindowName(const Value& disp)
{
    auto o = ZemDispUmsatz::of(disp);
    if (!o)
        return {};
    return (*o)[DU::Maske].toStr() + "400" + ((*o)[DU::Menge].toBool() ? "_M" : "") + g_offset +
           (*o)[DU::SubMaske].toStr();
}

// Writes values that are already computed; it computes none itself, so WuUmsatzCalc must have run
// for the object. The title is set first and does not depend on the figures. The cells array has
// to be the one layOut built, since rows are matched by index.
void WUUmsatzDisp(const Value& disp, const Value& cells, const Value& recordText, const Value& window)
{
    auto o = ZemDispUmsatz::of(disp);
    if (!o)
        return;
    const Value arr = (*o)[DU::UmsatzArr];
    const Value listDialog = MskGet((*o)[DU::Maske]);
    // True when the record line is to show a number instead of a record's text: the list is open,
    // more than one record is marked, and the object is not set to the single record.
    const bool count = !listDialog.isNil() && markCount((*o)[DU::Maske]) > 1 && !(*o)[DU::Einzel].toBool();
    auto d = XbpZemDialog::of(window);
    // Objects without a title block, such as those for addresses and totals, keep the title the
    // window was opened with. The help label gets the same text, so both stay in step.
    if (d && (*o)[DU::TitelBlock].isBlock()) {
        d->setTitle((*o)[DU::Titel].toStr() + " " + (*o)[DU::TitelText].toStr());
        if (auto help = std::dynamic_pointer_cast<MagicHelpLabel>(d->helpLink.isObject() ? d->helpLink.asObject() : nullptr))
            help->ChangeId(Value(d->getTitle()));
    }
    // The menu functions start with an empty array; up to 20 entries are needed before the indexes
    // below may be used.
    if (!arr.isArray() || arr.arrayLen() < 20)
        return;
    for (size_t i = 16; i-- > 0;)
        if (arr[i].isArray())
            for (size_t k = 0; k < 3; ++k)
                setCell(cells, i, k, k + 1 < arr[i].arrayLen() ? arr[i][k + 1] : Value(""));
    for (size_t k = 0; k < 3; ++k) {
        setCell(cells, 16, k, arr[16].isArray() ? arr[16][k] : Value(""));
        setCell(cells, 18, k, arr[18].isArray() ? arr[18][k] : Value(""));
    }
    setCell(cells, 17, 0, Value(xb::trimBlanks(arr[17].toStr())));
    if (recordText.isBlock()) {
        const Value records = (*o)[DU::RecordArr];
        // The number is formatted seven wide without decimals and then trimmed: 12 records give
        // "12 markiert".
        setCell(cells, 19, 0,
                count ? Value(xb::trimBlanks(xb::xbStr(double(records.isArray() ? records.arrayLen() : 0), 7, 0)) +
                              " markiert")
                      : xb::evalBlock(recordText));
    }
}

// Builds the window in a fixed order: find an open one of the same name, open the statistics
// table, complete the object's defaults, create dialog and buttons, compute, lay out, size,
// register, connect the events, show. It returns without a window when the object is of another
// type, the table cannot be opened or no dialog is created. The object passed in is changed on the
// way (Alias, HAlias, StartYear, Wait, Einzel, RecordCount, Titel), and the window's blocks go on
// using it.
void WUUmsatz(const Value& disp)
{
    auto od = ZemDispUmsatz::of(disp);
    if (!od)
        return;
    ZemDispUmsatz& o = *od;
    const Value mask = o[DU::Maske];
    const Value listDialog = MskGet(mask);
    const std::string name = salesWindowName(disp);
    // The month is kept behind subTotalMonth() and not in the object, so a choice made in one
    // window also holds for the next one opened. Today's month is just the first value.
    if (subTotalMonth().isNil())
        setSubTotalMonth(Value(xb::Date::today().month()));
    if (MskGet(Value(name)).isObject()) {
        const Value w = MskGet(Value(name));
        xb::sendMethod(w, "show");
        xb::sendMethod(w, "setInputFocus");
        return;
    }
    // Without its list mask the window opens only over a host area the caller named: the overall totals,
    // whose single host record is the parameter record. It then follows nothing.
    const bool withList = !listDialog.isNil();
    if (!withList && !(o[DU::HAlias].isString() && dbe::areaByAlias(xb::trimBlanks(o[DU::HAlias].asStr()))))
        return;
    auto list = XbpZemDialog::of(listDialog);
    const std::string file = o[DU::File].isString() ? o[DU::File].asStr() : "WkUmsatz";
    std::string statAlias;
    {
        // The guard gives the caller's selected area back at the end of the block, also on the
        // early return; the alias must therefore be read inside it.
        dbe::detail::SelectGuard selection(dbe::Select());
        if (!NeUse(Value(file)) || NeUseError(Value(false)))
            return;
        statAlias = dbe::Alias();
    }
    o[DU::Alias] = Value(statAlias);
    // NIL takes the start month of the business year, and a 0, from the caller or from that
    // setting, becomes month 1.
    if (o[DU::StartYear].isNil())
        o[DU::StartYear] = Value(zem::businessStartMonth());
    if (o[DU::StartYear].toNum() == 0)
        o[DU::StartYear] = Value(1);
    if (o[DU::Wait].isNil())
        o[DU::Wait] = Value(true);
    std::string listAlias;
    // The third element of the list dialog's cargo is the alias of its table. When it is there, it
    // replaces the HAlias the caller supplied.
    if (list && list->cargo.isArray() && list->cargo.arrayLen() >= 3 && list->cargo[2].isString()) {
        listAlias = list->cargo[2].asStr();
        o[DU::HAlias] = Value(listAlias);
    }
    const Value browse = MskGetTb(mask);
    if (browse.isObject()) {
        const size_t marks = markCount(mask);
        // Without marks the window shows the single current record. One to ten marks are taken
        // together without a question; above ten the user decides, and a "no" sets Einzel again.
        // With 12 marks and "no" the current record alone is shown.
        o[DU::Einzel] = Value(marks == 0);
        if (marks > 10)
            o[DU::Einzel] = Value(!Mess_Jn(Value(kAskMarkedSales), false, Value(double(marks))));
    }
    o[DU::RecordCount] = Value(0);
    if (o[DU::Titel].isNil())
        o[DU::Titel] = Value("Umsatz ");
    // The totals have a RefField but no list alias, so their block stays NIL and their record line
    // empty.
    const Value recordText =
        o[DU::RefField].isString() && !listAlias.empty() ? recordTextBlock(listAlias, o[DU::RefField].asStr()) : Value();

    GuiOpen g;
    g.titel = o[DU::Titel];
    g.task = Value(false);
    g.disp = Value(false);
    g.profil = Value(name);
    g.pobj = listDialog;
    g.menu = Value::array(0);
    auto d = GuiStdOPen(g);
    if (!d)
        return;
    auto help = std::make_shared<MagicHelpLabel>();
    help->ChangeId(o[DU::Titel]);
    d->helpLink = Value(help);
    o[DU::ReFDialog] = Value(d);
    const xbp::PartRef area = d->drawingArea();
    // Y counts from the bottom, so the button row lies 25 below the upper edge. The same 25 is
    // used when the area is resized.
    const double top = area ? area->currentSize().h - 25 : 0;

    // The buttons along the top edge: years later / earlier, sub-total month up / down, detach.
    struct ButtonDef {
        int bitmap;
        double dx;
        const char* tip;
    };
    // The handlers are attached further down by position, buttons[0] to buttons[4], so a change of
    // order here has to be made there too. The dx steps of 25 put buttons side by side; the jumps
    // to 75 and 150 leave gaps between the groups.
    const ButtonDef defs[] = {{24, 0, nullptr}, {25, 25, nullptr}, {22, 75, nullptr}, {23, 100, nullptr}, {63, 150, "Abkoppeln"}};
    std::vector<std::shared_ptr<xbp::XbpPushButton>> buttons;
    Value buttonArr = Value::array(0);
    for (const ButtonDef& b : defs) {
        auto p = std::make_shared<xbp::XbpPushButton>();
        p->caption = Value(b.bitmap);
        p->autoSize = true;
        p->preSelect = true;
        p->configure(area, nullptr, {int(fsNum(fs::ButtonOffset) + b.dx), int(top)}, {}, {}, true);
        p->create();
        p->setFontCompoundName("8.Helv.normal");
        if (b.tip) {
            auto tip = std::make_shared<MagicHelpLabel>();
            tip->ChangeId(Value(b.tip));
            p->helpLink = Value(tip);
        }
        buttons.push_back(p);
        buttonArr.asArray().items.push_back(Value(p));
    }
    if (!listAlias.empty()) {
        dbe::WorkArea* wa = dbe::areaByAlias(listAlias);
        const double recno = wa ? double(wa->recNo()) : 0;
        // The same shape as a list dialog's cargo, with the alias in the third element.
        d->cargo = Value::array({Value(recno), Value(recno), Value(listAlias)});
    }
    // The row steps in layOut add up to 1 + 2 + 16 + 1 + 2 + 1 + 1 + 1 + 1 + 1 = 27, which with
    // the bottom row makes the 28 of kLayoutRows. A row added there needs a higher constant.
    const double rowsHeight = fsNum(fs::LabelColumn) + kLayoutRows * fsNum(fs::RowHeight);
    auto grp = GrpStdOPen({.owner = Value(area), .x = Value(0), .y = Value(0),
                           .lx = Value(kGroupWidth), .ly = Value(rowsHeight),
                           .maske = Value(name), .rahmen = Value(false)});
    // Must come before layOut, which takes labels and first values from this array.
    o[DU::UmsatzArr] = WuUmsatzCalc(disp);
    const Layout l = layOut(*grp, o, recordText);
    ZemSizeWindow(*d);
    // Grown to its rows, the window can reach the top edge of the screen, which leaves the window manager's
    // title bar above it, out of reach: it is moved down by room for that bar.
    if (auto desk = xbp::appDesktop(); desk && d->parent() == desk) {
        const xbp::XbPoint at = d->currentPos();
        // The highest y at which the title bar still fits. On a desktop 1000 high, a window of 800
        // may start at 160 at most, so one at 200 is moved down to 160. A window taller than the
        // room gives a negative value and is put at 0.
        const int highest = desk->currentSize().h - d->currentSize().h - kTitleBarRoom;
        if (at.y > highest)
            d->setPos({at.x, std::max(0, highest)});
    }
    if (area)
        TbSetIcon(Value(area->currentSize().w), int(area->currentSize().h - 25), buttonArr);
    // Set before the registration, which gives Esc to a window with a close block. The window shows figures
    // only: no Save buttons, and neither the list's table nor its browse are its own.
    d->setSlot("close", ZemWindowBlock(*d, "{|| Modulclose(cMaske, {cStatAlias}, , , , cListe)}",
                                       [name, statAlias](XbpZemDialog&, Args) {
                                           Modulclose(Value(name), Value::array({Value(statAlias)}));
                                           return Value();
                                       }));
    ZemMskNew(*d, Value(), Value(), Value(), Value(), Value(), listDialog);
    MskDisp(Value(name));

    const Value cells = l.cells;
    // The blocks below are stored in the window itself and in the list mask. Weak references keep
    // them from holding the window alive, and each block tests whether it is still there.
    std::weak_ptr<XbpZemDialog> weak = d;
    std::weak_ptr<XbpZemStatic> weakGrp = grp;
    d->m(ZM::ZemResizeFunc) = Value(xb::makeBlock([weakGrp, y = l.lineY, jahr = l.lineJahr, komplett = l.lineKomplett,
                                                   zw = l.lineZw, disp](Args) {
        if (auto g = weakGrp.lock())
            WuUmsatzResize(Value(g), Value(y), Value(jahr), Value(komplett), Value(zw), disp);
        return Value();
    }));
    // The order counts: figures first, then the texts made from them, then the chart through the
    // resize function.
    auto refresh = [disp, cells, recordText, weak]() {
        WuUmsatzCalc(disp);
        if (auto w = weak.lock()) {
            WUUmsatzDisp(disp, cells, recordText, Value(w));
            xb::evalBlock(w->m(ZM::ZemResizeFunc));
        }
    };
    // Registered under the window's name, which is how the detach button finds the block to
    // remove. The totals have no list to follow and so register nothing.
    if (withList)
        MskSetCodeblock(mask, Value(xb::makeBlock([refresh](Args) { refresh(); return Value(); })), Value(name));
    // Moves the buttons to the new upper edge and then runs the resize function, which draws the
    // chart for the new size.
    if (area)
        area->setSlot("resize", [buttonArr, weak](const Value&, const Value& newSize, xbp::XbpPart&) {
            if (newSize.isArray() && newSize.arrayLen() >= 2)
                TbSetIcon(newSize[0], int(newSize[1].toNum() - 25), buttonArr);
            if (auto w = weak.lock())
                xb::evalBlock(w->m(ZM::ZemResizeFunc));
            return Value();
        });
    // The chart is drawn again whenever the window gets the focus, after the window's own handling.
    d->setSlot("setInputFocus", [previous = d->slot("setInputFocus")](const Value& mp1, const Value& mp2,
                                                                     xbp::XbpPart& self) {
        // The slot replaces the handler that was there, so the earlier one is called from here;
        // without that the window would lose its own focus handling.
        if (!previous.empty())
            previous.call(mp1, mp2, self);
        xb::evalBlock(static_cast<XbpZemDialog&>(self).m(ZM::ZemResizeFunc));
        return Value();
    });

    // Moves the reference date by whole years and fills the existing cells again; the window stays
    // open, since the layout does not depend on the year step.
    auto yearStep = [disp, cells, recordText, weak](int months) {
        auto o = ZemDispUmsatz::of(disp);
        if (!o)
            return Value();
        (*o)[DU::RecordCount] = Value(0);
        (*o)[DU::Datum] = Value(xb::addMonth((*o)[DU::Datum].toDate(), months));
        WuUmsatzCalc(disp);
        if (auto w = weak.lock())
            WUUmsatzDisp(disp, cells, recordText, Value(w));
        return Value();
    };
    // The window is closed and opened anew rather than refilled: WUUmsatzDisp writes values only,
    // while labels and line positions are fixed once by layOut.
    auto monthStep = [disp, name, statAlias](int step) {
        auto o = ZemDispUmsatz::of(disp);
        if (!o)
            return Value();
        (*o)[DU::RecordCount] = Value(0);
        // Wraps around the year: 12 + 1 = 13 becomes 1, and 1 - 1 = 0 becomes 12.
        int m = int(subTotalMonth().toNum()) + step;
        m = m < 1 ? 12 : m > 12 ? 1 : m;
        setSubTotalMonth(Value(m));
        // Has to precede WUUmsatz, which would otherwise find the window under its name and merely
        // bring it to the front.
        Modulclose(Value(name), Value::array({Value(statAlias)}));
        WUUmsatz(disp);
        return Value();
    };
    buttons[0]->setSlot("activate", [yearStep](const Value&, const Value&, xbp::XbpPart&) { return yearStep(12); });
    buttons[1]->setSlot("activate", [yearStep](const Value&, const Value&, xbp::XbpPart&) { return yearStep(-12); });
    buttons[2]->setSlot("activate", [monthStep](const Value&, const Value&, xbp::XbpPart&) { return monthStep(-1); });
    buttons[3]->setSlot("activate", [monthStep](const Value&, const Value&, xbp::XbpPart&) { return monthStep(1); });
    buttons[4]->setSlot("activate", [buttonArr, mask, name](const Value&, const Value&, xbp::XbpPart&) {
        // Raising the counter, say from 1 to 2, gives windows opened later another name, so they
        // no longer find this one. The buttons are then taken away: a month step from here would
        // close this window and open an attached one under the new name.
        g_offset = std::to_string(int(xb::xbVal(g_offset).toNum()) + 1);
        for (const Value& b : buttonArr.asArray().items)
            if (auto p = xbp::partFromValue(b)) {
                p->hide();
                p->disable();
            }
        // Uses the name captured at opening, not one built anew, because the counter has just
        // changed.
        MskDelCodeblock(mask, Value(name));
        return Value();
    });
    // A second fill after layOut, needed for what layOut does not set: the title from the title
    // block and the count of marked records.
    WUUmsatzDisp(disp, cells, recordText, Value(d));
    d->show();
    xb::evalBlock(d->m(ZM::ZemResizeFunc));
    xbp::setAppFocus(d);
}

namespace {

// A display object over a list's current or marked records as the menu functions fill it; the window
// fills Alias and HAlias.
std::shared_ptr<ZemDispUmsatz> listDisplay(bool quantity, bool grossProfit, const char* refField, const Value& mask,
                                           const char* text, const std::string& lead, const std::string& kindPrefix)
{
    auto o = std::make_shared<ZemDispUmsatz>();
    (*o)[DU::Menge] = Value(quantity);
    (*o)[DU::Rohgewinn] = Value(grossProfit);
    (*o)[DU::RefField] = Value(refField);
    (*o)[DU::Maske] = mask;
    (*o)[DU::Text] = Value(text);
    // The prefix goes into the window name, so that the display of one kind and the plain one can
    // be open side by side.
    if (!kindPrefix.empty())
        (*o)[DU::SubMaske] = Value(kindPrefix);
    (*o)[DU::Seekblock] = salesSeekBlock("", lead, kindPrefix);
    (*o)[DU::CompareBlock] = salesCompareBlock("", lead);
    (*o)[DU::UmsatzArr] = Value::array(0);
    (*o)[DU::Datum] = Value(xb::Date::today());
    (*o)[DU::Alias] = Value("");
    (*o)[DU::HAlias] = Value("");
    return o;
}

// The customer and supplier displays: amounts of the address list's current or marked rows.
void addressDisplay(const Value& mask, bool grossProfit, const char* refField, const char* text, const char* lead)
{
    // Customers and suppliers share the address list "2000" as the default mask; they differ in
    // the reference field and in the lead handed to the seek and compare blocks.
    WUUmsatz(Value(listDisplay(false, grossProfit, refField, mask.isString() ? mask : Value("2000"), text, lead, "")));
}

}  // namespace

void WkunUmDisp(const Value& mask, const Value& grossProfit)
{
    addressDisplay(mask, grossProfit.toBool(), "Kunr", "Kunden", "");
}

void WLnrUmDisp() { addressDisplay(Value(), false, "lnr", "Lieferanten", "L"); }

namespace {

// The article displays over the article list's current or marked articles; nothing while that list is not
// open (there is no table for the title then).
void articleDisplay(const Value& quantity, const Value& grossProfit, const std::string& kindPrefix,
                    const std::string& titlePrefix)
{
    // The alias is needed before WUUmsatz runs, because the title block captures it; hence the
    // same cargo test as there.
    auto list = XbpZemDialog::of(MskGet(Value("560")));
    if (!list || !list->cargo.isArray() || list->cargo.arrayLen() < 3 || !list->cargo[2].isString())
        return;
    const std::string alias = list->cargo[2].asStr();
    auto o = listDisplay(quantity.toBool(), grossProfit.toBool(), "ArtNr", Value("560"), "Artikel", "", kindPrefix);
    (*o)[DU::TitelBlock] = Value(xb::makeBlock([alias, titlePrefix](Args) {
        // Evaluated anew for each title, so it follows the list's record. A closed table or a
        // missing field leaves its part empty. With the prefix "Menge Freie " and article 4711 the
        // title part begins "Menge Freie 4711".
        dbe::WorkArea* wa = dbe::areaByAlias(alias);
        auto field = [wa](const char* name) {
            const int pos = wa ? wa->fieldPos(name) : 0;
            return pos > 0 ? xb::trimBlanks(wa->fieldGet(pos).toStr()) : std::string();
        };
        return Value(titlePrefix + field("ARTNR") + " " + field("ARTBEZ1"));
    }));
    WUUmsatz(Value(o));
}

}  // namespace

void WArtUmDisp(const Value& quantity, const Value& grossProfit) { articleDisplay(quantity, grossProfit, "", ""); }

void WArtFUmDisp(const Value& quantity, const Value& grossProfit)
{
    articleDisplay(quantity, grossProfit, "AF", "Menge Freie ");
}

namespace {

// The overall totals: a window without a list mask, over the parameter record.
void totalsDisplay(bool quantity, bool grossProfit, const char* owner, const char* text, const char* title,
                   const char* subMask, const char* file)
{
    auto o = std::make_shared<ZemDispUmsatz>();
    (*o)[DU::Menge] = Value(quantity);
    (*o)[DU::Rohgewinn] = Value(grossProfit);
    (*o)[DU::RefField] = Value("");
    (*o)[DU::Maske] = Value(kTotalsMask);
    (*o)[DU::Text] = Value(text);
    (*o)[DU::Titel] = Value(title);
    (*o)[DU::SubMaske] = Value(subMask);
    (*o)[DU::File] = Value(file);
    (*o)[DU::Seekblock] = salesSeekBlock(owner);
    (*o)[DU::CompareBlock] = salesCompareBlock(owner);
    (*o)[DU::UmsatzArr] = Value::array(0);
    (*o)[DU::Datum] = Value(xb::Date::today());
    // WUUmsatz opens a window without a list only when HAlias names an open area, so without the
    // parameter record no totals appear.
    const Value params = ZemDef().get(ZD::ValAlias);
    (*o)[DU::Alias] = params;
    (*o)[DU::HAlias] = params;
    WUUmsatz(Value(o));
}

}  // namespace

void WDispUgesamt(const Value& representatives, const Value& coupon, const Value& grossProfit)
{
    // The sub-masks keep the variants apart: "2555400CUMSGES", "2555400VUMSGES" and plain
    // "2555400" are separate windows. The representatives' totals use the same owner key as the
    // overall sales and differ by the table WvUmsatz. With both flags set, the coupon branch is
    // taken.
    if (coupon.toBool())
        totalsDisplay(false, grossProfit.toBool(), kOverallCoupon, "über alle Kunden", "Coupon Zuschlag",
                      "CUMSGES", "WkUmsatz");
    else if (representatives.toBool())
        totalsDisplay(false, grossProfit.toBool(), kOverallSales, "über alle Vertreter", "Vertreterprovision",
                      "VUMSGES", "WvUmsatz");
    else
        totalsDisplay(false, grossProfit.toBool(), kOverallSales, "über alle Kunden", "Gesamtumsatz", "",
                      "WkUmsatz");
}

// Shares mask and sub-mask with the overall amounts; the quantity flag adds "_M" to the name, so
// both can be open together.
void WDispMgesamt()
{
    totalsDisplay(true, false, kOverallLines, "über alle Artikel", "Gesamtumsatz", "", "WkUmsatz");
}

// Makes the functions callable by name from macro texts; they act through the window and hand back
// NIL.
void registerSalesWindowFunctions()
{
    xb::registerFunction("WDispUgesamt", [](Args a) { WDispUgesamt(arg(a, 0), arg(a, 1), arg(a, 2)); return Value(); });
    xb::registerFunction("WDispMgesamt", [](Args) { WDispMgesamt(); return Value(); });
    xb::registerFunction("WUUmsatz", [](Args a) { WUUmsatz(arg(a, 0)); return Value(); });
    xb::registerFunction("WUUmsatzDisp", [](Args a) {
        WUUmsatzDisp(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
    xb::registerFunction("WkunUmDisp", [](Args a) { WkunUmDisp(arg(a, 0), arg(a, 1)); return Value(); });
    xb::registerFunction("WLnrUmDisp", [](Args) { WLnrUmDisp(); return Value(); });
    xb::registerFunction("WArtUmDisp", [](Args a) { WArtUmDisp(arg(a, 0), arg(a, 1)); return Value(); });
    xb::registerFunction("WArtFUmDisp", [](Args a) { WArtFUmDisp(arg(a, 0), arg(a, 1)); return Value(); });
}

}  // namespace w32::statistics
