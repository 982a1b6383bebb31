#include "W32/openitems/openitemlist.h"

#include "W32/openitems/footer.h"
#include "W32/openitems/rules.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/mask/listwindow.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/dialog.h"

namespace w32::openitems {

using namespace zem;
using namespace zem::listwin;
namespace xbp = xb::xbp;

namespace {

constexpr const char* kMask = "532";

ListDef overallList()
{
    return ListDef{
        .function = "WOPDEB",
        .table = "Wopdeb",
        .slot = slot::Wopdeb,
        // The rules find an item's customer by seeking its reference in the address area.
        .tables = {{.table = "Adressen", .slot = slot::Adressen, .order = "ADRDREF"},
                   {.table = "WkUmsatz", .slot = slot::WkUmsatz},
                   {.table = "Wkonten", .slot = slot::Wkonten}},
        .title = "Forderungen",
        .mask = kMask,
        .browse = kOpenItemList,
        .rightsKey = "50007",
        // New items are entered by hand in their own dialog and only those may be deleted: until that
        // dialog is there the list offers neither, so no empty item and no posted one can be lost.
        .withheld = "NL",
        .menu = "53501",
        .task = true,
        .statusRow = true,
        .tasks = true,
        // Clerks look items up by invoice number; the customer order stays the rules' own.
        .index = "Rechnungsnummer",
    };
}

// The footer under the list: the panel of WOpdebFooter, built now and rebuilt when the window is resized
// (then the panel it replaces goes), refreshed by every display of the list.
void addFooter(ListWindow& w)
{
    auto b = XbpZemBrowse::of(w.browse);
    if (!b || !w.dialog->drawingArea())
        return;
    std::weak_ptr<XbpZemDialog> weak = w.dialog;
    auto shown = std::make_shared<std::weak_ptr<xbp::XbpPart>>();
    const std::string alias = w.alias;
    const Value block(xb::makeBlock(
        [weak, shown, alias](xb::Args) {
            auto d = weak.lock();
            if (!d)
                return Value();
            const Value made = WOpdebFooter(Value(d), Value(alias), Value(kOpenItemList), Value(kMask));
            if (auto panel = xbp::partFromValue(made)) {
                if (auto old = shown->lock(); old && old != panel)
                    old->destroy();
                *shown = panel;
            }
            return made;
        },
        "{|| WOpdebFooter(oDlg, cAlias, 532, '532')}"));
    w.dialog->m(ZM::ZemWindowFooterBlock) = block;
    const Value panel = xb::evalBlock(block);
    w.dialog->m(ZM::ZemWindowFooter) = panel;
    MskSetCodeblock(Value(kMask), block);
    // The browse was laid out without the footer: the footer takes its lowest rows.
    auto footer = xbp::partFromValue(panel);
    if (!footer)
        return;
    const int footerH = footer->currentSize().h;
    const auto at = b->currentPos();
    footer->setPos({footer->currentPos().x, at.y});
    const auto size = b->currentSize();
    b->setPosAndSize({at.x, at.y + footerH}, {size.w, std::max(0, size.h - footerH)});
}

std::string given(const Value& v, const char* otherwise)
{
    const std::string s = v.isString() ? xb::trimBlanks(v.asStr()) : std::string();
    return s.empty() ? otherwise : s;
}

}  // namespace

void WopDeb(const Value&, const Value&, const Value&, const Value&, const Value& rightsKey, const Value& title)
{
    ListDef def = overallList();
    const std::string caption = given(title, def.title);
    def.title = caption.c_str();
    openList(def, ListCall{.rightsKey = Value(given(rightsKey, def.rightsKey)), .between = addFooter});
}

void registerOpenItemList()
{
    xb::registerFunction("WopDeb", [](xb::Args a) {
        WopDeb(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2), xb::arg(a, 3), xb::arg(a, 4), xb::arg(a, 5));
        return Value();
    });
}

}  // namespace w32::openitems
