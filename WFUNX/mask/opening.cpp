#include "WFUNX/mask/opening.h"

#include "WFUNX/mask/dispmess.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/tabpages.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/userdef.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/collation.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/menu.h"
#include "platform/xbp/placement.h"

#include <cmath>

namespace zem {

namespace dbe = xb::dbe;
using xb::arg;
using xb::xbp::XbPoint;
using xb::xbp::XbSize;

namespace {

constexpr double kDefaultScreenW = 600;
constexpr double kDefaultScreenH = 400;
constexpr int kDefaultPos = 25;

bool flag(const Value& v, bool dflt) { return v.isLogical() ? v.asBool() : dflt; }
std::string trimmed(const Value& v) { return std::string(xb::alltrim(v.toStr())); }

bool isPair(const Value& v) { return v.isArray() && v.arrayLen() >= 2; }
XbPoint pointOf(const Value& v) { return {int(v[0].toNum()), int(v[1].toNum())}; }
XbSize sizeOf(const Value& v) { return {int(v[0].toNum()), int(v[1].toNum())}; }

Value usableScreen()
{
    Value s = ZemGetMaxScreenSize();
    return isPair(s) ? s : Value::array({Value(kDefaultScreenW), Value(kDefaultScreenH)});
}

// What the profile record gives the opening besides the geometry.
struct Profile {
    StoredGeometry geometry;
    bool made = false;  // a record was read or appended: the close may save
    Value shortcuts = Value::array();
    std::string lastTitle;
    double record = 0;
    std::string index;
    std::string indexTitle;
    Value indexDef;
    Value columns = Value("");
    Value font = Value(0), fontSize = Value(0), fontBold = Value(false), fontItalic = Value(false);
    bool descending = false;
};

void readRecord(UserDefArea& ud, bool owned, Profile& p)
{
    p.geometry = {true, ud.get("AX").toNum(), ud.get("AY").toNum(), ud.get("PX").toNum(), ud.get("PY").toNum(),
                  ud.text("FIX") == "J"};
    p.shortcuts = MemotoA(ud.get("SHORTCUT").toStr());
    if (!p.shortcuts.isArray())
        p.shortcuts = Value::array();
    p.lastTitle = ud.text("TITEL");
    if (!owned) {
        p.record = ud.get("RECORD").toNum();
        p.index = xb::upperUtf8(ud.text("INDEX"));
        p.indexTitle = ud.text("INDEXTITEL");
    }
    // The user's standard index of this mask wins over the order stored at the last close.
    if (!ud.text("TBSTDINDEX").empty()) {
        p.index = xb::upperUtf8(ud.text("TBSTDINDEX"));
        p.indexTitle = ud.text("TBSTDNAME");
        p.indexDef = Value(xb::upperUtf8(ud.text("TBSTDDEF")));
    }
}

// A first opening of the profile by this user: a record with the default geometry.
bool appendRecord(UserDefArea& ud, const std::string& profile, const Value& screen)
{
    const Value alias(ud.alias());
    ud.select();
    if (!NeAppend(alias, Value(), Value(), Value(false), Value(false)))
        return false;
    ud.put("USER", ZemDef().get(ZD::User));
    ud.put("PROFIL", Value(profile));
    NeCommitOrLog(alias, "Fensterprofil nicht gespeichert");
    ud.put("AX", Value(std::trunc(screen[0].toNum() / 2)));
    ud.put("AY", Value(std::trunc(screen[1].toNum() / 2)));
    ud.put("PX", Value(kDefaultPos));
    ud.put("PY", Value(kDefaultPos));
    NeCommitOrLog(alias, "Fensterprofil nicht gespeichert");
    NeUnlock(alias);
    return true;
}

void readBrowseSettings(UserDefArea& ud, Profile& p)
{
    // The font fields count only together with a stored column layout.
    if (ud.get("TBPROFIL").toNum() == 0 || xb::isEmptyValue(ud.get("TBPROFILM")))
        return;
    p.columns = ud.get("TBPROFILM");
    p.font = ud.get("FONT");
    p.fontSize = ud.get("FONTSIZE");
    p.fontBold = ud.get("FONTBOLD");
    p.fontItalic = ud.get("FONTITALIC");
    p.descending = ud.text("DESCEND") == "J";
}

// Steps 5 to 9 of the opening: the profile record read, or made for a first opening.
Profile readProfile(const std::string& name, bool owned, const Value& screen, bool& center)
{
    Profile p;
    UserDefArea ud;
    if (!ud.ok()) {
        center = true;
        return p;
    }
    if (ud.seek(ud.windowKey(name))) {
        readRecord(ud, owned, p);
        p.made = true;
    } else if (appendRecord(ud, name, screen)) {
        p.made = true;
        center = true;
    } else {
        // Not found and not made: the window opens with the default geometry (mended: nothing is
        // read from the blank record at the end of the table).
        center = true;
        return p;
    }
    readBrowseSettings(ud, p);
    return p;
}

// The table of the window goes to the stored record and order.
void restoreTable(const std::string& alias, const Profile& p, bool owned)
{
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    if (!wa)
        return;
    const int previous = dbe::Select();
    dbe::DbSelectArea(alias);
    if (p.record != 0) {
        dbe::DbGoto(uint32_t(p.record));
        if (dbe::Eof())
            dbe::DbGoTop();
    }
    if (!p.index.empty() && !owned && p.index != "TEMP")
        if (auto* layer = dbe::OrderLayer::of(*wa))
            if (int n = layer->orderByName(p.index))
                layer->setFocus(*wa, n);
    dbe::DbSelectArea(previous);
}

void buildMenus(XbpZemDialog& d, const Value& menu)
{
    auto build = [&d](const Value& number) {
        std::vector<Value> args(9);
        args[0] = Value(d.menuBar());
        args[1] = number;
        args[8] = Value(d.self());
        xb::callIfRegistered("MenuCreate", xb::Args(args));
    };
    if (menu.isArray()) {
        for (const Value& number : menu.asArray().items)
            if (!number.isNil())
                build(number);
    } else if (!menu.isNil()) {
        build(menu);
    }
}

}  // namespace

GuiOpen GuiOpen::fromArgs(xb::Args a)
{
    GuiOpen o;
    o.titel = arg(a, 0), o.task = arg(a, 1), o.disp = arg(a, 2), o.profil = arg(a, 3), o.pobj = arg(a, 4);
    o.menu = arg(a, 5), o.fenster = arg(a, 6), o.ualias = arg(a, 7), o.center = arg(a, 8), o.helpobj = arg(a, 9);
    o.statASize = arg(a, 10), o.statPos = arg(a, 11), o.wait = arg(a, 13), o.gotoRecord = arg(a, 14);
    return o;
}

OpeningGeometry ZemOpeningGeometry(const Value& screenArg, const StoredGeometry& stored, bool center,
                                   const Value& statASize, const Value& statPos)
{
    const Value screen = isPair(screenArg) ? screenArg : Value::array({Value(kDefaultScreenW), Value(kDefaultScreenH)});
    const double screenW = screen[0].toNum(), screenH = screen[1].toNum();
    double w = std::trunc(screenW / 2), h = std::trunc(screenH / 2), x = kDefaultPos, y = kDefaultPos;
    if (stored.found)
        w = stored.ax, h = stored.ay, x = stored.px, y = stored.py;
    if (!stored.fixed) {
        // A very low window keeps its y (it may sit at the bottom edge); the height is never corrected.
        if (!(stored.found && stored.ay <= 25) && y > screenH - 50)
            y = kDefaultPos;
        if (x > screenW - 25)
            x = kDefaultPos;
        if (w < 25)
            w = screenW - 25;
    }
    OpeningGeometry g;
    const Value own = Value::array({Value(w), Value(h)});
    const Value size = isPair(statASize) ? statASize : own;
    g.size = sizeOf(size);
    if (center && !stored.fixed)
        g.pos = pointOf(isPair(statPos) ? statPos : CenterPos(size, screen));
    else
        g.pos = isPair(statPos) && !stored.fixed ? pointOf(statPos) : XbPoint{int(x), int(y)};
    return g;
}

std::shared_ptr<XbpZemDialog> GuiStdOPen(const GuiOpen& a)
{
    OXA_PROC("GUISTDOPEN");
    const Value screen = usableScreen();
    const bool wait = flag(a.wait, true);
    if (wait)
        ZemDef().ZemStartWait();

    const std::string name = xb::upperUtf8(a.profil.toStr());
    const bool owned = a.pobj.isObject();
    // Record masks ("551M") and message boxes ("PM87") never restore a record or an order.
    const bool restore = flag(a.gotoRecord, true) && name.find('M') == std::string::npos;
    bool center = flag(a.center, false);
    const Profile p = readProfile(name, owned, screen, center);
    const OpeningGeometry g = ZemOpeningGeometry(screen, p.geometry, center, a.statASize, a.statPos);

    auto d = std::make_shared<XbpZemDialog>();
    xb::xbp::PartRef owner, parent = xb::xbp::appDesktop();
    if (owned) {
        owner = std::dynamic_pointer_cast<xb::xbp::XbpPart>(a.pobj.asObject());
        if (owner && a.helpobj.isNil() && owner->parent())
            parent = owner->parent();
    } else if (ZemDef().getBool(ZD::ZemTEstWindow)) {
        owner = std::dynamic_pointer_cast<xb::xbp::XbpPart>(xb::xbp::appWindow());
    }
    // A window of another window (a record mask, lines, a sub-list, a lookup) opens beside it, not over
    // it: shown once it is marked so, and not where the caller or a fixed profile puts it.
    // Windows of the main window (the parameter pages) are no line windows: they keep their own places.
    const Value root = ZemDef().get(ZD::ZemMainDialog);
    const bool ofRoot = owned && root.isObject() && a.pobj.asObject() == root.asObject();
    const bool beside = owned && owner && !ofRoot && owner != xb::xbp::appWindow() && !p.geometry.fixed &&
                        !isPair(a.statPos) && !flag(a.center, false);
    const bool show = flag(a.disp, false);
    d->configure(parent, owner, g.pos, g.size, Value(), show && !beside);
    d->setHasProfile(p.made);

    Value fixedSize = a.statASize;
    if (p.geometry.fixed) {
        fixedSize = xb::xbp::sizeValue(g.size);
        // A fixed window cannot be moved: every move puts it back.
        const XbPoint at = g.pos;
        d->setSlot("move", [at](const Value&, const Value&, xb::xbp::XbpPart& self) {
            self.setPos(at);
            return Value();
        });
    }
    if (isPair(fixedSize)) {
        d->maxSize = d->minSize = sizeOf(fixedSize);
        d->maxButton = false;
    }

    d->taskList = flag(a.task, true);
    d->m(ZM::ObjAlias) = a.ualias;
    d->m(ZM::ZemMaske) = Value(name);
    d->m(ZM::RootObject) = a.pobj;
    d->m(ZM::ZemTbdescend) = Value(p.descending);
    d->m(ZM::ZEMLAstCols) = p.columns;
    d->m(ZM::Zemtbfont) = p.font;
    d->m(ZM::ZemtbfontSize) = p.fontSize;
    d->m(ZM::ZemtbfontBold) = p.fontBold;
    d->m(ZM::ZemtbfontItalic) = p.fontItalic;
    d->m(ZM::ZEMShortcuts) = p.shortcuts;
    d->m(ZM::ZemHelpobj) = a.helpobj;

    const std::string title = trimmed(a.titel);
    d->setName(ZemDef().GetXbpId());
    d->m(ZM::MainTitle) = Value(title);
    d->m(ZM::IndexTitle) = Value(p.indexTitle);
    d->m(ZM::Indexscope) = Value(owned);
    // A temporary sort order is rebuilt by the browse from the standard index's key; "TEMP" stored
    // only as the last order has no key to rebuild from.
    d->m(ZM::IndexDef) = p.index == "TEMP" ? p.indexDef : Value("");
    d->title = title.empty() ? p.lastTitle : title;

    if (restore && a.ualias.isString())
        restoreTable(trimmed(a.ualias), p, owned);

    if (a.modal)
        d->setModalState(xb::xbe::MODALSTATE_APPLICATION);
    d->create();
    if (beside)
        xb::xbp::markBesideOwner(*d);
    if (Value clr = ZemgetBAckClr(); clr.isNumeric() && d->drawingArea())
        d->drawingArea()->setColorBG(int(clr.asNum()));
    if (!a.helpobj.isNil())
        d->ZemChangeMainTitle(Value(true));
    buildMenus(*d, a.menu);
    if (flag(a.fenster, false))
        d->ZemMenueAddWindow();
    if (beside && show)
        d->show();

    if (wait)
        ZemDef().ZemEndWait();
    return d;
}

namespace {

Value fnGuiStdOPen(xb::Args a) { return Value(GuiStdOPen(GuiOpen::fromArgs(a))); }
Value fnXbpZemDialog(xb::Args) { return Value(std::make_shared<XbpZemDialog>()); }

}  // namespace

void registerMaskFunctions()
{
    xb::registerFunction("GuiStdOPen", fnGuiStdOPen);
    xb::registerFunction("XbpZemDialog", fnXbpZemDialog);
    registerLayoutFunctions();
    registerTabPageFunctions();
    registerDispMessFunctions();
}

}  // namespace zem
