/*
 * Shows a list of record numbers as a browse and keeps it in step with the browse it belongs to.
 * The list and the cursor live in the new browse's MArkArr and MArkArrPos, and the paging blocks,
 * the delete button and the sort work through these two members. TbObjectArr stores the new browse
 * in MArkObject of the browse registered under the number; TbGenArrIndex starts from there and
 * does nothing until it is set. Cursor moves reach the parent through TBarrSync, called from the
 * stable block. Both entry points are also registered by name.
 */
#include "WFUNX/browsetools/arraybrowse.h"

#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/marks.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/progressbar.h"
#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/fonts.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/compare.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/stddialogs.h"

#include <algorithm>
#include <cmath>

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;

namespace {

constexpr int kBarOffset = 25;  // the strip of the button row
constexpr int kGap = 5;         // between the strip and the browse
constexpr int kFirstButtonX = 5;
constexpr int kDeleteBitmap = 10;
constexpr const char* kButtonFont = "8.Helv.normal";

// A value that is not logical, NIL included, gives the default, so an omitted flag counts as set
// when dflt is true.
bool flagOr(const Value& v, bool dflt) { return v.isLogical() ? v.asBool() : dflt; }

// A text of blanks alone counts as no text, which lets the column choice fall through to the next
// source.
bool hasText(const Value& v) { return v.isString() && !xb::trimBlanks(v.asStr()).empty(); }

}  // namespace

Value TbObjectArr(const Value& dialog, const Value& pos, const Value& sizeArg, const Value& number,
                  const Value& picture, const Value& aliasArg, const Value& resizeArg, const Value&,
                  const Value& file, const Value&, const Value& array, const Value& parentMask)
{
    if (!number.isNumeric() || number.asNum() <= 0)
        return Value();
    // A dialog is built on through its drawing area; another kind of part is used directly and
    // then has no owner to hand to the deletion.
    auto window = std::dynamic_pointer_cast<xbp::XbpDialog>(xbp::partFromValue(dialog));
    const xbp::PartRef area = window ? window->drawingArea() : xbp::partFromValue(dialog);
    if (!area)
        return Value();
    const xbp::PartRef ownerPart = window ? window->owner() : nullptr;
    const Value owner = ownerPart ? Value(ownerPart->self()) : Value();
    xbp::XbSize size = sizeArg.isArray() ? xbp::sizeFromValue(sizeArg) : area->currentSize();
    const xbp::XbPoint at = pos.isArray() ? xbp::pointFromValue(pos) : xbp::XbPoint{0, 0};
    const std::string alias = aliasArg.isString() ? aliasArg.asStr() : dbe::Alias();
    // With a height of 300 this leaves 270: the button sits at y 270 and the browse gets 265, one
    // more gap less. The height passed on is clamped at 0 for areas smaller than both strips.
    size.h -= kBarOffset + kGap;
    const int buttonY = size.h;

    auto b = std::make_shared<XbpZemBrowse>();
    b->configure(area, nullptr, at, {size.w, std::max(0, size.h - kGap)}, {}, false);
    b->create();
    if (const Value back = ZemgetBAckClr(); back.isNumeric())
        b->setColorBG(int(back.asNum()));
    if (const std::string font = xbp::compoundNameOf(Deffont()); !font.empty())
        b->setFontCompoundName(font);
    b->m(TB::DialogObj) = dialog;
    b->m(TB::tbHeaderIndex) = Value(false);
    b->m(TB::TbAlias) = Value(alias);
    b->m(TB::TBProNr) = number;
    b->m(TB::TBSearchFile) = file;

    // Looked up before the new browse can register itself below, so a browse never becomes its own
    // parent.
    auto parent = XbpZemBrowse::find(number);
    if (parent)
        parent->m(TB::MArkObject) = Value(b->self());
    b->m(TB::MArkArr) = array.isArray() ? array : Value::array();
    // Positions count from 1; 0 stands for an empty list.
    b->m(TB::MArkArrPos) = Value(b->m(TB::MArkArr).arrayLen() > 0 ? 1 : 0);

    // Paging over the array; the browse owns the blocks, so they never outlive it.
    XbpZemBrowse* self = b.get();
    // The length is read from the member at each call, so the blocks follow a list that a deletion
    // or a sort has replaced.
    auto length = [self] { return self->m(TB::MArkArr).isArray() ? double(self->m(TB::MArkArr).arrayLen()) : 0.0; };
    // Sets the position first and then skips by 0 rows, so a jump passes through the same routine
    // as a relative move.
    auto goPos = [self](double n) {
        self->m(TB::MArkArrPos) = Value(n);
        self->TbSkipArray(0);
    };
    b->skipBlock = Value(xb::makeBlock([self](Args a) { return Value(self->TbSkipArray(int(arg(a, 0).toNum()))); }));
    b->goTopBlock = Value(xb::makeBlock([goPos](Args) { goPos(1); return Value(); }));
    b->goBottomBlock = Value(xb::makeBlock([goPos, length](Args) { goPos(length()); return Value(); }));
    b->posBlock = Value(xb::makeBlock([self](Args) { return self->m(TB::MArkArrPos); }));
    b->phyPosBlock = b->posBlock;
    // Rows of the array do not change underneath: the count finds the cursor's row.
    b->goPhyPosBlock = Value();
    // A fractional position is rounded to a whole row, for example 2.6 to row 3.
    b->goPosBlock = Value(xb::makeBlock([goPos](Args a) { goPos(std::round(arg(a, 0).toNum())); return Value(); }));
    b->lastPosBlock = Value(xb::makeBlock([length](Args) { return Value(length()); }));
    b->firstPosBlock = Value(xb::makeBlock([length](Args) { return Value(length() > 0 ? 1 : 0); }));
    // Held weakly because the parent may be gone before this browse; the stable block then skips
    // the sync.
    std::weak_ptr<XbpZemBrowse> weakParent = parent;
    b->stableBlock = Value(xb::makeBlock([self, weakParent, parentMask](Args) {
        if (auto p = weakParent.lock())
            self->TBarrSync(Value(p->self()), parentMask);
        return Value();
    }));
    b->cargo = Value(alias);
    b->m(TB::deletefunc) = Value();
    b->cursorMode = xb::xbe::BRW_CURSOR_ROW;
    // Needs the list, the position and the paging blocks, hence after all of them.
    b->positionArray();

    // Without a parent the new browse takes the number itself, so later lookups by this number
    // have something to find.
    if (!XbpZemBrowse::find(number))
        XbpZemBrowse::Register(b);

    // The columns the parent shows, else the marks browse's own, else the standard ones of the number.
    Value set;
    // The column list is wrapped in an array of one element, so set[0] is the list itself. If the
    // stored text yields no array or an empty one, the check further down falls back to the
    // standard columns.
    if (parent && hasText(parent->m(TB::TbActCols)))
        set = Value::array({MemotoA(parent->m(TB::TbActCols).asStr())});
    else if (hasText(b->m(TB::TbActCols)))
        set = Value::array({MemotoA(b->m(TB::TbActCols).asStr())});
    const Value standard = b->TbColumns();
    if (!set.isArray() || !set[0].isArray() || set[0].arrayLen() == 0)
        set = standard;
    b->TbGenColumns(set, Value(flagOr(picture, true)), Value(false), Value(true));

    // The delete button: the mark under the cursor goes, the parent follows the cursor.
    std::weak_ptr<XbpZemBrowse> weakMarks = b;
    // The block holds both browses weakly. The marks browse keeps the button in TBAddArr and the
    // button's slot keeps this block, so a strong reference here would close a ring that never
    // frees itself.
    const Value deleteAction = Value(xb::makeBlock([weakMarks, weakParent, owner, parentMask](Args) {
        auto marks = weakMarks.lock();
        if (!marks)
            return Value();
        auto p = weakParent.lock();
        const Value parentValue = p ? Value(p->self()) : Value();
        // Deletes first and syncs second, so the parent is brought to the row the cursor stands on
        // after the deletion. With the parent gone, both calls get NIL in its place and the
        // deletion still runs.
        marks->TbArrdelete(marks->m(TB::MArkArrPos), owner, Value(), parentValue);
        marks->TBarrSync(parentValue, parentMask, Value(true));
        return Value();
    }));
    auto button = std::make_shared<xbp::XbpPushButton>();
    button->caption = Value(kDeleteBitmap);
    button->autoSize = true;
    button->group = 3;
    button->configure(area, nullptr, {kFirstButtonX, buttonY}, {}, {}, true);
    button->create();
    button->setFontCompoundName(kButtonFont);
    button->setToolTipText("Löschen ALT+L");
    button->setSlot("activate", [deleteAction](const Value&, const Value&, xbp::XbpPart&) {
        xb::evalBlock(deleteAction);
        return Value();
    });
    b->m(TB::TBAddArr) = Value::array({Value(xb::ObjectRef(button))});
    b->setMarksParent(parent, deleteAction);

    if (flagOr(resizeArg, true)) {
        // Empty when the browse was built in a part that is not a dialog; the footer height then
        // stays 0.
        std::weak_ptr<xbp::XbpDialog> weakWindow = window;
        area->setSlot("resize", [weakMarks, weakWindow](const Value&, const Value& newSize, xbp::XbpPart& self) {
            auto marks = weakMarks.lock();
            if (!marks)
                return Value();
            const xbp::XbSize s = xbp::sizeFromValue(newSize);
            TbSetIcon(Value(s.w), s.h - kBarOffset, marks->m(TB::TBAddArr));
            int footer = 0;
            if (auto w = weakWindow.lock())
                if (auto f = xbp::partFromValue(memberOf(Value(w->self()), "ZemWindowFooter")))
                    footer = f->currentSize().h;
            // The footer is taken off the browse alone: at a height of 400 with a footer of 20 the
            // browse gets 355, while TbSetIcon is given 375. Clamped at 0 for very small windows.
            marks->setSize({s.w, std::max(0, s.h - kBarOffset - footer)});
            self.invalidateRect();
            return Value();
        });
        area->invalidateRect();
    }
    // Looked up again because the new browse may have registered itself above; in that case it
    // becomes its own MArkObject.
    if (auto registered = XbpZemBrowse::find(number))
        registered->m(TB::MArkObject) = Value(b->self());
    return Value(b->self());
}

void TbGenArrIndex(const Value& number, const Value& aliasArg, const Value& key)
{
    auto table = XbpZemBrowse::find(number);
    auto marks = table ? XbpZemBrowse::of(table->m(TB::MArkObject)) : nullptr;
    if (!marks || marks->m(TB::TBDoNotindex).toBool())
        return;
    const Value list = marks->m(TB::MArkArr);
    if (!list.isArray() || list.arrayLen() == 0)
        return;
    const Value window = marks->m(TB::DialogObj);
    ZemDef().ZemStartWait(window);
    std::shared_ptr<ProgressBar> bar;
    runUnderZemBreak([&] {
        bar = openBrowseBar(window, "", double(list.arrayLen()));
        // Compiled once ahead of the loop, so a faulty key raises its error before the work area's
        // order is touched.
        const xb::CompileResult compiled = xb::compileExpression(key.toStr());
        if (!compiled.ok())
            xb::raiseError(compiled.error);
        InAlias in(aliasArg.toStr());
        dbe::WorkArea* wa = in.area();
        if (!wa)
            return;
        // Going to a record by number needs no order: the area's order is put back afterwards.
        dbe::OrderLayer* l = in.orders();
        const int order = l ? l->focus() : 0;
        // Puts the order back from its destructor, so the early end of a key evaluation by an
        // exception restores it too. Declared after the InAlias object and therefore destroyed
        // before it.
        struct Restore {
            dbe::WorkArea* wa;
            dbe::OrderLayer* l;
            int order;
            ~Restore()
            {
                if (l && order > 0)
                    l->setFocus(*wa, order);
            }
        } restore{wa, l, order};
        if (l && order > 0)
            l->setFocus(*wa, 0);
        std::vector<std::pair<double, Value>> pairs;
        pairs.reserve(list.arrayLen());
        for (const Value& rec : list.asArray().items) {
            wa->goTo(uint32_t(rec.toNum()));
            bar->increment(1.0);
            // Keeps the number the area reports after the move, not the one from the list,
            // together with the key value of that record.
            pairs.emplace_back(double(wa->recNo()), xb::evalBlock(compiled.block));
        }
        // Equal keys keep their previous sequence: records 7, 3, 9 with keys 10, 20, 10 become 3,
        // 7, 9.
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
            return xb::compareValues(a.second, b.second, xb::CompareOp::Greater).toBool();
        });
        std::vector<Value> sorted;
        sorted.reserve(pairs.size());
        for (const auto& p : pairs)
            sorted.push_back(Value(p.first));
        table->TBSetMArkArr(Value::array(std::move(sorted)));
        closeBrowseBar(bar, window);
    });
    // Needed for the return without a work area, which skips the close inside the block; after a
    // full run this is the second call for the same bar.
    closeBrowseBar(bar, window);
    // The old position would point at a different record in the new order, so the cursor goes back
    // to the first row before the browse is positioned and redrawn.
    marks->m(TB::MArkArrPos) = Value(1);
    marks->positionArray();
    if (marks->isCreated())
        marks->goTop();
    ZemDef().ZemEndWait(window);
    table->TbMArkObjShow(Value(false), Value(true));
    marks->setInputFocus();
}

void registerArrayBrowseFunctions()
{
    // Passes all twelve arguments by position; the eighth and the tenth are accepted but not used
    // by TbObjectArr, and must stay so that the later ones keep their places.
    xb::registerFunction("TbObjectArr", [](Args a) {
        return TbObjectArr(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6), arg(a, 7),
                           arg(a, 8), arg(a, 9), arg(a, 10), arg(a, 11));
    });
    xb::registerFunction("TbGenArrIndex", [](Args a) {
        TbGenArrIndex(arg(a, 0), arg(a, 1), arg(a, 2));
        return Value();
    });
}

}  // namespace zem
