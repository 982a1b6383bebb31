/*
 * Binds the function names that stored texts call to the C++ event, focus, dialog and colour code.
 * The wrappers read their parameters from Args, convert them, call the C++ function and turn the
 * result back into a Value, with NIL standing for a null object. registerXbpFunctions enters the
 * names in the registry and also runs the browse and graphics registrations. The wrappers keep no
 * state: queues, the application window and key handlers live in the event queue code.
 */
#include "platform/xbp/functions.h"

#include "platform/macro/registry.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/bitmap.h"
#include "platform/xbp/browse.h"
#include "platform/xbp/graphics.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/helplabel.h"
#include "platform/xbp/menu.h"
#include "platform/xbp/stddialogs.h"

namespace xb::xbp {
namespace {

// XbpDialog() and its kind give a new, not yet created object; :new(…) and :create(…) follow.
template <class T>
Value newObject(Args)
{
    // Shared ownership from the start, so the Value and later C++ holders can keep the same object
    // alive.
    return Value(std::make_shared<T>());
}

// AppEvent and its kin pass their first three parameters by reference.
Value reportRefs(Args a, int ev, const Value& mp1, const Value& mp2, const ObjectRef& obj)
{
    // Only parameters the caller really passed are written: a call with one parameter receives mp1
    // and loses the rest.
    if (a.size() > 0)
        a[0] = mp1;
    if (a.size() > 1)
        a[1] = mp2;
    if (a.size() > 2)
        a[2] = obj ? Value(obj) : Value();
    return Value(ev);
}

Value fnAppEvent(Args a)
{
    // The results land in locals first, because the caller may have passed fewer than three
    // parameters to write into.
    Value mp1, mp2;
    ObjectRef obj;
    int ev = appEvent(mp1, mp2, obj, arg(a, 3).toNum());
    return reportRefs(a, ev, mp1, mp2, obj);
}

Value fnPostAppEvent(Args a)
{
    // Anything but an object becomes null. The event then goes to the calling thread's own queue,
    // and dispatchAppEvent drops it.
    ObjectRef obj = arg(a, 3).isObject() ? arg(a, 3).asObject() : nullptr;
    return Value(postAppEvent(int(arg(a, 0).toNum()), arg(a, 1), arg(a, 2), obj));
}

Value fnNextAppEvent(Args a)
{
    Value mp1, mp2;
    ObjectRef obj;
    // With an empty queue this gives 0, and the caller's parameters are overwritten with NIL.
    int ev = nextAppEvent(&mp1, &mp2, &obj);
    return reportRefs(a, ev, mp1, mp2, obj);
}

Value fnLastAppEvent(Args a)
{
    Value mp1, mp2;
    ObjectRef obj;
    // Thread number 0 means the calling thread.
    int ev = lastAppEvent(&mp1, &mp2, &obj, int(arg(a, 3).toNum()));
    return reportRefs(a, ev, mp1, mp2, obj);
}

Value fnSetAppFocus(Args a)
{
    // No parameter or NIL only asks for the focus; any other value sets it and gives the previous
    // one.
    PartRef old = a.empty() || arg(a, 0).isNil() ? appFocus() : setAppFocus(partFromValue(arg(a, 0)));
    return old ? Value(old) : Value();
}

Value fnSetAppEvent(Args a)
{
    const int key = int(arg(a, 0).toNum());
    // The parameter count decides, not the value: an explicit NIL as second parameter removes the
    // handler, while leaving it out only asks.
    return a.size() > 1 ? setAppEvent(key, arg(a, 1)) : setAppEvent(key);
}

Value fnSetAppWindow(Args a)
{
    // A null window leaves the stored one in place, so a call without an object is a pure query.
    ObjectRef old = setAppWindow(arg(a, 0).isObject() ? arg(a, 0).asObject() : nullptr);
    return old ? Value(old) : Value();
}

Value fnAppDesktop(Args) { return Value(appDesktop()); }

Value fnMsgBox(Args a) { return Value(msgBox(arg(a, 0).toStr(), arg(a, 1).toStr(), xbe::MB_OK)); }

// ConfirmBox(owner, text, title, buttons, style)
Value fnConfirmBox(Args a) { return Value(msgBox(arg(a, 1).toStr(), arg(a, 2).toStr(), int(arg(a, 3).toNum()))); }

Value fnTone(Args a)
{
    tone(int(arg(a, 0).toNum()), int(arg(a, 1).toNum()));
    return Value();
}

Value fnReadInsert(Args a)
{
    // Read before the change, so the caller gets the previous setting; a parameter that is not
    // logical changes nothing.
    bool old = readInsert();
    if (arg(a, 0).isLogical())
        setReadInsert(arg(a, 0).asBool());
    return Value(old);
}

Value fnGraMakeRGBColor(Args a) { return GraMakeRGBColor(arg(a, 0)); }

}  // namespace

Value AppMenu()
{
    auto dialog = std::dynamic_pointer_cast<XbpDialog>(appWindow());
    return dialog ? Value(dialog->menuBar()) : Value();
}

Value GraMakeRGBColor(const Value& rgb)
{
    if (!rgb.isArray() || rgb.arrayLen() < 3)
        return Value();
    // Fractions are cut before the clamp: {300, -5, 127.9} gives 255, 0, 127. Elements after the
    // third are ignored.
    auto c = [&](size_t i) { return std::clamp(int(rgb[i].toNum()), 0, 255); };
    return Value(xbe::clr::rgb(c(0), c(1), c(2)));
}

void registerXbpFunctions()
{
    registerFunction("AppEvent", fnAppEvent);
    registerFunction("PostAppEvent", fnPostAppEvent);
    registerFunction("NextAppEvent", fnNextAppEvent);
    registerFunction("LastAppEvent", fnLastAppEvent);
    registerFunction("AppKeyState", [](Args a) { return Value(appKeyState(int(arg(a, 0).toNum()))); });
    registerFunction("SetAppFocus", fnSetAppFocus);
    registerFunction("SetAppWindow", fnSetAppWindow);
    registerFunction("SetAppEvent", fnSetAppEvent);
    registerFunction("AppDesktop", fnAppDesktop);
    registerFunction("MsgBox", fnMsgBox);
    registerFunction("ConfirmBox", fnConfirmBox);
    registerFunction("Tone", fnTone);
    registerFunction("ReadInsert", fnReadInsert);
    registerFunction("GraMakeRGBColor", fnGraMakeRGBColor);
    registerFunction("AppMenu", [](Args) { return AppMenu(); });

    // Class names are registered as plain functions, one newObject instance for each type.
    registerFunction("XbpDialog", newObject<XbpDialog>);
    registerFunction("XbpStatic", newObject<XbpStatic>);
    registerFunction("XbpPushButton", newObject<XbpPushButton>);
    registerFunction("XbpCheckBox", newObject<XbpCheckBox>);
    registerFunction("XbpRadioButton", newObject<XbpRadioButton>);
    registerFunction("XbpTabPage", newObject<XbpTabPage>);
    registerFunction("XbpSle", newObject<XbpSle>);
    registerFunction("XbpMle", newObject<XbpMle>);
    registerFunction("XbpListBox", newObject<XbpListBox>);
    registerFunction("XbpComboBox", newObject<XbpComboBox>);
    registerFunction("XbpMenuBar", newObject<XbpMenuBar>);
    registerFunction("XbpMenu", newObject<XbpMenu>);
    registerFunction("XbpFileDialog", newObject<XbpFileDialog>);
    registerFunction("XbpFontDialog", newObject<XbpFontDialog>);
    registerFunction("XbpFont", newObject<XbpFont>);
    registerFunction("XbpClipboard", newObject<XbpClipboard>);
    registerFunction("XbpHelpLabel", newObject<XbpHelpLabel>);
    registerFunction("XbpBitmap", newObject<XbpBitmap>);
    registerBrowseFunctions();
    registerGraphicsFunctions();
}

}  // namespace xb::xbp
