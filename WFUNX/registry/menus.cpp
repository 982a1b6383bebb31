/*
 * Builds menus from the records of table Menu, whose NUMMER field spells the tree: an entry's
 * number is its parent's number with one or two more characters. MenuCreate seeks a head record,
 * walks the records below it, calls itself for entries without a call text, and hands the finished
 * submenu to one receiver. Nested calls share one work area and its record position, so a caller
 * returns to the record number a nested call gives back before it skips on. An entry with a call
 * becomes an item whose action is composed as text and compiled while the menu is built. During
 * autostart editing the items get a check toggle instead, and g_autostart gathers their calls
 * until clearAutostartEntries.
 */
#include "WFUNX/registry/menus.h"

#include "WFUNX/registry/callstack.h"
#include "WFUNX/registry/imagemenu.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/registry/shortcuts.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/macro/callcheck.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"

#include <mutex>

namespace zem {

using namespace xb;
using namespace xb::xbp;

namespace {

constexpr size_t kNumberWidth = 20;
constexpr const char* kMainMenu = "500";
constexpr const char* kPrintMenu = "650";
constexpr const char* kExtraMenu = "000";

// {caption, call text} of the check items built while the autostart list is edited (GUI thread).
std::mutex g_autoMutex;
// Each entry remembers its item, so that two items with one caption keep their own calls.
struct AutostartEntry {
    std::string caption;
    std::string call;
    // Weak, so that an entry does not keep its menu alive; once the menu is gone, lock gives null
    // and autostartEntryOf no longer matches the entry.
    std::weak_ptr<XbpPart> menu;
    // Position in the menu counted from 1, the number checkItem and autostartEntryOf work with.
    int item = 0;
};
std::vector<AutostartEntry> g_autostart;

// Depth of the builder's calls on this thread.
thread_local int t_depth = 0;

std::string field(const char* name)
{
    return dbe::FieldGet(name).toStr();
}

bool isSeparator(const std::string& caption)
{
    // Captions come from a table field, so blanks around the dash are trimmed before the
    // comparison.
    std::string c(alltrim(caption));
    return c == "-" || c == "\u2500";
}

// The entry's action: the composed text compiled once, run guarded when the item is chosen.
Value actionBlock(const std::string& text)
{
    // Compiling happens here, while the menu is built; a text that gives no block still yields an
    // item, and the failure shows only when that item is chosen.
    auto compiled = compileText(text);
    Value block = compiled.block;
    return Value(makeBlock([block, text](Args) {
        if (block.isBlock())
            runCallBlock(block, text);
        else
            runCallText(text);  // reports that it does not compile
        return Value();
    }, text));
}

// A check item's action: toggles its own mark and runs nothing.
Value toggleBlock()
{
    // The block is called with the item number as first and the menu object as third argument;
    // when the third is no menu, nothing happens.
    return Value(makeBlock([](Args a) {
        int n = int(arg(a, 0).toNum());
        if (auto menu = std::dynamic_pointer_cast<XbpMenuBase>(arg(a, 2).isObject() ? arg(a, 2).asObject() : nullptr))
            menu->checkItem(n, !menu->isItemChecked(n));
        return Value();
    }));
}

Value member(const ObjectRef& obj, const char* name)
{
    // Stays NIL for a null object and for a member the object does not supply, so callers test the
    // type of the result instead of the pointer.
    Value v;
    if (obj)
        obj->getMember(name, v);
    return v;
}

// The function keys of an entry in a mask: a pair {key, action} for each goes to the window's
// ZEMRealShortcuts (an entry may have several keys), the first key's name shows after the caption.
std::string shortcutFor(const ObjectRef& mask, const std::string& ordNr, const std::string& call)
{
    // Each element is a pair {order number, key}. A null mask gives NIL here and leaves at once,
    // which is why mask can be used unchecked below.
    Value pairs = member(mask, "ZEMShortcuts");
    if (!pairs.isArray())
        return {};
    std::string shown;
    for (size_t i = 0; i < pairs.arrayLen(); ++i) {
        const Value& p = pairs[i];
        if (!p.isArray() || p.arrayLen() < 2 || alltrim(p[0].toStr()) != alltrim(ordNr))
            continue;
        Value real = member(mask, "ZEMRealShortcuts");
        if (!real.isArray())
            real = Value::array();
        // The key's action is compiled from the bare call, not from the text menuActionText
        // composes for the menu item.
        real.asArray().items.push_back(Value::array({p[1], actionBlock(call)}));
        // Written back because the array may have been created just above, when the window had
        // none yet.
        mask->setMember("ZEMRealShortcuts", real);
        // With pairs {12, key A} and {12, key B} both keys are registered for entry 12, but only
        // key A's name is shown; key B's name is taken only if key A has an empty one.
        if (shown.empty())
            shown = MngetRealShortcut(int(p[1].toNum()));
    }
    return shown;
}

// Compares the whole call text exactly, so the caller passes it trimmed and with its parentheses,
// as MenuCreate records it in g_autostart.
bool autostartChosen(const std::string& call)
{
    Value list = ZemDef().get(ZD::AutoArr);
    if (!list.isArray())
        return false;
    for (size_t i = 0; i < list.arrayLen(); ++i)
        if (list[i].isArray() && list[i].arrayLen() > 1 && list[i][1].toStr() == call)
            return true;
    return false;
}

// Does nothing when the target is null or not a menu.
void addItem(const PartRef& menu, const Value& item)
{
    if (auto m = std::dynamic_pointer_cast<XbpMenuBase>(menu))
        m->addItem(item);
}

// The builder's work area on table Menu. Nested calls share the outermost call's area: each call goes
// back to its own record after a nested one (the nested call tells where its subtree ended), so one open
// serves the whole build.
class MenuArea {
public:
    MenuArea()
    {
        // The depth is raised on both paths and lowered in the destructor, so even a failed open
        // keeps the count balanced. A nested call finds the area by its alias and leaves owner_
        // false.
        if (t_depth++ > 0) {
            open_ = dbe::Select(kAlias) != 0;
            return;
        }
        owner_ = true;
        open_ = NeUse(Value("Menu"), Value(kAlias), Value("C"), Value("C"));
        if (open_)
            dbe::OrdSetFocus(Value("menu"));
    }
    ~MenuArea()
    {
        // Only the call that opened the table gives it up; a nested call doing so would take the
        // area from the callers still walking it.
        if (owner_ && open_)
            NeUse(Value(), Value(kAlias));
        --t_depth;
    }
    bool ok() const { return open_; }
    void select() const { dbe::DbSelectArea(kAlias); }

private:
    static constexpr const char* kAlias = "MENUBUILD";
    bool open_ = false;
    bool owner_ = false;
};

}  // namespace

std::string GenHotkey(const std::string& caption)
{
    std::string c(alltrim(caption));
    size_t bs = c.find('\\');
    if (bs != std::string::npos)
        c[bs] = '~';
    else
        c = "~" + c;
    return c;
}

std::string menuActionText(const std::string& call, const std::string& ordNr, const std::string& maskName)
{
    // The recorded text is a string literal: a call with quoted arguments of its own gets a delimiter it
    // does not hold, or its action would not compile.
    std::string open = "'", close = "'";
    if (call.find('\'') != std::string::npos) {
        if (call.find('"') == std::string::npos)
            open = close = "\"";
        else if (call.find(']') == std::string::npos)
            open = "[", close = "]";
    }
    // The call goes in twice, as a block to run and as text to record. Foo('A') gives {||
    // MnSetCallStack({||Foo('A')}, "Foo('A')")}, with double quotes because the call holds single
    // ones.
    std::string record = "MnSetCallStack({||" + call + "}, " + open + call + close + ")";
    // With a mask name the block registers the shortcut first and then runs the call, as the
    // expressions of a block are evaluated from left to right.
    if (!maskName.empty())
        return "{|| MnRegShortCut('" + ordNr + "','" + maskName + "')," + record + "}";
    return "{|| " + record + "}";
}

std::shared_ptr<XbpMenu> SubMenuNew(const PartRef& parent, const std::string& title, bool ownerDrawn,
                                    const std::string& barText)
{
    std::shared_ptr<XbpMenu> m;
    if (ownerDrawn) {
        auto image = std::make_shared<XbpImageMenu>();
        std::string bar = barText;
        // The image menu's BarText gets no hotkey mark, while the title below may fall back to
        // barText with its mark still in.
        if (auto p = bar.find('~'); p != std::string::npos)
            bar.erase(p, 1);
        image->BarText = bar;
        m = image;
    } else {
        m = std::make_shared<XbpMenu>();
    }
    m->configure(parent, nullptr, {}, {});
    m->title = title.empty() ? barText : title;
    m->create();
    return m;
}

void HelpMenu(const PartRef& menuBar)
{
    auto m = SubMenuNew(menuBar, "~?");
    m->addItem(Value::array({Value("Programm~Information"), Value(makeBlock([](Args) {
                                 runCallText("ZemHelpInfo()");
                                 return Value();
                             }))}));
    addItem(menuBar, Value::array({Value(m)}));
}

void FensterMenu(const PartRef& menuBar)
{
    auto m = SubMenuNew(menuBar, "~Fenster");
    m->addItem(Value::array({Value("Alle ~Schließen"), actionBlock("{|| MskCloseAll()}")}));
    m->addItem(Value::array({Value("Alle An~Zeigen"), actionBlock("{|| MskAllToDesktop()}")}));
    // What is stored under this key is the submenu built here, not a window; a further call
    // replaces it.
    ZemDef().set(ZD::ZemRootWindowObj, Value(m));
    addItem(menuBar, Value::array({Value(m)}));
}

// Returns the record number of the last entry it handled below the head, the head's own when there
// was none, and 0 when the table did not open or the head was not found. Nested callers use it to
// go on behind the subtree; 0 tells them not to move.
uint32_t MenuCreate(const MenuBuild& b)
{
    uint32_t last = 0;
    PartRef sub;
    std::vector<Value> items;   // the submenu's items, added at once when it is complete
    std::vector<int> checked;   // items to tick after that (autostart editing)
    bool printHead = false, optionsHead = false;
    {
        // The area lives only in this inner block. It is closed before the submenu is attached,
        // and the print and extra builds further down, when started from the outermost call, open
        // the table anew.
        MenuArea area;
        // The number is padded to the full key width, so that a seek for "500" cannot stop at
        // "50010".
        if (area.ok() && dbe::DbSeek(Value(padR(b.head, kNumberWidth)))) {
            if (b.reset)
                resetKeyRights();
            last = dbe::RecNo();
            std::string headCaption = upperUtf8(std::string(alltrim(field("PROMPT"))));
            // These two heads are special only with a mask: their submenus are owner-drawn, are
            // kept even when empty, and go into a member of the mask instead of the menu bar.
            printHead = b.mask && (headCaption == "DRUCK" || headCaption == "\\DRUCK");
            optionsHead = b.mask && (headCaption == "OPTIONEN" || headCaption == "\\OPTIONEN");
            if (!b.skip) {
                if (printHead || optionsHead)
                    sub = SubMenuNew(std::dynamic_pointer_cast<XbpPart>(b.mask), "", true,
                                     printHead ? "Drucken" : "Optionen");
                else
                    sub = SubMenuNew(b.menuBar, GenHotkey(field("PROMPT")));
            }
            const std::string headNr(alltrim(field("NUMMER")));
            const size_t n = headNr.size();
            const std::string maskName = b.mask ? member(b.mask, "ZemMaske").toStr() : std::string();
            std::string userNr = ZemDef().getStr(ZD::UserNr);
            std::string userGroups = ZemDef().getStr(ZD::UserGrps);
            bool lastSeparator = false, nothingAdded = true;
            bool editing = b.autostart && ZemDef().get(ZD::Autostart).toBool();

            dbe::DbSkip(1);
            while (!dbe::Eof()) {
                std::string nr(alltrim(field("NUMMER")));
                // The walk relies on number order: the first number that does not extend the
                // head's ends it. Under head "500", "50010" belongs to the subtree and "510" stops
                // the loop.
                if (nr.size() <= n || nr.compare(0, n, headNr) != 0)
                    break;  // past the head's subtree
                // Under "500", numbers of up to five characters are direct entries. "5001005" has
                // seven and is met here only when no nested call has passed it. Since last stays
                // unchanged, a caller returning to it meets such records again and skips them by
                // the same length test.
                if (nr.size() > n + 2) {
                    // Below an action or a separator: not a menu of its own; skipped with its subtree.
                    dbe::DbSkip(1);
                    continue;
                }
                last = dbe::RecNo();
                std::string caption = field("PROMPT");
                auto rights = rightsByte(field("USER1"), field("KEYS"), userNr);
                // In a skip call nothing is visible, so the loop only walks the subtree to find
                // where it ends.
                bool visible = !b.skip && entryVisible(field("OPTMENU"), rights, userGroups, field("USERGRPS"));
                std::string call(alltrim(field("FUNKTION")));
                // A bare function name becomes a call, "MskCloseAll" turning into "MskCloseAll()",
                // before it is checked, compiled or compared with the autostart list.
                if (!call.empty() && call.find('(') == std::string::npos)
                    call += "()";
                if (visible && !call.empty() && !unregisteredCalls(call).unknown.empty()) {
                    // What the entry calls is not built: it is not offered.
                    visible = false;
                }
                if (visible || isSeparator(caption)) {
                    if (isSeparator(caption)) {
                        // Separators before the first visible entry and those following another
                        // separator are dropped. Hidden entries do not reset lastSeparator, so
                        // separators around a hidden group shrink to one.
                        if (!b.skip && !lastSeparator && !nothingAdded && sub)
                            items.push_back(Value::array({Value(), Value(), Value(xbe::MIS_SEPARATOR), Value(0)}));
                        lastSeparator = true;
                    } else {
                        nothingAdded = false;
                        lastSeparator = false;
                        // Filed only for entries that are offered; entries inside a hidden subtree
                        // never get here.
                        fileKeyRights(nr, rights);
                        std::string shown = GenHotkey(caption);
                        // Text from "<" on is not shown: "~Liste <F5>" becomes "~Liste " with its
                        // trailing blank.
                        if (auto lt = shown.find('<'); lt != std::string::npos)
                            shown.erase(lt);
                        if (call.empty()) {
                            MenuBuild child;
                            child.menuBar = sub;
                            // Read before the nested call, which moves the record position of the
                            // shared area.
                            child.head = field("NUMMER");
                            child.autostart = b.autostart;
                            child.mask = b.mask;
                            // The child puts its submenu into this list rather than into the menu,
                            // so that it keeps its place among the items, which are all added
                            // later in one go.
                            child.collect = &items;
                            uint32_t end = MenuCreate(child);
                            // Field reads, DbGoto and DbSkip work on the selected area, so it is
                            // selected again after the nested call. Going to the child's last
                            // record lets the DbSkip at the end of the loop land behind the
                            // child's subtree.
                            area.select();
                            if (end)
                                dbe::DbGoto(end), last = end;
                        } else {
                            std::string ordNr = field("ORDNR");
                            std::string keyText = b.mask ? shortcutFor(b.mask, ordNr, call) : std::string();
                            area.select();
                            if (editing) {
                                items.push_back(Value::array({Value(shown), toggleBlock()}));
                                {
                                    std::lock_guard lock(g_autoMutex);
                                    // The size after the push is the item's number: the first item
                                    // gets 1. This holds because separators and submenus sit in
                                    // the same list and only a last separator is removed
                                    // afterwards.
                                    g_autostart.push_back({shown, call, sub, int(items.size())});
                                }
                                if (autostartChosen(call))
                                    checked.push_back(int(items.size()));
                            } else {
                                std::string text = menuActionText(call, ordNr, maskName);
                                items.push_back(Value::array({Value(keyText.empty() ? shown : shown + "\t" + keyText),
                                                              actionBlock(text)}));
                            }
                        }
                    }
                } else {
                    // Hidden: its whole subtree goes unbuilt.
                    MenuBuild hidden;
                    // The nested call repeats the walk with skip set, so it creates no menu and
                    // files no rights. It runs for a hidden action as well, since records may lie
                    // below that too.
                    hidden.menuBar = sub;
                    hidden.head = field("NUMMER");
                    hidden.autostart = b.autostart;
                    hidden.skip = true;
                    uint32_t end = MenuCreate(hidden);
                    area.select();
                    if (end)
                        dbe::DbGoto(end), last = end;
                }
                dbe::DbSkip(1);
            }
        }
    }
    if (sub) {
        // A NIL first element marks a separator; other items start with a caption or a submenu.
        if (!items.empty() && items.back()[0].isNil())
            items.pop_back();  // no separator at the end
        if (items.empty() && !b.out && !printHead && !optionsHead) {
            // A head without entries is not offered: all of them left out, or none there yet (they come with
            // screens not built).
            sub->destroy();
            sub = nullptr;
        }
    }
    if (sub) {
        auto m = std::dynamic_pointer_cast<XbpMenuBase>(sub);
        if (!items.empty())
            m->addItems(items);
        // Marks can be set only now, because the item numbers exist in the menu only after
        // addItems.
        for (int n : checked)
            m->checkItem(n, true);
        // The submenu goes to exactly one receiver, tried in this order. A caller that passes out
        // therefore gets the menu itself and has to attach it.
        if (b.out)
            *b.out = Value(sub);
        else if (printHead)
            b.mask->setMember("DruckMenue", Value(sub));
        else if (optionsHead)
            b.mask->setMember("OptionsMenue", Value(sub));
        else if (b.collect)
            b.collect->push_back(Value::array({Value(sub)}));
        else
            addItem(b.menuBar, Value::array({Value(sub)}));
    }
    if (b.print) {
        MenuBuild p;
        p.menuBar = b.menuBar;
        p.head = kPrintMenu;
        p.autostart = b.autostart;
        MenuCreate(p);
    }
    // The order of these steps is the order in the menu bar: the head's own menu, print, extra,
    // window and finally help.
    if (b.extra) {
        MenuBuild e;
        e.menuBar = b.menuBar;
        e.head = kExtraMenu;
        MenuCreate(e);
    }
    if (b.window)
        FensterMenu(b.menuBar);
    if (b.help)
        HelpMenu(b.menuBar);
    if (printHead || optionsHead)
        setMenubarOwnerDraw(b.menuBar);
    return last;
}

Value autostartEntries()
{
    // The result is a copy made under the lock. It lists entries of menus that no longer exist
    // too, until the list is cleared.
    std::lock_guard lock(g_autoMutex);
    std::vector<Value> out;
    for (const auto& e : g_autostart)
        out.push_back(Value::array({Value(e.caption), Value(e.call)}));
    return Value::array(std::move(out));
}

Value autostartEntryOf(const XbpMenuBase& menu, int item)
{
    // The menu object and item number identify the entry; the answer is NIL when the pair was not
    // recorded.
    std::lock_guard lock(g_autoMutex);
    for (const auto& e : g_autostart)
        if (e.item == item && e.menu.lock().get() == &menu)
            return Value::array({Value(e.caption), Value(e.call)});
    return {};
}

void clearAutostartEntries()
{
    // MenuCreate only appends, so without this call a rebuilt menu would leave its former entries
    // listed beside the new ones.
    std::lock_guard lock(g_autoMutex);
    g_autostart.clear();
}

void registerMenuFunctions()
{
    registerFunction("MenuCreate", [](Args a) {
        MenuBuild b;
        b.menuBar = std::dynamic_pointer_cast<XbpPart>(arg(a, 0).isObject() ? arg(a, 0).asObject() : nullptr);
        b.head = arg(a, 1).toStr();
        b.help = arg(a, 2).toBool();
        b.window = arg(a, 3).toBool();
        b.extra = arg(a, 4).toBool();
        b.reset = arg(a, 5).toBool();
        b.print = arg(a, 6).toBool();
        b.autostart = arg(a, 7).toBool();
        b.mask = arg(a, 8).isObject() ? arg(a, 8).asObject() : nullptr;
        Value out;
        // The tenth argument is passed by reference and must hold something other than NIL to ask
        // for the menu; with NIL the submenu is attached in the usual way.
        if (a.size() > 9 && !arg(a, 9).isNil())
            b.out = &out;
        b.skip = arg(a, 10).toBool();
        uint32_t r = MenuCreate(b);
        // Written even when no submenu came about, so the caller's variable is then NIL.
        if (b.out)
            a[9] = out;
        return Value(double(r));
    });
    registerFunction("SubMenuNew", [](Args a) {
        auto parent = std::dynamic_pointer_cast<XbpPart>(arg(a, 0).isObject() ? arg(a, 0).asObject() : nullptr);
        return Value(SubMenuNew(parent, arg(a, 1).toStr(), arg(a, 2).toBool(), arg(a, 3).toStr()));
    });
    registerFunction("GenHotkey", [](Args a) { return Value(GenHotkey(arg(a, 0).toStr())); });
    registerFunction("HelpMenu", [](Args a) {
        HelpMenu(std::dynamic_pointer_cast<XbpPart>(arg(a, 0).isObject() ? arg(a, 0).asObject() : nullptr));
        return Value();
    });
    registerFunction("FensterMenu", [](Args a) {
        FensterMenu(std::dynamic_pointer_cast<XbpPart>(arg(a, 0).isObject() ? arg(a, 0).asObject() : nullptr));
        return Value();
    });
}

}  // namespace zem
