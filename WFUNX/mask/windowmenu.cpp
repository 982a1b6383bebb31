// The root window's window menu, the scene check and the quick starts of a mask's menus.
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/shell/userdef.h"

#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/xbp/menu.h"

namespace zem {

using xb::xbp::XbpMenu;
using xb::xbp::XbpMenuBase;

namespace {

// Mask entries follow the two fixed items "Alle ~Schließen" and "Alle An~Zeigen".
constexpr int kFixedItems = 2;

std::shared_ptr<XbpMenuBase> menuOf(const Value& v)
{
    return v.isObject() ? std::dynamic_pointer_cast<XbpMenuBase>(v.asObject()) : nullptr;
}

Value windowList()
{
    Value list = ZemDef().get(ZD::ZemRootWindowArr);
    if (!list.isArray()) {
        list = Value::array();
        ZemDef().set(ZD::ZemRootWindowArr, list);
    }
    return list;
}

// 1-based position of a mask in the window list, 0 when it is not listed.
size_t listPosition(const Value& list, const std::string& mask)
{
    const auto& items = list.asArray().items;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].isArray() && items[i].arrayLen() > 0 && items[i][0].toStr() == mask)
            return i + 1;
    return 0;
}

std::string entryText(size_t n, std::string_view title)
{
    return "~" + std::to_string(n) + " " + std::string(xb::alltrim(title));
}

// Shows the mask through the registry when the registry holds this window under the mask's name; a
// window listed before it was registered (or never registered) shows itself.
Value showMaskBlock(const std::string& mask, std::weak_ptr<XbpZemDialog> window)
{
    return Value(xb::makeBlock([mask, window](xb::Args) {
        auto d = window.lock();
        const auto record = ZemMasken::find(Value(mask));
        if (d && record && record->get(MK::ZemDialog).identical(Value(d))) {
            ZemMasken::Showmask(Value(mask), true);
        } else if (d) {
            d->ZemShowMask();
            d->toFront();
        }
        return Value();
    }));
}

// Runs the single item of a menu, or pops the menu up at a position over the window.
void quickStart(XbpZemDialog& d, const Value& menuValue, xb::xbp::XbPoint at)
{
    auto menu = menuOf(menuValue);
    if (!menu)
        return;
    if (menu->numItems() == 1) {
        Value item = menu->getItem(1);
        if (item.isArray() && item.arrayLen() > 1)
            xb::evalBlock(item[1]);
        return;
    }
    if (auto popup = std::dynamic_pointer_cast<XbpMenu>(menu))
        popup->popUp(d.drawingArea() ? d.drawingArea() : d.self(), at);
}

xb::xbp::XbPoint posOf(const Value& part)
{
    auto p = part.isObject() ? std::dynamic_pointer_cast<xb::xbp::XbpPart>(part.asObject()) : nullptr;
    return p ? p->currentPos() : xb::xbp::XbPoint{};
}

}  // namespace

void XbpZemDialog::ZemMenueAddWindow()
{
    Value list = windowList();
    if (listPosition(list, maske()) != 0)
        return;
    list.asArray().items.push_back(Value::array({Value(maske()), Value(self())}));
    std::string t = getTitle();
    t = t.substr(0, t.find('/'));
    if (auto menu = menuOf(ZemDef().get(ZD::ZemRootWindowObj)))
        menu->addItem(Value::array({Value(entryText(list.arrayLen(), t)),
                                    showMaskBlock(maske(), std::static_pointer_cast<XbpZemDialog>(self()))}));
}

void XbpZemDialog::ZemMenueDelWindow()
{
    Value list = windowList();
    const size_t pos = listPosition(list, maske());
    if (pos == 0)
        return;
    auto& items = list.asArray().items;
    items.erase(items.begin() + long(pos - 1));
    auto menu = menuOf(ZemDef().get(ZD::ZemRootWindowObj));
    if (!menu)
        return;  // the list is kept while the root window has no window menu
    menu->delItem(int(pos) + kFixedItems);
    for (size_t i = 1; i <= items.size(); ++i) {
        Value item = menu->getItem(int(i) + kFixedItems);
        if (!item.isArray() || item.arrayLen() == 0 || !item[0].isString())
            continue;
        const std::string text = item[0].asStr();
        const size_t blank = text.find(' ');
        item[0] = Value(entryText(i, blank == std::string::npos ? text : text.substr(blank + 1)));
        menu->setItem(int(i) + kFixedItems, item);
    }
}

bool XbpZemDialog::ZemCheckSceneRec(const Value& menuValue, const Value& autoItem, const Value& fixItem)
{
    if (maske().empty())
        return false;
    UserDefArea ud;
    if (!ud.ok() || !ud.seek(ud.windowKey(maske())))
        return false;
    const bool hasScene = !xb::isEmptyValue(ud.get("SCENE"));
    bool replay = false;
    auto menu = menuOf(menuValue);
    if (menu && autoItem.isNumeric()) {
        replay = ud.text("SCENEAUTO") == "J";
        menu->checkItem(int(autoItem.asNum()), replay);
        if (fixItem.isNumeric())
            menu->checkItem(int(fixItem.asNum()), ud.text("FIX") == "J");
    }
    if (replay)
        m(ZM::ZemTbAutostart) = Value(true);
    return hasScene;
}

void XbpZemDialog::ZemMenuePrnQuickStart(const Value& button)
{
    quickStart(*this, m(ZM::DruckMenue), posOf(button));
}

void XbpZemDialog::ZemMenueOptQuickStart(const Value& button)
{
    quickStart(*this, m(ZM::OptionsMenue), posOf(button));
}

void XbpZemDialog::ZemMenueTabQuickStart(const Value& menu)
{
    // The popup opens where the window's options menu reports itself; without one at the corner.
    quickStart(*this, menu, posOf(m(ZM::OptionsMenue)));
}

}  // namespace zem
