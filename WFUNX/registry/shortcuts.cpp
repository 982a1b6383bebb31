#include "WFUNX/registry/shortcuts.h"

#include "WFUNX/registry/callstack.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/messages.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/part.h"

namespace zem {

using namespace xb;

namespace {

struct KeyName {
    const char* name;
    int code;
};

// Searched in this order: the plain keys, then with Ctrl, then with Alt. F2 is missing in all three
// (Alt+F2 changes the user).
constexpr KeyName kKeys[] = {
    {"F1", 65648},        {"F3", 65650},        {"F4", 65651},        {"F5", 65652},        {"F6", 65653},
    {"F7", 65654},        {"F8", 65655},        {"F9", 65656},        {"F10", 65657},       {"F11", 65658},
    {"F12", 65659},       {"STRG+F1", 589936},  {"STRG+F3", 589938},  {"STRG+F4", 589939},  {"STRG+F5", 589940},
    {"STRG+F6", 589941},  {"STRG+F7", 589942},  {"STRG+F8", 589943},  {"STRG+F9", 589944},  {"STRG+F10", 589945},
    {"STRG+F11", 589946}, {"STRG+F12", 589947}, {"ALT+F1", 327792},   {"ALT+F3", 327794},   {"ALT+F4", 327795},
    {"ALT+F5", 327796},   {"ALT+F6", 327797},   {"ALT+F7", 327798},   {"ALT+F8", 327799},   {"ALT+F9", 327800},
    {"ALT+F10", 327801},  {"ALT+F11", 327802},  {"ALT+F12", 327803},
};

// F1 looks up a field's values, F10 and Alt+F3 are keys of the main loop, Alt+F4 closes the window: a
// binding to them would never run or would do two things.
constexpr int kReserved[] = {xbe::fkey(1), xbe::fkey(10), xbe::alt(xbe::fkey(3)), xbe::alt(xbe::fkey(4))};

void endBinding(ZemMasken& rec)
{
    rec.set(MK::ZemShortcutAktiv, Value(false));
    rec.set(MK::ZemShortcutKey, Value());
}

bool pending(const ZemMaskenRef& rec) { return rec && rec->get(MK::ZemShortcutAktiv).toBool(); }

// The window's close callback without arguments: the mask closes as by its close button.
void closeWindow(const Value& window)
{
    if (auto part = std::dynamic_pointer_cast<xbp::XbpPart>(window.isObject() ? window.asObject() : nullptr)) {
        part->callSlot("close");
        return;
    }
    if (Value close = readMember(window, "close"); close.isBlock())
        evalBlock(close);
}

}  // namespace

std::string MngetRealShortcut(int key)
{
    for (const KeyName& k : kKeys)
        if (k.code == key)
            return k.name;
    return {};
}

bool shortcutReserved(int key)
{
    return std::find(std::begin(kReserved), std::end(kReserved), key) != std::end(kReserved);
}

void MnMakeShortcut(const Value& window)
{
    if (!window.isObject())
        return;
    const std::string mask = readMember(window, "ZemMaske").toStr();
    ZemMaskenRef rec = mask.empty() ? nullptr : ZemMasken::find(Value(mask));
    if (!rec)
        return;
    MnStartSceneRec(window, "KEY");
    rec->set(MK::ZemShortcutAktiv, Value(true));
    rec->set(MK::ZemShortcutKey, Value());
    for (;;) {
        const Value ev = ZemAppEvent();
        // The binding may have ended while the event was handled: a menu choice completed or cancelled
        // it, or the mask closed (its record is gone, or another opening made a new one).
        if (ZemMasken::find(Value(mask)) != rec) {
            MnStopSceneRec(window, "K", false);  // the recorder armed above ends with the mask
            return;
        }
        if (!pending(rec))
            return;
        if (int(ev[0].toNum()) != xbe::P_Keyboard || !ev[1].isNumeric())
            continue;
        const int key = int(ev[1].asNum());
        if (key == xbe::K_ESC) {
            MnSaveShortcut(false, Value(), mask);
        } else if (!MngetRealShortcut(key).empty() && !shortcutReserved(key)) {
            rec->set(MK::ZemShortcutKey, Value(key));  // pending until an entry of the mask is chosen
        } else {
            Mess(Value(msg::ShortcutRefused));
            MnSaveShortcut(false, Value(), mask);
        }
        return;
    }
}

void MnRegShortcut(const std::string& ordNr, const std::string& mask)
{
    ZemMaskenRef rec = ZemMasken::find(Value(mask));
    if (!pending(rec))
        return;
    if (!rec->get(MK::ZemShortcutKey).isNumeric()) {
        // Chosen before a key was pressed: there is nothing to bind; the entry runs as usual.
        MnSaveShortcut(false, Value(), mask);
        return;
    }
    Mess(Value(msg::ShortcutStored));
    MnSaveShortcut(true, Value(ordNr), mask);
    closeWindow(rec->get(MK::ZemDialog));
}

void MnSaveShortcut(bool save, const Value& ordNr, const std::string& mask)
{
    ZemMaskenRef rec = ZemMasken::find(Value(mask));
    if (!rec)
        return;
    const Value window = rec->get(MK::ZemDialog);
    const Value key = rec->get(MK::ZemShortcutKey);
    if (!ordNr.isNil() && key.isNumeric())
        MnStopSceneRec(window, "K", save, Value::array({ordNr, key}));
    else
        MnStopSceneRec(window, "K", false);
    endBinding(*rec);
}

Value updateShortcutList(const Value& list, const Value& pair)
{
    std::vector<Value> items = list.isArray() ? list.asArray().items : std::vector<Value>();
    if (!pair.isArray() || pair.arrayLen() < 2 || !pair[1].isNumeric())
        return Value::array(std::move(items));
    for (Value& p : items)
        if (p.isArray() && p.arrayLen() >= 2 && p[1].isNumeric() && p[1].asNum() == pair[1].asNum()) {
            p = Value::array({pair[0], pair[1]});
            return Value::array(std::move(items));
        }
    items.push_back(Value::array({pair[0], pair[1]}));
    return Value::array(std::move(items));
}

void registerShortcutFunctions()
{
    registerFunction("MnMakeShortcut", [](Args a) {
        MnMakeShortcut(arg(a, 0));
        return Value();
    });
    registerFunction("MnRegShortcut", [](Args a) {
        MnRegShortcut(arg(a, 0).toStr(), arg(a, 1).toStr());
        return Value();
    });
    registerFunction("MnSaveShortcut", [](Args a) {
        MnSaveShortcut(arg(a, 0).isNil() ? true : arg(a, 0).toBool(), arg(a, 1), arg(a, 2).toStr());
        return Value();
    });
    registerFunction("MngetRealShortcut", [](Args a) {
        const std::string name = MngetRealShortcut(int(arg(a, 0).toNum()));
        return name.empty() ? Value() : Value(name);
    });
    registerFunction("MnDelShortCuts", [](Args a) {
        MnDelShortCuts(arg(a, 0).toStr());
        return Value();
    });
}

}  // namespace zem
