// Keys, Enter, the bar of controls above the grid and its layout, first display.
#include "WFUNX/browse/zembrowse.h"

#include "WFUNX/browse/getcolumn.h"

#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/eventqueue.h"

#include <QWidget>

namespace zem {

using xb::Args;
using xb::xbp::PartRef;
using xb::xbp::XbPoint;
using xb::xbp::XbSize;

namespace {

// Layout constants of the bar.
constexpr int kBarTop = 25;       // height reserved for the first bar row
constexpr int kMargin = 5;        // under the bar, and x of each row's first control
constexpr int kRowOverlap = 15;   // a wrapped row lies step - 15 lower
constexpr int kRaised = 4;        // check boxes and the partial-search button sit higher

PartRef part(const Value& v) { return xb::xbp::partFromValue(v); }

std::string upperClass(const PartRef& p) { return p ? xb::upperUtf8(p->className()) : std::string(); }

std::vector<Value> items(const Value& v)
{
    return v.isArray() ? v.asArray().items : std::vector<Value>{};
}

bool isCheckBox(const PartRef& p)
{
    return upperClass(p) == "XBPCHKBOX" || std::dynamic_pointer_cast<xb::xbp::XbpCheckBox>(p) != nullptr;
}

// How often one key goes from the grid to the cell's editor in a row, at most.
constexpr int kTypeAhead = 16;

bool isPrintable(int key) { return key >= 32 && key <= 255; }

bool isArrow(int key)
{
    return key == tbkey::Left || key == tbkey::Up || key == tbkey::Right || key == tbkey::Down;
}

}  // namespace

Value XbpZemBrowse::keyboard(int key)
{
    // Esc reaches the grid while one of its cells is open when it was typed before the program had the
    // cell's editor in front again (Enter in a cell hands the focus to the grid until the next cell
    // opens): it ends that cell's edit, as in the cell, instead of closing the window under it.
    // The other keys typed then (the article typed right after the Enter that opens its cell) go to the
    // cell's editor, as if typed there: none goes to the list's search instead.
    if (auto cell = XbpGetColumn::activeColumn(); cell && cell->isOpen() && cell->browser().get() == this) {
        if (key == xb::xbe::K_ESC) {
            cell->keyBoard(key);
            return Value(self());
        }
        // A key the editor hands back to the grid (one it leaves to the list) comes again and again: after
        // a bounded number of rounds the grid takes it as its own.
        static thread_local int t_lastKey = 0, t_rounds = 0;
        t_rounds = key == t_lastKey ? t_rounds + 1 : 0;
        t_lastKey = key;
        if (const xb::xbp::PartRef editor = cell->editor(); editor && t_rounds < kTypeAhead) {
            // Behind the focus the editor takes first, and in the order typed: the keys queued after this
            // one reach the grid and follow it.
            if (!editor->hasInputFocus())
                xb::xbp::setAppFocus(editor);
            xb::xbp::postAppEvent(xb::xbe::P_Keyboard, Value(key), Value(), editor);
            return Value(self());
        }
    }
    if (marksWindowKey(key))
        return Value(self());
    if (isArrow(key))
        return keyMove(key);
    if (isPrintable(key)) {
        // Typing into the grid types into the search field, keeping what it holds; the field takes the
        // focus, so that the next keys and Enter (the seek) reach it. The list's own keys act from there too.
        const Value search = m(TB::TBSearchget);
        if (search.isObject()) {
            sendTo(search, "setInputFocus", {Value(true)});
            if (auto field = xb::xbp::partFromValue(search); field && field->isVisible())
                xb::xbp::setAppFocus(field);
            sendTo(search, "keyboard", {Value(key)});
        }
        return Value(self());
    }
    if (const Value block = TbActKey(key); !block.isNil()) {
        xb::evalBlock(block);
        return Value(self());
    }
    return keyMove(key);
}

Value XbpZemBrowse::TbActKey(int key)
{
    for (const Value& pair : items(m(TB::TbActKeys)))
        if (pair.isArray() && pair.arrayLen() >= 2 && pair[0].isNumeric() && int(pair[0].asNum()) == key)
            return pair[1];
    return Value();
}

bool XbpZemBrowse::TbCheckEnterKey(const Value& edit)
{
    // A list choosing for a field (a lookup switched it into choose mode) chooses the row with Enter
    // instead of opening the cell's editor.
    if (const Value lookups = memberOf(m(TB::DialogObj), "ZemHelpObjects"); lookups.isArray() && lookups.arrayLen() > 0) {
        callSlot("itemSelected", Value(), Value());
        return true;
    }
    if (!edit.toBool() || colPos() < 1 || colPos() > colCount())
        return false;
    auto col = getColumn(colPos());
    if (!col || xb::upperUtf8(col->className()) != "XBPGETCOLUMN")
        return false;
    if (auto cell = std::dynamic_pointer_cast<XbpGetColumn>(col)) {
        cell->enterFromBrowse();
        return true;
    }
    Value r, key[] = {Value(tbkey::Enter)};
    col->callMethod("keyboard", Args(key), r);
    return true;
}

void XbpZemBrowse::TbSetEnterKey(const Value& window, const Value& edit)
{
    const std::string rights = m(TB::TBRights).toStr();
    const Value mask = m(TB::TbMAske);
    if (rights.find('\r') != std::string::npos) {
        // A lookup: Enter or a double click chooses the record.
        setSlot("itemSelected", [window](const Value&, const Value&, xb::xbp::XbpPart&) {
            const Value select = memberOf(window, "ZemSelectFunc");
            if (select.isBlock())
                xb::evalBlock(select);
            else if (auto w = part(window))
                w->callSlot("close");
            return Value();
        });
    } else if (rights.find('M') != std::string::npos && mask.isString() && !mask.asStr().empty()) {
        setSlot("itemSelected", [window, mask](const Value&, const Value&, xb::xbp::XbpPart& self) {
            sendTo(window, "ZemMskStd", {mask, Value(self.self())});
            return Value();
        });
    }
    if (!edit.toBool())
        return;
    for (const Value& pair : items(m(TB::TbActKeys)))
        if (pair.isArray() && pair.arrayLen() >= 1 && pair[0].isNumeric() && int(pair[0].asNum()) == tbkey::Enter)
            return;
    if (!m(TB::TbActKeys).isArray())
        m(TB::TbActKeys) = Value::array();
    XbpZemBrowse* b = this;
    m(TB::TbActKeys).asArray().items.push_back(Value::array(
        {Value(tbkey::Enter), Value(xb::makeBlock([b](Args) { return Value(b->TbCheckEnterKey(Value(true))); }))}));
}

int XbpZemBrowse::TbsetIcon(int y, const Value& controls, const Value& parentValue)
{
    const Value fsStep = ZemDef().fs(25);
    const int step = fsStep.isNumeric() ? int(fsStep.asNum()) : 40;
    const bool noIndex = items(m(TB::TBIndexArr)).empty();
    int x = kMargin, extra = 0, offset = 0;
    bool reflowed = false, comboSeen = false;

    const std::vector<Value> recorded = items(m(TB::TbPushOrgPos));
    const std::vector<Value> bar = items(m(TB::TBAddArr));
    if (!recorded.empty()) {
        // Re-flow from the recorded positions: same gaps, a new row where a control passes the edge.
        const PartRef parent = part(parentValue);
        const int width = parent ? parent->currentSize().w : 0;
        reflowed = true;
        for (size_t i = 0; i < recorded.size() && i < bar.size(); ++i) {
            const PartRef control = part(bar[i]);
            if (!control)
                continue;
            XbPoint pos = xb::xbp::pointFromValue(recorded[i]);
            const XbSize size = control->currentSize();
            // A hidden control (the index choice or search field of a list without them) starts no row:
            // the controls after it would go back left of the row's start.
            const bool hidden = !control->widget() || control->widget()->isHidden();
            if (!hidden && pos.x + size.w > width + extra) {
                extra += width;
                y = y - step + kRowOverlap;
                x = kMargin;
            }
            pos.y = y;
            pos.x = x;
            control->setPos(pos);
            if (i + 1 < recorded.size())
                x += xb::xbp::pointFromValue(recorded[i + 1]).x - xb::xbp::pointFromValue(recorded[i]).x;
        }
    }
    for (const Value& v : items(controls)) {
        const PartRef control = part(v);
        if (!control)
            continue;
        XbPoint pos = control->currentPos();
        if (noIndex)
            pos.x += offset;
        if (!reflowed)
            pos.y = y;
        const std::string cls = upperClass(control);
        // Combo boxes are one entry line high: they stand on the row like the buttons.
        if (cls == "XBPCOMBOBOX") {
            comboSeen = true;
            if (noIndex && control->isVisible())
                offset += control->currentSize().w;
        } else if (cls == "XBPGETCOMBOBOX") {
            pos.x -= offset;
            if (noIndex && control->isVisible() && comboSeen)
                offset += control->currentSize().w;
        } else if (isCheckBox(control) || (m(TB::TbWildSeek).isObject() && part(m(TB::TbWildSeek)) == control)) {
            pos.y += kRaised;
        }
        control->setPos(pos);
    }
    return y;
}

void XbpZemBrowse::TBReSize(const Value&, const Value& newSizeValue)
{
    const Value window = m(TB::DialogObj);
    const PartRef win = part(window);
    XbSize size = xb::xbp::sizeFromValue(newSizeValue);
    if (win)
        win->lockUpdate(true);
    size.h = TbsetIcon(size.h - kBarTop - kMargin, m(TB::TBAddArr), window);
    PartRef footer = part(memberOf(window, "ZemWindowFooter"));
    const PartRef status = part(memberOf(window, "ZemWindowStatus"));
    // The footer is laid out anew for the new width first: its height may change with it.
    if (const Value block = memberOf(window, "ZemWindowFooterBlock"); footer && block.isBlock() && window.isObject()) {
        window.asObject()->setMember("ZemWindowFooter", Value());
        window.asObject()->setMember("ZemWindowFooterRec", Value(0));
        const Value made = xb::evalBlock(block);
        window.asObject()->setMember("ZemWindowFooter", made);
        footer = part(made);
    }
    const int footerH = footer ? footer->currentSize().h : 0;
    const int statusH = status ? status->currentSize().h : 0;
    const XbSize browseSize{size.w, std::max(0, size.h - kMargin - footerH - statusH)};
    if (status)
        status->setSize({size.w, statusH});
    if (footer) {
        XbPoint p = footer->currentPos();
        if (status)
            p.y = statusH + 1;
        footer->setPosAndSize(p, {size.w, footerH});
        setPosAndSize({currentPos().x, p.y + footerH}, browseSize);
    } else {
        setSize(browseSize);
    }
    if (m(TB::TBResizeBlock).isBlock())
        xb::evalBlockWith(m(TB::TBResizeBlock), Value(self()), xb::xbp::sizeValue(size));
    if (win) {
        win->lockUpdate(false);
        invalidateRect();
        win->invalidateRect();
        win->show();
    }
}

void XbpZemBrowse::TbSetIconOrgPos(const Value& controlsArg)
{
    const Value controls = controlsArg.isArray() ? controlsArg : m(TB::TBAddArr);
    Value positions = Value::array();
    for (const Value& v : items(controls))
        if (const PartRef p = part(v))
            positions.asArray().items.push_back(xb::xbp::pointValue(p->currentPos()));
    m(TB::TbPushOrgPos) = positions;
    // The layout runs once the screen has finished building its window.
    auto dialog = std::dynamic_pointer_cast<xb::xbp::XbpDialog>(part(m(TB::DialogObj)));
    if (!dialog || !dialog->drawingArea())
        return;
    const Value size = xb::xbp::sizeValue(dialog->drawingArea()->currentSize());
    xb::xbp::postAppEvent(xb::xbe::P_Resize, size, size, dialog->drawingArea());
}

void XbpZemBrowse::TBShowAtStart(const Value& refresh)
{
    const Value window = m(TB::DialogObj);
    if (const PartRef win = part(window)) {
        win->show();
        if (memberOf(window, "ZemTbAutostart").toBool()) {
            Value maskName[] = {memberOf(window, "ZemMaske")};
            xb::callIfRegistered("MnRunSceneRec", Args(maskName));
            window.asObject()->setMember("ZemTbAutostart", Value(false));
        }
    }
    show();
    if (refresh.isNil() || refresh.toBool())
        refreshAll();
    TbShowCount();
    setInputFocus();
    ZemDef().ZemEndWait(window);
}

void XbpZemBrowse::TbMskSetTb(const Value& mask)
{
    if (auto record = ZemMasken::find(mask))
        record->set(MK::ZemBrowser, Value(self()));
}

}  // namespace zem
