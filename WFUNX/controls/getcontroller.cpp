#include "WFUNX/controls/getcontroller.h"

#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/registry/maskinput.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/stddialogs.h"

#include <QWidget>

#include <algorithm>
#include <map>
#include <tuple>
#include <mutex>

namespace zem {

using xb::arg;
using xb::Args;
using xb::xbp::Callback;
using xb::xbp::PartRef;
using xb::xbp::XbpPart;
namespace xbe = xb::xbe;
namespace xbp = xb::xbp;

namespace {

constexpr const char* kSlotNames[] = {"close", "setInputFocus", "setDisplayFocus", "killDisplayFocus", "keyboard",
                                      "tabActivate"};
const char* slotName(CtlSlot s) { return kSlotNames[size_t(s)]; }

constexpr const char* kInvalidOnClose = "Ungültige Daten. Bitte korrigieren bevor das Fenster geschlossen wird.";

bool hasMember(XbpPart& part, std::string_view name)
{
    Value out;
    return part.getMember(name, out);
}

Value partMember(XbpPart& part, std::string_view name)
{
    Value out;
    part.getMember(name, out);
    return out;
}

// Calls a method by name; nullopt when the object has no such method.
std::optional<Value> callIfAny(XbpPart& part, std::string_view method, std::vector<Value> args = {})
{
    Value result;
    if (!part.callMethod(method, Args(args), result))
        return std::nullopt;
    return result;
}

PartRef partOf(const Value& v) { return xbp::partFromValue(v); }

std::mutex g_liveMu;
std::vector<std::weak_ptr<XbpGetController>> g_live;

void noteLive(const std::shared_ptr<XbpGetController>& c)
{
    std::lock_guard lock(g_liveMu);
    std::erase_if(g_live, [](const auto& w) { return w.expired(); });
    g_live.push_back(c);
}

bool validateCurrent(XbpGetController& c);

void installSaveMaskCheck()
{
    static std::once_flag once;
    std::call_once(once, [] {
        setSaveMaskCheck([](const Value& window) {
            auto c = XbpGetController::ofWindow(window);
            return !c || c->currentControlValid();
        });
        setMaskInputCheck([](const Value& window) {
            auto c = XbpGetController::ofWindow(window);
            return !c || validateCurrent(*c);
        });
    });
}

// Puts a focus list in reading order (reversed, as the key table expects).
void orderByPlace(std::vector<PartRef>& controls, const PartRef& window);

// Ctrl+Tab brings the next usable tab page of the focus control's page to the front, Ctrl+Shift+Tab the
// one before; the focus goes to the first control of that page.
constexpr int kCtrlTab = xbe::ctrl(xbe::K_TAB);
constexpr int kCtrlShiftTab = xbe::ctrl(xbe::K_SH_TAB);
void turnPage(XbpGetController& c, int step);
bool validateCurrent(XbpGetController& c);

// The tab page a control lies on, at any depth inside the window; null for none.
std::shared_ptr<xbp::XbpTabPage> tabPageOf(const PartRef& control)
{
    for (PartRef p = control ? control->parent() : nullptr; p; p = p->parent()) {
        if (auto page = std::dynamic_pointer_cast<xbp::XbpTabPage>(p))
            return page;
        if (isXbpClass(*p, "XBPDIALOG"))
            break;
    }
    return nullptr;
}

// Where a control stands on the screen, for the reading order of the focus list.
struct Place {
    int block = 0;  // the top of its tab page, else its own top
    int page = 0;   // the tab page it lies on (in collection order), 0 for none
    int column = 0; // on a tab page: which of the page's groups (they stand side by side), in creation order
    int top = 0, left = 0, height = 0;  // in window coordinates, from the top
};

}  // namespace

bool isXbpClass(const XbpPart& part, std::string_view name)
{
    if (name == "XBPDIALOG")
        return dynamic_cast<const xbp::XbpDialog*>(&part) != nullptr;
    if (name == "XBPTABPAGE")
        return dynamic_cast<const xbp::XbpTabPage*>(&part) != nullptr;
    if (name == "XBPPUSHBUTTON")
        return dynamic_cast<const xbp::XbpPushButton*>(&part) != nullptr;
    if (name == "XBPIWINDOW")
        return dynamic_cast<const xbp::XbpIWindow*>(&part) != nullptr;
    if (name == "XBPGET")
        return dynamic_cast<const XbpGet*>(&part) != nullptr;
    return xb::upperAscii(part.className()) == name;
}

std::shared_ptr<XbpGetController> XbpGetController::ofWindow(const Value& window)
{
    const PartRef w = partOf(window);
    if (!w)
        return nullptr;
    std::lock_guard lock(g_liveMu);
    for (const auto& weak : g_live)
        if (auto c = weak.lock(); c && c->window_ == w)
            return c;
    return nullptr;
}

// ---- construction and collection ----

void XbpGetController::init(const PartRef& window)
{
    window_ = window;
    doPostValidate = true;
    setHome = false;
    NoAlias = false;
    UpDownAllowed = true;
}

void XbpGetController::create(const PartRef& window)
{
    controls_.clear();
    getList_.clear();
    callbacks_.clear();
    nCurrent = 1;
    TabConverted = true;
    if (window)
        window_ = window;
    live_ = true;
    installSaveMaskCheck();
    noteLive(std::static_pointer_cast<XbpGetController>(shared_from_this()));
    if (window_)
        collect(window_);
    orderByPlace(controls_, window_);
}

namespace {

void orderByPlace(std::vector<PartRef>& controls, const PartRef& window)
{
    // Masks are built top-down or bottom-up (the row layouts start at the bottom), so the order of
    // creation says nothing about the screen: the focus list follows the places, top to bottom and left
    // to right, the controls of each tab page together; the groups of a page stand side by side, so each
    // group is read down before the next. Controls of one row may differ a little in height.
    std::map<const XbpPart*, int> pages;
    std::vector<Place> places(controls.size());
    auto topOf = [](const XbpPart& part) {
        if (!part.isCreated())
            return QPoint();
        return xbp::onGuiResult([&] {
            QWidget* w = part.widget();
            return w ? w->mapTo(w->window(), QPoint(0, 0)) : QPoint();
        });
    };
    for (size_t i = 0; i < controls.size(); ++i) {
        Place& pl = places[i];
        const QPoint at = topOf(*controls[i]);
        pl.top = pl.block = at.y();
        pl.left = at.x();
        pl.height = controls[i]->isCreated() ? xbp::onGuiResult([&] { return controls[i]->widget()->height(); }) : 0;
        PartRef below = controls[i];
        for (PartRef p = controls[i]->parent(); p && p != window; below = p, p = p->parent())
            if (isXbpClass(*p, "XBPTABPAGE")) {
                pl.page = pages.emplace(p.get(), int(pages.size()) + 1).first->second;
                pl.block = topOf(*p).y();
                if (below != controls[i]) {
                    const auto children = p->childList();
                    pl.column = int(std::find(children.begin(), children.end(), below) - children.begin());
                }
                break;
            }
    }
    std::vector<size_t> order(controls.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::tie(places[a].block, places[a].page, places[a].column, places[a].top) <
               std::tie(places[b].block, places[b].page, places[b].column, places[b].top);
    });
    // A control joins the row of the one above when its top lies within that one's upper half.
    for (size_t start = 0; start < order.size();) {
        const Place& first = places[order[start]];
        size_t end = start + 1;
        while (end < order.size() && places[order[end]].page == first.page &&
               places[order[end]].column == first.column &&
               places[order[end]].top < first.top + std::max(1, first.height / 2))
            ++end;
        std::stable_sort(order.begin() + long(start), order.begin() + long(end),
                         [&](size_t a, size_t b) { return places[a].left < places[b].left; });
        start = end;
    }
    // The key table expects up to reach the control that follows on the screen: the list runs from the
    // last control in reading order to the first.
    std::vector<PartRef> sorted;
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        sorted.push_back(controls[*it]);
    controls = std::move(sorted);
}

}  // namespace

void XbpGetController::collect(const PartRef& part)
{
    if (!part)
        return;
    const bool dialog = isXbpClass(*part, "XBPDIALOG");
    if (dialog || isXbpClass(*part, "XBPCRT")) {
        for (CtlSlot s : {CtlSlot::Close, CtlSlot::SetInputFocus, CtlSlot::KillDisplayFocus, CtlSlot::SetDisplayFocus})
            saveCallBack(part, s, true);
    }
    if (dialog) {
        collect(static_cast<xbp::XbpDialog&>(*part).drawingArea());
        return;
    }
    if (hasMember(*part, "dataLink")) {
        addEditControl(part);
        if (hasMember(*part, "tabStop"))
            addFocusControl(part);
    } else {
        // A tab page's click goes through the controller: a control left invalid holds its page in front,
        // and the page brought to the front gives its first control the focus.
        if (isXbpClass(*part, "XBPTABPAGE") && live_)
            saveCallBack(part, CtlSlot::TabActivate, true);
        if (!isXbpClass(*part, "XBPTABPAGE") && hasMember(*part, "tabStop"))
            addFocusControl(part);
        for (const PartRef& child : part->childList())
            collect(child);
    }
    if (hasMember(*part, "Controller")) {
        part->setMember("Controller", Value(shared_from_this()));
        if (getList_.empty() || getList_.back() != part)
            getList_.push_back(part);
    }
}

void XbpGetController::addEditControl(const PartRef& part)
{
    if (std::find(getList_.begin(), getList_.end(), part) != getList_.end())
        return;
    getList_.push_back(part);
    if (hasMember(*part, "tabStop"))
        part->setMember("tabStop", Value(true));
}

void XbpGetController::addFocusControl(const PartRef& part)
{
    if (!partMember(*part, "tabStop").toBool())
        return;
    controls_.push_back(part);
    // Edit and memo fields handle their keys themselves and hand the rest to keyboard().
    const bool ownKeys = isXbpClass(*part, "XBPGET") || isXbpClass(*part, "XBPGETMEMO");
    saveCallBack(part, CtlSlot::Keyboard, !ownKeys);
}

// ---- handler exchange ----

xbp::NativeCallback XbpGetController::forwarder(CtlSlot slot)
{
    std::weak_ptr<XbpGetController> weak = std::static_pointer_cast<XbpGetController>(shared_from_this());
    return [weak, slot](const Value& mp1, const Value& mp2, XbpPart& self) -> Value {
        auto c = weak.lock();
        if (!c)
            return Value();
        switch (slot) {
        case CtlSlot::Close: c->close(); return Value(c);
        case CtlSlot::SetInputFocus: c->setInputFocus(); return Value(c);
        case CtlSlot::SetDisplayFocus: c->setDisplayFocus(); return Value();
        case CtlSlot::KillDisplayFocus: c->killDisplayFocus(); return Value(c);
        case CtlSlot::Keyboard: return Value(c->keyboard(int(mp1.toNum()), self.self()));
        case CtlSlot::TabActivate: return c->tabActivate(mp1, mp2, self.self());
        default: return Value();
        }
    };
}

void XbpGetController::saveCallBack(const PartRef& part, CtlSlot slot, bool installOwn)
{
    callbacks_.push_back({slot, part, part->slot(slotName(slot))});
    if (installOwn)
        part->setSlot(slotName(slot), forwarder(slot));
    else
        part->setSlot(slotName(slot), Value());
}

void XbpGetController::installTabActivate(const PartRef& tab)
{
    // The controller's collection takes the window's pages already; one forwarder per page.
    if (tab && live_ && !getCallback(tab.get(), CtlSlot::TabActivate))
        saveCallBack(tab, CtlSlot::TabActivate, true);
}

const Callback* XbpGetController::getCallback(const XbpPart* part, CtlSlot slot) const
{
    for (const Saved& s : callbacks_)
        if (s.object.get() == part && s.slot == slot)
            return &s.former;
    return nullptr;
}

void XbpGetController::restCallBack()
{
    for (const Saved& s : callbacks_) {
        if (s.former.fn)
            s.object->setSlot(slotName(s.slot), s.former.fn);
        else
            s.object->setSlot(slotName(s.slot), s.former.block);
    }
}

void XbpGetController::callFormer(const XbpPart* part, CtlSlot slot, const Value& mp1, const Value& mp2)
{
    const Callback* found = getCallback(part, slot);
    if (!found || found->empty() || !part)
        return;
    const Callback former = *found;  // the call may destroy the controller's tables
    PartRef keep = const_cast<XbpPart*>(part)->self();
    former.call(mp1, mp2, *keep);
}

// ---- movement ----

int XbpGetController::focusPos(const PartRef& part) const
{
    if (!part)
        return 0;
    auto it = std::find(controls_.begin(), controls_.end(), part);
    return it == controls_.end() ? 0 : int(it - controls_.begin()) + 1;
}

// A disabled control takes no focus: Tab and Enter pass it by as they pass a hidden one.
bool XbpGetController::visibleAt(int pos) const
{
    if (pos < 1 || pos > int(controls_.size()))
        return false;
    const PartRef& c = controls_[size_t(pos - 1)];
    return c->isVisible() && c->isEnabled();
}

PartRef XbpGetController::activate()
{
    if (controls_.empty() || nCurrent < 1 || nCurrent > int(controls_.size()))
        return thisXbp;
    thisXbp = controls_[size_t(nCurrent - 1)];
    xbp::setAppFocus(thisXbp);
    return thisXbp;
}

PartRef XbpGetController::up()
{
    const int n = int(controls_.size());
    int pos = nCurrent;
    for (int tries = 0; tries < n; ++tries) {
        pos = pos - 1 < 1 ? n : pos - 1;
        if (visibleAt(pos)) {
            nCurrent = pos;
            return activate();
        }
    }
    return thisXbp;  // nothing visible to move to
}

PartRef XbpGetController::down()
{
    const int n = int(controls_.size());
    int pos = nCurrent;
    for (int tries = 0; tries < n; ++tries) {
        pos = pos + 1 > n ? 1 : pos + 1;
        if (visibleAt(pos)) {
            nCurrent = pos;
            return activate();
        }
    }
    return thisXbp;
}

PartRef XbpGetController::first()
{
    if (controls_.empty())
        return thisXbp;
    nCurrent = 1;
    if (!visibleAt(nCurrent))
        return down();
    return activate();
}

PartRef XbpGetController::last()
{
    if (controls_.empty())
        return thisXbp;
    nCurrent = int(controls_.size());
    if (!visibleAt(nCurrent))
        return up();
    return activate();
}

Value XbpGetController::getActive(const PartRef& control)
{
    PartRef old = thisXbp ? thisXbp : lastXbp;
    if (!old)
        old = xbp::appFocus();
    if (control && std::find(getList_.begin(), getList_.end(), control) != getList_.end())
        nCurrent = focusPos(control);
    return old ? Value(old) : Value();
}

void XbpGetController::clearEventLoop() { ZemDispatchPending(); }

// ---- keys ----

bool XbpGetController::keyboard(int key, const PartRef& from)
{
    const Value registered = xbp::setAppEvent(key);
    setExit(exitstate::Key);
    setHome = true;
    std::function<void()> action;
    if (!registered.isNil()) {
        action = [this, registered, key] { xb::evalBlockWith(registered, Value(key), Value(), Value(thisXbp)); };
    } else if (key == xbe::alt(xbe::fkey(4))) {
        if (window_)
            window_->post(xbe::P_Close);
        return true;
    } else if (key == xbe::K_TAB || key == xbe::K_SH_TAB) {
        const bool forward = (key == xbe::K_TAB) == TabConverted;
        setExit(forward ? exitstate::Up : exitstate::Down);
        action = [this, forward] { forward ? up() : down(); };
    } else if ((key == kCtrlTab || key == kCtrlShiftTab) && tabPageOf(thisXbp)) {
        action = [this, key] { turnPage(*this, key == kCtrlTab ? 1 : -1); };
    } else if (thisXbp && !thisXbp->childList().empty()) {
        // A container control keeps its other keys.
    } else if (key == xbe::altLetter('O')) {
        if (window_) {
            const Value mask = partMember(*window_, "ZemMaske");
            // The window's keys run its options: not its key traps here too, which would run them twice.
            if (mask.isString() && !mask.asStr().empty() && window_->cargo.isArray() && !MskGetTb(mask).isNil()) {
                window_->post(xbe::P_Keyboard, Value(key));
                return false;
            }
        }
    } else if (key == xbe::K_ENTER) {
        if (thisXbp && isXbpClass(*thisXbp, "XBPPUSHBUTTON")) {
            thisXbp->post(xbe::P_Activate);
            setHome = false;
        } else if (thisXbp && !isXbpClass(*thisXbp, "XBPGETMEMO") && ZemDef().getBool(ZD::EnterUp)) {
            setExit(exitstate::Up);
            action = [this] { up(); };
        }
    } else if (key == xbe::K_DOWN || key == xbe::K_UP) {
        const bool isDown = key == xbe::K_DOWN;
        setExit(isDown ? exitstate::Up : exitstate::Down);
        if (UpDownAllowed)
            action = [this, isDown] { isDown ? up() : down(); };
    } else if (key == xbe::ctrl(xbe::K_HOME)) {
        setExit(exitstate::First);
        action = [this] { first(); };
    } else if (key == xbe::ctrl(xbe::K_END)) {
        setExit(exitstate::Last);
        action = [this] { last(); };
    } else {
        setHome = false;
        if (const Callback* former = thisXbp ? getCallback(thisXbp.get(), CtlSlot::Keyboard) : nullptr;
            former && !former->empty()) {
            const Callback copy = *former;
            action = [this, copy, key] {
                if (thisXbp)
                    copy.call(Value(key), Value(), *thisXbp);
            };
        }
    }
    if (!action && window_) {
        // A key no control takes goes to the key traps of the window's mask (Esc, Ctrl+S, Alt+U …).
        const Value trap = xb::sendMethod(Value(window_), "ZemChkKeys", {Value(key)});
        if (trap.isBlock())
            action = [trap] { xb::evalBlock(trap); };
    }
    if (!action)
        return false;
    if (const int i = focusPos(from); i > 0 && i != nCurrent) {
        nCurrent = i;
        lastXbp = thisXbp;
        thisXbp = controls_[size_t(i - 1)];
    }
    action();
    return true;
}

// ---- validation ----

bool XbpGetController::preValidate(PartRef control)
{
    if (!control)
        control = thisXbp;
    bool valid = true;
    bool refused = false;
    if (control && lastXbp != control && exit() != exitstate::Invalid) {
        if (auto r = callIfAny(*control, "preValidate")) {
            valid = r->toBool();
            refused = !valid;
        }
    }
    if (valid) {
        if (exit() == exitstate::Invalid && lastXbp && lastXbp != control) {
            // Back to the control that was left invalid or held the focus when the window was left.
            xbp::setAppFocus(lastXbp);
            valid = false;
            clearEventLoop();
            setExit(exitstate::Key);
        } else {
            // Back in the control left invalid: its check runs again when it is left. Kept, the state
            // would skip every later check and keep every tab page from coming to the front.
            if (exit() == exitstate::Invalid)
                setExit(exitstate::Key);
            thisXbp = control;
            lastXbp = control;
            nCurrent = focusPos(control);
        }
    }
    if (refused) {
        setHome = true;
        if (exit() == exitstate::Up)
            up();
        else if (exit() == exitstate::Down || !lastXbp)
            down();
        else
            xbp::setAppFocus(lastXbp);
        setExit(exitstate::Refused);
    }
    return valid;
}

bool XbpGetController::postValidate(PartRef control)
{
    if (!control)
        control = thisXbp;
    bool valid = true;
    bool skip = !doPostValidate || !control || exit() == exitstate::Refused || exit() == exitstate::Invalid;
    if (!skip && window_ && isXbpClass(*window_, "XBPDIALOG") &&
        static_cast<xbp::XbpDialog&>(*window_).getFrameState() == xbe::FRAMESTATE_MINIMIZED &&
        xbp::lastAppEvent() != xbe::P_Close)
        skip = true;
    if (!skip) {
        const bool saved = doPostValidate;
        doPostValidate = false;  // focus changes caused by the control's own check are not checked again
        if (auto r = callIfAny(*control, "postValidate"); r && !r->toBool()) {
            xbp::tone(1000, 0);
            valid = false;
            lastXbp = control;
            setExit(exitstate::Invalid);
            if (control == thisXbp) {
                xbp::setAppFocus(control);
            } else {
                // A field taking the focus sends it back itself (its entry check); a check box or combo
                // box of the form does not, so the focus is put back here.
                const PartRef moved = thisXbp;
                thisXbp = control;
                nCurrent = focusPos(control);
                if (moved && focusPos(moved) > 0 && !isXbpClass(*moved, "XBPGET"))
                    xbp::setAppFocus(control);
            }
        }
        doPostValidate = saved;
    }
    if (exit() == exitstate::Key)
        setExit(exitstate::Left);
    return valid;
}

bool XbpGetController::currentControlValid() const
{
    const PartRef c = thisXbp ? thisXbp : lastXbp;
    if (auto combo = std::dynamic_pointer_cast<XbpGetCombobox>(c))
        return combo->codeValid();
    auto get = std::dynamic_pointer_cast<XbpGet>(c);
    if (!get)
        return true;
    // A value its check refused stays refused until it is changed: not asked again, not written.
    if (get->badDate() || get->refused())
        return false;
    const Value& post = get->m(GM::postBlock);
    return !post.isBlock() || xb::evalBlockWith(post, Value(c)).toBool();
}

namespace {

// The check of the current control before a save the user asked for, a close or a move in the list: when
// it fails, the control says why (its own check runs: message 2050 for a date), a tone sounds and the focus
// goes back into the control.
bool validateCurrent(XbpGetController& c)
{
    const PartRef control = c.thisXbp ? c.thisXbp : c.lastXbp;
    auto get = std::dynamic_pointer_cast<XbpGet>(control);
    auto combo = std::dynamic_pointer_cast<XbpGetCombobox>(control);
    if (!get && !combo)
        return true;
    // The check runs once for this attempt: its own message says why it refuses.
    const bool saved = c.doPostValidate;
    c.doPostValidate = false;
    const bool valid = get ? get->postValidate() : combo->checkCode();
    c.doPostValidate = saved;
    if (valid)
        return true;
    xbp::tone(1000, 0);
    c.thisXbp = c.lastXbp = control;
    const auto& list = c.focusList();
    const auto at = std::find(list.begin(), list.end(), control);
    c.nCurrent = at == list.end() ? 0 : int(at - list.begin()) + 1;
    c.exitState = Value(exitstate::Key);
    if (c.window() && xbp::appFocus() != control)
        xbp::setAppFocus(c.window());
    xbp::setAppFocus(control);
    return false;
}

}  // namespace

namespace {

// Set while Ctrl+Tab turns a page: the control being left was checked already.
thread_local bool t_turning = false;

// The focus to the first control of a page in front, in reading order.
void focusFirstOn(XbpGetController& c, const std::shared_ptr<xbp::XbpTabPage>& page)
{
    // The focus list runs backwards: the page's first control in reading order is its last entry.
    const auto& list = c.focusList();
    for (size_t i = list.size(); i-- > 0;)
        if (list[i]->isVisible() && tabPageOf(list[i]) == page) {
            c.nCurrent = int(i) + 1;
            c.activate();
            return;
        }
}

void turnPage(XbpGetController& c, int step)
{
    const PartRef current = c.thisXbp;
    auto page = tabPageOf(current);
    if (!page || !page->parent() || !validateCurrent(c))
        return;
    std::vector<std::shared_ptr<xbp::XbpTabPage>> pages;
    for (const PartRef& sibling : page->parent()->childList())
        if (auto p = std::dynamic_pointer_cast<xbp::XbpTabPage>(sibling))
            pages.push_back(p);
    // A click on a tab brings its page to the front and leaves the focus where it was, on a page now
    // behind: the turn starts from the page the clerk sees.
    if (page->minimized)
        for (const auto& p : pages)
            if (!p->minimized) {
                page = p;
                break;
            }
    const int n = int(pages.size());
    const int at = int(std::find(pages.begin(), pages.end(), page) - pages.begin());
    std::shared_ptr<xbp::XbpTabPage> target;
    for (int k = 1; k < n && !target; ++k)
        if (auto p = pages[size_t(((at + step * k) % n + n) % n)]; p->isEnabled())
            target = p;
    if (!target)
        return;
    // As a click on its tab: the page's own activation decides (the check ran above).
    {
        struct Turning {
            Turning() { t_turning = true; }
            ~Turning() { t_turning = false; }
        } turning;
        target->handleEvent(xbe::P_TabActivate, Value(), Value());
    }
    if (!target->minimized)
        focusFirstOn(c, target);
}

}  // namespace

// ---- window events ----

void XbpGetController::setInputFocus()
{
    doPostValidate = true;
    if (lastXbp) {
        thisXbp = lastXbp;
        lastXbp = nullptr;
    }
    if (!thisXbp && !controls_.empty() && nCurrent >= 1 && nCurrent <= int(controls_.size()))
        thisXbp = controls_[size_t(nCurrent - 1)];
    callFormer(window_.get(), CtlSlot::SetInputFocus, Value(), Value());
}

void XbpGetController::setDisplayFocus()
{
    // The window is active again: its controls are checked as they are left, also when the focus went
    // straight to a control (a record mask shown again by its list) and the window itself never took it.
    doPostValidate = true;
    callFormer(window_.get(), CtlSlot::SetDisplayFocus, Value(), Value());
}

void XbpGetController::killDisplayFocus()
{
    // A message box of the program took the display focus: the check or save that opened it is still
    // running and waits for its answer; checking and saving again now would ask twice.
    if (ZemDef().getBool(ZD::ZemAlertmsgopen)) {
        callFormer(window_.get(), CtlSlot::KillDisplayFocus, Value(), Value());
        return;
    }
    doPostValidate = false;
    // The record is written only with data that pass the current control's check.
    const bool valid = currentControlValid();
    lastXbp = thisXbp;
    thisXbp = nullptr;
    // Only a control left invalid takes the focus back when the user returns: a valid one lets the click
    // that brings the window back put the focus where it lands.
    setExit(valid ? exitstate::Left : exitstate::Invalid);
    const PartRef w = window_;
    if (w && !NoAlias && valid) {
        const Value mask = partMember(*w, "ZemMaske");
        const Value& cargo = w->cargo;
        if (mask.isString() && !mask.asStr().empty() && cargo.isArray() && cargo.arrayLen() >= 3 &&
            cargo[2].isString())
            callIfAny(*w, "ZemWriteData", {cargo[2]});
    }
    callFormer(w.get(), CtlSlot::KillDisplayFocus, Value(), Value());
}

void XbpGetController::close()
{
    const bool saved = doPostValidate;
    if (!thisXbp)
        thisXbp = lastXbp;
    const PartRef w = window_;
    // A window already hidden (its list closing takes it along) has nobody left to correct it: no check and
    // no box for it.
    const bool unchecked = closeDecidesInput || !w || !w->isVisible();
    doPostValidate = true;
    const bool ok = unchecked || postValidate();
    readExit = Value(ok);
    doPostValidate = saved;
    if (ok) {
        if (live_ && w)
            callFormer(w.get(), CtlSlot::Close, Value(), Value());
        if (closeDecidesInput && live_ && w && w->isVisible())
            return;
        destroy();
        return;
    }
    xbp::msgBox(kInvalidOnClose);
    if (auto d = std::dynamic_pointer_cast<xbp::XbpDialog>(w); d && d->getFrameState() == xbe::FRAMESTATE_MINIMIZED)
        d->setFrameState(xbe::FRAMESTATE_NORMAL);
    if (w)
        xbp::setAppFocus(w);
    if (lastXbp)
        xbp::setAppFocus(lastXbp);
}

Value XbpGetController::tabActivate(const Value& mp1, const Value& mp2, const PartRef& tab)
{
    // A control left invalid that holds a valid value by now (mended, read anew) no longer holds the
    // pages back.
    if (exit() == exitstate::Invalid && currentControlValid())
        setExit(exitstate::Left);
    const auto clicked = std::dynamic_pointer_cast<xbp::XbpTabPage>(tab);
    const auto current = tabPageOf(thisXbp);
    // Another page's tab leaves the control being edited: its check decides first (a refusal says why
    // and keeps the control, and so its page, in front).
    const bool leaves = clicked && current && current != clicked && !current->minimized && !t_turning;
    if (exit() != exitstate::Invalid && (!leaves || validateCurrent(*this))) {
        const bool behind = clicked && clicked->minimized;
        callFormer(tab.get(), CtlSlot::TabActivate, mp1, mp2);
        if (clicked && !clicked->minimized) {
            // The page brought to the front gives its first control the focus, as after Ctrl+Tab: else
            // the keys typed next (Ctrl+Tab too) would go to the window's background, which takes none. A
            // click on the tab in front gives the focus to that background too: it goes back to the
            // control being edited on the page, else to the page's first control.
            const PartRef focus = xbp::appFocus();
            bool background = focus && (isXbpClass(*focus, "XBPIWINDOW") || isXbpClass(*focus, "XBPTABPAGE") ||
                                        dynamic_cast<const xbp::XbpStatic*>(focus.get()));
            bool inWindow = false;
            for (PartRef p = focus; background && p && !inWindow; p = p->parent())
                inWindow = p == window_;
            const bool onIt = tabPageOf(thisXbp) == clicked;
            if (behind && !onIt)
                focusFirstOn(*this, clicked);
            else if (background && inWindow && onIt)
                xbp::setAppFocus(thisXbp);
            else if (background && inWindow)
                focusFirstOn(*this, clicked);
        }
        return Value(tab);
    }
    // The page that holds the control being returned to comes to the front instead (the control the
    // window was left in when it lost the display focus).
    const PartRef invalid = thisXbp ? thisXbp : lastXbp;
    PartRef page = invalid ? invalid->parent() : nullptr;
    while (page && !isXbpClass(*page, "XBPTABPAGE")) {
        if (page == window_ || isXbpClass(*page, "XBPIWINDOW"))
            break;
        page = page->parent();
    }
    if (auto tp = std::dynamic_pointer_cast<xbp::XbpTabPage>(page)) {
        if (PartRef holder = tp->parent())
            for (const PartRef& sibling : holder->childList())
                if (auto other = std::dynamic_pointer_cast<xbp::XbpTabPage>(sibling); other && other != tp)
                    other->minimize();
        tp->maximize();
    } else if (auto d = std::dynamic_pointer_cast<xbp::XbpDialog>(page)) {
        d->toFront();
    }
    return Value(tab);
}

// ---- the form ----

void XbpGetController::read(int nPos, bool modal, PartRef dialog, PartRef firstGet)
{
    if (!dialog)
        dialog = window_;
    if (dialog)
        dialog->show();
    setData();
    Value old;
    if (firstGet)
        old = getActive(firstGet);
    else
        old = getActive(nPos >= 1 && nPos <= int(getList_.size()) ? getList_[size_t(nPos - 1)] : nullptr);
    if (modal) {
        if (PartRef o = partOf(old))
            callIfAny(*o, "setInputFocus");
        readExit = Value(false);
    } else {
        exitState = Value();
    }
    activate();
}

void XbpGetController::killRead(const Value& dialog)
{
    if (partOf(dialog) || window_)
        close();
    else
        readExit = Value(true);
}

void XbpGetController::setData()
{
    for (const PartRef& c : std::vector<PartRef>(getList_))
        if (!partMember(*c, "dataLink").isNil())
            callIfAny(*c, "setData");
}

void XbpGetController::getData()
{
    for (const PartRef& c : std::vector<PartRef>(getList_))
        callIfAny(*c, "getData");
}

void XbpGetController::Deactgets()
{
    for (const PartRef& c : std::vector<PartRef>(getList_))
        callIfAny(*c, "Disable");
}

void XbpGetController::destroy()
{
    if (live_) {
        for (const PartRef& c : getList_)
            if (hasMember(*c, "Controller"))
                c->setMember("Controller", Value());
        restCallBack();
    }
    live_ = false;
    callbacks_.clear();
    controls_.clear();
    getList_.clear();
    thisXbp = nullptr;
    lastXbp = nullptr;
    window_ = nullptr;
}

// ---- names for stored texts ----

namespace {

const xb::ClassTable<XbpGetController>& controllerTable()
{
    using C = XbpGetController;
    static const xb::ClassTable<C> t = [] {
        xb::ClassTable<C> c;
        auto flag = [&c](const char* name, bool C::*m) {
            c.member(
                name, [m](C& o) { return Value(o.*m); }, [m](C& o, const Value& v) { o.*m = v.toBool(); });
        };
        auto val = [&c](const char* name, Value C::*m) {
            c.member(
                name, [m](C& o) { return o.*m; }, [m](C& o, const Value& v) { o.*m = v; });
        };
        auto part = [&c](const char* name, PartRef C::*m) {
            c.member(
                name, [m](C& o) { return o.*m ? Value(o.*m) : Value(); },
                [m](C& o, const Value& v) { o.*m = partOf(v); });
        };
        flag("doPostValidate", &C::doPostValidate);
        flag("setHome", &C::setHome);
        flag("TabConverted", &C::TabConverted);
        flag("NoAlias", &C::NoAlias);
        flag("UpDownAllowed", &C::UpDownAllowed);
        val("Rights", &C::Rights);
        val("zwObj", &C::zwObj);
        val("Rootmaske", &C::Rootmaske);
        val("Screenmaske", &C::Screenmaske);
        part("lastXbp", &C::lastXbp);
        c.member("exitState", [](C& o) { return o.exitState; });
        auto self = [](C& o) { return Value(o.shared_from_this()); };
        c.method("new", [self](C& o, Args a) {
            o.init(partOf(arg(a, 0)));
            return self(o);
        });
        c.method("create", [self](C& o, Args a) {
            o.create(partOf(arg(a, 0)));
            return self(o);
        });
        c.method("destroy", [self](C& o, Args) {
            o.destroy();
            return self(o);
        });
        c.method("keyboard", [](C& o, Args a) { return Value(o.keyboard(int(arg(a, 0).toNum()), partOf(arg(a, 2)))); });
        c.method("preValidate", [](C& o, Args a) { return Value(o.preValidate(partOf(arg(a, 0)))); });
        c.method("postValidate", [](C& o, Args a) { return Value(o.postValidate(partOf(arg(a, 0)))); });
        auto move = [&c](const char* name, PartRef (C::*fn)()) {
            c.method(name, [fn](C& o, Args) {
                PartRef r = (o.*fn)();
                return r ? Value(r) : Value();
            });
        };
        move("first", &C::first);
        move("last", &C::last);
        move("up", &C::up);
        move("down", &C::down);
        c.method("getActive", [](C& o, Args a) { return o.getActive(partOf(arg(a, 0))); });
        c.method("clearEventLoop", [self](C& o, Args) {
            o.clearEventLoop();
            return self(o);
        });
        c.method("read", [self](C& o, Args a) {
            o.read(arg(a, 0).isNumeric() ? int(arg(a, 0).asNum()) : 1, !arg(a, 1).isLogical() || arg(a, 1).asBool(),
                   partOf(arg(a, 2)), partOf(arg(a, 4)));
            return self(o);
        });
        c.method("killRead", [self](C& o, Args a) {
            o.killRead(arg(a, 0));
            return self(o);
        });
        c.method("getList", [](C& o, Args) {
            std::vector<Value> items;
            for (const PartRef& p : o.getList())
                items.push_back(Value(p));
            return Value::array(std::move(items));
        });
        c.method("setData", [self](C& o, Args) {
            o.setData();
            return self(o);
        });
        c.method("getData", [self](C& o, Args) {
            o.getData();
            return self(o);
        });
        c.method("Deactgets", [self](C& o, Args) {
            o.Deactgets();
            return self(o);
        });
        c.method("close", [self](C& o, Args) {
            o.close();
            return self(o);
        });
        return c;
    }();
    return t;
}

}  // namespace

bool XbpGetController::getMember(std::string_view name, Value& out) { return controllerTable().get(*this, name, out); }
bool XbpGetController::setMember(std::string_view name, const Value& v) { return controllerTable().set(*this, name, v); }
bool XbpGetController::callMethod(std::string_view name, Args args, Value& result)
{
    return controllerTable().call(*this, name, args, result);
}

void registerGetControllerFunctions()
{
    installSaveMaskCheck();
    xb::registerFunction("XbpGet", [](Args) { return Value(std::make_shared<XbpGet>()); });
    xb::registerFunction("XbpGetController", [](Args) { return Value(std::make_shared<XbpGetController>()); });
    xb::registerFunction("XbpSaveShCuts", [](Args a) {
        XbpSaveShCuts(arg(a, 0));
        return Value();
    });
}

}  // namespace zem
