/*
 * Lets a user choose menu items that run by themselves later. MnAutokorr sets the Autostart flag
 * and changes the user so that the menu is built for editing; MnAutosave collects the checked
 * items, stores them as text in the user's AUTOSTART field and ends the editing. MnRunAutostart
 * reads that field back and runs the calls, unless the flag says that editing is under way.
 */
#include "WFUNX/registry/autostart.h"

#include "WFUNX/registry/callstack.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/menus.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/xbp/functions.h"
#include "platform/xbp/menu.h"

namespace zem {

using namespace xb;

namespace {

// Null for anything that is not a menu object, so callers can test the result instead of the
// value's type.
std::shared_ptr<xbp::XbpMenuBase> menuOf(const Value& v)
{
    return std::dynamic_pointer_cast<xbp::XbpMenuBase>(v.isObject() ? v.asObject() : nullptr);
}

void checkedEntries(const xbp::XbpMenuBase& menu, std::vector<Value>& out)
{
    // Runs from the last item to the first, and the stored list keeps that order: with items 1, 2
    // and 3 checked, the calls run as 3, 2, 1. The entries of a submenu come in at its own place.
    for (int i = menu.numItems(); i >= 1; --i) {
        const Value item = menu.getItem(i);
        if (!item.isArray() || item.arrayLen() < 1)
            continue;
        if (item[0].isObject()) {
            if (auto sub = menuOf(item[0]))
                checkedEntries(*sub, out);
        } else if (menu.isItemChecked(i)) {
            // By the item itself: two items with one caption keep their own calls.
            if (Value entry = autostartEntryOf(menu, i); entry.isArray())
                out.push_back(entry);
        }
    }
}

}  // namespace

void MnAutokorr()
{
    if (!Mess_Jn(Value(msg::AutostartEdit)))
        return;
    ZemDef().set(ZD::Autostart, Value(true));
    // The change of user closes all masks first; the next login builds the menu for editing.
    USerchange();
}

Value MnCheckItem(const Value& menu, Value list)
{
    if (!list.isArray())
        list = Value::array();
    if (auto m = menuOf(menu)) {
        std::vector<Value> found;
        checkedEntries(*m, found);
        for (Value& e : found)
            list.asArray().items.push_back(std::move(e));
    }
    return list;
}

void MnAutosave()
{
    // The checks must be read while the edited menu still exists, so this comes before the change
    // of user; the entries behind the menu items are cleared last.
    const Value list = MnCheckItem(xbp::AppMenu(), Value::array());
    // Only the message depends on the write; the editing mode ends either way.
    if (writeUserField("AUTOSTART", Value(AtoMemo(list))))
        Mess(Value(msg::AutostartSaved));
    ZemDef().set(ZD::Autostart, Value(false));
    USerchange();
    clearAutostartEntries();
}

void MnAutoDel()
{
    if (!Mess_Jn(Value(msg::AutostartDelete)))
        return;
    writeUserField("AUTOSTART", Value(""));
    ZemDef().set(ZD::Autostart, Value(false));
    clearAutostartEntries();
}

int MnRunAutostart()
{
    Value list = MemotoA(readUserField("AUTOSTART").toStr());
    if (!list.isArray())
        list = Value::array();
    // The list is published before the flag is tested, so it is also available in editing mode,
    // when nothing runs.
    ZemDef().set(ZD::AutoArr, list);
    if (ZemDef().getBool(ZD::Autostart))
        return 0;
    int ran = 0;
    for (size_t i = 0; i < list.arrayLen(); ++i) {
        const Value& entry = list[i];
        // An entry needs its call text in the second element; others are skipped and the rest
        // still run.
        if (!entry.isArray() || entry.arrayLen() < 2 || !entry[1].isString())
            continue;
        const std::string call = entry[1].asStr();
        if (alltrim(call).empty())
            continue;
        // Counts only the calls for which MnsetCallstackText reports success.
        if (MnsetCallstackText(call))
            ++ran;
    }
    return ran;
}

void registerAutostartFunctions()
{
    registerFunction("MnAutokorr", [](Args) {
        MnAutokorr();
        return Value();
    });
    registerFunction("MnAutosave", [](Args) {
        MnAutosave();
        return Value();
    });
    registerFunction("MnCheckItem", [](Args a) {
        Value list = MnCheckItem(arg(a, 0), arg(a, 1));
        // MnCheckItem works on its own copy of the parameter and may replace a non-array by a new
        // list, so the result is put back into the argument here.
        if (a.size() > 1)
            a[1] = list;
        return list;
    });
    registerFunction("MnAutoDel", [](Args) {
        MnAutoDel();
        return Value();
    });
    registerFunction("MnRunAutostart", [](Args) { return Value(double(MnRunAutostart())); });
}

}  // namespace zem
