// The edit field's context menu "Eingabe" (one menu for every field of the process), its clipboard and
// deletion operations and the user's text shortcuts.
#include "WFUNX/controls/upcalls.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/shell/upcalls.h"

#include "platform/macro/compare.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/menu.h"
#include "platform/xbp/stddialogs.h"

namespace zem {

namespace xbe = xb::xbe;
namespace xbp = xb::xbp;

namespace {

// Item numbers of the menu (separators count).
namespace item {
constexpr int Check = 1;
constexpr int Undo = 2;
constexpr int Cut = 4;
constexpr int Copy = 5;
constexpr int Paste = 6;
constexpr int Delete = 7;
constexpr int SelectAll = 9;
constexpr int Calendar = 11;
// The calendar is the last fixed item, so its number is also the count of fixed items; whatever
// follows belongs to the shortcuts.
constexpr int Fixed = 11;
}  // namespace item

// Item 12 is the separator before the shortcuts, so item 13 less 12 gives shortcut 1.
constexpr int kShortCutOffset = 12;

// GUI thread only, as every field. Never destroyed: the menu outlives the last window.
std::shared_ptr<xbp::XbpMenu>& sharedMenu()
{
    static auto* menu = new std::shared_ptr<xbp::XbpMenu>();
    return *menu;
}
// Each entry is an array: the menu caption at index 0, the text to enter at 1 and the key name at
// 2.
Value& shortcutList()
{
    static auto* list = new Value(Value::array());
    return *list;
}
int g_shortCutOffset = 0;

Value menuItem(const char* caption) { return Value::array({Value(caption), Value(), Value(xbe::MIS_TEXT), Value(0)}); }
Value separator() { return Value::array({Value(), Value(), Value(xbe::MIS_SEPARATOR), Value(0)}); }

// The marking may run in either direction: (5, 2) and (2, 5) both count 3 characters.
int marks(std::pair<int, int> m) { return std::abs(m.second - m.first); }

std::string clipboardText()
{
    xbp::XbpClipboard clip;
    clip.open();
    std::string text = clip.text();
    clip.close();
    return text;
}

// An entry that is no array, is too short or holds no string at i gives an empty text, so callers
// need not check the list's shape.
std::string entryPart(const Value& entry, size_t i)
{
    return entry.isArray() && entry.arrayLen() > i && entry[i].isString() ? entry[i].asStr() : std::string();
}

}  // namespace

// ---- text shortcuts ----

void XbpSaveShCuts(const Value& list) { shortcutList() = list.isArray() ? list : Value::array(); }

const Value& textShortcuts() { return shortcutList(); }

// Gives the one-based place of the first shortcut whose key name translates to this key code, or
// 0. Entries without a key name, or with one that yields no number, are passed over.
int shortcutForKey(int key)
{
    const Value list = shortcutList();
    for (size_t k = 0; k < list.arrayLen(); ++k) {
        const std::string name(xb::alltrim(entryPart(list[k], 2)));
        if (name.empty())
            continue;
        const Value code = upcalls::shortcutKey(Value(name));
        if (code.isNumeric() && int(code.asNum()) == key)
            return int(k) + 1;
    }
    return 0;
}

// Brings the items after the fixed ones in line with the shortcut list, and rebuilds them only
// when the count or a caption differs. An empty list leaves no separator behind either.
void refreshShortcutItems(xbp::XbpMenu& menu, int fixedItems)
{
    const Value list = shortcutList();
    std::vector<Value> wanted;
    if (list.arrayLen() > 0) {
        wanted.push_back(separator());
        for (size_t k = 0; k < list.arrayLen(); ++k)
            wanted.push_back(menuItem(entryPart(list[k], 0).c_str()));
    }
    bool same = menu.numItems() == fixedItems + int(wanted.size());
    // Starts at 1 because wanted[0] is the separator. Menu items count from 1: with 11 fixed
    // items, wanted[1] is compared with item 13.
    for (size_t i = 1; same && i < wanted.size(); ++i)
        same = menu.getItem(fixedItems + int(i) + 1)[0].toStr() == wanted[i][0].toStr();
    if (same)
        return;
    // Deleting from the end keeps the numbers of the fixed items unchanged.
    while (menu.numItems() > fixedItems)
        menu.delItem(menu.numItems());
    if (!wanted.empty())
        menu.addItems(wanted);
}

// ---- what the edit and memo fields' menus share ----

std::vector<Value> textEditItems()
{
    // The order must match the numbers in namespace item, since both enabling and choosing go by
    // position.
    return {menuItem("~Prüfen"), menuItem("~Rückgängig"), separator(), menuItem("~Ausschneiden"),
            menuItem("~Kopieren"),  menuItem("~Einfügen"),   menuItem("~Löschen"), separator(),
            menuItem("Alles ~markieren")};
}

void enableTextEditItems(xbp::XbpMenu& menu, bool changed, std::pair<int, int> marked, int textLength)
{
    // The menu still carries the state left by the field it last opened for, so everything is
    // enabled before the exceptions are applied.
    for (int i = 1; i <= menu.numItems(); ++i)
        menu.enableItem(i);
    if (!changed)
        menu.disableItem(item::Undo);
    if (marks(marked) == 0)
        for (int i : {item::Cut, item::Copy, item::Delete})
            menu.disableItem(i);
    // Also true for an empty field, where 0 marked equals length 0 and there is nothing to select.
    if (marks(marked) == textLength)
        menu.disableItem(item::SelectAll);
    if (clipboardText().empty())
        menu.disableItem(item::Paste);
}

void ensureMenuCreated(xbp::XbpMenu& menu)
{
    // Windows closing may have destroyed it; it is made again with its items.
    if (!menu.isCreated())
        menu.create();
}

void popUpFor(xbp::XbpMenu& menu, xbp::XbpPart& over, const Value& pos, std::function<void(int item)> chosen)
{
    // One menu serves many fields, so the handler is set at each opening, before the menu appears.
    menu.setSlot("itemSelected", [chosen = std::move(chosen)](const Value& n, const Value&, xbp::XbpPart&) -> Value {
        chosen(int(n.toNum()));
        return Value();
    });
    menu.popUp(over.self(), xbp::pointFromValue(pos));
}

// ---- the menu ----

void XbpGet::initClass()
{
    // The items are added only on the first call; later calls just make sure that the menu window
    // exists.
    auto& menu = sharedMenu();
    if (!menu) {
        menu = std::make_shared<xbp::XbpMenu>();
        menu->title = "Eingabe";
        menu->configure(xbp::appDesktop(), nullptr, {}, {}, {}, false);
        std::vector<Value> items = textEditItems();
        items.insert(items.end(), {separator(), menuItem("Kalender")});
        menu->addItems(items);
        g_shortCutOffset = kShortCutOffset;
    }
    ensureMenuCreated(*menu);
}

std::shared_ptr<xbp::XbpMenu> XbpGet::contextMenu()
{
    initClass();
    return sharedMenu();
}

int XbpGet::shortCutOffset() { return g_shortCutOffset; }

// The shortcut items are refreshed before anything is enabled, because enableTextEditItems runs
// over the items present at that moment. A date field can be checked even without a postBlock; a
// field without a get is treated as character.
void XbpGet::enableMenuItems(XbpGet& field)
{
    auto menu = contextMenu();
    // The shortcut items show the list as it is now.
    refreshShortcutItems(*menu, item::Fixed);
    // The length is in characters, not bytes, to be comparable with the marking: "Prüf" counts 4.
    enableTextEditItems(*menu, field.Changed(), field.queryMarked(), int(xb::utf8Length(field.editBuffer())));
    const char type = field.get_ ? field.get_->type() : 'C';
    if (!field.m(GM::postBlock).isBlock() && type != 'D')
        menu->disableItem(item::Check);
    if (type != 'D')
        menu->disableItem(item::Calendar);
    // A read-only field only copies.
    if (!field.editable)
        for (int i : {item::Cut, item::Paste, item::Delete})
            menu->disableItem(i);
}

// A press on a field without the focus only fetches the focus and does not reach the base class;
// RbUp then opens the menu.
void XbpGet::RbDown(const Value& mp1, const Value& mp2)
{
    if (!hasInputFocus()) {
        xbp::setAppFocus(self());
        return;
    }
    XbpSle::handleEvent(xbe::M_RbDown, mp1, mp2);
}

void XbpGet::RbUp(const Value& mp1)
{
    // A field that got the focus on the press is entered now (its focus event may still be queued).
    if (!editing())
        onSetInputFocus();
    if (!hasInputFocus())
        return;
    enableMenuItems(*this);
    auto menu = contextMenu();
    // The menu's handler outlives this call and must not keep the field alive; if the field is
    // gone when an item is chosen, nothing happens.
    std::weak_ptr<xb::Object> weak = weak_from_this();
    popUpFor(*menu, *this, mp1, [weak](int n) {
        if (auto field = std::dynamic_pointer_cast<XbpGet>(weak.lock()))
            field->itemSelected(n);
    });
}

void XbpGet::itemSelected(int n)
{
    // Read before any action, so that a shortcut's enter gets the marking as it stood at the
    // choice.
    const auto marked = queryMarked();
    switch (n) {
    case item::Check:
        if (!postValidate()) {
            xbp::msgBox("Daten sind ungültig");
            xbp::setAppFocus(self());
        }
        break;
    case item::Undo: Undo(); break;
    case item::Cut:
        // The check comes before the whole cut, so a refused edit does not change the clipboard
        // either.
        if (mayEdit(true))
            CutMarked();
        break;
    case item::Copy: copyMarked(); break;
    case item::Paste:
        if (mayEdit(true))
            PasteMarked();
        break;
    case item::Delete:
        if (mayEdit(true))
            DeleteMarked();
        break;
    // Positions count from 1 and the end lies behind the last character: 5 characters are marked
    // as (1, 6).
    case item::SelectAll: setMarked(1, int(xb::utf8Length(editBuffer())) + 1); break;
    case item::Calendar: upcalls::pickADate(Value(self()), Value()); break;
    default: {
        const Value list = shortcutList();
        // The list may be shorter than when the menu was filled, hence the upper bound on k. The
        // items stay enabled for a read-only field, so editable is tested here.
        const int k = n - g_shortCutOffset;
        if (g_shortCutOffset != 0 && n > item::Fixed && k >= 1 && k <= int(list.arrayLen()) && editable && get_ &&
            mayEdit(true))
            enter(entryPart(list[size_t(k - 1)], 1), marked);
        break;
    }
    }
    // The caret shows where the engine's cursor now stands after an edit.
    if (synchronize())
        markAtCursor();
}

// ---- clipboard and deletion ----

void XbpGet::CutMarked()
{
    // The copy must come first, as the deletion removes the marked text.
    copyMarked();
    DeleteMarked();
}

// Deletes through the get's own editing calls. An empty marking deletes nothing.
void XbpGet::DeleteMarked()
{
    if (!get_)
        return;
    const auto [anchor, end] = queryMarked();
    const int n = marks({anchor, end});
    if (n == 1) {
        // The one marked character, wherever the engine's cursor stands (a double-click leaves it behind).
        get_->setPos(std::min(anchor, end));
        get_->del();
    } else if (n > 1) {
        // Works backwards from the right end: for (2, 5) the cursor goes to 5 and three backspaces
        // remove characters 4, 3 and 2.
        get_->setPos(std::max(anchor, end));
        for (int i = 0; i < n; ++i)
            get_->backSpace();
    }
}

// Replaces the marked text with the clipboard's. With an empty clipboard it only sounds a tone and
// leaves the marked text alone.
void XbpGet::PasteMarked()
{
    if (!get_)
        return;
    // Taken before DeleteMarked, because both the insert position and the number of characters
    // come from the original marking.
    const auto [anchor, end] = queryMarked();
    const std::string text = clipboardText();
    if (text.empty()) {
        xbp::tone(1000, 0);
        return;
    }
    DeleteMarked();
    get_->setPos(std::min(anchor, end));
    // The block cursor alone does not limit the paste; a wider range takes as many characters as it had.
    const size_t chars = xb::utf8Length(text);
    // With (2, 5) marked, a clipboard of 10 characters gives 3; with one or no character marked it
    // gives all 10.
    const size_t count = marks({anchor, end}) <= 1 ? chars : std::min(chars, size_t(marks({anchor, end})));
    size_t at = 0;
    // Inserts one whole UTF-8 character at a time, so a multi-byte letter is never split. The
    // length is at least 1, so the loop advances on malformed bytes too.
    for (size_t i = 0; i < count && at < text.size(); ++i) {
        size_t len = 1;
        xb::decodeUtf8(text, at, &len);
        len = std::max<size_t>(len, 1);
        get_->insert(std::string_view(text.data() + at, len));
        at += len;
    }
    // In insert mode, a paste reaching past the buffer leaves the cursor behind its last place:
    // position 8 plus 4 characters exceeds a length of 10, so it goes to 11.
    if (xbp::readInsert() && std::max(anchor, end) + int(count) > bufferLength)
        get_->setPos(bufferLength + 1);
}

}  // namespace zem
