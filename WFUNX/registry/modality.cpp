/*
 * Sends disable, enable, show, hide and frame messages to the windows of registered masks and
 * prepares a list's record mask for use. MskModal and MskModalAll fetch records from the registry
 * and call their ZemModal method; zemModal, installed by registerModalityFunctions, goes back
 * through MskModal for the children before it touches the record's own window. The nesting depth
 * is kept on the window object, while a thread-local path of records ends cycles.
 */
#include "WFUNX/registry/modality.h"

#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/xbp/dialog.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace zem {

using xb::arg;
using xb::Args;

namespace {

constexpr const char* kRootMask = "000";

bool hasLetter(const std::string& name, std::string_view part) { return name.find(part) != std::string::npos; }

xb::xbp::PartRef partOf(const Value& v)
{
    return v.isObject() ? std::dynamic_pointer_cast<xb::xbp::XbpPart>(v.asObject()) : nullptr;
}

void setMemberOf(const Value& obj, std::string_view member, const Value& v)
{
    if (obj.isObject())
        obj.asObject()->setMember(member, v);
}

// Two tests, because the main dialog is also recognised when its record has a name other than
// "000".
bool isRootWindow(const ZemMasken& rec, const Value& window)
{
    return rec.name() == kRootMask || window.identical(ZemDef().get(ZD::ZemMainDialog));
}

// The records on the way down from the mask ZemModal started with: a mask that lists an ancestor among
// its children would otherwise recurse without end.
thread_local std::vector<const ZemMasken*> t_modalPath;

void zemModal(ZemMasken& rec, bool modal)
{
    // With A listing B and B listing A, the walk A, B, A stops at the second A, so each window is
    // counted once.
    if (std::find(t_modalPath.begin(), t_modalPath.end(), &rec) != t_modalPath.end())
        return;
    t_modalPath.push_back(&rec);
    for (const Value& child : rec.items(MK::ZemChilds))
        MskModal(xb::readMember(child, "ZemMaske"), modal);
    // Only ancestors stay on the path, so a mask listed under two parents is still handled under
    // both.
    t_modalPath.pop_back();

    const Value window = rec.get(MK::ZemDialog);
    if (!window.isObject() || isRootWindow(rec, window))
        return;
    const double counter = std::max(0.0, xb::readMember(window, "zemModalCounter").toNum());
    if (modal) {
        // Only the steps from 0 to 1 and from 1 to 0 send a message: two disables give 1 and 2
        // with one "disable", two releases give 1 and 0 with one "enable".
        setMemberOf(window, "zemModalCounter", Value(counter + 1));
        if (counter + 1 == 1)
            xb::sendMethod(window, "disable");
    } else if (counter <= 0) {
        // A release nobody asked for: the window is enabled already and must stay countable.
#ifndef NDEBUG
        std::fprintf(stderr, "MskModal: release of mask \"%s\" without a disable ignored\n", rec.name().c_str());
#endif
    } else {
        setMemberOf(window, "zemModalCounter", Value(counter - 1));
        if (counter - 1 == 0)
            xb::sendMethod(window, "enable");
    }
}

// Minimises or restores the open masks but the root window and record masks, last to first.
void arrangeAll(int frameState)
{
    std::vector<ZemMaskenRef> masks = ZemMasken::GetMAskArr();
    for (auto it = masks.rbegin(); it != masks.rend(); ++it) {
        const Value name = (*it)->get(MK::ZemMaske);
        // The "M" test comes first, so a name holding both "M" and "CA" is skipped, not hidden.
        if (!name.isString() || name.asStr() == kRootMask || hasLetter(name.asStr(), "M"))
            continue;
        const Value window = (*it)->get(MK::ZemDialog);
        if (!window.isObject())
            continue;
        if (hasLetter(name.asStr(), "CA")) {
            xb::sendMethod(window, "hide");
            continue;
        }
        xb::sendMethod(window, "setFrameState", {Value(frameState)});
        if (frameState == xb::xbe::FRAMESTATE_NORMAL)
            xb::sendMethod(window, "show");
    }
}

// A logical argument that defaults to true.
bool modalFlag(Args a, size_t i) { return !(arg(a, i).isLogical() && !arg(a, i).asBool()); }

}  // namespace

void MskModal(const Value& name, bool modal)
{
    if (ZemMaskenRef rec = ZemMasken::find(name))
        rec->ZemModal(modal);
}

// A mask that is also the child of one other registered mask gets a count for itself and one
// through its parent, 2 in all; a release with the same leaveOut takes the same two steps back.
void MskModalAll(const Value& leaveOut, bool modal)
{
    for (int i = 1; i <= ZemMasken::GetNumberMasks(); ++i) {
        ZemMaskenRef rec = ZemMasken::Getobj(i);
        if (!rec)
            continue;
        if (leaveOut.isNil() || !(leaveOut.isString() && rec->name() == leaveOut.asStr()))
            rec->ZemModal(modal);
    }
}

// Both NIL returns come before anything is set on the mask's window: one when the browse answers
// TBCheckEof with true, one when the chosen mask has no window.
Value MsKStd(const Value& listWindow, const Value& maskName, const Value& browse, const Value& alias,
             const Value& focus, const Value& firstControl)
{
    if (!browse.isNil() && xb::sendMethod(browse, "TBCheckEof").toBool())
        return Value();
    Value mask = maskName;
    if (listWindow.isObject()) {
        // The list may show another record mask for this row; the second block has the last word.
        for (const char* chooser : {"ZemDispMaskBlock", "ZemDispAddiMasks"}) {
            // NIL keeps the choice so far: with "A" passed in, the answers "B" and NIL give "B",
            // the answers "B" and "C" give "C".
            Value chosen = xb::sendMethod(listWindow, chooser);
            if (!chosen.isNil())
                mask = chosen;
        }
    }
    // Looked up after the choosers, as the first control depends on the mask finally chosen.
    Value first = firstControl.isNil() ? MskGetFirstget(mask) : firstControl;
    const Value window = MskGet(mask);
    if (!window.isObject())
        return Value();
    const ZemMaskenRef rec = ZemMasken::find(mask);
    const Value controller = rec ? rec->get(MK::ZemGetController) : Value();
    if (!focus.isNil() && controller.isObject())
        setMemberOf(controller, "lastXbp", focus);

    // Closing the record mask only hides it; the list gets the focus back.
    std::weak_ptr<xb::Object> weakWindow = window.asObject();
    std::weak_ptr<xb::Object> weakBrowse = browse.isObject() ? browse.asObject() : nullptr;
    // The block is stored on the window and holds it weakly; a strong reference would have the
    // window keep itself alive. A browse that is gone by the time of closing is skipped.
    setMemberOf(window, "close", Value(xb::makeBlock([weakWindow, weakBrowse, alias](Args) {
                    if (auto w = weakWindow.lock())
                        xb::sendMethod(Value(w), "ZemHide", {alias});
                    if (auto b = std::dynamic_pointer_cast<xb::xbp::XbpPart>(weakBrowse.lock()))
                        xb::xbp::setAppFocus(b);
                    return Value();
                })));

    xb::sendMethod(window, "show");
    xb::sendMethod(window, "ZemPickShow");
    if (browse.isObject()) {
        const Value stable = xb::readMember(browse, "stableBlock");
        if (!stable.isNil())
            xb::evalBlock(stable);
    }
    bool focusSet = false;
    const Value rights = controller.isObject() ? xb::readMember(controller, "Rights") : Value();
    // Without a rights string or without "K" in it the controller's read is not called and
    // focusSet stays false.
    if (rights.isString() && IsRight(rights.asStr(), "K")) {
        xb::sendMethod(controller, "read", {Value(), Value(true), window, Value(), first});
        if (auto f = partOf(first)) {
            f->setInputFocus();
            xb::xbp::setAppFocus(f);
            focusSet = true;
        }
    }
    // Also reached with right "K" when first is no part; the window itself then takes the focus.
    if (!focusSet)
        if (auto w = partOf(window))
            xb::xbp::setAppFocus(w);
    return window;
}

void MskAllTotaskbar() { arrangeAll(xb::xbe::FRAMESTATE_MINIMIZED); }
void MskAllToDesktop() { arrangeAll(xb::xbe::FRAMESTATE_NORMAL); }

void registerModalityFunctions()
{
    setZemModal(zemModal);
    // A stored text that leaves out the second argument disables; only a logical false releases.
    xb::registerFunction("MskModal", [](Args a) {
        MskModal(arg(a, 0), modalFlag(a, 1));
        return Value();
    });
    xb::registerFunction("MskModalAll", [](Args a) {
        MskModalAll(arg(a, 0), modalFlag(a, 1));
        return Value();
    });
    xb::registerFunction("MsKStd", [](Args a) {
        return MsKStd(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5));
    });
    xb::registerFunction("MskAllTotaskbar", [](Args) {
        MskAllTotaskbar();
        return Value();
    });
    xb::registerFunction("MskAllToDesktop", [](Args) {
        MskAllToDesktop();
        return Value();
    });
}

}  // namespace zem
