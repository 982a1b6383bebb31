#include "WFUNX/controls/datacontrols.h"

#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/shell/messages.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/codepage.h"
#include "platform/value/collation.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/menu.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace zem {

using xb::arg;
using xb::Args;
namespace xbe = xb::xbe;
namespace xbp = xb::xbp;

namespace {

template <class T>
void layoutMembers(xb::ClassTable<T>& c)
{
    for (auto [name, member] : {std::pair{"Ypos", &LayoutMembers::Ypos}, std::pair{"Xpos", &LayoutMembers::Xpos},
                                std::pair{"SYpos", &LayoutMembers::SYpos}, std::pair{"SXpos", &LayoutMembers::SXpos},
                                std::pair{"OrgField", &LayoutMembers::OrgField}})
        c.member(
            name, [member](T& o) { return o.*member; }, [member](T& o, const Value& v) { o.*member = v; });
}

template <class T>
void valueMember(xb::ClassTable<T>& c, const char* name, Value T::*member)
{
    c.member(
        name, [member](T& o) { return o.*member; }, [member](T& o, const Value& v) { o.*member = v; });
}

// ---- the memo field's menu ----

constexpr int kMemoFixedItems = 9;
constexpr int kMemoShortCutOffset = 10;

std::shared_ptr<xbp::XbpMenu>& memoMenu()
{
    static auto* menu = new std::shared_ptr<xbp::XbpMenu>();
    return *menu;
}
int g_memoShortCutOffset = 0;

// The keys a multi-line text uses: typing, Enter, deletion, the caret and selection keys and the clipboard
// and undo letters. Esc, Tab, Ctrl+S, Alt and function keys are the mask's.
bool memoUses(int key)
{
    if (key < xbe::K_VirtualBase)
        return key >= xbe::K_SPACE ? key != 127
                                   : key == xbe::K_ENTER || key == xbe::K_CTRL_ENTER || key == xbe::K_BS ||
                                         key == xbe::ctrlLetter('A') || key == xbe::ctrlLetter('C') ||
                                         key == xbe::ctrlLetter('V') || key == xbe::ctrlLetter('X') ||
                                         key == xbe::ctrlLetter('Y') || key == xbe::ctrlLetter('Z');
    if (key == xbe::K_CTRL_BS)
        return true;
    const int rest = key - xbe::K_VirtualBase;
    const int vk = rest & 0xFFFF;
    if (rest & xbe::K_Alt)
        return false;
    return (vk >= 0x21 && vk <= 0x28) || vk == 0x2D || vk == 0x2E;
}

// Runs the key trap the window holds for key; false when it has none.
bool runWindowKey(xbp::XbpPart& control, int key)
{
    xbp::PartRef window = control.parent();
    while (window && !std::dynamic_pointer_cast<xbp::XbpDialog>(window))
        window = window->parent();
    if (!window)
        return false;
    const Value trap = xb::sendMethod(Value(window), "ZemChkKeys", {Value(key)});
    if (!trap.isBlock())
        return false;
    xb::evalBlock(trap);
    return true;
}

}  // namespace

// ---- memo field ----

void XbpGetMemo::initClass()
{
    auto& menu = memoMenu();
    if (!menu) {
        menu = std::make_shared<xbp::XbpMenu>();
        menu->title = "Texteingabe";
        menu->configure(xbp::appDesktop(), nullptr, {}, {}, {}, false);
        menu->addItems(textEditItems());
        g_memoShortCutOffset = kMemoShortCutOffset;
    }
    ensureMenuCreated(*menu);
}

std::shared_ptr<xbp::XbpMenu> XbpGetMemo::contextMenu()
{
    initClass();
    return memoMenu();
}

int XbpGetMemo::shortCutOffset() { return g_memoShortCutOffset; }

bool XbpGetMemo::create()
{
    initClass();
    return XbpMle::create();
}

QWidget* XbpGetMemo::createWidget(QWidget* parentWidget)
{
    auto* e = static_cast<QPlainTextEdit*>(XbpMle::createWidget(parentWidget));
    // The field opens its own menu "Texteingabe" on the right button.
    e->setContextMenuPolicy(Qt::PreventContextMenu);
    e->viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    return e;
}

void XbpGetMemo::handleEvent(int event, const Value& mp1, const Value& mp2)
{
    if (event == xbe::M_RbUp) {
        RbUp(mp1);
        return;
    }
    const auto controller = [this]() -> std::shared_ptr<XbpGetController> {
        xbp::PartRef window = parent();
        while (window && !std::dynamic_pointer_cast<xbp::XbpDialog>(window))
            window = window->parent();
        return window ? XbpGetController::ofWindow(Value(window)) : nullptr;
    };
    if (event == xbe::P_Keyboard && isCreated() && !memoUses(int(mp1.toNum()))) {
        // The keys the text does not use move the focus or reach the mask's traps, as from an edit field;
        // Esc puts the text back first, as it does there.
        if (int(mp1.toNum()) == xbe::K_ESC)
            undo();
        if (auto c = controller(); c && c->keyboard(int(mp1.toNum()), self()))
            return;
    }
    XbpMle::handleEvent(event, mp1, mp2);
    // Entered by a key, the whole text is marked, as in an edit field: typing replaces it.
    if (event == xbe::P_SetInputFocus && isCreated())
        if (auto c = controller(); c && hasInputFocus() && enteredByKey(Value(c), *this))
            setMarked(1, int(xb::utf8Length(editBuffer())) + 1);
}

void XbpGetMemo::enableMenuItems(XbpGetMemo& memo)
{
    auto menu = contextMenu();
    // The shortcut items show the list as it is now.
    refreshShortcutItems(*menu, kMemoFixedItems);
    enableTextEditItems(*menu, memo.isChanged(), memo.queryMarked(), int(xb::utf8Length(memo.editBuffer())));
    menu->disableItem(1);  // the memo field has nothing to check
}

void XbpGetMemo::RbUp(const Value& pos)
{
    enableMenuItems(*this);
    std::weak_ptr<xb::Object> weak = weak_from_this();
    popUpFor(*contextMenu(), *this, pos, [weak](int n) {
        if (auto memo = std::dynamic_pointer_cast<XbpGetMemo>(weak.lock()))
            memo->itemSelected(n);
    });
}

void XbpGetMemo::itemSelected(int n)
{
    switch (n) {
    case 2: undo(); break;
    case 4: cutMarked(); break;
    case 5: copyMarked(); break;
    case 6: pasteMarked(); break;
    case 7: delMarked(); break;
    case 9: setMarked(1, int(xb::utf8Length(editBuffer())) + 1); break;
    default: {
        const Value list = textShortcuts();
        const int k = n - g_memoShortCutOffset;
        if (g_memoShortCutOffset != 0 && n > kMemoFixedItems && k >= 1 && k <= int(list.arrayLen()) &&
            list[size_t(k - 1)].isArray() && list[size_t(k - 1)].arrayLen() > 1)
            insert(0, list[size_t(k - 1)][1].toStr());
        break;
    }
    }
}

const xb::ClassTable<XbpGetMemo>& XbpGetMemo::classTable()
{
    static const xb::ClassTable<XbpGetMemo> t = [] {
        xb::ClassTable<XbpGetMemo> c;
        layoutMembers(c);
        c.method("RbUp", [](XbpGetMemo& m, Args a) {
            m.RbUp(arg(a, 0));
            return Value(m.self());
        });
        c.method("itemSelected", [](XbpGetMemo& m, Args a) {
            m.itemSelected(int(arg(a, 0).toNum()));
            return Value(m.self());
        });
        return c;
    }();
    return t;
}

// ---- check box ----

const xb::ClassTable<XbpchkBox>& XbpchkBox::classTable()
{
    static const xb::ClassTable<XbpchkBox> t = [] {
        xb::ClassTable<XbpchkBox> c;
        layoutMembers(c);
        valueMember(c, "Controller", &XbpchkBox::Controller);
        return c;
    }();
    return t;
}

// ---- combo box ----

std::string XbpGetCombobox::trimmedText() const { return std::string(xb::alltrim(editBuffer())); }

Value XbpGetCombobox::SetData(Args args)
{
    const Value given = arg(args, 0);
    refused_.reset();
    setData(given);
    return given;
}

namespace {

std::string upperTrim(const std::string& s) { return xb::upperUtf8(xb::alltrim(s)); }

// An item's code and name: "K1 - Kunden" gives "K1" and "Kunden", "E" gives "E" and "".
std::pair<std::string, std::string> codeAndName(const std::string& item)
{
    size_t cut = item.find(" - ");
    size_t skip = 3;
    if (cut == std::string::npos) {
        cut = item.find('-');
        skip = 1;
    }
    if (cut == std::string::npos)
        return {upperTrim(item), {}};
    return {upperTrim(item.substr(0, cut)), upperTrim(item.substr(cut + skip))};
}

}  // namespace

int XbpGetCombobox::codeItem(const std::string& text) const
{
    const std::string key = upperTrim(text);
    const int n = numItems();
    if (key.empty() || n == 0)
        return 0;
    struct Entry {
        std::string text, code, name;
    };
    std::vector<Entry> items;
    for (int i = 1; i <= n; ++i) {
        const std::string item = getItem(i);
        if (upperTrim(item) == key)
            return i;
        auto [code, name] = codeAndName(item);
        items.push_back({upperTrim(item), std::move(code), std::move(name)});
    }
    // The first rule that names exactly one item decides; one that names several stops the search.
    using Rule = bool (*)(const Entry&, const std::string&);
    const Rule rules[] = {
        [](const Entry& it, const std::string& k) { return it.code == k; },
        // The beginning of an item past its code: the item as the box shows it, cut to the box's width
        // (a payment term's long text), names it by its code.
        [](const Entry& it, const std::string& k) {
            return k.size() > it.code.size() && it.text.starts_with(it.code) && it.text.starts_with(k);
        },
        // An item "code name" without a dash ("= gleich", ">= grösser gleich"): the field stores its code
        // cut to the field's width, and that text shown again names it by its first word.
        [](const Entry& it, const std::string& k) { return it.code.substr(0, it.code.find(' ')) == k; },
        [](const Entry& it, const std::string& k) { return it.code.starts_with(k); },
        [](const Entry& it, const std::string& k) { return !it.name.empty() && it.name == k; },
        [](const Entry& it, const std::string& k) { return !it.name.empty() && it.name.starts_with(k); },
    };
    // Items may share a code (a language spoken in several countries): those name one code, the first.
    for (Rule rule : rules) {
        int found = 0;
        bool several = false;
        for (int i = 0; i < n; ++i)
            if (rule(items[size_t(i)], key)) {
                if (!found)
                    found = i + 1;
                else if (items[size_t(i)].code != items[size_t(found - 1)].code)
                    several = true;
            }
        if (several)
            return 0;
        if (found)
            return found;
    }
    return 0;
}

bool XbpGetCombobox::holdsStored() const
{
    return xb::alltrim(editBuffer()) == xb::alltrim(original().toStr());
}

bool XbpGetCombobox::codeValid() const
{
    if (!CodeField.toBool() || numItems() == 0)
        return true;
    const std::string text = editBuffer();
    return xb::alltrim(text).empty() || codeItem(text) > 0 || holdsStored();
}

bool XbpGetCombobox::checkCode()
{
    if (!CodeField.toBool() || numItems() == 0)
        return true;
    const std::string text = editBuffer();
    if (xb::alltrim(text).empty())
        return true;
    if (const int i = codeItem(text)) {
        if (const std::string item = getItem(i); item != text) {
            // Completed: the box shows the item (as far as its width goes), and it counts as the user's
            // change when it shows more than before.
            setEditBuffer(item);
            if (editBuffer() != text)
                setChanged(true);
        }
        return true;
    }
    if (holdsStored())
        return true;
    // Said once: a click on "aUfheben" or a close after the refusal checks the same text again.
    if (refused_ == text)
        return false;
    refused_ = text;
    Mess(Value(kNoSuchCode), Value(std::string(xb::alltrim(text))));
    return false;
}

Value XbpGetCombobox::GetData()
{
    if (!checkCode())
        return Value();
    // A code field's stored value stays as it is stored; it does not join the list either.
    if (CodeField.toBool() && holdsStored())
        return Value(std::string(xb::rtrim(editBuffer())));
    if (CodeField.toBool()) {
        // The item the entry names goes through the data link whole: its code is read from the item, not
        // from the text cut to the box's width. The list stays as it is.
        const std::string shown(xb::rtrim(editBuffer()));
        const int i = codeItem(shown);
        const Value item(i ? std::string(xb::rtrim(getItem(i))) : shown);
        if (dataLink.isBlock())
            xb::evalBlockWith(dataLink, item);
        return item;
    }
    const std::string text(xb::rtrim(getData().toStr()));
    const std::string key = xb::upperUtf8(xb::alltrim(text));
    const int n = numItems();
    int before = 0;
    for (int i = 1; i <= n; ++i) {
        const std::string item = xb::upperUtf8(getItem(i));
        if (xb::alltrim(item) == key)
            return Value(text);
        // "Sorts after" in the German order, so that umlauts stand beside their base letter.
        if (!before && xb::collateUtf8(item, xb::upperUtf8(text)) > 0)
            before = i;
    }
    if (before)
        insItem(before, text);
    else
        addItem(text);
    return Value(text);
}

void XbpGetCombobox::setItems(const Value& items)
{
    clear();
    for (size_t i = 0; items.isArray() && i < items.arrayLen(); ++i)
        addItem(items[i].toStr());
}

Value XbpGetCombobox::getItems() const
{
    std::vector<Value> all;
    for (int i = 1, n = numItems(); i <= n; ++i)
        all.emplace_back(getItem(i));
    return Value::array(std::move(all));
}

namespace {

// While the proposals of a seek advice are open, the window system gives the keyboard to their popup:
// typing goes on in the entry field, Up/Down/Page keys move in the proposals, Enter takes the highlighted
// one into the field and runs the field's Enter, Esc closes the proposals only. An application filter,
// because the combo box puts its own view filter in front again each time the popup opens.
class ProposalKeys : public QObject {
public:
    static void install()
    {
        static ProposalKeys* keys = nullptr;
        if (!keys && qApp)
            qApp->installEventFilter(keys = new ProposalKeys(qApp));
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride)
            return false;
        auto* view = qobject_cast<QAbstractItemView*>(watched);
        auto* combo = view && view->parent() ? qobject_cast<QComboBox*>(view->parent()->parent()) : nullptr;
        auto* part = combo ? dynamic_cast<XbpGetCombobox*>(xbp::XbpPart::partOf(combo)) : nullptr;
        QLineEdit* entry = combo ? combo->lineEdit() : nullptr;
        if (!part || part->Seekadvice.isNil() || !entry || combo->view() != view || !view->isVisible())
            return false;
        // Taken here as a key press: no shortcut and no handling of the popup's own.
        if (e->type() == QEvent::ShortcutOverride) {
            e->accept();
            return true;
        }
        auto* key = static_cast<QKeyEvent*>(e);
        const int rows = view->model() ? view->model()->rowCount(view->rootIndex()) : 0;
        auto moveTo = [&](int row) {
            // Empty rows at the end are no proposals.
            while (row > 0 && view->model()->index(row, 0, view->rootIndex()).data().toString().trimmed().isEmpty())
                --row;
            if (row >= 0 && row < rows)
                view->setCurrentIndex(view->model()->index(row, 0, view->rootIndex()));
            return true;
        };
        const int at = view->currentIndex().isValid() ? view->currentIndex().row() : -1;
        switch (key->key()) {
        case Qt::Key_Up: return moveTo(std::max(0, at - 1));
        case Qt::Key_Down: return moveTo(std::min(rows - 1, at + 1));
        case Qt::Key_PageUp: return moveTo(0);
        case Qt::Key_PageDown: return moveTo(rows - 1);
        case Qt::Key_Escape: combo->hidePopup(); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (at >= 0) {
                const QString proposal = view->currentIndex().data(Qt::EditRole).toString();
                if (!proposal.trimmed().isEmpty())
                    entry->setText(proposal);
            }
            combo->hidePopup();
            break;
        default: break;
        }
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), ushort(key->count()));
        QApplication::sendEvent(entry, &copy);
        return true;
    }

private:
    using QObject::QObject;
};

}  // namespace

QWidget* XbpGetCombobox::createWidget(QWidget* parentWidget)
{
    auto* cb = static_cast<QComboBox*>(XbpComboBox::createWidget(parentWidget));
    // The entry text is what the user typed; suggestions come from the list (and the seek advice), and
    // what the user typed never becomes an item by itself.
    cb->setCompleter(nullptr);
    cb->setInsertPolicy(QComboBox::NoInsert);
    ProposalKeys::install();
    return cb;
}

QWidget* XbpGetCombobox::keyTarget() const
{
    auto* cb = static_cast<QComboBox*>(widget());
    if (!Seekadvice.isNil() && cb && cb->lineEdit())
        return cb->lineEdit();
    return XbpComboBox::keyTarget();
}

bool XbpGetCombobox::listOpen() { return listBoxFocus(std::nullopt); }

void XbpGetCombobox::caretBehindText()
{
    auto* cb = isCreated() ? static_cast<QComboBox*>(widget()) : nullptr;
    QLineEdit* entry = cb ? cb->lineEdit() : nullptr;
    if (!entry || entry->hasSelectedText())
        return;
    const QString text = entry->text();
    int textEnd = int(text.size());
    while (textEnd > 0 && text[textEnd - 1] == u' ')
        --textEnd;
    if (entry->cursorPosition() > textEnd)
        entry->setCursorPosition(textEnd);
}

void XbpGetCombobox::handleEvent(int event, const Value& mp1, const Value& mp2)
{
    XbpComboBox::handleEvent(event, mp1, mp2);
    // A click into the blanks after the text puts the caret behind the text, where typing goes on.
    if (event == xbe::M_LbUp)
        caretBehindText();
    // A code field left for another control of its window (a click, not Tab) is checked as Tab checks it:
    // the controller puts the focus back when the entry names no item. Leaving the window is not leaving
    // the field, and the field's own list keeps it.
    if (event == xbe::P_KillInputFocus && isCreated() && CodeField.toBool() && controller.isObject() &&
        leftForItsWindow())
        xb::sendMethod(controller, "postValidate", {Value(self())});
}

bool XbpGetCombobox::leftForItsWindow() const
{
    return xbp::onGuiResult([this] {
        QWidget* me = widget();
        QWidget* now = QApplication::focusWidget();
        return me && now && now != me && !me->isAncestorOf(now) && now->window() == me->window() &&
               !QApplication::activePopupWidget();
    });
}

void XbpGetCombobox::platformKey(int key)
{
    refused_.reset();
    // The controller's forwarding handler sits in the keyboard slot; it has had the key already.
    if (controller.isObject())
        passKeyToWidget(key);
    else
        XbpComboBox::keyboard(key);
}

void XbpGetCombobox::seekProposals()
{
    // The proposals are the combo's items: a changed current item would put its text into the field.
    auto typed = [this] {
        auto* cb = static_cast<QComboBox*>(widget());
        return cb->lineEdit() ? std::pair{cb->lineEdit()->text(), cb->lineEdit()->cursorPosition()} : std::pair{QString(), 0};
    };
    if (!isCreated())
        return;
    const auto before = xbp::onGuiResult(typed);
    xb::sendMethod(Seekadvice, "doseek", {Value(trimmedText()), Value(self())});
    xbp::onGui([&] {
        auto* cb = static_cast<QComboBox*>(widget());
        if (cb->lineEdit() && cb->lineEdit()->text() != before.first) {
            cb->lineEdit()->setText(before.first);
            cb->lineEdit()->setCursorPosition(before.second);
        }
        // New proposals: none is chosen until the user moves into them; without any the list closes.
        cb->view()->setCurrentIndex(QModelIndex());
        bool any = false;
        for (int i = 0; i < cb->count() && !any; ++i)
            any = !cb->itemText(i).trimmed().isEmpty();
        if (!any && cb->view()->isVisible())
            cb->hidePopup();
    });
}

Value XbpGetCombobox::keyboard(int key)
{
    // Without a form controller Esc and the Alt keys go to the window's keys (a list's Alt+M, Alt+L, Esc),
    // unless the field's own list is open.
    const bool windowKey = key == xbe::K_ESC || ((key & xbe::K_Alt) != 0 && key != xbe::alt(xbe::K_DOWN));
    if (windowKey && !controller.isObject() && !listOpen() && runWindowKey(*this, key))
        return Value(self());
    const bool seek = !Seekadvice.isNil();
    const bool enterOrEsc = key == xbe::K_ENTER || key == xbe::K_ESC;
    if (seek && !enterOrEsc && trimmedText().empty()) {
        listBoxFocus(true);
        setInputFocus();
    }
    auto toController = [this](int k) {
        return controller.isObject() &&
               xb::sendMethod(controller, "keyboard", {Value(k), Value(), Value(self())}).toBool();
    };
    if (key == xbe::K_ENTER && seek) {
    } else if (key == xbe::K_DOWN && seek) {
        listBoxFocus(false);
    } else if (key == xbe::K_F1 && !Helpfunc.isNil()) {
        xb::evalBlockWith(Helpfunc, Value(self()), Ownerobj);
    } else if (key == xbe::alt(xbe::K_DOWN) || key == xbe::K_CTRL_ENTER) {
        listBoxFocus(true);
    } else if (listOpen()) {
        platformKey(key);
    } else if ((key == xbe::K_TAB || key == xbe::K_SH_TAB || key == xbe::K_ENTER) && !checkCode()) {
        // A code field left with a text that names no entry keeps the focus (checkCode said why).
    } else if (toController(key)) {
    } else if (controller.isObject() && type == xbe::COMBO_DROPDOWNLIST) {
        if (key == xbe::K_LEFT)
            toController(xbe::K_SH_TAB);
        else if (key == xbe::K_RIGHT)
            toController(xbe::K_TAB);
        else
            platformKey(key);
    } else if (key == xbe::K_ENTER) {
        post(xbe::P_ComboSelect);
    } else {
        platformKey(key);
    }
    runEveryKeyFunctions(EveryKeyFunc, key, [this] { return Value(editBuffer()); }, Value(self()));
    if (seek && !enterOrEsc)
        seekProposals();
    return Value(self());
}

const xb::ClassTable<XbpGetCombobox>& XbpGetCombobox::classTable()
{
    using C = XbpGetCombobox;
    static const xb::ClassTable<C> t = [] {
        xb::ClassTable<C> c;
        layoutMembers(c);
        for (auto [name, member] :
             {std::pair{"controller", &C::controller}, std::pair{"LenGet", &C::LenGet},
              std::pair{"Ownerobj", &C::Ownerobj}, std::pair{"Dispobj", &C::Dispobj},
              std::pair{"Helpfunc", &C::Helpfunc}, std::pair{"Postblock", &C::Postblock},
              std::pair{"OrgSize", &C::OrgSize}, std::pair{"OrgPos", &C::OrgPos},
              std::pair{"EveryKeyFunc", &C::EveryKeyFunc}, std::pair{"EveryKeyFuncBuffer", &C::EveryKeyFuncBuffer},
              std::pair{"EveryKeyNoHandle", &C::EveryKeyNoHandle}, std::pair{"Seekadvice", &C::Seekadvice},
              std::pair{"CodeField", &C::CodeField}})
            valueMember(c, name, member);
        // A length that is no number changes nothing.
        c.member(
            "bufferLength", [](C& o) { return Value(o.bufferLength); },
            [](C& o, const Value& v) {
                if (v.isNumeric()) {
                    o.bufferLength = int(v.asNum());
                    o.refresh();
                }
            });
        c.method("clear", [](C& o, Args) {
            o.setEditBuffer("");
            return Value(true);
        });
        c.method("setData", [](C& o, Args a) { return o.SetData(a); });
        c.method("getData", [](C& o, Args) { return o.GetData(); });
        c.method("setItems", [](C& o, Args a) {
            o.setItems(arg(a, 0));
            return arg(a, 0);
        });
        c.method("getItems", [](C& o, Args) { return o.getItems(); });
        // The controller's check when the box is left: a code field names an item of its list.
        c.method("postValidate", [](C& o, Args) { return Value(o.checkCode()); });
        c.method("keyboard", [](C& o, Args a) { return o.keyboard(int(arg(a, 0).toNum())); });
        return c;
    }();
    return t;
}

void registerDataControlFunctions()
{
    xb::registerFunction("XbpGetMemo", [](Args) { return Value(std::make_shared<XbpGetMemo>()); });
    xb::registerFunction("XbpchkBox", [](Args) { return Value(std::make_shared<XbpchkBox>()); });
    xb::registerFunction("XbpGetCombobox", [](Args) { return Value(std::make_shared<XbpGetCombobox>()); });
}

}  // namespace zem
