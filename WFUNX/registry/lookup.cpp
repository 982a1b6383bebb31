/*
 * Switches an already open list window into choose mode for one edit field, and back again.
 * Mskhlpopen saves the window's close block, modal state and choose function in an entry of its
 * ZemHelpObjects and puts the lookup's own in their place; Mskhlpclose finds that entry by the
 * field and restores them. A chosen row runs the return block built in MskHelpOpenList, which
 * passes the value to MskHelpValueGet; that runs the window's current close block and so reaches
 * Mskhlpclose. The entry has to stay in the list until MskHelpEnd has read the root mask from it.
 */
#include "WFUNX/registry/lookup.h"

#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/modality.h"
#include "platform/macro/compare.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/eventqueue.h"

namespace zem {

using xb::arg;
using xb::Args;

namespace {

// Positions in an entry of ZemHelpObjects.
enum Entry : size_t { Field, Focus, ItemSelected, Close, ModalState, SelectFunc, RootMask, BrowserChanged, Size };

// Null for NIL and for an object that is no XbpPart, so callers can pass a saved value on without
// testing it first.
xb::xbp::PartRef partOf(const Value& v)
{
    return v.isObject() ? std::dynamic_pointer_cast<xb::xbp::XbpPart>(v.asObject()) : nullptr;
}

void setMemberOf(const Value& obj, std::string_view member, const Value& v)
{
    if (obj.isObject())
        obj.asObject()->setMember(member, v);
}

void giveAppFocus(const Value& v)
{
    if (auto p = partOf(v))
        xb::xbp::setAppFocus(p);
}

// Whether an entry's field is this field: the same control number, but an unnamed control (0) only
// matches itself, since every unnamed control shares that number.
bool sameField(const Value& a, const Value& b)
{
    if (a.identical(b))
        return true;
    const Value na = xb::sendMethod(a, "setName");
    const Value nb = xb::sendMethod(b, "setName");
    // Two controls numbered 105 are the same field even when they are different objects; two
    // controls numbered 0 are not.
    return na.isNumeric() && nb.isNumeric() && na.asNum() != 0 && na.asNum() == nb.asNum();
}

// The list window's lookups, made an array when it is not one.
Value helpObjects(const Value& window)
{
    Value list = xb::readMember(window, "ZemHelpObjects");
    if (!list.isArray()) {
        list = Value::array();
        // The window's member and the returned value share this array, so an entry pushed by
        // Mskhlpopen is seen by the next call.
        setMemberOf(window, "ZemHelpObjects", list);
    }
    return list;
}

// The field's entry, NIL when it has none.
Value entryOf(const Value& list, const Value& field)
{
    for (const Value& entry : list.asArray().items)
        if (entry.isArray() && entry.arrayLen() > Entry::Field && sameField(entry[Entry::Field], field))
            return entry;
    return Value();
}

// NIL for an entry too short to have the position, which lets Mskhlpclose work on shorter entries.
Value element(const Value& entry, Entry e) { return entry.arrayLen() > e ? entry[e] : Value(); }

}  // namespace

bool Mskhlpopen(const Value& listMask, const Value& field, const Value& returnBlock, const Value& rootMask,
                bool browserSwitch, const Value& button)
{
    const Value window = MskGet(listMask);
    if (!window.isObject())
        return false;
    Value list = helpObjects(window);
    // Tested before anything is switched: a second open for the same field would save the lookup's
    // own close block as the former one, and the list could never get its real one back.
    if (!entryOf(list, field).isNil())
        return false;
    const xb::xbp::PartRef focus = xb::xbp::appFocus();
    Value entry = Value::array(Entry::Size);
    entry[Entry::Field] = field;
    entry[Entry::Focus] = focus ? Value(focus) : Value();
    entry[Entry::Close] = xb::readMember(window, "close");
    entry[Entry::ModalState] = xb::sendMethod(window, "getModalState");
    entry[Entry::RootMask] = rootMask.isNil() ? Value("") : rootMask;
    entry[Entry::BrowserChanged] = Value(false);
    // The list holds the same array as the local entry, so the positions filled below still arrive
    // in it.
    list.asArray().items.push_back(entry);

    xb::sendMethod(window, "ZemChangeMainTitle");
    entry[Entry::SelectFunc] = xb::readMember(window, "ZemSelectFunc");
    setMemberOf(window, "ZemSelectFunc", returnBlock);

    const Value browser = browserSwitch ? MskGetTb(listMask) : Value();
    if (browser.isObject()) {
        entry[Entry::ItemSelected] = xb::readMember(browser, "itemSelected");
        entry[Entry::BrowserChanged] = Value(true);
        // The browser's block holds the window weakly, so that the block alone does not keep a
        // destroyed window alive.
        std::weak_ptr<xb::Object> weakWindow = window.asObject();
        setMemberOf(browser, "itemSelected", Value(xb::makeBlock([returnBlock, weakWindow](Args) {
                        if (returnBlock.isBlock())
                            return xb::evalBlock(Value(returnBlock));
                        auto w = weakWindow.lock();
                        // Without a return block a choice runs whatever close block the window has
                        // at that moment, which during the lookup is the one set below.
                        return w ? xb::evalBlock(xb::readMember(Value(w), "close")) : Value();
                    })));
    }
    // Closing the list while it chooses ends the lookup instead of closing the list.
    setMemberOf(window, "close", Value(xb::makeBlock([listMask, field, browserSwitch, button](Args) {
                    // Copies: the call gives the window its former close back and so frees this block.
                    const Value mask = listMask, f = field, b = button;
                    Mskhlpclose(mask, f, browserSwitch, b);
                    return Value();
                })));
    xb::sendMethod(window, "setModalState", {Value(xb::xbe::MODALSTATE_APPLICATION)});
    if (button.isObject()) {
        setMemberOf(button, "activate", returnBlock);
        xb::sendMethod(button, "enable");
        xb::sendMethod(button, "show");
    }
    return true;
}

// Undoes Mskhlpopen from the saved entry. A second call for the same field finds no entry and
// changes nothing, so it does no harm when both the close block and a caller end the lookup.
void Mskhlpclose(const Value& listMask, const Value& field, bool browserSwitch, const Value& button)
{
    const Value window = MskGet(listMask);
    if (!window.isObject())
        return;
    Value list = helpObjects(window);
    const Value entry = entryOf(list, field);
    if (entry.isNil())
        return;
    xb::sendMethod(window, "ZemChangeMainTitle", {Value(false)});
    setMemberOf(window, "close", element(entry, Entry::Close));
    const Value modal = element(entry, Entry::ModalState);
    if (modal.isNumeric())
        xb::sendMethod(window, "setModalState", {modal});
    setMemberOf(window, "ZemSelectFunc", element(entry, Entry::SelectFunc));
    // The former control gets the focus first; MskHelpEnd and the last focus call then move it on,
    // so it ends on the field.
    giveAppFocus(element(entry, Entry::Focus));
    // Only a browser the lookup changed gets its former block back.
    if (browserSwitch && element(entry, Entry::BrowserChanged).toBool()) {
        const Value browser = MskGetTb(listMask);
        if (browser.isObject())
            setMemberOf(browser, "itemSelected", element(entry, Entry::ItemSelected));
    }
    // Has to run before the entry is erased, because it looks the root mask up in that entry.
    MskHelpEnd(field, listMask);
    // Removes this entry by identity; lookups of other fields on the same list keep theirs.
    std::erase_if(list.asArray().items, [&](const Value& e) { return e.identical(entry); });
    giveAppFocus(field);
    if (button.isObject()) {
        xb::sendMethod(button, "disable");
        xb::sendMethod(button, "hide");
    }
}

void MskHelpValueGet(const Value& field, const Value& value, const Value& closeBlock)
{
    // Read before SetData and put back after the focus calls, so that the change is measured
    // against the value from before the lookup.
    const Value before = xb::readMember(field, "original");
    // A block is evaluated while the list is still in choose mode, since it may read the list's
    // current record; closeBlock runs only afterwards.
    const Value chosen = value.isBlock() ? xb::evalBlock(value) : value;
    xb::sendMethod(field, "SetData", {chosen});
    if (closeBlock.isBlock())
        xb::evalBlock(closeBlock);
    // The field is left as by Tab, so that its check runs on the chosen value.
    if (xb::readMember(field, "controller").isObject())
        xb::xbp::postAppEvent(xb::xbe::P_Keyboard, Value(xb::xbe::K_TAB), Value(), field.asObject());
    setMemberOf(field, "HelpModus", Value(false));
    xb::sendMethod(field, "setInputFocus");
    giveAppFocus(field);
    setMemberOf(field, "original", before);
    // With "A" before the lookup, choosing "B" gives true and choosing "A" again gives false.
    setMemberOf(field, "changed", Value(!xb::valuesExactEqual(xb::readMember(field, "value"), before)));
}

void MskHelpEnd(const Value& field, const Value& listMask)
{
    setMemberOf(field, "HelpModus", Value(false));
    xb::sendMethod(field, "setInputFocus");
    giveAppFocus(field);
    // Only the mask this lookup disabled: masks of another modal phase stay as they are.
    const Value window = MskGet(listMask);
    if (!window.isObject())
        return;
    const Value entry = entryOf(helpObjects(window), field);
    if (!entry.isNil())
        MskModal(element(entry, Entry::RootMask), false);
}

bool MskHelpOpenList(const Value& listMask, const Value& field, const Value& valueBlock, const Value& rootMask,
                     bool browserSwitch, const Value& button)
{
    // The close block is read when the row is chosen, not here: at this point the window still has
    // its former one, while later it has the one that ends the lookup. The captures are copied
    // first because that close replaces the members holding this block.
    const Value returnBlock(xb::makeBlock([field, valueBlock, listMask](Args) {
        const Value f = field, v = valueBlock;
        MskHelpValueGet(f, v, xb::readMember(MskGet(listMask), "close"));
        return Value();
    }));
    if (!Mskhlpopen(listMask, field, returnBlock, rootMask, browserSwitch, button))
        return false;
    // Disabled only after the switch succeeded; MskHelpEnd releases the same mask through the
    // entry's RootMask.
    MskModal(rootMask);
    return true;
}

void registerLookupFunctions()
{
    xb::registerFunction("Mskhlpopen", [](Args a) {
        Mskhlpopen(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3).isNil() ? Value("") : arg(a, 3), arg(a, 4).toBool(),
                   arg(a, 5));
        return Value();
    });
    xb::registerFunction("Mskhlpclose", [](Args a) {
        // Only an explicit logical false turns the browser switch off; a NIL or any other value
        // counts as true.
        Mskhlpclose(arg(a, 0), arg(a, 1), !(arg(a, 2).isLogical() && !arg(a, 2).asBool()), arg(a, 3));
        return Value();
    });
    xb::registerFunction("MskHelpValueGet", [](Args a) {
        MskHelpValueGet(arg(a, 0), arg(a, 1), arg(a, 2));
        return Value();
    });
    xb::registerFunction("MskHelpEnd", [](Args a) {
        MskHelpEnd(arg(a, 0), arg(a, 1));
        return Value();
    });
}

}  // namespace zem
