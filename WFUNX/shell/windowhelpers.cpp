/*
 * Provides helpers for window parts, a uniqueness check on table keys and access to a few display
 * settings, and registers most of them for stored texts. Parts arrive as plain values and are
 * converted first; a value that is no part mostly leads to an empty result or no action. The child
 * functions work on a part's child list, while InUnique moves through a table and restores area,
 * order and record before it reports. Insert mode and shortcuts are passed on through the upcall
 * hooks, and screen size and background colour live in the application context.
 */
#include "WFUNX/shell/windowhelpers.h"

#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/upcalls.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/compare.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/tools/picture.h"
#include "platform/value/collation.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/functions.h"
#include "platform/xbp/stddialogs.h"

#include <cmath>

namespace zem {

namespace dbe = xb::dbe;
using xb::arg;
using xb::Args;
using xb::xbp::XbpPart;

namespace {

// Gives null both for a value that is no object and for an object that is no window part, so
// callers need only one test.
std::shared_ptr<XbpPart> partOf(const Value& v)
{
    return v.isObject() ? std::dynamic_pointer_cast<XbpPart>(v.asObject()) : nullptr;
}

double element(const Value& pair, size_t i)
{
    // A missing element, or a value that is no array, counts as 0.
    return pair.isArray() && pair.arrayLen() > i ? pair[i].toNum() : 0.0;
}

Value partsValue(const std::vector<xb::xbp::PartRef>& parts)
{
    std::vector<Value> out;
    out.reserve(parts.size());
    for (const auto& p : parts)
        out.emplace_back(p);
    return Value::array(std::move(out));
}

// The order of the area by tag name, 0 when it has none of that name.
int orderNumber(dbe::WorkArea& wa, const Value& name)
{
    auto* layer = dbe::OrderLayer::of(wa);
    return layer && name.isString() ? layer->orderByName(xb::alltrim(name.asStr())) : 0;
}

// Remembers the area's record and order and puts both back when it ends.
class AreaPosition {
public:
    // The record number comes from the selected area, not from wa. The area passed in must
    // therefore be selected when this object is made, and still be selected when it ends.
    explicit AreaPosition(dbe::WorkArea& wa) : wa_(wa), recno_(dbe::RecNo()) {}
    void switchOrder(int order)
    {
        // Order 0 means no order of that name was found; the search then runs in the order already
        // active, and nothing has to be switched back.
        auto* layer = dbe::OrderLayer::of(wa_);
        if (!layer || order == 0)
            return;
        savedOrder_ = layer->focus();
        switched_ = true;
        layer->setFocus(wa_, order);
    }
    ~AreaPosition()
    {
        // The order goes back before the record, so that the final positioning happens under the
        // caller's own order.
        if (switched_)
            if (auto* layer = dbe::OrderLayer::of(wa_))
                layer->setFocus(wa_, savedOrder_);
        dbe::DbGoto(recno_);
    }

private:
    dbe::WorkArea& wa_;
    uint32_t recno_;
    int savedOrder_ = 0;
    bool switched_ = false;
};

// The seek of InUnique in the selected area: true when the value may be stored.
bool seekUnique(dbe::WorkArea& wa, const Value& value, bool onlyOne, uint32_t ownRecord)
{
    // A key that is not found is free.
    if (!dbe::DbSeek(value))
        return true;
    // With onlyOne a single hit is enough to refuse the value, even when it is the caller's own
    // record.
    if (onlyOne || dbe::RecNo() != ownRecord)
        return false;
    // The record being edited carries the key: it may keep it while the next one in order differs.
    auto* layer = dbe::OrderLayer::of(wa);
    if (!layer)
        return false;
    // Equal keys stand next to each other in the order, so looking at one neighbour is enough. If
    // record 7 is being edited and the next entry has the same key, the value is refused; if the
    // next key differs, or the table ends and gives NIL, it is accepted.
    Value own = layer->currentKey(wa);
    dbe::DbSkip(1);
    Value next = dbe::Eof() ? Value() : layer->currentKey(wa);
    return !xb::valuesExactEqual(own, next);
}

int messageOf(const Value& message)
{
    // A number selects the caller's own message, a logical false suppresses it, and anything else
    // gives the standard text.
    if (message.isNumeric())
        return int(message.asNum());
    if (message.isLogical() && !message.asBool())
        return 0;
    return msg::NotUnique;
}

}  // namespace

Value CenterPos(const Value& size, const Value& reference)
{
    // Half of the remaining space goes before the window, with fractions cut toward zero. A size
    // of 301 x 200 in 1024 x 768 gives 361 and 284; a window wider than its reference by 101 gets
    // -50.
    auto half = [](double rest) { return Value(std::trunc(rest / 2)); };
    return Value::array({half(element(reference, 0) - element(size, 0)), half(element(reference, 1) - element(size, 1))});
}

Value ChildList(const Value& part)
{
    auto p = partOf(part);
    if (!p)
        return Value::array();
    // Only the plain dialog class gives its drawing area's children; derived windows give their own.
    if (p->className() == "XbpDialog")
        if (auto* d = dynamic_cast<xb::xbp::XbpDialog*>(p.get()); d && d->drawingArea())
            return partsValue(d->drawingArea()->childList());
    return partsValue(p->childList());
}

void DelChildList(const Value& part)
{
    // Drawing areas and menu bars stay, and so does any class whose name is part of this text (a menu).
    static const std::string kept = "XBPIWINDOW,XBPMENUBAR";
    auto p = partOf(part);
    if (!p)
        return;
    for (const auto& child : p->childList()) {
        if (kept.find(xb::upperUtf8(child->className())) != std::string::npos)
            continue;
        child->hide();
        // Destroyed as it leaves: a part only taken off the list would keep its widget inside the
        // parent's, which frees it a second time when the parent goes.
        child->destroy();
        p->delChild(child);
    }
}

void ZemDelStaticChild(const Value& group, const Value& del, const Value& obj)
{
    auto g = partOf(group);
    if (!g)
        return;
    bool clear = del.toBool();
    // offset_y is compared with the group's height: a group 300 high is emptied once the offset
    // reaches 250. A true del empties it regardless.
    if (xb::readMember(group, "offset_y").toNum() >= g->currentSize().h - 50)
        clear = true;
    if (!clear)
        return;
    // The offset starts again at 5, matching the group that is emptied next.
    g->setMember("offset_y", Value(5));
    DelChildList(group);
    g->invalidateRect();
    if (auto o = partOf(obj))
        o->invalidateRect();
}

bool IsChildfrom(const Value& obj, const Value& part)
{
    auto target = partOf(obj);
    if (!target)
        return false;
    // The search goes depth first through ChildList, so for a plain dialog it starts in the
    // drawing area. The part itself is not compared, only what lies below it, and a branch ends
    // where the list is empty.
    Value children = ChildList(part);
    for (const Value& c : children.asArray().items) {
        auto child = partOf(c);
        // A target with a name number matches any child with the same number, even if it is
        // another object; without one, only the very same object counts.
        bool same = target->name() != 0 ? child->name() == target->name() : child == target;
        if (same || IsChildfrom(obj, c))
            return true;
    }
    return false;
}

void ZemChangeInsert()
{
    // The mode is flipped before the hook runs, so that the browses can show the new state.
    xb::xbp::setReadInsert(!xb::xbp::readInsert());
    // The browse class updates the insert indicator of every registered browse.
    upcalls::browsesInsertMode();
}

Value ZemGetEdit_N_buffer(const Value& control, const Value& buffer)
{
    // Without a buffer the control's own edit buffer is read. A number is returned as it is, while
    // other values are converted from their text.
    Value text = buffer.isNil() ? xb::sendMethod(control, "editBuffer") : buffer;
    if (text.isNumeric())
        return text;
    return xb::editBufferNumber(text.toStr());
}

bool InUnique(const Value& value, const Value& alias, const Value& message, const Value& onlyOne,
              const Value& index, const Value& emptyAllowed)
{
    OXA_PROC("INUNIQUE");
    const bool empty = xb::isEmptyValue(value);
    // An empty value is decided by emptyAllowed alone, without a search and without a message.
    if (empty)
        return emptyAllowed.toBool();

    bool unique = false;
    {
        // The inner block ends the search completely before any message appears: position restores
        // order and record while the searched area is still selected, and only then is the
        // caller's area selected again. Selecting it earlier would move the record pointer of the
        // wrong table.
        const int previous = dbe::Select();
        const bool named = alias.isString() && !xb::alltrim(alias.asStr()).empty();
        if (named && dbe::Select(alias.asStr()) > 0)
            dbe::DbSelectArea(alias.asStr());
        // A named alias that is not open leaves no area to search, and the value counts as not
        // unique. Without a name the current area is searched.
        dbe::WorkArea* wa = named && dbe::Select(alias.asStr()) == 0 ? nullptr : dbe::current();
        if (wa) {
            AreaPosition position(*wa);
            position.switchOrder(orderNumber(*wa, index));
            // The record number is read before the seek moves the pointer; it identifies the
            // record being edited.
            unique = seekUnique(*wa, value, onlyOne.toBool(), dbe::RecNo());
        }
        dbe::DbSelectArea(previous);
    }
    if (!unique)
        if (int n = messageOf(message))
            Mess(Value(n));
    return unique;
}

void ZemSetShortcut(const Value& key, const Value& mask, const Value& action)
{
    upcalls::maskShortcut(key, mask, action);
}

Value ZemGetMaxScreenSize() { return ZemDef().get(ZD::ScreenMaxSize); }

void ZemSetMaxScreenSize(const Value& size) { ZemDef().set(ZD::ScreenMaxSize, size); }

Value ZemgetBAckClr() { return ZemDef().get(ZD::BackClr); }

// The colour is stored in converted form, so ZemgetBAckClr returns the colour value rather than
// the argument given here.
void ZemSetBAckClr(const Value& rgb) { ZemDef().set(ZD::BackClr, xb::xbp::GraMakeRGBColor(rgb)); }

// A bar's combo box stands by its entry field: its list hangs below it less this overlap.
constexpr int kBarListCorrection = 2;
// A check box sits this much higher than the buttons beside it.
constexpr int kBarCheckRaised = 4;

int TbSetIcon(const Value&, int y, const Value& controls)
{
    if (!controls.isArray())
        return y;
    for (const Value& v : controls.asArray().items) {
        auto p = xb::xbp::partFromValue(v);
        if (!p)
            continue;
        // Only the vertical position changes; each control keeps its x.
        xb::xbp::XbPoint pos = p->currentPos();
        pos.y = y;
        const std::string cls = xb::upperUtf8(p->className());
        if (cls == "XBPCOMBOBOX") {
            auto combo = std::static_pointer_cast<xb::xbp::XbpComboBox>(p);
            auto list = std::dynamic_pointer_cast<xb::xbp::XbpPart>(combo->listPart());
            // The position of a combo box includes its list, so it is lowered by the list height
            // less the overlap. With y 10 and a list 100 high, it is set to -88.
            pos.y -= (list ? list->currentSize().h : 0) - kBarListCorrection;
        } else if (cls == "XBPCHKBOX" || cls == "XBPCHECKBOX") {
            pos.y += kBarCheckRaised;
        }
        p->setPos(pos);
    }
    return y;
}

namespace {

// These wrappers adapt the functions to the registry's argument list; those without a result
// return NIL.
Value fnCenterPos(Args a) { return CenterPos(arg(a, 0), arg(a, 1)); }
Value fnChildList(Args a) { return ChildList(arg(a, 0)); }
Value fnDelChildList(Args a)
{
    DelChildList(arg(a, 0));
    return Value();
}
Value fnZemDelStaticChild(Args a)
{
    ZemDelStaticChild(arg(a, 0), arg(a, 1), arg(a, 2));
    return Value();
}
Value fnIsChildfrom(Args a) { return Value(IsChildfrom(arg(a, 0), arg(a, 1))); }
Value fnZemChangeInsert(Args)
{
    ZemChangeInsert();
    return Value();
}
Value fnZemGetEdit_N_buffer(Args a) { return ZemGetEdit_N_buffer(arg(a, 0), arg(a, 1)); }
Value fnInUnique(Args a)
{
    return Value(InUnique(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5)));
}
Value fnZemSetShortcut(Args a)
{
    ZemSetShortcut(arg(a, 0), arg(a, 1), arg(a, 2));
    return Value();
}
Value fnZemGetMaxScreenSize(Args) { return ZemGetMaxScreenSize(); }
Value fnZemSetMaxScreenSize(Args a)
{
    ZemSetMaxScreenSize(arg(a, 0));
    return Value();
}
Value fnZemgetBAckClr(Args) { return ZemgetBAckClr(); }
Value fnZemSetBAckClr(Args a)
{
    ZemSetBAckClr(arg(a, 0));
    return Value();
}

}  // namespace

// The names become callable from stored texts only after this has run. TbSetIcon is not registered
// here.
void registerWindowHelperFunctions()
{
    xb::registerFunction("CenterPos", fnCenterPos);
    xb::registerFunction("ChildList", fnChildList);
    xb::registerFunction("DelChildList", fnDelChildList);
    xb::registerFunction("ZemDelStaticChild", fnZemDelStaticChild);
    xb::registerFunction("IsChildfrom", fnIsChildfrom);
    xb::registerFunction("ZemChangeInsert", fnZemChangeInsert);
    xb::registerFunction("ZemGetEdit_N_buffer", fnZemGetEdit_N_buffer);
    xb::registerFunction("InUnique", fnInUnique);
    xb::registerFunction("ZemSetShortcut", fnZemSetShortcut);
    xb::registerFunction("ZemGetMaxScreenSize", fnZemGetMaxScreenSize);
    xb::registerFunction("ZemSetMaxScreenSize", fnZemSetMaxScreenSize);
    xb::registerFunction("ZemgetBAckClr", fnZemgetBAckClr);
    xb::registerFunction("ZemSetBAckClr", fnZemSetBAckClr);
}

}  // namespace zem
