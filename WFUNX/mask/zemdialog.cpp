/*
 * Implements the mask window, a dialog whose additional members sit in a store indexed by ZM and
 * can be read and set by name from stored texts. The constructor gives many of them typed start
 * values, and the class table publishes members and methods, often by passing calls on to the
 * functions for binding, sizing and record masks. A mask leaves the screen in two ways: ZemHide
 * checks and writes unsaved input and then hides, while Destroy saves the profile and then either
 * hides or releases what the window holds. Focus, font and open message boxes are taken from
 * ZemDef, which all windows share.
 */
#include "WFUNX/mask/zemdialog.h"

#include "WFUNX/mask/binding.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/sizing.h"
#include "WFUNX/mask/statusrow.h"
#include "WFUNX/mask/upcalls.h"
#include "WFUNX/registry/maskinput.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/registry.h"
#include "platform/xbp/stddialogs.h"

namespace zem {

using xb::arg;
using xb::Args;
using xb::xbp::XbpDialog;
using xb::xbp::XbpPart;

namespace {

// Built from the member list macro; memberName() and classTable() index it with the ZM value, so
// its order must be that of the enum.
const char* const kMemberNames[] = {
#define ZEMDIALOG_NAME(name) #name,
    ZEMDIALOG_MEMBERS(ZEMDIALOG_NAME)
#undef ZEMDIALOG_NAME
};

constexpr int kFrameMinimized = 1;
constexpr int kFrameNormal = 3;

// Makes a new array on each call. Copies of an array value share their items, so one common array
// would let an entry added to one member appear in the others.
Value emptyArray() { return Value::array(); }

// Gives null for NIL, for plain values and for objects that are no part, so callers need only one
// test.
std::shared_ptr<XbpPart> asPart(const Value& v)
{
    return v.isObject() ? std::dynamic_pointer_cast<XbpPart>(v.asObject()) : nullptr;
}

// Frees a footer, status row or pick list the window holds.
void hideAndDestroy(Value& held)
{
    if (auto p = asPart(held)) {
        p->hide();
        p->destroy();
    }
    // The member is cleared even when it held no part, so a second call finds nothing left to
    // destroy.
    held = Value();
}

}  // namespace

// Arrays, logicals, numbers and texts get start values of their type, so that code can take a
// length or test a flag before anything has been stored there.
XbpZemDialog::XbpZemDialog()
{
    for (ZM a : {ZM::ZemThreads, ZM::ZemHelpObjects, ZM::ZemPicklistArr, ZM::ZemPicklistArrEnd, ZM::ZEMRealShortcuts,
                 ZM::zemTBzwobjArr, ZM::zemTBzwCodeblocks, ZM::ZemCounterSysTAsk, ZM::ZEMShortcuts})
        m(a) = emptyArray();
    for (ZM f : {ZM::ZemPicklistCheckBox, ZM::ZemAufgaben, ZM::ZemWordApplication, ZM::Zemseekadvice,
                 ZM::ZEMTBfileExtdir, ZM::Indexscope, ZM::ZemTbdescend, ZM::ZemtbfontBold, ZM::ZemtbfontItalic})
        m(f) = Value(false);
    for (ZM n : {ZM::zemModalCounter, ZM::ZemWindowFooterRec, ZM::Zemtbfont, ZM::ZemtbfontSize})
        m(n) = Value(0);
    for (ZM t : {ZM::MainTitle, ZM::IndexTitle, ZM::IndexDef, ZM::ZEMLAstCols})
        m(t) = Value("");

    // Mask windows are placed on the screen and stay where they are when their owner moves.
    moveWithOwner = false;
    icon = 1;
    // A window that gets the focus comes to the front (or hands it to an open message box). The event is
    // handled after Qt's own: a window that has lost the focus again meanwhile (another one opened or was
    // chosen) must not take it back.
    if (!ZemDef().getBool(ZD::ZemTEstWindow))
        setSlot("setInputFocus", [](const Value&, const Value&, XbpPart& self) {
            if (self.hasInputFocus())
                static_cast<XbpZemDialog&>(self).ZemShowWindow();
            return Value();
        });
    // The font is set only when the default font yields a name; otherwise the window keeps the one
    // it has.
    if (const std::string font = xb::xbp::compoundNameOf(ZemDef().get(ZD::DefFont)); !font.empty())
        setFontCompoundName(font);
}

// The checked way from a value to a mask window: null when the value is no object or an object of
// another class.
std::shared_ptr<XbpZemDialog> XbpZemDialog::of(const Value& v)
{
    return v.isObject() ? std::dynamic_pointer_cast<XbpZemDialog>(v.asObject()) : nullptr;
}

// The member must lie below ZM::Count; the index is not checked.
const char* XbpZemDialog::memberName(ZM member) { return kMemberNames[size_t(member)]; }

// Brings the window to the front with the focus in its drawing area, unless a message box is open.
// Then the box gets the focus and the mask stays where it is, so that the clerk answers the box
// first.
void XbpZemDialog::ZemShowWindow()
{
    // A minimized main window is restored first, but sent behind the others so that it does not
    // cover the mask. When this window is itself the main window the step is left out.
    if (auto root = std::dynamic_pointer_cast<XbpDialog>(asPart(ZemDef().get(ZD::ZemMainDialog)));
        root && root.get() != this && root->getFrameState() == kFrameMinimized) {
        root->setFrameState(kFrameNormal);
        root->toBack();
    }
    if (!ZemDef().getBool(ZD::ZemAlertmsgopen)) {
        toFront();
        if (drawingArea())
            drawingArea()->setInputFocus();
        return;
    }
    // The flag may be set while no box is stored; then nothing happens. Only a box that is a
    // dialog can be raised, other parts just get the focus.
    if (auto box = asPart(ZemDef().get(ZD::ZemAlertmsgobj))) {
        if (auto d = std::dynamic_pointer_cast<XbpDialog>(box))
            d->toFront();
        box->setInputFocus();
    }
}

// The mask's own keys come first. Returning the window marks the key as used; only a key the mask
// does not handle goes on to the dialog.
Value XbpZemDialog::keyboard(int key)
{
    if (ZemMaskKey(*this, key))
        return Value(self());
    return XbpDialog::keyboard(key);
}

// Restores the frame before showing, so that a minimized mask does not come back minimized.
// Neither focus nor stacking order changes here; a caller that wants the mask in front calls
// toFront() itself.
void XbpZemDialog::ZemShowMask()
{
    setFrameState(kFrameNormal);
    show();
}

// Builds the title from MainTitle rather than from the title on screen, so repeated calls do not
// pile up the suffix. With MainTitle "Kunden" the result is "Kunden (Auswahl)" or plain "Kunden".
void XbpZemDialog::ZemChangeMainTitle(const Value& choose)
{
    // Only a logical false turns the choose mode off; an omitted argument or a value of another
    // type counts as true.
    const bool chooseMode = !choose.isLogical() || choose.asBool();
    setTitle(m(ZM::MainTitle).toStr() + (chooseMode ? " (Auswahl)" : ""));
}

// Moves the window by one pixel per key press. Positions count upward from the bottom, so the up
// key increases y. Another key returns before setPos and leaves the window alone.
void XbpZemDialog::ZemSetPos(int key)
{
    xb::xbp::XbPoint p = currentPos();
    switch (key) {
    case keys::CtrlRight: ++p.x; break;
    case keys::CtrlLeft: --p.x; break;
    case keys::CtrlUp: ++p.y; break;
    case keys::CtrlDown: --p.y; break;
    default: return;
    }
    setPos(p);
}

// Gives false without hiding when the input check fails. Otherwise the mask is hidden, and the
// result is that of the write, or true when nothing was written; a caller that gets false
// therefore cannot tell from it alone whether the mask is still open.
Value XbpZemDialog::ZemHide(const Value& alias)
{
    Value result(true);
    // A control that fails its check keeps the mask open (it says why) instead of losing the edits; with
    // nothing unsaved there are none to lose, and the record keeps what is stored.
    const bool changed = ZemHasChanged(*this);
    // The check runs only when something has changed, so an untouched record with invalid stored
    // contents does not keep the mask from closing.
    if (changed && !MskInputValid(Value(self())))
        return Value(false);
    // Writing needs changes, an alias name and a work area open under that alias; without one of
    // them the mask is hidden with the edits unwritten.
    if (changed && alias.isString() && !alias.asStr().empty() && xb::dbe::Select(alias.asStr()) > 0) {
        // Sent by name through the class table. An answer that is not logical leaves the result at
        // true.
        const Value written = xb::sendMethod(Value(self()), "ZemWriteData", {alias});
        if (written.isLogical())
            result = written;
    }
    // Hidden whatever the write gave.
    hideMask();
    return result;
}

// Goes through the mask registry when the program has registered one, and hides the window
// directly otherwise.
void XbpZemDialog::hideMask()
{
    Value registry = xb::callIfRegistered("ZemMasken");
    if (registry.isObject())
        xb::sendMethod(registry, "HideMask", {Value(maske())});
    else
        hide();
}

// Saves the profile and then, depending on the flag, only hides the window or takes it apart. It
// does not check or write unsaved input; that is the work of ZemHide.
void XbpZemDialog::Destroy(const Value& profile, const Value& browse, const Value& hideFlag)
{
    const bool onlyHide = hideFlag.toBool();
    // Must come first, while the window still has its size, position and browse. Without a profile
    // name as text, the mask's own name is used.
    saveProfile(profile.isString() ? profile : m(ZM::ZemMaske), browse, onlyHide);
    if (onlyHide) {
        hide();
        return;
    }
    // The window's browse goes with it: the browse registry keeps no browse of a closed window.
    if (m(ZM::ZemTbObject).isObject())
        xb::sendMethod(m(ZM::ZemTbObject), "Destroy");
    // Drops the reference once the browse is destroyed, so that nothing reaches the dead browse
    // through this member.
    m(ZM::ZemTbObject) = Value();
    // The pick list is destroyed only when the window has pick list entries of its own. Otherwise
    // the reference is merely dropped further down, and the object is left alone. The test must
    // run before the arrays are emptied.
    if (m(ZM::ZemPicklistArr).isArray() && m(ZM::ZemPicklistArr).arrayLen() > 0)
        hideAndDestroy(m(ZM::ZemPickListobj));
    hideAndDestroy(m(ZM::ZemWindowFooter));
    hideAndDestroy(m(ZM::ZemWindowStatus));
    // Lets go of the held entries but leaves arrays behind, so that code still asking for a length
    // gets 0 and not NIL.
    for (ZM a : {ZM::ZemPicklistArr, ZM::ZemPicklistArrEnd, ZM::ZEMRealShortcuts, ZM::ZemCounterSysTAsk,
                 ZM::ZemHelpObjects, ZM::ZemThreads})
        m(a) = emptyArray();
    m(ZM::ZemPickListobj) = Value();
    m(ZM::ZemHelpobj) = Value();
    hide();
    destroy();
}

// The table is built once, on the first call, and shared by all mask windows; the entries
// therefore take the window as an argument and hold none themselves.
const xb::ClassTable<XbpZemDialog>& XbpZemDialog::classTable()
{
    static const xb::ClassTable<XbpZemDialog> t = [] {
        xb::ClassTable<XbpZemDialog> c;
        // Gives each member a reader and a writer under its name. The writer stores whatever it
        // gets without a type check, so a stored text can replace a start value with one of
        // another type.
        for (size_t i = 0; i < size_t(ZM::Count); ++i) {
            // A copy for each round, captured by value, so that every reader and writer keeps its
            // own member.
            const ZM member = ZM(i);
            c.member(kMemberNames[i], [member](XbpZemDialog& d) { return d.m(member); },
                     [member](XbpZemDialog& d, const Value& v) { d.m(member) = v; });
        }
        // Used where a method answers with the window itself, so that a stored text can chain
        // calls.
        auto self = [](XbpZemDialog& d) { return Value(d.self()); };
        c.method("init", [self](XbpZemDialog& d, Args a) {
             xb::xbp::configureFromArgs(d, a);
             return self(d);
         })
            .method("ZemShowWindow", [self](XbpZemDialog& d, Args) { d.ZemShowWindow(); return self(d); })
            .method("ZemShowMask", [self](XbpZemDialog& d, Args) { d.ZemShowMask(); return self(d); })
            .method("ZemChangeMainTitle", [](XbpZemDialog& d, Args a) { d.ZemChangeMainTitle(arg(a, 0)); return Value(); })
            .method("ZemSetPos", [](XbpZemDialog& d, Args a) { d.ZemSetPos(int(arg(a, 0).toNum())); return Value(); })
            .method("ZemHide", [](XbpZemDialog& d, Args a) { return d.ZemHide(arg(a, 0)); })
            .method("Destroy", [self](XbpZemDialog& d, Args a) {
                d.Destroy(arg(a, 0), arg(a, 1), arg(a, 2));
                return self(d);
            })
            .method("ZemDispSaveParam", [](XbpZemDialog& d, Args a) {
                d.ZemDispSaveParam(arg(a, 0).toStr(), arg(a, 1));
                return Value();
            })
            .method("ZemMenueAddWindow", [](XbpZemDialog& d, Args) { d.ZemMenueAddWindow(); return Value(); })
            .method("ZemMenueDelWindow", [](XbpZemDialog& d, Args) { d.ZemMenueDelWindow(); return Value(); })
            .method("ZemCheckSceneRec", [](XbpZemDialog& d, Args a) {
                return Value(d.ZemCheckSceneRec(arg(a, 0), arg(a, 1), arg(a, 2)));
            })
            .method("ZemMenuePrnQuickStart", [](XbpZemDialog& d, Args a) { d.ZemMenuePrnQuickStart(arg(a, 0)); return Value(); })
            .method("ZemMenueOptQuickStart", [](XbpZemDialog& d, Args a) { d.ZemMenueOptQuickStart(arg(a, 0)); return Value(); })
            .method("ZemMenueTabQuickStart", [](XbpZemDialog& d, Args a) { d.ZemMenueTabQuickStart(arg(a, 0)); return Value(); })
            .method("INITCLASS", [](XbpZemDialog&, Args) { return Value(); });
        // Window sizing (sizing.h).
        c.method("ZemSizeWindow", [self](XbpZemDialog& d, Args) { return self(ZemSizeWindow(d)); })
            .method("ZemWindowFrameSize", [](XbpZemDialog& d, Args a) {
                ZemWindowFrameSize(d, xb::xbp::partFromValue(arg(a, 0)), arg(a, 1).toBool());
                return Value();
            })
            .method("ZemDialogStatResize", [](XbpZemDialog& d, Args a) {
                ZemDialogStatResize(d, arg(a, 0).toBool());
                return Value();
            })
            .method("ZemDialogResize", [](XbpZemDialog& d, Args a) {
                ZemDialogResize(d, arg(a, 0), arg(a, 1).toBool());
                return Value();
            });
        // List screens: the browse layer, above the masks, builds the browse (WFUNX/browse/browsemask.h);
        // the status row is the mask's own (statusrow.h).
        c.method("ZemTbNew", [](XbpZemDialog& d, Args a) { return upcalls::zemTbNew(d, a); })
            .method("ZemGenStatusRow", [](XbpZemDialog& d, Args a) { return ZemGenStatusRow(d, arg(a, 0)); });
        // Record binding (binding.h).
        c.method("ZemReadData", [](XbpZemDialog& d, Args a) { ZemReadData(d, arg(a, 0)); return Value(); })
            .method("ZemHasChanged", [](XbpZemDialog& d, Args a) { return Value(ZemHasChanged(d, arg(a, 0))); })
            .method("ZemUndo", [](XbpZemDialog& d, Args a) { ZemUndo(d, arg(a, 0)); return Value(); })
            .method("ZemWriteChildData", [](XbpZemDialog& d, Args a) {
                return Value(ZemWriteChildData(d, arg(a, 0), arg(a, 1)));
            })
            .method("ZemGetChanges", [](XbpZemDialog& d, Args a) {
                // The history text goes back through the second argument (passed by reference).
                Value text = arg(a, 1);
                // Works on a copy of the text, because the caller may have passed fewer arguments
                // than the function needs.
                const bool written = ZemGetChanges(d, arg(a, 0), &text, arg(a, 2).toBool(), arg(a, 3));
                // With a single argument there is no place to hand the text back to, so it is
                // dropped.
                if (a.size() > 1)
                    a[1] = text;
                return Value(written);
            })
            .method("ZemWriteData", [](XbpZemDialog& d, Args a) { return Value(ZemWriteData(d, arg(a, 0), arg(a, 1))); })
            .method("ZemCopyMask", [](XbpZemDialog& d, Args a) { return Value(ZemCopyMask(d, arg(a, 0), arg(a, 1))); });
        // Record masks, display refresh and keys (recordmask.h).
        c.method("ZemMskNew", [](XbpZemDialog& d, Args a) {
             return ZemMskNew(d, arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6));
         })
            .method("ZemGenDialogButton", [](XbpZemDialog& d, Args a) {
                ZemGenDialogButton(d, arg(a, 0), arg(a, 1), arg(a, 2));
                return Value();
            })
            .method("ZemMskStd", [](XbpZemDialog& d, Args a) { ZemMskStd(d, arg(a, 0), arg(a, 1)); return Value(); })
            .method("ZemDialogGetCtrl", [](XbpZemDialog&, Args a) { return ZemDialogGetCtrl(arg(a, 0)); })
            .method("ZemPickShow", [](XbpZemDialog& d, Args) { ZemPickShow(d); return Value(); })
            .method("ZemClose", [](XbpZemDialog& d, Args a) { return Value(ZemClose(d, arg(a, 0), arg(a, 1), arg(a, 2))); })
            .method("ZemDispRootDetails", [](XbpZemDialog& d, Args a) { ZemDispRootDetails(d, arg(a, 0)); return Value(); })
            .method("ZemDispAddiMasks", [](XbpZemDialog& d, Args) { return ZemDispAddiMasks(d); })
            .method("ZemDispMaskBlock", [](XbpZemDialog& d, Args) { return ZemDispMaskBlock(d); })
            .method("ZemChkKeys", [](XbpZemDialog& d, Args a) { return ZemChkKeys(d, int(arg(a, 0).toNum())); })
            .method("keyboard", [](XbpZemDialog& d, Args a) { return d.keyboard(int(arg(a, 0).toNum())); });
        return c;
    }();
    return t;
}

}  // namespace zem
