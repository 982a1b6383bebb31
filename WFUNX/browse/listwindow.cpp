#include "WFUNX/browse/listwindow.h"

#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/getcolumn.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/sizing.h"
#include "WFUNX/mask/statusrow.h"
#include "WFUNX/mask/tabpages.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/lookup.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/modality.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/msgnumbers.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/placement.h"

#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

namespace zem::listwin {

using xb::Args;
namespace xbp = xb::xbp;
namespace dbe = xb::dbe;

namespace {
constexpr double kButtonRow = 55;  // the Save / Undo row above the group, 25 pixels below the top
}  // namespace

// A field of the current row of another work area; NIL when the area is not open.
std::string openTable(const char* table, const char* alias, const char* dir, const char* ext)
{
    if (!NeUse(Value(table), alias ? Value(alias) : Value(), dir ? Value(dir) : Value(), ext ? Value(ext) : Value())) {
        NeUseError();
        return {};
    }
    const std::string opened = dbe::Alias();
    if (NeUseError()) {
        NeUse(Value(), Value(opened));
        return {};
    }
    return opened;
}

// Brings an open registered window to the front; false when none is open under the name.
bool showOpen(const char* mask)
{
    if (!ZemMasken::find(Value(mask)))
        return false;
    if (auto open = xbp::partFromValue(MskGet(Value(mask)))) {
        open->show();
        xbp::setAppFocus(open);
    }
    return true;
}

void positionOpenList(const char* mask, const Value& block)
{
    auto d = XbpZemDialog::of(MskGet(Value(mask)));
    auto b = XbpZemBrowse::of(MskGetTb(Value(mask)));
    if (!d || !b)
        return;
    const std::string alias = d->cargo.isArray() && d->cargo.arrayLen() >= 3 ? d->cargo[2].toStr() : std::string();
    if (block.isBlock()) {
        const int previous = dbe::Select();
        if (dbe::DbSelectArea(alias) > 0) {
            xb::evalBlockWith(block, Value(alias));
            if (dbe::WorkArea* wa = dbe::areaByAlias(alias); wa && wa->eof())
                wa->goTop();
        }
        dbe::DbSelectArea(previous);
        b->refreshAll();
    }
    xbp::setAppFocus(b);
}

// The child mask window of a list window: "Maske " + the owner's title, no menu, no own task entry.
std::shared_ptr<XbpZemDialog> openRecordMask(const Value& owner, const Value& mask, const std::string& alias,
                                             const std::string& title, const std::string& menu)
{
    GuiOpen o;
    auto list = XbpZemDialog::of(owner);
    o.titel = Value(!title.empty() ? title : "Maske " + (list ? list->title : std::string()));
    if (!menu.empty())
        o.menu = Value(menu);
    o.task = Value(false);
    o.disp = Value(false);
    o.profil = mask;
    o.pobj = owner;
    o.fenster = Value(false);
    o.ualias = Value(alias);
    auto d = GuiStdOPen(o);
    const double recno = recNoOf(alias);
    d->cargo = Value::array({Value(recno), Value(recno), Value(alias)});
    return d;
}

// The group box over the whole drawing area of a mask, its rows starting one label height above its frame.
std::shared_ptr<XbpZemStatic> maskGroup(XbpZemDialog& d, const Value& mask, const std::string& alias, double labelColumn)
{
    const xbp::PartRef drawing = d.drawingArea();
    GroupArgs ga;
    ga.owner = Value(drawing);
    ga.x = Value(drawing->currentPos().x);
    ga.y = Value(drawing->currentPos().y);
    ga.lx = Value(drawing->currentSize().w);
    ga.ly = Value(drawing->currentSize().h);
    ga.maske = mask;
    auto grp = GrpStdOPen(ga);
    grp->Proz_X = Value(100);
    grp->ColLenghtxt = Value(labelColumn);
    grp->grpAlias = Value(alias);
    grp->Offset_Y = ZemDef().fs(fs::LabelHeight);
    return grp;
}

// Fits the window to its rows: ZemSizeWindow, then the window grows or shrinks so that its drawing area
// holds the group's rows below the button row (the resize places the group by its percentages).
void fitWindow(XbpZemDialog& d, XbpZemStatic& grp)
{
    ZemSizeWindow(d);
    const xbp::PartRef area = d.drawingArea();
    double width = 0;
    for (const auto& c : grp.childList())
        width = std::max(width, double(c->currentPos().x + c->currentSize().w));
    const double m = ZemDef().fs(fs::Margin).toNum();
    const double rows = grp.Offset_Y.toNum() + ZemDef().fs(fs::LabelHeight).toNum();
    const xbp::XbSize outer = d.currentSize(), inner = area->currentSize();
    // The frame (the window less its drawing area) is never taken as negative.
    const int frameW = std::max(0, outer.w - inner.w), frameH = std::max(0, outer.h - inner.h);
    const int w = int(width + 4 * m) + frameW;
    const int h = int(rows + 2 * m + kButtonRow) + frameH;
    // Wider than the screen, the window scrolls sideways: the scroll bar takes its height below the rows,
    // not from them (they stand from the bottom up, so a lower area would cut the button row at its top).
    const QSize room = xbp::onGuiResult([&d] { return xbp::roomOnScreen(d.widget()); });
    const bool sideways = w > room.width();
    const int bar = sideways ? xbp::onGuiResult([&d] { return xbp::scrollBarHeight(d.widget()); }) : 0;
    d.maxSize = {std::max(d.maxSize.w, w), std::max(d.maxSize.h, h + bar)};
    // Its rows do not wrap: a narrower window would cut the fields at its right edge to nothing, where no
    // click or key reaches them. So it is never made narrower than its rows, also not to fit a small
    // screen (it then keeps its top left corner on the screen).
    d.setMember("minSize",
                xbp::sizeValue({std::max(d.minSize.w, w), sideways ? std::max(d.minSize.h, h) : d.minSize.h}));
    d.applyWindowFlags();
    d.setSize({w, h + bar});
    // A hidden window lays out its drawing area only when shown; the button row is placed before that.
    area->setSize({w - frameW, h - frameH});
    grp.setPosAndSize({int(m), int(m)}, {int(width + 2 * m), int(rows + m)});
}

std::shared_ptr<XbpGetController> controllerOver(const std::shared_ptr<XbpZemDialog>& d)
{
    auto ctrl = std::make_shared<XbpGetController>();
    ctrl->init(d);
    ctrl->create(d);
    return ctrl;
}

void finishRecordMask(const std::shared_ptr<XbpZemDialog>& d, XbpZemStatic& grp, const Value& first,
                      const Value& mask, const Value& rights, const std::string& alias, const Value& browse,
                      const Value& owner)
{
    fitWindow(*d, grp);
    auto ctrl = controllerOver(d);
    if (auto part = xbp::partFromValue(first))
        xbp::setAppFocus(part);
    ZemMskNew(*d, Value(ctrl), Value(true), rights, Value(alias), browse, owner);
    MskSetFirstget(mask, first);
}

void newRowsOwnedByUser(const Value& mask, const std::string& alias)
{
    MskNewFunc(mask, Value(xb::makeBlock(
                         [alias](Args) {
                             putField(alias, "USER", Value(ZemDef().getStr(ZD::UserNr)));
                             return Value();
                         },
                         "{|| (cAlias)->user := ZemDefClass():userNr}")));
}

namespace {

std::string given(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }

// The alias of a list window's table, as its cargo carries it.
std::string cargoAlias(const XbpZemDialog& d)
{
    return d.cargo.isArray() && d.cargo.arrayLen() >= 3 ? d.cargo[2].toStr() : std::string();
}

// The open list window as its hooks see it.
ListWindow windowOf(XbpZemDialog& d)
{
    ListWindow w;
    w.dialog = std::static_pointer_cast<XbpZemDialog>(d.self());
    w.alias = cargoAlias(d);
    w.browse = MskGetTb(Value(d.maske()));
    if (auto b = XbpZemBrowse::of(w.browse))
        w.rights = b->m(TB::TBRights);
    return w;
}

// The rows whose key in the list's order begins with the value.
void scopeToKey(XbpZemBrowse& b, const std::string& alias, const std::string& value)
{
    b.TbSetFilter(Value(xb::makeBlock(
                      [alias, value](Args) {
                          dbe::WorkArea* wa = dbe::areaByAlias(alias);
                          dbe::OrderLayer* orders = wa ? dbe::OrderLayer::of(*wa) : nullptr;
                          return Value(orders && orders->currentKey(*wa).toStr().rfind(value, 0) == 0);
                      },
                      "{|| (cAlias)->(OrdKeyVal()) = '" + value + "'}")),
                  Value(value));
}

// The list's own choose action as the window's select block: it chooses for the field.
Value chooseBlock(const ListDef& def, XbpZemDialog& d, const Value& field)
{
    std::weak_ptr<XbpZemDialog> weak = std::static_pointer_cast<XbpZemDialog>(d.self());
    return Value(xb::makeBlock(
        [weak, choose = def.choose, field](Args) {
            if (auto w = weak.lock())
                choose(windowOf(*w), field);
            return Value();
        },
        "{|| Eval(bChoose, oDlg, oHelp)}"));
}

std::string recordMaskOf(const ListDef& def)
{
    return def.recordMask ? def.recordMask : def.rows ? std::string(def.mask) + "M" : std::string();
}

std::string rightsOf(const ListDef& def, const ListCall& call, bool lookup)
{
    std::string rights;
    if (call.rights.isString())
        rights = call.rights.asStr();
    else if (const std::string key = given(call.rightsKey); !key.empty() && !def.keyFixed)
        rights = GetKeyRights(key, lookup);
    else
        rights = def.rightsKey ? GetKeyRights(def.rightsKey, lookup) : GetAllKeyRights(lookup);
    if (def.withheld)
        std::erase_if(rights, [&](char c) { return std::string_view(def.withheld).find(c) != std::string_view::npos; });
    return rights;
}

// The rows of a fixed scope: the field starts with the value, and a new row gets it.
void scopeTo(XbpZemBrowse& b, const std::string& alias, const std::string& field, const std::string& value)
{
    b.TbSetFilter(Value(xb::makeBlock(
                      [alias, field, value](Args) {
                          return Value(fieldOf(alias, field.c_str()).toStr().rfind(value, 0) == 0);
                      },
                      "{|| (cAlias)->" + field + " = '" + value + "'}")),
                  Value(value));
    b.m(TB::NewRecordfunc) = Value(xb::makeBlock(
        [alias, field, value](Args) {
            putField(alias, field.c_str(), Value(value));
            return Value();
        },
        "{|| (cAlias)->" + field + " := '" + value + "'}"));
}

// The fields of a sub-list's key: one name, or several joined by "+" ("DATAREFNRA+DATAREFNRV").
std::vector<std::string> keyFields(const char* names)
{
    std::vector<std::string> out;
    for (std::string_view rest = names;;) {
        const size_t plus = rest.find('+');
        out.emplace_back(xb::trimBlanks(rest.substr(0, plus)));
        if (plus == std::string_view::npos)
            return out;
        rest.remove_prefix(plus + 1);
    }
}

// The key of the current row of an area: its one field's value, or the texts of its fields joined.
Value keyOf(const std::string& alias, const std::vector<std::string>& fields)
{
    if (fields.size() == 1)
        return fieldOf(alias, fields[0].c_str());
    std::string key;
    for (const std::string& f : fields)
        key += fieldOf(alias, f.c_str()).toStr();
    return Value(key);
}

// A sub-list's rows are those of the parent's current row; each redisplay of the parent scopes them
// again, and a new row belongs to that row.
void followParent(const ListDef& def, XbpZemDialog& d, const std::shared_ptr<XbpZemBrowse>& b,
                  const std::string& alias, const std::string& parentAlias)
{
    const std::vector<std::string> own = keyFields(def.ownField), theirs = keyFields(def.parentField);
    const bool copy = def.copyParentRow;
    const Value parentValue(xb::makeBlock([parentAlias, theirs](Args) { return keyOf(parentAlias, theirs); },
                                          std::string("{|| (cOwner)->(") + def.parentField + ")}"));
    b->TbSetFilter(Value(xb::makeBlock(
                       [alias, parentAlias, own, theirs](Args) {
                           return Value(keyOf(alias, own).toStr() == keyOf(parentAlias, theirs).toStr());
                       },
                       std::string("{|| (cAlias)->(") + def.ownField + ") == (cOwner)->(" + def.parentField + ")}")),
                   parentValue, Value(d.self()));
    const Value newRow(xb::makeBlock(
        [alias, parentAlias, own, theirs, copy](Args) {
            if (copy && dbe::areaByAlias(parentAlias))
                (void)CopyRec(Value(parentAlias), Value(), Value(), Value(alias));  // a refused value is raised
            for (size_t i = 0; i < own.size() && i < theirs.size(); ++i)
                putField(alias, own[i].c_str(), fieldOf(parentAlias, theirs[i].c_str()));
            return Value();
        },
        std::string("{|| ") + (copy ? "CopyRec(cOwner, , , cAlias), " : "") + "(cAlias)->(" + def.ownField +
            ") := (cOwner)->(" + def.parentField + ")}"));
    // Without a record mask the browse makes the new row itself (and opens its first cell).
    if (const std::string recordMask = recordMaskOf(def); !recordMask.empty())
        MskNewFunc(Value(recordMask), newRow);
    else
        b->m(TB::NewRecordfunc) = newRow;
    std::weak_ptr<XbpZemBrowse> weak = b;
    MskSetCodeblock(Value(def.parentMask), Value(xb::makeBlock(
                                               [weak](Args) {
                                                   if (auto br = weak.lock())
                                                       br->TbCheckAcess();
                                                   return Value();
                                               },
                                               "{|| oBrowse:TbCheckAcess()}")),
                    Value(def.mask));
}

// The controls after the last button of the bar: each calls its registered action with the browse,
// the alias and the window; they join the bar's controls, which move with the bar.
void addBarControls(const ListDef& def, XbpZemDialog& d, XbpZemBrowse& b, const std::string& alias)
{
    if (def.bar.empty() || !d.drawingArea())
        return;
    const xbp::PartRef area = d.drawingArea();
    double x = b.m(TB::TBLastPushPos).toNum();
    const int y = area->currentSize().h - bar::RowBelowTop;
    if (!b.m(TB::TBAddArr).isArray())
        b.m(TB::TBAddArr) = Value::array();
    std::weak_ptr<XbpZemDialog> weakD = std::static_pointer_cast<XbpZemDialog>(d.self());
    std::weak_ptr<XbpZemBrowse> weakB = std::static_pointer_cast<XbpZemBrowse>(b.self());
    for (const BarControl& c : def.bar) {
        const std::string action = c.action ? c.action : "";
        const Value run(xb::makeBlock(
            [weakD, weakB, alias, action](Args) {
                auto w = weakD.lock();
                auto br = weakB.lock();
                if (w && br && !action.empty()) {
                    Value args[] = {Value(br), Value(alias), Value(w)};
                    xb::callFunction(action, Args(args));
                }
                return Value();
            },
            "{|| " + action + "(oBrowse, cAlias, oDlg)}"));
        std::shared_ptr<xbp::XbpPart> part;
        if (c.caption) {
            auto box = std::make_shared<XbpchkBox>();
            box->caption = c.caption;
            box->autoSize = true;
            box->configure(area, nullptr, {int(x), y}, {}, {}, true);
            box->create();
            box->setSlot("selected", run);
            part = box;
        } else {
            auto button = std::make_shared<xbp::XbpPushButton>();
            button->caption = Value(c.bitmap);
            button->autoSize = true;
            button->configure(area, nullptr, {int(x), y}, {}, {}, true);
            button->create();
            button->setSlot("activate", run);
            part = button;
        }
        part->setToolTipText(c.tip ? c.tip : "");
        // As the bar's own controls: keys go on to the browse, but for the space that ticks a box.
        const bool box = c.caption != nullptr;
        part->setSlot("keyboard", [weakB, box](const Value& key, const Value&, xbp::XbpPart&) {
            if (box && int(key.toNum()) == xb::xbe::K_SPACE)
                return Value(false);
            if (auto br = weakB.lock())
                br->keyboard(int(key.toNum()));
            return Value(true);
        });
        b.m(TB::TBAddArr).asArray().items.emplace_back(part);
        x += std::max(double(bar::Step), double(part->currentSize().w) + 5);
    }
    b.m(TB::TBLastPushPos) = Value(x);
    b.TbSetIconOrgPos(b.m(TB::TBAddArr));
}

// Closes the list's table and the further ones opened with it.
void closeAll(const std::string& alias, const std::vector<std::string>& further)
{
    for (const std::string& a : further)
        NeUse(Value(), Value(a));
    NeUse(Value(), Value(alias));
}

// The list's own table and its further ones, opened and registered under the browse number, and the
// caller's check over them; Refused, with none of them left open, when one cannot be opened or the check
// refuses.
Opening openTables(const ListDef& def, const ListCall& call, ListWindow& w)
{
    w.alias = openTable(def.table, def.alias, def.dir, def.ext);
    if (w.alias.empty())
        return Opening::Refused;
    if (def.order) {
        dbe::OrdSetFocus(Value(def.order));
        dbe::DbGoTop();
    }
    std::vector<std::string> opened;
    for (const ListTable& t : def.tables) {
        const std::string alias = openTable(t.table, t.alias, t.dir, nullptr);
        if (alias.empty()) {
            closeAll(w.alias, opened);
            w.alias.clear();
            return Opening::Refused;
        }
        if (t.order) {
            dbe::OrdSetFocus(Value(t.order));
            dbe::DbGoTop();
        }
        opened.push_back(alias);
    }
    w.tables = opened;
    dbe::DbSelectArea(w.alias);
    const Opening opening = call.check ? call.check(w) : Opening::Shown;
    if (opening == Opening::Refused) {
        closeAll(w.alias, opened);
        w = ListWindow{};
        return Opening::Refused;
    }
    const Value browse(def.browse);
    if (def.slot)
        MskAliasAdd(browse, Value(w.alias), Value(def.slot));
    for (size_t i = 0; i < opened.size(); ++i)
        if (def.tables[i].slot)
            MskAliasAdd(browse, Value(opened[i]), Value(def.tables[i].slot));
    dbe::DbSelectArea(w.alias);
    return opening;
}

// A list opened without being shown stays so: its browse shows the window when built and at each resize
// of the drawing area (one is still queued from the building).
void keepHidden(XbpZemDialog& d)
{
    d.hide();
    const xbp::PartRef area = d.drawingArea();
    if (!area)
        return;
    const xbp::Callback resize = area->slot("resize");
    std::weak_ptr<XbpZemDialog> weak = std::static_pointer_cast<XbpZemDialog>(d.self());
    area->setSlot("resize", [resize, weak](const Value& from, const Value& to, xbp::XbpPart& self) {
        const Value result = resize.call(from, to, self);
        if (auto w = weak.lock())
            w->hide();
        return result;
    });
}

ListWindow openListWindow(const ListDef& def, const ListCall& call, const Value& lookupField)
{
    ListWindow w;
    // The field the list chooses for: its F1 lookup's, or the one its caller names.
    const Value chooseFor = lookupField.isNil() ? call.lookup : lookupField;
    std::shared_ptr<XbpZemDialog> parent;
    std::string parentAlias;
    if (def.parentMask) {
        parent = XbpZemDialog::of(MskGet(Value(def.parentMask)));
        parentAlias = parent ? cargoAlias(*parent) : std::string();
        if (parentAlias.empty())
            return w;
    }
    const Opening opening = openTables(def, call, w);
    if (opening == Opening::Refused)
        return w;
    const bool hidden = opening == Opening::Hidden;
    const std::string alias = w.alias;
    w.rights = Value(rightsOf(def, call, !chooseFor.isNil()));
    auto owner = parent ? parent : XbpZemDialog::of(call.owner);

    GuiOpen o;
    o.titel = Value(def.title);
    o.task = Value(def.task);
    o.disp = Value(!hidden);
    o.profil = Value(def.mask);
    if (owner)
        o.pobj = Value(owner);
    if (def.menu) {
        std::vector<Value> menus;
        for (std::string_view rest = def.menu;;) {
            const size_t comma = rest.find(',');
            menus.emplace_back(xb::trimBlanks(rest.substr(0, comma)));
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
        o.menu = Value::array(std::move(menus));
    }
    o.fenster = Value(def.windowMenu && !parent);
    o.ualias = Value(alias);
    o.helpobj = chooseFor;
    const bool modal = def.modality == Modality::Application && !hidden;
    o.modal = modal;
    auto d = GuiStdOPen(o);
    w.dialog = d;
    const double recno = recNoOf(alias);
    d->cargo = Value::array({Value(recno), Value(recno), Value(alias)});
    if (def.statusRow)
        ZemGenStatusRow(*d, Value(def.browse));
    if (def.seekAdvice)
        d->m(ZM::Zemseekadvice) = Value(true);
    if (def.tasks)
        d->m(ZM::ZemAufgaben) = Value(true);
    if (def.word)
        d->m(ZM::ZemWordApplication) = Value(true);
    // The profile's order wins over the list's own.
    const bool ownOrder = def.index && xb::trimBlanks(d->m(ZM::IndexTitle).toStr()).empty();
    // A hidden list holds nobody: its caller runs it and closes it.
    const Value caller = def.modality == Modality::Caller && lookupField.isNil() && !hidden ? call.caller : Value();
    std::vector<std::string> aliases{alias};
    aliases.insert(aliases.end(), w.tables.begin(), w.tables.end());
    d->setSlot("close", listCloseBlock(*d, aliases, def.browse, def.afterClose, caller, def.atClose, modal,
                                       call.closed));
    // A list opened for a lookup is there to choose from: its cells are not edited.
    const bool cells = def.editing != Editing::Mask && chooseFor.isNil();
    if (cells && def.editing == Editing::ListedCells) {
        std::vector<Value> listed;
        for (const char* f : def.cells)
            if (f)
                listed.emplace_back(f);
        d->setMember("ZemPossibleGets", Value::array(std::move(listed)));
    }
    if (def.ownColumns)
        d->m(ZM::ZEMLAstCols) = Value();
    ZemMskNew(*d, Value(), Value(), Value(), Value(), Value(), owner ? Value(owner) : Value());
    if (call.beforeBrowse)
        call.beforeBrowse(w);

    TbNewArgs t;
    t.tbProNr = Value(def.browse);
    t.alias = Value(alias);
    t.file = Value(def.file ? def.file : def.table);
    const std::string recordMask = recordMaskOf(def);
    if (!recordMask.empty())
        t.maske = Value(recordMask);
    t.rights = w.rights;
    if (cells)
        t.get = Value(true);
    if (def.dictKind)
        t.sub = Value(def.dictKind);
    if (def.searchFile)
        t.tbSearch = Value(def.searchFile);
    if (def.marks)
        t.selectArr = Value::array();
    if (!def.history)
        t.track = t.deleHistory = Value(false);
    w.browse = ZemTbNew(*d, t);
    auto b = XbpZemBrowse::of(w.browse);
    if (!b)
        return w;
    if (ownOrder) {
        d->m(ZM::IndexTitle) = Value("");
        b->TBSetIndex(Value(def.index), Value(true));
    }
    if (def.scopeField && def.scopeValue)
        scopeTo(*b, alias, def.scopeField, def.scopeValue);
    if (def.scopeKey)
        scopeToKey(*b, alias, def.scopeKey(alias));
    if (def.choose)
        d->m(ZM::ZemSelectFunc) = chooseBlock(def, *d, chooseFor);
    if (cells) {
        b->cursorMode = xb::xbe::BRW_CURSOR_CELL;
        b->setSlot("itemSelected", Value());
    }
    if (cells && def.editing == Editing::Cells)
        for (int i = 1; i <= b->colCount(); ++i)
            b->TbBindCell(Value(b->getColumn(i)));
    if (cells && def.uniqueField)
        for (int i = 1; i <= b->colCount(); ++i)
            if (auto gc = std::dynamic_pointer_cast<XbpGetColumn>(b->getColumn(i));
                gc && gc->editor() && xb::upperUtf8(xb::trimBlanks(gc->orgItem.toStr())) == xb::upperUtf8(def.uniqueField))
                gc->editor()->setMember("postBlock", uniqueKeyCheck(alias, def.uniqueTag, def.uniqueField));
    b->TbMskSetTb(Value(def.mask));
    if (def.rows)
        buildListMask(def, Value(d), w.browse, Value(recordMask), Value(alias), w.rights);
    if (parent)
        followParent(def, *d, b, alias, parentAlias);
    addBarControls(def, *d, *b, alias);
    if (call.between)
        call.between(w);
    if (hidden) {
        keepHidden(*d);
        return w;
    }
    b->TBShowAtStart();
    if (!caller.isNil())
        MskModal(caller);
    return w;
}

}  // namespace

Value listCloseBlock(XbpZemDialog& d, const std::vector<std::string>& aliases, int browse, const char* afterClose,
                     const Value& caller, const std::function<void(const ListWindow&)>& atClose, bool modal,
                     const std::function<void()>& closed)
{
    const std::string after = afterClose ? afterClose : "";
    const std::string callerName = caller.isString() ? caller.asStr() : "";
    std::string listed;
    for (const std::string& a : aliases)
        listed += (listed.empty() ? "'" : ", '") + a + "'";
    return ZemWindowBlock(d,
                          std::string("{|| ") + (atClose ? "Eval(bAtClose, oDlg), " : "") + "oDlg:ZemClose({" +
                              listed + "}, " + std::to_string(browse) + ")" + (after.empty() ? "" : ", " + after + "()") + (closed ? ", Eval(bClosed)" : "") +
                              (callerName.empty() ? "" : ", MskModal('" + callerName + "', .F.)") + "}",
                          [aliases, browse, after, caller, atClose, modal, closed](XbpZemDialog& w, Args) {
                              if (atClose)
                                  atClose(windowOf(w));
                              if (modal)
                                  w.setModalState(xb::xbe::MODALSTATE_NONE);
                              std::vector<Value> names(aliases.begin(), aliases.end());
                              // A close refused (a record mask that cannot save) keeps the caller waiting.
                              if (!ZemClose(w, Value::array(std::move(names)), Value(browse))) {
                                  if (modal)
                                      w.setModalState(xb::xbe::MODALSTATE_APPLICATION);
                                  return Value();
                              }
                              if (!after.empty())
                                  xb::callFunction(after, Args());
                              if (closed)
                                  closed();
                              if (!caller.isNil())
                                  MskModal(caller, false);
                              return Value();
                          });
}

ListWindow openList(const ListDef& def, const ListCall& call)
{
    OXA_PROC(def.function ? def.function : def.mask);
    if (showOpen(def.mask))
        return {};
    return openListWindow(def, call, Value());
}

Value barControl(const Value& browse, const std::string& captionOrTip)
{
    auto b = XbpZemBrowse::of(browse);
    if (!b || !b->m(TB::TBAddArr).isArray())
        return Value();
    for (const Value& c : b->m(TB::TBAddArr).asArray().items) {
        auto part = xbp::partFromValue(c);
        if (!part)
            continue;
        auto selectable = std::dynamic_pointer_cast<xbp::XbpSelectable>(part);
        if ((selectable && selectable->caption == captionOrTip) || part->toolTipText() == captionOrTip)
            return c;
    }
    return Value();
}

void setNewAction(const ListWindow& w, const Value& action)
{
    if (auto button = xbp::partFromValue(barControl(w.browse, "Neu     ALT+N")))
        button->setSlot("activate", action);
    if (auto rec = w.dialog ? ZemMasken::find(Value(w.dialog->maske())) : nullptr) {
        std::vector<Value> traps = rec->items(MK::ZemkeyTraps);
        for (Value& t : traps)
            if (t.isArray() && t.arrayLen() >= 2 && int(t[0].toNum()) == barkey::AltN)
                t = Value::array({t[0], action, t.arrayLen() >= 3 ? t[2] : Value()});
        rec->set(MK::ZemkeyTraps, Value::array(std::move(traps)));
    }
}

namespace {

// The first control of rows laid out: the one marked first, else the top one.
void takeFirst(Value& first, const std::vector<Value>& controls, const std::vector<PageRow>& rows, bool marked)
{
    for (size_t i = 0; i < controls.size() && i < rows.size(); ++i)
        if (controls[i].isObject() && (first.isNil() || (marked && rows[i].first)))
            first = controls[i];
}

// Brings the chosen page to the front (maximised) and the others behind it (minimised).
void showTab(const std::vector<std::weak_ptr<XbpZemTabPage>>& pages, size_t chosen)
{
    for (size_t i = 0; i < pages.size(); ++i)
        if (auto p = pages[i].lock())
            i == chosen ? p->maximize() : p->minimize();
}

// The pull-down of a page's options menu number, built for the mask; NIL without one.
Value tabOptions(XbpZemDialog& d, const std::string& head)
{
    if (head.empty())
        return Value();
    std::vector<Value> args(10);
    args[0] = Value(d.self());
    args[1] = Value(head);
    args[8] = Value(d.self());
    args[9] = Value(true);  // hand the pull-down back instead of adding it to a bar
    xb::callIfRegistered("MenuCreate", Args(args));
    return args[9].isObject() ? args[9] : Value();
}

}  // namespace

void bindTabOptions(XbpZemDialog& d, const Value& options)
{
    if (d.m(ZM::OptionsMenue).isNil() || !d.drawingArea())
        return;
    for (const auto& c : d.drawingArea()->childList()) {
        auto button = std::dynamic_pointer_cast<xbp::XbpPushButton>(c);
        if (!button || !button->caption.isNumeric() || int(button->caption.asNum()) != maskbmp::Options)
            continue;
        if (options.isNil()) {
            button->disable();
            continue;
        }
        button->enable();
        button->setSlot("activate", ZemWindowBlock(d, "{|| oDlg:ZemMenueTabQuickStart(oTab:TabOptions)}",
                                                   [options](XbpZemDialog& w, Args) {
                                                       w.ZemMenueTabQuickStart(options);
                                                       return Value();
                                                   }));
    }
}

std::vector<Value> layTabPage(XbpZemTabPage& page, const Value& mask, const std::string& alias, const PageDef& def,
                              const TabDef& tab)
{
    std::vector<Value> controls;
    const bool two = !tab.right.empty();
    for (const std::vector<PageRow>* side : {&tab.rows, &tab.right}) {
        if (side->empty())
            continue;
        GroupArgs ga;
        ga.owner = Value(page.self());
        ga.x = Value(0);
        ga.y = Value(0);
        ga.lx = Value(page.currentSize().w);
        ga.ly = Value(page.currentSize().h - page.tabHeight);
        ga.maske = mask;
        auto grp = GrpStdOPen(ga);
        const bool right = side == &tab.right;
        grp->Proz_X = Value(!two ? 100.0 : right ? 100.0 - tab.share : tab.share);
        if (right)
            grp->Ausrichtung = Value("M");
        grp->ColLenghtxt = Value(def.labelWidth);
        grp->Offset_Y = ZemDef().fs(fs::LabelHeight);
        PageDef part = def;
        part.tabs.clear();
        part.rows = *side;
        const std::vector<Value> laid = layPageRows(*grp, alias, part);
        controls.insert(controls.end(), laid.begin(), laid.end());
    }
    return controls;
}

namespace {

// A record mask on tab pages over the whole drawing area: each page holds one group of rows, or two side
// by side; the window is sized to the largest page.
std::shared_ptr<XbpZemDialog> buildTabbedMask(const Value& owner, const Value& browse, const Value& mask,
                                              const std::string& alias, const Value& rights, const PageDef& def)
{
    auto d = openRecordMask(owner, mask, alias, def.title, def.menu);
    const xbp::PartRef area = d->drawingArea();
    std::vector<Value> pages;
    std::vector<std::weak_ptr<XbpZemTabPage>> weakPages;
    Value first;
    bool options = false;
    for (const TabDef& tab : def.tabs) {
        auto page = std::make_shared<XbpZemTabPage>();
        page->caption = tab.caption;
        page->TabOptions = tabOptions(*d, tab.options);
        options = options || !tab.options.empty();
        page->minimized = !pages.empty();
        page->configure(area, nullptr, area->currentPos(), area->currentSize());
        page->create();
        page->setName(d->name());
        const std::vector<Value> controls = layTabPage(*page, mask, alias, def, tab);
        if (pages.empty()) {
            std::vector<PageRow> rows = tab.rows;
            rows.insert(rows.end(), tab.right.begin(), tab.right.end());
            takeFirst(first, controls, rows, true);
        }
        pages.emplace_back(page);
        weakPages.push_back(page);
    }
    alignPageRows(pages);
    XbpZemTabPage::Arrange(Value::array(pages));
    std::weak_ptr<XbpZemDialog> weakMask = d;
    for (size_t i = 0; i < weakPages.size(); ++i)
        if (auto page = weakPages[i].lock())
            page->setSlot("tabActivate", [weakPages, i, weakMask, options](const Value&, const Value&, xbp::XbpPart&) {
                showTab(weakPages, i);
                auto m = weakMask.lock();
                if (auto p = weakPages[i].lock(); options && m && p)
                    bindTabOptions(*m, p->TabOptions);
                return Value();
            });
    fitPageWindow(*d);
    auto ctrl = controllerOver(d);
    if (auto part = xbp::partFromValue(first))
        xbp::setAppFocus(part);
    ZemMskNew(*d, Value(ctrl), Value(true), rights, Value(alias), browse, owner, Value(true));
    MskSetFirstget(mask, first);
    showTab(weakPages, 0);
    if (options)
        bindTabOptions(*d, XbpZemTabPage::of(pages.front())->TabOptions);
    // Once the new size is in place, the pages and groups take their places as on any resize.
    d->post(xb::xbe::P_Resize);
    return d;
}

}  // namespace

std::shared_ptr<XbpZemDialog> buildRecordMask(const Value& owner, const Value& browse, const Value& mask,
                                              const std::string& alias, const Value& rights, const PageDef& rows)
{
    if (!rows.tabs.empty())
        return buildTabbedMask(owner, browse, mask, alias, rights, rows);
    auto d = openRecordMask(owner, mask, alias, rows.title, rows.menu);
    auto grp = maskGroup(*d, mask, std::string(), rows.labelWidth);
    Value first;
    takeFirst(first, layPageRows(*grp, alias, rows), rows.rows, true);
    finishRecordMask(d, *grp, first, mask, rights, alias, browse, owner);
    return d;
}

xbp::PartRef controlOf(const xbp::XbpPart& part, const std::string& orgField)
{
    for (const xbp::PartRef& c : part.childList()) {
        Value org;
        if (c->getMember("OrgField", org) && org.isString() && xb::upperUtf8(org.asStr()) == xb::upperUtf8(orgField))
            return c;
        if (xbp::PartRef below = controlOf(*c, orgField))
            return below;
    }
    return nullptr;
}

std::shared_ptr<XbpZemDialog> buildListMask(const ListDef& def, const Value& owner, const Value& browse,
                                            const Value& mask, const Value& aliasArg, const Value& rights)
{
    const std::string alias = aliasOr(aliasArg);
    auto d = buildRecordMask(owner, browse, mask, alias, rights, *def.rows);
    if (def.rowsOwnedByUser)
        newRowsOwnedByUser(mask, alias);
    if (d && def.uniqueField)
        if (auto get = XbpGet::of(controlOf(*d->drawingArea(), alias + "->" + def.uniqueField)))
            get->m(GM::postBlock) = uniqueKeyCheck(alias, def.uniqueTag, def.uniqueField);
    return d;
}

namespace {

// Lists that share a mask name each show the rows of their own scope (the group lists). A lookup of one
// of them while another is open switches the open list to the lookup's scope and title; the lookup's
// end gives the list its own back.
struct ScopeSwitch {
    std::weak_ptr<XbpZemDialog> dialog;
    std::weak_ptr<XbpZemBrowse> browse;
    Value title, filter, seek, newRow;

    void restore() const
    {
        auto d = dialog.lock();
        auto b = browse.lock();
        if (!d || !b)
            return;
        d->m(ZM::MainTitle) = title;
        d->setTitle(title.toStr());
        b->TbSetFilter(filter, seek);
        b->m(TB::NewRecordfunc) = newRow;
    }
};

std::optional<ScopeSwitch> switchScope(const ListDef& def, XbpZemDialog& open)
{
    auto b = XbpZemBrowse::of(MskGetTb(Value(def.mask)));
    const std::string alias = cargoAlias(open);
    if (!def.scopeField || !def.scopeValue || !b || alias.empty() || b->m(TB::TBFilterSeek).toStr() == def.scopeValue)
        return std::nullopt;
    ScopeSwitch was{std::static_pointer_cast<XbpZemDialog>(open.self()), b, open.m(ZM::MainTitle),
                    b->m(TB::TbFilter), b->m(TB::TBFilterSeek), b->m(TB::NewRecordfunc)};
    open.m(ZM::MainTitle) = Value(def.title);
    open.setTitle(def.title);
    scopeTo(*b, alias, def.scopeField, def.scopeValue);
    return was;
}

// The open list's lookup; with a switched scope its end (the choice or Esc: the list's close while it
// chooses) gives the list its own scope back.
bool lookupInOpenList(const ListDef& def, XbpZemDialog& open, const Value& field, const Value& value,
                      const Value& rootMask)
{
    const std::optional<ScopeSwitch> was = switchScope(def, open);
    bool switched = false;
    if (def.choose) {
        // The list's own choice, then the end of the lookup: the list's close is the lookup's now, which
        // gives the list its own close and choice back and releases the field's mask.
        std::weak_ptr<XbpZemDialog> weak = std::static_pointer_cast<XbpZemDialog>(open.self());
        const Value choice(xb::makeBlock(
            [weak, choose = def.choose, field](Args) {
                const Value f = field;
                const auto run = choose;
                if (auto w = weak.lock())
                    run(windowOf(*w), f);
                if (auto w = weak.lock())
                    xb::evalBlock(xb::readMember(Value(w), "close"));
                return Value();
            },
            "{|| Eval(bChoose, oDlg, oGet), Eval(oDlg:close)}"));
        switched = Mskhlpopen(Value(def.mask), field, choice, rootMask);
        if (switched)
            MskModal(rootMask);
    } else {
        switched = MskHelpOpenList(Value(def.mask), field, value, rootMask);
    }
    if (!switched) {
        if (was)
            was->restore();
        return false;
    }
    if (was) {
        const Value lookupClose = xb::readMember(Value(open.self()), "close");
        open.setSlot("close", Value(xb::makeBlock(
                                  [lookupClose, was = *was](Args a) {
                                      // Copies: the lookup's close gives the list its own close back and
                                      // so frees this block.
                                      const Value close = lookupClose;
                                      const ScopeSwitch own = was;
                                      xb::evalBlock(close, a);
                                      own.restore();
                                      return Value();
                                  },
                                  "{|| Eval(bClose), oBrowse:TbSetFilter(bOwnScope, cOwnScope)}")));
    }
    return true;
}

}  // namespace

Value uniqueKeyCheck(const std::string& alias, const char* tagArg, const char* fieldArg)
{
    const std::string tag = tagArg ? tagArg : "", field = fieldArg ? fieldArg : "";
    return Value(xb::makeBlock(
        [alias, tag, field](Args a) {
            auto get = XbpGet::of(arg(a, 0));
            dbe::WorkArea* wa = dbe::areaByAlias(alias);
            dbe::OrderLayer* layer = wa ? dbe::OrderLayer::of(*wa) : nullptr;
            const int order = !layer ? 0 : tag.empty() ? (layer->orderCount() > 0 ? 1 : 0) : layer->orderByName(tag);
            const int pos = wa ? wa->fieldPos(field) : 0;
            if (!get || !order || !pos)
                return Value(true);
            Value typed = get->m(GM::value);
            if (xb::isEmptyValue(typed))
                return Value(true);
            const dbe::FieldDesc& info = wa->structure()[size_t(pos - 1)];
            if (typed.isString())
                typed = Value(xb::padR(typed.asStr(), size_t(info.len)));
            // The key the row would get: the order's expression with the typed value in place of the field
            // (a block parameter comes before a field of that name).
            const xb::CompileResult key = xb::compileText("{|" + field + "| " + layer->keyText(order) + "}");
            if (!key.ok())
                return Value(true);
            Value keyValue;
            {
                const int keep = dbe::Select();
                dbe::DbSelectArea(alias);
                keyValue = xb::evalBlockWith(key.block, typed);
                dbe::DbSelectArea(keep);
            }
            if (InUnique(keyValue, Value(alias), Value(false), Value(), Value(layer->orderName(order))))
                return Value(true);
            Mess(Value(msg::DuplicateKey), Value(xb::trimBlanks(typed.toStr())));
            // The code stays, marked, so that the next key types over it.
            get->home();
            get->setMarked(1, int(xb::utf8Length(get->editBuffer())) + 1);
            return Value(false);
        },
        "{|oGet| InUnique(...)}"));
}

bool openListLookup(const ListDef& def, const Value& field, const Value& rootMask)
{
    return openListLookup(def, field, rootMask, LookupCall{});
}

bool openListLookup(const ListDef& def, const Value& field, const Value& rootMask, const LookupCall& more)
{
    OXA_PROC(def.function ? def.function : def.mask);
    const std::string returned = !more.returns.empty() ? more.returns : def.returns ? def.returns : "";
    // The returned field of the list's current row, read when the row is chosen (after the end block).
    auto valueOf = [returned, endBlock = more.endBlock](const std::string& alias) {
        return Value(xb::makeBlock(
            [alias, returned, endBlock](Args) {
                if (endBlock.isBlock())
                    xb::evalBlockWith(endBlock, Value(alias));
                return fieldOf(alias, returned.c_str());
            },
            endBlock.isBlock() ? "{|| Eval(bEnd, cAlias), (cAlias)->" + returned + "}"
                               : "{|| (cAlias)->" + returned + "}"));
    };
    if (auto open = XbpZemDialog::of(MskGet(Value(def.mask))))
        return lookupInOpenList(def, *open, field, valueOf(cargoAlias(*open)), rootMask);
    ListWindow w = openListWindow(def, ListCall{.between = more.between}, field);
    if (!w) {
        // Nothing to choose from: the lookup ends at once and the field's mask was never disabled.
        MskHelpEnd(field, Value(def.mask));
        return false;
    }
    const Value formerClose = xb::readMember(Value(w.dialog), "close");
    // Closing the list, chosen or not, ends the lookup and releases the field's mask.
    w.dialog->setSlot("close", Value(xb::makeBlock(
                                   [formerClose, field, rootMask](Args a) {
                                       const Value close = formerClose, f = field, root = rootMask;
                                       if (close.isBlock())
                                           xb::evalBlock(close, a);
                                       MskModal(root, false);
                                       if (f.isObject())
                                           f.asObject()->setMember("HelpModus", Value(false));
                                       xb::sendMethod(f, "setInputFocus");
                                       // Back to the field once its mask takes input again: the close
                                       // gave the focus to the mask while it still waited.
                                       if (auto p = xb::xbp::partFromValue(f))
                                           xb::xbp::setAppFocus(p);
                                       return Value();
                                   },
                                   "{|| Eval(bClose), MskModal(cRoot, .F.)}")));
    // The choice comes from the list's own browse: the list closes once that event is done.
    std::weak_ptr<XbpZemDialog> weak = w.dialog;
    const Value closeLater(xb::makeBlock(
        [weak](Args) {
            if (auto d = weak.lock())
                d->post(xb::xbe::P_Close);
            return Value();
        },
        "{|| PostAppEvent(xbeP_Close, , , oDlg)}"));
    if (def.choose)
        w.dialog->m(ZM::ZemSelectFunc) = Value(xb::makeBlock(
            [own = w.dialog->m(ZM::ZemSelectFunc), closeLater](Args a) {
                const Value choose = own, close = closeLater;
                xb::evalBlock(choose, a);
                return xb::evalBlock(close);
            },
            "{|| Eval(bChoose, oDlg, oGet), Eval(bClose)}"));
    else
        w.dialog->m(ZM::ZemSelectFunc) = Value(xb::makeBlock(
            [field, value = valueOf(w.alias), closeLater](Args) {
                MskHelpValueGet(field, value, closeLater);
                return Value();
            },
            "{|| MskHelpValueGet(oGet, Eval(bValue), bClose)}"));
    MskModal(rootMask);
    return true;
}

namespace {

// Registered functions are plain function pointers: each lookup gets a slot of its own, whose function
// opens the list described in that slot.
constexpr size_t kLookupSlots = 128;

std::vector<ListDef>& lookupLists()
{
    static std::vector<ListDef> lists;
    return lists;
}

template <size_t I>
Value lookupSlot(Args a)
{
    return Value(openListLookup(lookupLists()[I], xb::arg(a, 0), xb::arg(a, 3)));
}

template <size_t I>
Value openSlot(Args a)
{
    openList(lookupLists()[I], xb::arg(a, 0));
    return Value();
}

template <size_t... I>
constexpr std::array<xb::NativeFn, sizeof...(I)> lookupFunctions(std::index_sequence<I...>)
{
    return {&lookupSlot<I>...};
}

template <size_t... I>
constexpr std::array<xb::NativeFn, sizeof...(I)> openFunctions(std::index_sequence<I...>)
{
    return {&openSlot<I>...};
}

constexpr auto kLookupFunctions = lookupFunctions(std::make_index_sequence<kLookupSlots>());
constexpr auto kOpenFunctions = openFunctions(std::make_index_sequence<kLookupSlots>());

// The slot of the list registered under name: registering a name again (a new session of the tests)
// takes its slot again.
size_t slotOf(const std::string& name, const ListDef& def)
{
    static std::map<std::string, size_t> slotOfName;
    const auto [at, fresh] = slotOfName.emplace(xb::upperAscii(name), lookupLists().size());
    if (fresh) {
        if (at->second >= kLookupSlots)
            throw std::length_error("registerLookup: more than " + std::to_string(kLookupSlots) + " lists");
        lookupLists().push_back(def);
    } else {
        lookupLists()[at->second] = def;
    }
    return at->second;
}

}  // namespace

void registerLookup(const std::string& name, const ListDef& def)
{
    xb::registerFunction(name, kLookupFunctions[slotOf(name, def)]);
}

void registerList(const std::string& name, const ListDef& def)
{
    xb::registerFunction(name, kOpenFunctions[slotOf(name, def)]);
    registerLookup(name + "Hlp", def);
}

void addListFooter(ListWindow& w, const std::string& mask, std::function<Value(XbpZemDialog&)> make,
                   const std::string& text)
{
    auto b = XbpZemBrowse::of(w.browse);
    if (!b || !w.dialog || !w.dialog->drawingArea())
        return;
    std::weak_ptr<XbpZemDialog> weak = w.dialog;
    auto shown = std::make_shared<std::weak_ptr<xbp::XbpPart>>();
    const Value block(xb::makeBlock(
        [weak, shown, make = std::move(make)](xb::Args) {
            auto d = weak.lock();
            if (!d)
                return Value();
            const Value made = make(*d);
            if (auto panel = xbp::partFromValue(made)) {
                if (auto old = shown->lock(); old && old != panel)
                    old->destroy();
                *shown = panel;
            }
            return made;
        },
        text));
    w.dialog->m(ZM::ZemWindowFooterBlock) = block;
    const Value panel = xb::evalBlock(block);
    w.dialog->m(ZM::ZemWindowFooter) = panel;
    MskSetCodeblock(Value(mask), block);
    // The browse was laid out without the footer: the footer takes its lowest rows.
    auto footer = xbp::partFromValue(panel);
    if (!footer)
        return;
    const int footerH = footer->currentSize().h;
    const auto at = b->currentPos();
    footer->setPos({footer->currentPos().x, at.y});
    const auto size = b->currentSize();
    b->setPosAndSize({at.x, at.y + footerH}, {size.w, std::max(0, size.h - footerH)});
}

}  // namespace zem::listwin
