#include "WFUNX/mask/recordmask.h"
#include "WFUNX/registry/maskinput.h"

#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/binding.h"
#include "WFUNX/mask/sizing.h"
#include "WFUNX/mask/upcalls.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/shutdown.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/shell/zemthread.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/keys.h"

#include <QApplication>
#include <QKeyEvent>

#include <atomic>
#include <mutex>

namespace zem {

namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
using xb::Args;

namespace {

constexpr int kButtonStep = 25;
constexpr const char* kOptionsTip = "Optionen/Eigenschaften   ALT+O";

std::atomic<long long> g_jobStopBoundMs{5000};

Value send(const Value& obj, std::string_view method, std::vector<Value> args = {})
{
    return xb::sendMethod(obj, method, std::move(args));
}

bool isEmptyResult(const Value& v)
{
    return v.isNil() || (v.isString() && xb::alltrim(v.asStr()).empty());
}

std::string maskOf(const Value& window) { return xb::readMember(window, "ZemMaske").toStr(); }

// The clerk's save (Ctrl+S, the save button): what the mask holds is written, and the record it shows is
// the clerk's from then on: a new record of its list stays, also one that holds only what the program
// filled in. A save a field's check refuses keeps the input in the mask, and with it the record.
Value clerkSave(XbpZemDialog& d, const Value& alias)
{
    return ZemWindowBlock(d, "{|| oDlg:ZemWriteData(cAlias)}", [alias](XbpZemDialog& w, Args) {
        const bool saved = ZemWriteData(w, alias);
        // Asked quietly: a refused field has said why once.
        const Value mask(w.maske());
        if (const Value tb = MskGetTb(mask); tb.isObject() && !ZemMasken::SaveMAskRefused(mask))
            upcalls::recordSaved(tb);
        return Value(saved);
    });
}

// Input a field's check refuses holds the focus while the clerk works in the mask, never the mask's close:
// asked (2830) whether to close without it, yes takes back what the mask holds unsaved, so that nothing
// invalid is written and the record keeps what is stored; no keeps the mask, the focus in the field. True
// when the mask may close.
bool letGoRefusedInput(XbpZemDialog& w)
{
    if (!ZemHasChanged(w))
        return true;
    // A value its check refused already is not checked again: it has said why.
    auto c = XbpGetController::ofWindow(Value(w.self()));
    auto get = c ? std::dynamic_pointer_cast<XbpGet>(c->thisXbp ? c->thisXbp : c->lastXbp) : nullptr;
    if (!(get && get->refused()) && MskInputValid(Value(w.self())))
        return true;
    // A mask its list's closing has hidden already has nobody left to ask.
    if (w.isVisible() && !Mess_Jn(Value(msg::LeaveRefusedInput)))
        return false;
    ZemUndo(w);
    return true;
}

// A window's own Alt+letter keys (its bar's "Aufgaben  ALT+A", "Neu  ALT+N" …) come before the letters of
// its menu bar: the menu bar would take the key as a shortcut before the window sees it. Accepting the
// shortcut override lets the key reach the window as a key press.
class WindowKeysFirst : public QObject {
public:
    static void install()
    {
        // A mask may be built on a task's thread (the data server's window): the filter belongs to the
        // application and is installed on its thread.
        static std::once_flag once;
        if (qApp)
            std::call_once(once, [] { xbp::onGui([] { qApp->installEventFilter(new WindowKeysFirst(qApp)); }); });
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::ShortcutOverride)
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (!(k->modifiers() & Qt::AltModifier) || (k->modifiers() & Qt::ControlModifier))
            return false;
        const int code = xbp::keyCodeFromQt({k->key(), int(k->modifiers()), 0});
        if (code == 0)
            return false;
        xbp::XbpPart* part = nullptr;
        for (QObject* o = watched; o && !part; o = o->parent())
            part = xbp::XbpPart::partOf(o);
        for (xbp::PartRef p = part ? part->self() : nullptr; p; p = p->parent())
            if (auto d = std::dynamic_pointer_cast<XbpZemDialog>(p)) {
                if (!ZemChkKeys(*d, code).isBlock())
                    return false;
                e->accept();
                return true;
            }
        return false;
    }

private:
    using QObject::QObject;
};

}  // namespace

Value ZemMskNew(XbpZemDialog& d, const Value& controller, const Value& newMaskArg, const Value& rightsArg,
                const Value& alias, const Value& browse, const Value& parent, const Value& tab)
{
    OXA_PROC("ZEMMSKNEW");
    WindowKeysFirst::install();
    const Value rights = rightsArg.isString() ? rightsArg : Value("");
    const bool newMask = newMaskArg.toBool();
    const bool mayEdit = IsRight(rights.asStr(), "K");
    if (controller.isObject()) {
        controller.asObject()->setMember("Rights", rights);
        if (!mayEdit)
            send(controller, "Deactgets");
    }
    if (newMask)
        ZemGenDialogButton(d, alias, rights, Value(tab.toBool()));

    Value parentName;
    if (const std::string parentMask = maskOf(parent); parent.isObject() && !parentMask.empty()) {
        if (controller.isObject()) {
            controller.asObject()->setMember("Rootmaske", Value(parentMask));
            controller.asObject()->setMember("Screenmaske", Value(d.maske()));
        }
        if (ZemMasken::find(Value(parentMask))) {
            bool known = false;
            for (const Value& child : MskGetChilds(Value(parentMask)).asArray().items)
                known = known || maskOf(child) == d.maske();
            if (!known)
                parentName = Value(parentMask);
        }
    }

    std::vector<Value> traps;
    if (const Value& shortcuts = d.m(ZM::ZEMRealShortcuts); shortcuts.isArray())
        traps = shortcuts.asArray().items;
    if (!d.slot("close").empty())
        traps.push_back(Value::array({Value(maskkeys::Esc), ZemWindowBlock(d, "{|| PostAppEvent(xbeP_Close, , , oDlg)}",
                                                                        [](XbpZemDialog& w, Args) {
                                                                            w.post(xbe::P_Close);
                                                                            return Value();
                                                                        })}));
    if (mayEdit) {
        traps.push_back(Value::array({Value(maskkeys::CtrlS), clerkSave(d, alias)}));
        traps.push_back(Value::array({Value(maskkeys::AltU), ZemWindowBlock(d, "{|| oDlg:ZemUndo()}", [](XbpZemDialog& w, Args) {
                                          ZemUndo(w);
                                          return Value();
                                      })}));
    }

    MaskRegistration reg;
    reg.window = Value(d.self());
    reg.controller = controller;
    reg.genButtons = Value(newMask);
    reg.browser = browse;
    reg.alias = alias;
    reg.rights = rights;
    reg.keyTraps = Value::array(std::move(traps));
    reg.parentName = parentName;
    MskRegister(d.maske(), reg);
    return Value(d.self());
}

Value ZemWindowBlock(XbpZemDialog& d, std::string text, std::function<Value(XbpZemDialog&, Args)> fn)
{
    std::weak_ptr<xb::Object> weak = d.weak_from_this();
    return Value(xb::makeBlock(
        [weak, fn = std::move(fn)](Args a) -> Value {
            auto w = std::dynamic_pointer_cast<XbpZemDialog>(weak.lock());
            return w ? fn(*w, a) : Value();
        },
        std::move(text)));
}

std::shared_ptr<xbp::XbpPushButton> ZemMaskButton(XbpZemDialog& d, int bitmap, const char* tip, int group, int x,
                                                  int y, Value action)
{
    auto b = std::make_shared<xbp::XbpPushButton>();
    b->caption = Value(bitmap);
    b->autoSize = true;
    b->group = group;
    b->configure(d.drawingArea(), nullptr, {x, y}, {}, {}, true);
    b->create();
    b->setToolTipText(tip);
    b->setSlot("activate", std::move(action));
    return b;
}

void ZemGenDialogButton(XbpZemDialog& d, const Value& alias, const Value& rights, const Value& tab)
{
    OXA_PROC("ZEMGENDIALOGBUTTON");
    if (!d.drawingArea())
        return;
    std::vector<Value> buttons;
    const int y = d.drawingArea()->currentSize().h - kButtonStep;
    int x = int(ZemDef().fs(fs::Margin).toNum());
    if (IsRight(rights.toStr(), "K") && ZemDef().getBool(ZD::Confirm)) {
        auto save = ZemMaskButton(d, maskbmp::Save, "sPeichern STRG+S", xbe::GROUP_WITHIN, x, y, clerkSave(d, alias));
        save->setFontCompoundName(kMaskButtonFont);
        buttons.emplace_back(save);
        x += kButtonStep;
        auto undo = ZemMaskButton(d, maskbmp::Undo, "aUfheben ALT+U", xbe::GROUP_WITHIN, x, y,
                           ZemWindowBlock(d, "{|| oDlg:ZemUndo()}", [](XbpZemDialog& w, Args) {
                               ZemUndo(w);
                               return Value();
                           }));
        undo->setFontCompoundName(kMaskButtonFont);
        buttons.emplace_back(undo);
        x += kButtonStep;
        d.m(ZM::ZemLastPushPos) = Value(x);
    }
    if (!d.m(ZM::OptionsMenue).isNil()) {
        x += kButtonStep;
        std::shared_ptr<xbp::XbpPushButton> options;
        options = ZemMaskButton(d, maskbmp::Options, kOptionsTip, xbe::GROUP_END, x, y,
                         ZemWindowBlock(d, "{|| oDlg:ZemMenueOptQuickStart(oButton)}",
                                     [](XbpZemDialog& w, Args a) {
                                         // The activate slot hands the button as its third argument.
                                         w.ZemMenueOptQuickStart(xb::arg(a, 2));
                                         return Value();
                                     }));
        buttons.emplace_back(options);
    }
    const Value list = Value::array(std::move(buttons));
    const bool onTabs = tab.toBool();
    d.setSlot("resize", ZemWindowBlock(d, "{|| oDlg:ZemDialogResize(aButtons, lTab)}", [list, onTabs](XbpZemDialog& w, Args) {
                  ZemDialogResize(w, list, onTabs);
                  return Value();
              }));
}

Value ZemDialogGetCtrl(const Value& mask)
{
    auto rec = ZemMasken::find(mask);
    return rec ? rec->get(MK::ZemGetController) : Value();
}

void ZemPickShow(XbpZemDialog& d)
{
    auto owner = XbpZemDialog::of(Value(d.owner()));
    if (!owner || !owner->m(ZM::ZemPickListGet).isBlock())
        return;
    Value args[] = {Value(owner), owner->m(ZM::ZemPickListGet), Value("Spalten Auswahl"), owner->m(ZM::ZemPickListChoose)};
    xb::callIfRegistered("Picklist", Args(args));
    if (auto pick = xbp::partFromValue(owner->m(ZM::ZemPickListobj))) {
        pick->show();
        xbp::setAppFocus(pick);
    }
}

void ZemMskStd(XbpZemDialog& list, const Value& maskArg, const Value& browse)
{
    OXA_PROC("ZEMMSKSTD");
    Value mask = maskArg;
    if (Value v = ZemDispMaskBlock(list); !isEmptyResult(v))
        mask = v;
    if (Value v = ZemDispAddiMasks(list); !isEmptyResult(v))
        mask = v;
    const Value first = MskGetFirstget(mask);
    auto window = XbpZemDialog::of(MskGet(mask));
    if (!window)
        return;
    // A mask showing a row keeps it while it holds input that fails its check (a tone and the field's
    // message say why): reading the row again would drop what was typed.
    if (window->isVisible() && !MskInputValid(Value(window)))
        return;
    const Value controller = ZemDialogGetCtrl(mask);
    const Value tbAlias = xb::readMember(browse, "TbAlias");
    std::weak_ptr<xb::Object> weakBrowse = browse.isObject() ? std::weak_ptr<xb::Object>(browse.asObject())
                                                             : std::weak_ptr<xb::Object>();
    // Closing a record mask only hides it, saving its record first.
    window->setSlot("close", ZemWindowBlock(*window, "{|| oMask:ZemHide(cAlias), SetAppFocus(oBrowse)}",
                                         [tbAlias, weakBrowse](XbpZemDialog& w, Args) {
                                             if (!letGoRefusedInput(w))
                                                 return Value();
                                             auto b = xbp::partFromValue(Value(weakBrowse.lock()));
                                             // A new record closed without input goes again, and with it
                                             // what its fields' checks would ask of it.
                                             if (b && upcalls::newRecordLeft(Value(b)))
                                                 w.hideMask();
                                             else
                                                 w.ZemHide(tbAlias);
                                             // A mask kept open by a field that fails its check keeps the focus.
                                             if (b && !w.isVisible())
                                                 xbp::setAppFocus(b);
                                             return Value();
                                         }));
    window->ZemShowMask();
    ZemPickShow(*window);
    bool focused = false;
    const Value rights = controller.isObject() ? xb::readMember(controller, "Rights") : Value();
    if (rights.isString() && IsRight(rights.asStr(), "K")) {
        // Shown for a row, the mask starts at its first control, not at the one it was left from.
        if (first.isObject() && controller.isObject())
            controller.asObject()->setMember("lastXbp", first);
        send(controller, "read", {Value(), Value(true), Value(window), Value(), first});
        if (auto c = controller.isObject() ? std::dynamic_pointer_cast<XbpGetController>(controller.asObject()) : nullptr)
            c->closeDecidesInput = true;
        if (auto f = xbp::partFromValue(first)) {
            f->setInputFocus();
            xbp::setAppFocus(f);
            focused = true;
        }
    }
    if (!focused)
        xbp::setAppFocus(window);
}

void setMaskJobStopBound(std::chrono::milliseconds bound) { g_jobStopBoundMs = bound.count(); }

bool ZemClose(XbpZemDialog& d, const Value& aliasesArg, const Value& browseNr, const Value& hideArg)
{
    OXA_PROC("ZEMCLOSE");
    const bool hide = hideArg.toBool();
    Value aliases = aliasesArg;
    if (aliases.isNil()) {
        Value args[] = {browseNr};
        aliases = xb::callIfRegistered("MskAliasget", Args(args));
    }
    const Value maske(d.maske());
    setClosingAllowed(true);
    bool blocked = false;
    // Marked addresses are offered to the address actions, where those exist.
    if (browseNr.isNumeric() && int(browseNr.asNum()) == kAddressBrowse && upcalls::addressActions.isSet()) {
        const Value tb = browseOf(browseNr);
        const Value marks = xb::readMember(tb, "MArkArrTb");
        if (marks.isArray() && marks.arrayLen() > 0 && Mess_Jn(Value(msg::AddressesMarked))) {
            blocked = true;
            upcalls::addressActions(tb);
        }
    }
    if (blocked || MskThreadActivity(maske)) {
        setClosingAllowed(false);
        return false;
    }
    // Jobs of the mask would post to a window that is gone: they are asked to stop first.
    if (auto jobs = runningJobs(maske); !jobs.empty())
        stopJobsAndWait(jobs, std::chrono::milliseconds(g_jobStopBoundMs.load()));
    ZemDef().ZemClearEvent();
    d.hide();

    if (hide) {
        if (ZemMasken::find(maske))
            if (const Value block = d.m(ZM::ZemCloseWindow); block.isBlock())
                xb::evalBlockWith(block, Value(true));
        if (auto owner = d.owner())
            owner->setInputFocus();
        return true;
    }
    Value tb;
    if (!browseNr.isNil()) {
        // The window's own browse: two lists may share a browse number, and the newest under it may be
        // the other one, still open.
        tb = MskGetTb(maske);
        if (!tb.isObject())
            tb = browseOf(browseNr);
        if (tb.isObject()) {
            tb.asObject()->setMember("TbAutoRefresh", Value(false));
            if (const Value advice = xb::readMember(tb, "TbseekAdviceobj"); advice.isObject()) {
                // The advice closes its own work area.
                send(advice, "close");
                tb.asObject()->setMember("TbseekAdviceobj", Value());
            }
        }
    }
    const std::vector<Value> children = MskGetChilds(maske).asArray().items;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const Value& child = *it;
        send(child, "hide");
        if (const Value block = xb::readMember(child, "ZemCloseWindow"); block.isBlock())
            xb::evalBlockWith(block, Value(false));
        if (const Value close = xb::readMember(child, "close"); close.isBlock())
            xb::evalBlockWith(close, Value(false), Value(), child);
        Mskdel(xb::readMember(child, "ZemMaske"));
    }
    // A new record of the list left without input goes before its table closes (its record mask, just
    // closed, has written what it held).
    if (tb.isObject())
        upcalls::newRecordLeft(tb);
    const Value helpObject = d.m(ZM::ZemHelpobj);
    Mskdel(maske, browseNr);
    if ((aliases.isArray() && aliases.arrayLen() > 0) || (aliases.isString() && !aliases.asStr().empty()))
        Aliasclose(Value(), aliases);
    if (auto focus = xbp::partFromValue(helpObject))
        focus->setInputFocus();
    return true;
}

Value ZemDispAddiMasks(XbpZemDialog& d)
{
    const Value block = d.m(ZM::ZemAddiMAsks);
    return block.isBlock() ? xb::evalBlock(block) : Value();
}

Value ZemDispMaskBlock(XbpZemDialog& d)
{
    const Value block = d.m(ZM::ZemMaskBlock);
    return block.isBlock() ? xb::evalBlock(block) : Value();
}

void ZemDispRootDetails(XbpZemDialog& d, const Value& browse)
{
    OXA_PROC("ZEMDISPROOTDETAILS");
    const Value alias = d.cargo.isArray() && d.cargo.arrayLen() >= 3 ? d.cargo[2] : Value();
    if (alias.isString() && !xb::alltrim(alias.asStr()).empty()) {
        if (dbe::WorkArea* wa = dbe::areaByAlias(xb::trimBlanks(alias.asStr()))) {
            auto field = [&](const char* name) {
                const int pos = wa->fieldPos(name);
                return pos ? wa->fieldGet(pos) : Value();
            };
            const Value changeField = d.m(ZM::ZemStatusRowChange);
            if (changeField.isObject() && wa->fieldPos("CHANGEUSER")) {
                const Value date = field("CHANGEDATE");
                std::string text;
                if (date.isDate() && !date.asDate().empty())
                    text = xb::dtoc(date.asDate()) + "/" + field("CHANGETIME").toStr().substr(0, 5) + " " +
                           xb::trimBlanks(field("CHANGEUSER").toStr());
                send(changeField, "setCaption", {Value(text)});
            }
            const Value refField = d.m(ZM::ZemStatusRowDataRef);
            if (refField.isObject() && wa->fieldPos("DATAREFNR"))
                send(refField, "setCaption", {field("DATAREFNR")});
        }
    }
    if (browse.isNil() || !isEmptyResult(xb::readMember(browse, "TbMAske")))
        ZemReadData(d);
    if (auto rec = ZemMasken::find(Value(d.maske()))) {
        rec->ZemExeDispCodeBlocks();
        rec->ZemExedispChilds();
    }
    const Value pairs = d.m(ZM::zemTBzwCodeblocks);
    const Value menu = d.m(ZM::zemTBzwobj);
    if (pairs.isArray() && pairs.arrayLen() > 0 && menu.isObject())
        for (const Value& pair : pairs.asArray().items) {
            if (!pair.isArray() || pair.arrayLen() < 2)
                continue;
            const bool on = xb::evalBlock(pair[0]).toBool();
            send(menu, on ? "enableItem" : "disableItem", {pair[1]});
        }
    if (const Value block = d.m(ZM::ZemDispFunc); block.isBlock())
        xb::evalBlock(block);
}

namespace {

// The window's own options button: the one a mask keeps in its options member, else the one of its
// button row.
std::shared_ptr<xbp::XbpPushButton> optionsButtonOf(XbpZemDialog& d)
{
    if (auto b = std::dynamic_pointer_cast<xbp::XbpPushButton>(xbp::partFromValue(d.m(ZM::OptionsMenue))))
        return b;
    if (d.drawingArea())
        for (const auto& c : d.drawingArea()->childList())
            if (auto b = std::dynamic_pointer_cast<xbp::XbpPushButton>(c); b && b->toolTipText() == kOptionsTip)
                return b;
    return nullptr;
}

}  // namespace

Value ZemChkKeys(XbpZemDialog& d, int key)
{
    const int id = d.name();
    if (id == 0)
        return Value();
    auto trapFor = [key](const ZemMaskenRef& rec) -> Value {
        for (const Value& trap : rec->items(MK::ZemkeyTraps))
            if (trap.isArray() && trap.arrayLen() >= 2 && trap[0].isNumeric() && int(trap[0].asNum()) == key)
                return trap[1];
        return Value();
    };
    const auto masks = ZemMasken::GetMAskArr();
    for (const auto& rec : masks) {
        const Value window = rec->get(MK::ZemDialog);
        auto part = xbp::partFromValue(window);
        if (part && part->name() == id) {
            if (Value own = trapFor(rec); !own.isNil())
                return own;
            break;
        }
    }
    // Alt+O presses the window's own options button, as its tip says, rather than the options of the list
    // the mask belongs to; a disabled button (a page without options) does nothing.
    if (key == maskkeys::AltO)
        if (auto button = optionsButtonOf(d)) {
            std::weak_ptr<xbp::XbpPushButton> weak = button;
            return Value(xb::makeBlock([weak](xb::Args) {
                if (auto b = weak.lock(); b && b->isEnabled() && b->isVisible())
                    b->post(xbe::P_Activate);
                return Value();
            }));
        }
    // A list's own keys (Alt+M, Alt+L, Esc …) act wherever the focus is in its window, in its search field
    // too; Enter stays with the control that has the focus. Such a window (a sub-list, a view) takes no key
    // from the list it belongs to: Alt+N in a view of an article's receipts would make a new article there.
    // The list's keys are asked of its browse: the browse layer stands above the masks.
    if (const Value tb = d.m(ZM::ZemTbObject); tb.isObject() && tb.asObject() && tb.asObject()->className() == "XbpZemBrowse") {
        if (key == xbe::K_ENTER)
            return Value();
        return upcalls::tbActKey(tb, key);
    }
    const Value me(d.self());
    for (const auto& rec : masks) {
        const Value block = trapFor(rec);
        if (block.isNil())
            continue;
        for (const Value& child : rec->items(MK::ZemChilds))
            if (IsChildfrom(me, child))
                return block;
    }
    return Value();
}

bool ZemMaskKey(XbpZemDialog& d, int key)
{
    const Value tb = d.m(ZM::ZemTbObject);
    const bool arrow = key == maskkeys::Left || key == maskkeys::Up || key == maskkeys::Right || key == maskkeys::Down;
    if (tb.isObject() && ((key >= 32 && key <= 255) || arrow)) {
        send(tb, "keyboard", {Value(key)});
        return true;
    }
    if (key == keys::CtrlLeft || key == keys::CtrlUp || key == keys::CtrlRight || key == keys::CtrlDown) {
        d.ZemSetPos(key);
        return true;
    }
    if (const Value block = ZemChkKeys(d, key); block.isBlock()) {
        xb::evalBlock(block);
        return true;
    }
    return false;
}

}  // namespace zem
