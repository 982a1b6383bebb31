/*
 * Shows rows computed by the caller as a browse inside a dialog and ties its cells to records of a
 * work area. The state is held on the browse: MArkArr holds the rows, MArkArrPos the current row
 * counted from 1, and MArkArrRec a record number per cell. TbObjectExTArr builds the window and
 * hands the browse blocks that move MArkArrPos; buttons, keys and slots lead to the TbExt
 * functions. Those acting on one record first go through gotoCell, so the work area stands on the
 * cell's record before a mask, deletion or tracking starts.
 */
#include "WFUNX/browsetools/extarray.h"

#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/histories.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/fonts.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/menu.h"
#include "platform/xbp/stddialogs.h"

#include <filesystem>

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;

namespace {

namespace pic {
constexpr int New = 8, Copy = 15, Search = 12, Mask = 9, Delete = 10, Options = 26, Print = 21, First = 19;
constexpr int Back = 24, Ahead = 25, Last = 20, Tracking = 30, DeleteLog = 38;
}  // namespace pic

// Height kept free for the button bar: a window height of 400 puts the buttons at y 375.
constexpr int kBarOffset = 25;
constexpr int kFirstX = 5;
constexpr int kStep = 25;
constexpr int kChooseRight = 13;  // the rights character of the choose mode
constexpr int kTrackingBrowse = 150, kDeleteLogBrowse = 151;
constexpr const char* kButtonFont = "8.Helv.normal";

using BrowseWeak = std::weak_ptr<XbpZemBrowse>;

// A value that is no string, or a blank one, gives nullptr without a lookup; callers treat that
// like an alias with no open area.
dbe::WorkArea* areaOf(const Value& alias)
{
    return alias.isString() && !xb::trimBlanks(alias.asStr()).empty() ? dbe::areaByAlias(xb::trimBlanks(alias.asStr()))
                                                                        : nullptr;
}

size_t rowCount(const XbpZemBrowse& b)
{
    const Value& rows = b.m(TB::MArkArr);
    return rows.isArray() ? rows.arrayLen() : 0;
}

// The record number of the current cell: 0 without map, row or entry.
double cellRecord(XbpZemBrowse& b)
{
    // The map has the shape of the rows: one array per row, one entry per column, both counted
    // from 1. At row 3, column 2 the entry read is map[2][1].
    const Value& map = b.m(TB::MArkArrRec);
    if (!map.isArray())
        return 0;
    const double row = b.m(TB::MArkArrPos).toNum();
    if (row < 1 || row > double(map.arrayLen()))
        return 0;
    const Value& cells = map[size_t(row) - 1];
    const int col = b.colPos();
    if (!cells.isArray() || col < 1 || size_t(col) > cells.arrayLen())
        return 0;
    return cells[size_t(col) - 1].toNum();
}

// Puts the work area on the cell's record (or rec when given above 0); false, with the area back where
// it stood, when there is none, it lies beyond the table or it is deleted.
bool gotoCell(XbpZemBrowse& b, dbe::WorkArea& wa, double rec = 0)
{
    // Remembered before any move, because a failed attempt must leave the area, and whatever shows
    // its record, unchanged.
    const uint32_t keep = wa.recNo();
    // A rec above 0 overrides the cell; 0 or less means that the cell decides.
    if (rec <= 0)
        rec = cellRecord(b);
    if (rec <= 0)
        return false;
    wa.goTo(uint32_t(rec));
    // The test comes after the move because only the area itself can tell whether the number
    // exists and whether the record is deleted. On success the area stays on the record for the
    // caller's next step.
    if (wa.eof() || wa.bof() || wa.deleted()) {
        wa.goTo(keep);
        return false;
    }
    return true;
}

// Reaches functions by their registered name at run time, so this code needs no declaration of
// them. The vector is taken by value and lives until the call has returned.
Value call(const char* function, std::vector<Value> args) { return xb::callIfRegistered(function, Args(args)); }

// Looked for where the delete writes it and the history opens it: a file name with its folder (as the
// lists know their table) must not stand for itself, or the table would pass for its own archive.
bool hasArchive(const Value& file)
{
    const std::string path = deletedArchivePath(file);
    // With the error code the check does not throw: a path that cannot be examined counts as no
    // archive, and the button is left out.
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

}  // namespace

bool trackingOffered(int number, const Value& alias)
{
    if (number == kTrackingBrowse || number == kDeleteLogBrowse || !ZemDef().get(ZD::DoTracking).toBool())
        return false;
    dbe::WorkArea* wa = areaOf(alias);
    // A field position of 0 means the table has no such field. Without it TbTrackobj would have no
    // reference number to match the history against.
    return wa && wa->fieldPos("DATAREFNR") > 0;
}

bool deleteLogOffered(int number, const Value& file, bool also150)
{
    // The array window passes also150 as false, so browse 150 can still offer the log there.
    if (number == kDeleteLogBrowse || (also150 && number == kTrackingBrowse))
        return false;
    return ZemDef().get(ZD::DoDelhistorie).toBool() && hasArchive(file);
}

// The return value is the distance really moved, which tells the browse where the data ends. With
// 10 rows and position 8, n = 5 gives 13, is cut to 2 and ends on row 10; n = -9 gives -1, is cut
// to -7 and ends on row 1.
int TbSkipExArray(int n, XbpZemBrowse& b, const Value& alias)
{
    const double rows = double(rowCount(b));
    if (rows > 0) {
        // The row count is captured by value, so these blocks give the count as of this skip. They
        // replace the counting blocks set by TbObjectExTArr and are renewed on each skip that
        // finds rows.
        b.lastPosBlock = Value(xb::makeBlock([rows](Args) { return Value(rows); }));
        b.firstPosBlock = Value(xb::makeBlock([](Args) { return Value(1); }));
        const int p = int(b.m(TB::MArkArrPos).toNum());
        int moved = n;
        // This also repairs a position of 0 once rows exist: even n = 0 then moves to row 1 and
        // returns 1.
        if (p + n < 1)
            moved = 1 - p;
        else if (p + n > int(rows))
            moved = int(rows) - p;
        b.m(TB::MArkArrPos) = Value(p + moved);
        return moved;
    }
    // Position 0 is the mark for no row: cellRecord then gives 0 and TbExtGetColumns an empty
    // text.
    b.m(TB::MArkArrPos) = Value(0);
    if (dbe::WorkArea* wa = areaOf(alias))
        wa->goTo(0);
    return 0;
}

Value TbExtGetColumns(const Value& number, const Value& index)
{
    // The browse is looked up by number on each call, so a column needs to know only the number
    // and its own index, not the browse object.
    auto b = XbpZemBrowse::find(number);
    if (!b)
        return Value("");
    const double pos = b->m(TB::MArkArrPos).toNum();
    // The position is checked against the present rows, since it may be 0 or the array may have
    // become shorter. The same holds for the index below, as rows may differ in length.
    if (pos < 1 || pos > double(rowCount(*b)))
        return Value("");
    const Value& row = b->m(TB::MArkArr)[size_t(pos) - 1];
    const double i = index.toNum();
    if (!row.isArray() || i < 1 || i > double(row.arrayLen()))
        return Value("");
    return row[size_t(i) - 1];
}

// A numeric recNo above 0 is used instead of the cell's entry. True means that the area now stands
// on that record.
bool TbExtGotoRec(const Value& browse, const Value& alias, const Value& recNo)
{
    auto b = XbpZemBrowse::of(browse);
    dbe::WorkArea* wa = areaOf(alias);
    if (!b || !wa)
        return false;
    return gotoCell(*b, *wa, recNo.isNumeric() ? recNo.asNum() : 0);
}

void TbExtMsKStd(const Value& dialog, const Value& mask, const Value& browse, const Value& alias)
{
    auto b = XbpZemBrowse::of(browse);
    auto d = XbpZemDialog::of(dialog);
    if (!b || !d || !b->m(TB::MArkArrRec).isArray())
        return;
    // The move comes first, so ZemMskStd is reached only with the area on the cell's record; a
    // cell without a record opens no mask.
    if (TbExtGotoRec(browse, alias))
        ZemMskStd(*d, mask, browse);
}

// Runs whenever the browse becomes stable or a cell is marked. On a cell without a record MskDisp
// is not called and the area keeps its place.
void TbExtMsKDisp(const Value& mask, const Value& browse, const Value& alias, const Value& dialog)
{
    auto b = XbpZemBrowse::of(browse);
    dbe::WorkArea* wa = areaOf(alias);
    if (b && wa && gotoCell(*b, *wa))
        MskDisp(mask, dialog);
}

void TbExtDeleteStd(const Value& browse, const Value& alias)
{
    auto b = XbpZemBrowse::of(browse);
    dbe::WorkArea* wa = areaOf(alias);
    if (!b || !wa || !gotoCell(*b, *wa))
        return;
    // Kept because the deletion may move the area. Going back to this number makes the deleted
    // test below look at the cell's record and not at a neighbour.
    const uint32_t rec = wa->recNo();
    sendTo(browse, "TbrecDelete");
    // A deleted record leaves the map: later actions on the cell find no record.
    wa->goTo(rec);
    // A deletion that did not take place leaves the map entry as it is, so the cell keeps its
    // record.
    if (wa->deleted()) {
        // gotoCell has already checked row and column against the map, so they are used without a
        // new check. The references reach into the stored map, so the 0 lands there and not in a
        // copy.
        Value& cells = b->m(TB::MArkArrRec).asArray().items[size_t(b->m(TB::MArkArrPos).toNum()) - 1];
        cells.asArray().items[size_t(b->colPos()) - 1] = Value(0);
    }
}

// TbTrackobj reads DATAREFNR from the area's current record, both at the start and whenever its
// filter runs. The area therefore has to stand on the cell's record first; without one no window
// opens.
void TbExtTrack(const Value& browse, const Value& alias, const Value& dialog, const Value& mask)
{
    auto b = XbpZemBrowse::of(browse);
    dbe::WorkArea* wa = areaOf(alias);
    if (b && wa && gotoCell(*b, *wa))
        call("TbTrackobj", {alias, dialog, mask});
}

void TbExtDelhistorie(const Value& browse, const Value& alias, const Value& dialog, const Value& mask,
                      const Value& file)
{
    // No move to a record here: the log covers the whole table, so it also opens from an empty
    // cell. TbDelhistorieobj finds the archive through the open area's path and uses file only
    // when alias has no area.
    call("TbDelhistorieobj", {alias, dialog, mask, browse, file});
}

void TbNewModusfunc(const Value& number, const Value& block, const Value& mask)
{
    // The number serves only to check that such a browse is registered; the block is handed on
    // under the mask's name.
    if (XbpZemBrowse::find(number) && mask.isString() && !xb::trimBlanks(mask.asStr()).empty())
        MskNewAlterFunc(mask, block);
}

namespace {

// The button bar of the window, left to right; x moves on by a step per button and per gap.
class ExtBar {
public:
    // Only a reference to the dialog is kept, so the bar must not outlive it. It is a local of the
    // building function, which takes controls and keys out before it ends.
    ExtBar(XbpZemDialog& d, int y) : d_(d), y_(y) {}

    std::shared_ptr<xbp::XbpPushButton> add(int picture, const std::string& tip, std::function<void()> action,
                                            bool font = false, int key = 0,
                                            std::optional<xbp::XbSize> size = std::nullopt)
    {
        auto p = std::make_shared<xbp::XbpPushButton>();
        p->caption = Value(picture);
        // Without a given size the button measures itself; the created part can then be asked for
        // its size to match the next one.
        p->autoSize = !size;
        p->group = 3;
        p->configure(d_.drawingArea(), nullptr, {x_, y_}, size.value_or(xbp::XbSize{}), {}, true);
        p->create();
        if (font)
            p->setFontCompoundName(kButtonFont);
        p->setToolTipText(tip);
        // One block serves both the click and the key, so a shortcut cannot drift away from its
        // button.
        const Value block = Value(xb::makeBlock([action](Args) {
            action();
            return Value();
        }));
        p->setSlot("activate", [block](const Value&, const Value&, xbp::XbpPart&) {
            xb::evalBlock(block);
            return Value();
        });
        // Key 0 means no shortcut; such a button can only be clicked.
        if (key)
            keys_.push_back(Value::array({Value(key), block}));
        controls_.push_back(Value(xb::ObjectRef(p)));
        x_ += kStep;
        return p;
    }
    // Leaves one button place empty: after buttons at x 5 and 30 the next would stand at 55, with
    // a gap at 80.
    void gap() { x_ += kStep; }
    int x() const { return x_; }
    Value controls() const { return Value::array(controls_); }
    std::vector<Value>& keys() { return keys_; }

private:
    XbpZemDialog& d_;
    int y_;
    int x_ = kFirstX;
    std::vector<Value> controls_;
    std::vector<Value> keys_;
};

}  // namespace

Value TbObjectExTArr(Args a)
{
    const Value dialog = arg(a, 0);
    const Value numberArg = arg(a, 3);
    const double number = numberArg.isNumeric() ? numberArg.asNum() : 0;
    auto d = XbpZemDialog::of(dialog);
    // All three conditions are checked before anything is created, so a refused call leaves the
    // dialog unchanged.
    if (number <= 0 || !d || !d->drawingArea())
        return Value();
    const Value nr(number);
    const xbp::PartRef area = d->drawingArea();
    area->setName(d->name());
    const xbp::XbSize areaSize = area->currentSize();
    // Missing position or size means the drawing area's own, so by default the browse fills the
    // window.
    xbp::XbPoint at = arg(a, 1).isArray() ? xbp::pointFromValue(arg(a, 1)) : area->currentPos();
    xbp::XbSize size = arg(a, 2).isArray() ? xbp::sizeFromValue(arg(a, 2)) : areaSize;
    const Value alias = arg(a, 5).isString() ? arg(a, 5) : Value(dbe::Alias());
    const bool resize = arg(a, 6).isLogical() ? arg(a, 6).asBool() : true;
    const bool buttons = arg(a, 7).isLogical() ? arg(a, 7).asBool() : true;
    const Value file = arg(a, 8);
    const Value mask = arg(a, 9);
    const Value rowMenu = arg(a, 10);
    const std::string rights = arg(a, 11).isString() ? arg(a, 11).asStr() : std::string();
    // Anything but an array becomes an empty one, so the code below can ask for the length without
    // a check.
    const Value rows = arg(a, 14).isArray() ? arg(a, 14) : Value::array();
    const Value searchFile = arg(a, 15).isNil() ? file : arg(a, 15);

    // For a height of 400 the buttons stand at y 375. A footer of 20 and a status line of 22 then
    // raise the browse by 42 and cut its height to 333, so its far edge stays where the buttons
    // begin.
    size.h -= kBarOffset;
    const int buttonY = size.h;
    xbp::XbSize browseSize = size;
    for (ZM part : {ZM::ZemWindowFooter, ZM::ZemWindowStatus})
        if (auto p = xbp::partFromValue(d->m(part)); p && d->m(part).isObject()) {
            at.y += p->currentSize().h;
            browseSize.h -= p->currentSize().h;
        }
    Value presParams;
    if (const Value back = ZemgetBAckClr(); !back.isNil())
        presParams = Value::array({Value::array({Value(xbe::PP_BGCLR), back})});

    auto b = std::make_shared<XbpZemBrowse>();
    b->configure(area, nullptr, at, {browseSize.w, std::max(0, browseSize.h)}, presParams, false);
    if (const Value font = Deffont(); font.isObject())
        b->setFontCompoundName(xbp::compoundNameOf(font));
    b->create();
    const Value browse(b);
    // Slots and blocks stored in the browse and the dialog hold only weak references. Strong ones
    // would form cycles and keep a closed window alive; each user locks them and does nothing when
    // either is gone.
    BrowseWeak wb = b;
    std::weak_ptr<XbpZemDialog> wd = d;

    b->m(TB::DialogObj) = dialog;
    b->m(TB::TBSearchFile) = file;
    b->TBGetSearch(searchFile, Value("M"));
    b->m(TB::TBIndexArr) = Value::array();
    b->m(TB::TbAlias) = alias;
    b->m(TB::TbActKeys) = Value::array();
    b->m(TB::TBProNr) = nr;

    const Value header = call("TbColtwMenuGen", {nr, dialog, alias, file, browse});
    wireBrowseMenus(*b, header, rowMenu);

    // Choose mode is switched on by this character anywhere in the rights text and takes
    // precedence over opening the mask.
    const bool choose = rights.find(char(kChooseRight)) != std::string::npos;
    const bool maskOnSelect = IsRight(rights, "M") && mask.isString() && !xb::trimBlanks(mask.asStr()).empty();
    b->setSlot("itemSelected", [wb, wd, choose, maskOnSelect, mask, alias](const Value&, const Value&, xbp::XbpPart&) {
        auto br = wb.lock();
        auto w = wd.lock();
        if (!br || !w)
            return Value();
        if (choose) {
            // The dialog's own selection block, read at the moment of selecting, replaces the
            // plain closing of the window.
            if (w->m(ZM::ZemSelectFunc).isBlock())
                xb::evalBlock(w->m(ZM::ZemSelectFunc));
            else
                w->callSlot("close", Value(), Value());
        } else if (maskOnSelect) {
            TbExtMsKStd(Value(w->self()), mask, Value(br->self()), alias);
        }
        return Value();
    });

    b->m(TB::MArkArr) = rows;
    // The cursor starts on row 1, or on 0 without rows. MArkArrRec is not set here; as long as it
    // holds no array, no cell has a record.
    b->m(TB::MArkArrPos) = Value(rows.arrayLen() > 0 ? 1 : 0);

    // These blocks belong to the browse they point to, so a raw pointer is enough; a shared one
    // would make the browse own itself.
    XbpZemBrowse* self = b.get();
    auto length = [self] { return double(rowCount(*self)); };
    // The browse moves only through this block, which keeps MArkArrPos within the rows.
    b->skipBlock = Value(xb::makeBlock([self, alias](Args s) { return Value(TbSkipExArray(int(arg(s, 0).toNum()), *self, alias)); }));
    b->goTopBlock = Value(xb::makeBlock([self](Args) {
        self->m(TB::MArkArrPos) = Value(rowCount(*self) > 0 ? 1 : 0);
        return Value();
    }));
    b->goBottomBlock = Value(xb::makeBlock([self, length](Args) {
        self->m(TB::MArkArrPos) = Value(length());
        return Value();
    }));
    b->posBlock = Value(xb::makeBlock([self](Args) { return self->m(TB::MArkArrPos); }));
    b->phyPosBlock = b->posBlock;
    // Rows of the array do not change underneath: the count finds the cursor's row.
    b->goPhyPosBlock = Value();
    // Counts at the time of the call and serves until the first TbSkipExArray that finds rows puts
    // its own blocks in place.
    b->lastPosBlock = Value(xb::makeBlock([length](Args) { return Value(length()); }));
    b->firstPosBlock = Value(xb::makeBlock([length](Args) { return Value(length() > 0 ? 1 : 0); }));
    const Value show = Value(xb::makeBlock([wb, wd, alias](Args) {
        auto br = wb.lock();
        auto w = wd.lock();
        if (br && w)
            TbExtMsKDisp(w->m(ZM::ZemMaske), Value(br->self()), alias, Value(w->self()));
        return Value();
    }));
    // The same block follows paging here and marking below, so the mask is brought up to date on
    // both ways of reaching a cell.
    b->stableBlock = show;
    b->setSlot("itemMarked", [show](const Value&, const Value&, xbp::XbpPart&) { return xb::evalBlock(show); });
    b->cargo = alias;
    b->m(TB::deletefunc) = Value();
    // The cursor must be a single cell, because the record depends on the column as well as the
    // row: colPos picks the entry in the map.
    b->cursorMode = xbe::BRW_CURSOR_CELL;
    b->setName(d->name());
    // An early entry lets lookups by number, as in TbExtGetColumns, succeed from here on. A browse
    // that already has the number is left in place at this point.
    if (!XbpZemBrowse::find(nr))
        XbpZemBrowse::Register(b);

    // Escape is entered outside the button branch, so the window can be closed by key even without
    // a bar.
    std::vector<Value> keys;
    keys.push_back(Value::array({Value(barkey::Esc), Value(xb::makeBlock([wd](Args) {
                                     if (auto w = wd.lock())
                                         w->callSlot("close", Value(), Value());
                                     return Value();
                                 }))}));

    if (buttons) {
        ExtBar bar(*d, buttonY);
        // Wraps an action so that it runs only while browse and dialog both exist. The locked
        // pointers keep the two references valid until the action returns, even if it closes the
        // window.
        auto withBoth = [wb, wd](std::function<void(XbpZemBrowse&, XbpZemDialog&)> fn) {
            return [wb, wd, fn] {
                auto br = wb.lock();
                auto w = wd.lock();
                if (br && w)
                    fn(*br, *w);
            };
        };
        if (IsRight(rights, "N")) {
            bar.add(pic::New, "Neu     ALT+N", withBoth([mask](XbpZemBrowse& br, XbpZemDialog&) {
                        sendTo(Value(br.self()), "TbRecordNew", {mask});
                    }), true, barkey::AltN);
            // The second argument is what sets copying apart from a new record. It is the area's
            // current record, not the map entry; the two agree once the stable block has moved the
            // area to the cell.
            b->m(TB::TbCopyBlock) = Value(xb::makeBlock([wb, mask, alias](Args) {
                if (auto br = wb.lock()) {
                    dbe::WorkArea* wa = areaOf(alias);
                    sendTo(Value(br->self()), "TbRecordNew", {mask, Value(wa ? double(wa->recNo()) : 0.0)});
                }
                return Value();
            }));
            bar.add(pic::Copy, "Kopieren", withBoth([](XbpZemBrowse& br, XbpZemDialog&) {
                        // The block is read at the click, so one put into TbCopyBlock later takes
                        // effect without rebuilding the bar.
                        if (br.m(TB::TbCopyBlock).isBlock())
                            xb::evalBlock(br.m(TB::TbCopyBlock));
                    }), true);
        }
        if (IsRight(rights, "S"))
            bar.add(pic::Search, "Suchen  ALT+S", withBoth([alias, nr](XbpZemBrowse& br, XbpZemDialog& w) {
                        call("TbSearch", {Value(w.self()), Value(br.self()), alias, nr});
                    }), true, barkey::AltS);
        // Right K or M is enough for the button, while selecting a row needs M. The mask name must
        // also contain a capital M here.
        if ((IsRight(rights, "K") || IsRight(rights, "M")) && mask.isString() &&
            mask.asStr().find('M') != std::string::npos)
            bar.add(pic::Mask, "Maske   ALT+M", withBoth([mask, alias](XbpZemBrowse& br, XbpZemDialog& w) {
                        TbExtMsKStd(Value(w.self()), mask, Value(br.self()), alias);
                    }), true, barkey::AltM);
        if (IsRight(rights, "L"))
            bar.add(pic::Delete, "Löschen ALT+L", withBoth([alias](XbpZemBrowse& br, XbpZemDialog&) {
                        TbExtDeleteStd(Value(br.self()), alias);
                    }), true, barkey::AltL);
        const bool options = !d->m(ZM::OptionsMenue).isNil();
        const bool print = !d->m(ZM::DruckMenue).isNil();
        if (options || print)
            bar.gap();
        if (options) {
            // The action needs its own button, which exists only after add returns. A shared
            // holder is therefore captured empty and filled afterwards; it holds the button
            // weakly, so the button does not keep itself alive through its own block.
            auto p = std::make_shared<std::weak_ptr<xbp::XbpPart>>();
            *p = bar.add(pic::Options, "Optionen/Eigenschaften   ALT+O", withBoth([p](XbpZemBrowse&, XbpZemDialog& w) {
                             w.ZemMenueOptQuickStart(Value(p->lock()));
                         }), false, barkey::AltO);
        }
        if (print) {
            auto p = std::make_shared<std::weak_ptr<xbp::XbpPart>>();
            *p = bar.add(pic::Print, "Druckausgabe  ALT-D", withBoth([p](XbpZemBrowse&, XbpZemDialog& w) {
                             w.ZemMenuePrnQuickStart(Value(p->lock()));
                         }), false, barkey::AltD);
        }
        bar.gap();
        // The movements go through the paging blocks, so the row and the work area stay together; a
        // dialog's own block for a movement wins.
        struct Move {
            ZM own;
            int picture;
            const char* tip;
            void (XbpZemBrowse::*step)();
        };
        const Move moves[] = {{ZM::ZemGotopBlock, pic::First, "Erster Datensatz", &xbp::XbpBrowse::goTop},
                              {ZM::ZemSkipBackBlock, pic::Back, "Datensatz zurück", &xbp::XbpBrowse::up},
                              {ZM::ZemSkipAheadBlock, pic::Ahead, "Datensatz vor", &xbp::XbpBrowse::down},
                              {ZM::ZemGoBottBlock, pic::Last, "Letzer Datensatz", &xbp::XbpBrowse::goBottom}};
        // Size of the button before: the back button takes that of the first-record button and the
        // ahead button that of the back button. The two outer ones measure themselves.
        std::optional<xbp::XbSize> previous;
        for (const Move& mv : moves) {
            const Value own = d->m(mv.own);
            // A dialog's own movement is an array of a block and an optional tip. Without a block
            // in first place the built-in step and tip are used.
            const bool hasOwn = own.isArray() && own.arrayLen() >= 1 && own[0].isBlock();
            const std::string tip = hasOwn && own.arrayLen() >= 2 && own[1].isString() ? own[1].asStr() : mv.tip;
            auto step = mv.step;
            auto p = bar.add(mv.picture, tip, withBoth([hasOwn, own, step](XbpZemBrowse& br, XbpZemDialog&) {
                                 // The own block replaces the whole movement, including the
                                 // refresh and the return of the focus below.
                                 if (hasOwn) {
                                     xb::evalBlock(own[0]);
                                     return;
                                 }
                                 (br.*step)();
                                 br.refreshAll();
                                 // The click took the focus to the button; giving it back lets the
                                 // keyboard act on the browse again.
                                 xbp::setAppFocus(br.self());
                             }),
                             false, 0, mv.picture == pic::Back || mv.picture == pic::Ahead ? previous : std::nullopt);
            previous = p->currentSize();
            if (mv.picture == pic::Back)
                b->m(TB::TBSkipBackPushButton) = Value(xb::ObjectRef(p));
            if (mv.picture == pic::Ahead)
                b->m(TB::TBSkipAheadPushButton) = Value(xb::ObjectRef(p));
        }
        const bool track = trackingOffered(int(number), alias);
        const bool deleteLog = deleteLogOffered(int(number), file, false);
        if (track || deleteLog)
            bar.gap();
        if (track)
            bar.add(pic::Tracking, "Tracking", withBoth([alias](XbpZemBrowse& br, XbpZemDialog& w) {
                        // The mask is read from the dialog at the click, not when the bar is
                        // built.
                        TbExtTrack(Value(br.self()), alias, Value(w.self()), w.m(ZM::ZemMaske));
                    }));
        if (deleteLog)
            bar.add(pic::DeleteLog, "Löschprotokoll", withBoth([alias, file](XbpZemBrowse& br, XbpZemDialog& w) {
                        TbExtDelhistorie(Value(br.self()), alias, Value(w.self()), w.m(ZM::ZemMaske), file);
                    }));
        b->m(TB::TBAddArr) = bar.controls();
        // The x after the last button, where a further one can follow without covering the bar.
        b->m(TB::TBLastPushPos) = Value(bar.x());
        for (Value& k : bar.keys())
            keys.push_back(k);
    } else {
        // An empty array instead of NIL keeps the field a list. The shortcuts are missing too,
        // since they come only from the buttons.
        b->m(TB::TBAddArr) = Value::array();
    }

    // The slot sits on the drawing area, which may outlive the browse, hence the weak reference.
    if (resize)
        area->setSlot("resize", [wb](const Value& oldSize, const Value& newSize, xbp::XbpPart&) {
            if (auto br = wb.lock())
                br->TBReSize(oldSize, newSize);
            return Value();
        });
    XbpZemBrowse::Register(b);
    // Replaces the empty list set at the start, now with Escape first and the bar's shortcuts in
    // button order.
    b->m(TB::TbActKeys) = Value::array(std::move(keys));
    // Without rows a skip of 0 sends the area to its phantom record before the first display;
    // otherwise the window would open on whatever record the area happened to hold.
    if (rows.arrayLen() == 0)
        TbSkipExArray(0, *b, alias);
    b->show();
    return browse;
}

// Makes the functions callable by name. The wrappers pass arguments in the order of the C++
// functions, and that order differs between them: TbExtMsKStd starts with the dialog, TbExtMsKDisp
// ends with it.
void registerExtArrayFunctions()
{
    xb::registerFunction("TbObjectExTArr", [](Args a) { return TbObjectExTArr(a); });
    xb::registerFunction("TbExtGetColumns", [](Args a) { return TbExtGetColumns(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("TbSkipExArray", [](Args a) {
        auto b = XbpZemBrowse::of(arg(a, 1));
        // The function needs a real browse to refer to; for any other value the answer is 0 rows
        // moved.
        return b ? Value(TbSkipExArray(int(arg(a, 0).toNum()), *b, arg(a, 2))) : Value(0);
    });
    xb::registerFunction("TbExtGotoRec", [](Args a) { return Value(TbExtGotoRec(arg(a, 0), arg(a, 1), arg(a, 2))); });
    xb::registerFunction("TbExtMsKStd", [](Args a) {
        TbExtMsKStd(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
    xb::registerFunction("TbExtMsKDisp", [](Args a) {
        TbExtMsKDisp(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
    xb::registerFunction("TbExtDeleteStd", [](Args a) {
        TbExtDeleteStd(arg(a, 0), arg(a, 1));
        return Value();
    });
    xb::registerFunction("TbExtTrack", [](Args a) {
        TbExtTrack(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
    xb::registerFunction("TbExtDelhistorie", [](Args a) {
        TbExtDelhistorie(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
        return Value();
    });
    xb::registerFunction("TbNewModusfunc", [](Args a) {
        TbNewModusfunc(arg(a, 0), arg(a, 1), arg(a, 2));
        return Value();
    });
}

}  // namespace zem
