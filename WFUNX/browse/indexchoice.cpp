// Choosing the browse's index: by description or position of a search definition, ascending or
// descending reading, and the user's start index.
#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/userdef.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/tools/files.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;

namespace {

// Switches the order a list is read in and keeps the window's title, index box and status row in
// step with it. TbGenIndexArr turns search definitions into blocks in TBIndexArr, so it has to run
// before TBSetIndex can do anything. TBSetIndex looks a definition up by its text and evaluates a
// block, which leads to TbColSetIndex, where the order is really changed. TbSetDecend alters only
// the reading direction of the order in focus. The start index lives in three members, filled from
// the current order or emptied together with the user's stored record.
constexpr int kBitmapDescending = 22;
constexpr int kBitmapAscending = 23;
constexpr int kIndexColour = 1;

}  // namespace

// The index box's edit text, and setting it.
std::string XbpZemBrowse::indexBoxText() const
{
    const Value box = m(TB::TBComboIndex);
    Value text;
    // The box is asked for its edit buffer first; its XbpSle member is the fallback, and a result
    // that is no string counts as empty text.
    if (!callIfHas(box, "editBuffer", {}, &text))
        text = sendTo(memberOf(box, "XbpSle"), "getData");
    return text.isString() ? text.asStr() : std::string();
}

void XbpZemBrowse::setIndexBoxText(const std::string& text)
{
    const Value box = m(TB::TBComboIndex);
    if (!callIfHas(box, "setEditBuffer", {Value(text)}))
        sendTo(memberOf(box, "XbpSle"), "setData", {Value(text)});
}

// Drops the index box's "(temp)" item (always the last one).
void XbpZemBrowse::dropTempItem()
{
    const Value box = m(TB::TBComboIndex);
    const int n = int(sendTo(box, "numItems").toNum());
    // Items count from 1, so the number of items is also the position of the last one; an empty
    // box is left alone.
    if (n > 0 && sendTo(box, "getItem", {Value(n)}).toStr().find("(temp)") != std::string::npos)
        sendTo(box, "delItem", {Value(n)});
}

// The table's own index file again, in place of every open order (a temporary one included).
void XbpZemBrowse::reopenOwnIndex(bool withExtDir)
{
    InAlias in(alias());
    if (!in.area() || !m(TB::TBSearchFile).isString())
        return;
    std::string file = m(TB::TBSearchFile).asStr();
    // The directory is put in front of the name as it stands, with no separator added.
    if (withExtDir && m(TB::TBfileExtdir).toBool())
        file = ZemDef().getStr(ZD::UserExtDir) + file;
    dbe::OrderLayer& l = dbe::OrderLayer::ensure(*in.area());
    // The open bags go before the file is looked for: with an empty path or no such file, the
    // table is left without an order.
    l.clearBags();
    const std::string path = GenFname(file, m(TB::TbFileSub), Value("I"));
    if (!path.empty() && xb::fileExists(path))
        l.addBag(*in.area(), path);
}

// Positions count from 1, and 0 means not found yet, which also keeps the second loop from running
// after an exact hit. With "NAME, ORT" first and "NAME" second, "name" gives 2 but "nam" gives 1.
// An empty description fits as the beginning of any text, so without an exact hit it takes the
// first definition.
void XbpZemBrowse::TBSetIndex(const Value& description, const Value& allCases, const Value& quick)
{
    const Value defs = m(TB::SearchArr);
    if (!defs.isArray())
        return;
    const std::string wanted = trimmedUpper(description);
    // An exact description first: a shorter one must not lose to a longer one sorted before it.
    size_t position = 0;
    for (size_t i = 0; i < defs.arrayLen() && !position; ++i)
        if (xb::upperUtf8(xb::readMember(defs[i], "Bezeichnung").toStr()) == wanted)
            position = i + 1;
    for (size_t i = 0; i < defs.arrayLen() && !position; ++i)
        if (xb::upperUtf8(xb::readMember(defs[i], "Bezeichnung").toStr()).starts_with(wanted))
            position = i + 1;
    const Value blocks = m(TB::TBIndexArr);
    if (!position || !blocks.isArray() || blocks.arrayLen() < position)
        return;
    xb::evalBlockWith(blocks[position - 1], Value(self()), Value(allCases.toBool()), Value(quick.toBool()));
    TbWildseekOff();
}

void XbpZemBrowse::TbGenIndexArr()
{
    if (!m(TB::TBIndexArr).isArray())
        m(TB::TBIndexArr) = Value::array();
    const Value defs = m(TB::SearchArr);
    if (!defs.isArray())
        return;
    XbpZemBrowse* b = this;
    for (size_t i = 0; i < defs.arrayLen(); ++i) {
        if (trimmedUpper(xb::readMember(defs[i], "SearchTyp")) != "I")
            continue;
        const int position = int(i) + 1;
        // The browse owns its index list, so the blocks never outlive it.
        m(TB::TBIndexArr).asArray().items.push_back(Value(xb::makeBlock(
            [b, position](Args a) {
                b->TbColSetIndex(position, arg(a, 1), arg(a, 2));
                return Value();
            },
            "{|o, lAll, lQuick| o:TbColSetIndex(" + std::to_string(position) + ", lAll, lQuick)}")));
    }
}

void XbpZemBrowse::TbColSetIndex(int position, const Value& allCases, const Value&)
{
    const Value window = m(TB::DialogObj);
    // The record is noted before the orders are touched, so that the list can return to it in the
    // new order.
    uint32_t startRec = 0;
    {
        InAlias in(alias());
        if (in.area())
            startRec = in.area()->recNo();
    }
    // ZemEndWait at the end ends this wait, so the conditions below are nested instead of
    // returning early.
    ZemDef().ZemStartWait(window);
    const Value defs = m(TB::SearchArr);
    const Value def = defs.isArray() && position >= 1 && size_t(position) <= defs.arrayLen() ? defs[size_t(position - 1)]
                                                                                             : Value();
    const Value title = xb::readMember(def, "Bezeichnung");
    const Value current = memberOf(window, "IndexTitle");
    // Choosing the title already shown does nothing unless allCases is set. IndexTitle must
    // already be a string, even with allCases: openListWindow sets it to "" before it calls
    // TBSetIndex.
    if (!def.isNil() && title.isString() && current.isString() &&
        (title.asStr() != current.asStr() || allCases.toBool())) {
        // This has to come before orderByName below, as it replaces the bags in which the order is
        // looked up.
        if (m(TB::TBSearchFile).isString() && m(TB::TBDbe).isNil())
            reopenOwnIndex(true);
        m(TB::TBSwitchHeaderLastINdex) = Value();
        {
            InAlias in(alias());
            if (dbe::WorkArea* wa = in.area()) {
                dbe::OrderLayer& l = dbe::OrderLayer::ensure(*wa);
                l.setFocus(*wa, l.orderByName(xb::trimBlanks(xb::readMember(def, "Index").toStr())));
                // The scope follows the focus, so that it meets the newly chosen order.
                applyScope(l);
            }
        }
        if (m(TB::TBComboIndex).isObject()) {
            dropTempItem();
            setIndexBoxText(title.asStr());
        }
        const Value field = memberOf(window, "ZemStatusRowIndex");
        if (field.isObject()) {
            sendTo(field, "setColorFG", {Value(kIndexColour)});
            sendTo(field, "setCaption", {title});
        }
        m(TB::TbSearchGetFunktion) = Value(xb::trimBlanks(xb::readMember(def, "Funktion").toStr()));
        {
            InAlias in(alias());
            if (dbe::WorkArea* wa = in.area()) {
                wa->goTo(startRec);
                // If the noted record leaves the area at its end, the list starts at the first row
                // of the new order instead.
                if (wa->eof())
                    wa->goTop();
            }
        }
        refreshStable();
        // The next call compares its title with this one, so it is stored only after the switch is
        // done.
        if (window.isObject())
            window.asObject()->setMember("IndexTitle", title);
        TbCheckNumCol();
        sendTo(m(TB::TBSearchget), "clear");
    }
    ZemDef().ZemEndWait(window);
}

// Arguments left NIL fall back to the browse's own button and its current direction, so a call
// without any applies the present state again.
void XbpZemBrowse::TbSetDecend(const Value& buttonArg, const Value& descendingArg, const Value& refresh)
{
    if (m(TB::TbAlias).isNil())
        return;
    const Value button = buttonArg.isNil() ? m(TB::TbDescendpush) : buttonArg;
    const bool descending = descendingArg.isNil() ? m(TB::TbDescend).toBool() : descendingArg.toBool();
    {
        InAlias in(alias());
        // Without an order in focus, only the button and the remembered direction change.
        if (dbe::OrderLayer* l = in.orders(); l && l->focus() > 0)
            l->setDescending(l->focus(), descending);
    }
    if (button.isObject()) {
        sendTo(button, "setCaption", {Value(descending ? kBitmapDescending : kBitmapAscending)});
        button.asObject()->setMember("toolTipText", Value(descending ? "Absteigend" : "Aufsteigend"));
        // The button keeps this block: it holds neither the button nor the browse, or both would outlive
        // their window.
        const std::weak_ptr<xb::Object> me = shared_from_this(), pushed = button.asObject();
        // The block holds the opposite of the direction just set, and each call puts a new block
        // in its place: after a call with true, a click sends false, and the next click sends
        // true.
        button.asObject()->setMember("activate", Value(xb::makeBlock([me, pushed, descending](Args) {
            const auto b = me.lock();
            const auto p = pushed.lock();
            return b && p ? sendTo(Value(b), "TbSetDecend", {Value(p), Value(!descending)}) : Value();
        })));
    }
    m(TB::TbDescend) = Value(descending);
    // A refresh left NIL counts as yes; only an explicit false value leaves the redisplay to the
    // caller.
    if (refresh.isNil() || refresh.toBool())
        refreshStable();
}

void XbpZemBrowse::TBSetStdIndex()
{
    InAlias in(alias());
    dbe::OrderLayer* l = in.orders();
    const int focus = l ? l->focus() : 0;
    // A focus of 0 means no order, which is stored as an empty name and, below, an empty key
    // expression.
    m(TB::TbStdIndex) = Value(focus ? l->orderName(focus) : std::string());
    // Without an index box, TbStdName keeps its former value.
    if (m(TB::TBComboIndex).isObject())
        m(TB::TbStdName) = Value(indexBoxText());
    m(TB::TbStdDef) = Value(focus ? l->keyText(focus) : std::string());
}

void XbpZemBrowse::TBResetStdIndex()
{
    // The members are emptied first, so the open browse forgets its start index even when no
    // stored record is found or locked.
    for (TB member : {TB::TbStdIndex, TB::TbStdName, TB::TbStdDef})
        m(member) = Value("");
    const Value mask = memberOf(m(TB::DialogObj), "ZemMaske");
    if (!mask.isString())
        return;
    UserDefArea ud;
    if (!ud.seek(ud.windowKey(mask.asStr())))
        return;
    const Value area(ud.alias());
    // Without the lock, the stored record stays as it is.
    if (!NeRLock(area))
        return;
    for (const char* field : {"TBSTDINDEX", "TBSTDNAME", "TBSTDDEF"})
        ud.put(field, Value(""));
    NeCommitOrLog(area, "Standardindex nicht zurückgesetzt");
    // The lock is released only after the commit, and also when that was merely logged as failed.
    NeUnlock(area);
}

void XbpZemBrowse::addIndexMethods(xb::ClassTable<XbpZemBrowse>& c)
{
    // Callers reach these methods by name, as the direction button does with "TbSetDecend", so a
    // changed name here must be changed there too.
    c.method("TBSetIndex", [](XbpZemBrowse& b, Args a) { b.TBSetIndex(arg(a, 0), arg(a, 1), arg(a, 2)); return Value(); })
        .method("TbColSetIndex", [](XbpZemBrowse& b, Args a) {
            b.TbColSetIndex(int(arg(a, 0).toNum()), arg(a, 1), arg(a, 2));
            return Value();
        })
        .method("TbGenIndexArr", [](XbpZemBrowse& b, Args) { b.TbGenIndexArr(); return Value(); })
        .method("TbSetDecend", [](XbpZemBrowse& b, Args a) { b.TbSetDecend(arg(a, 0), arg(a, 1), arg(a, 2)); return Value(); })
        .method("TBSetStdIndex", [](XbpZemBrowse& b, Args) { b.TBSetStdIndex(); return Value(); })
        .method("TBResetStdIndex", [](XbpZemBrowse& b, Args) { b.TBResetStdIndex(); return Value(); });
}

}  // namespace zem
