#include "W32/addresses/customergroups.h"

#include "W32/addresses/addressutils.h"
#include "W32/addresses/customernumbers.h"
#include "W32/addresses/tablelocks.h"
#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"

namespace w32::addresses {

using namespace zem;
using namespace zem::listwin;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;

namespace {

constexpr const char* kMask = "2610";
constexpr int kBrowse = 2610;
constexpr int kAddressBrowse = 2000;
constexpr const char* kButtonText = " Neuer Eintrag ";
constexpr const char* kButtonTip = "Übernehmen";
// A code beginning with this (case and all) makes the new address an author.
constexpr std::string_view kAuthorPrefix = "AUTOR";
constexpr int kNumberWidth = 5;

const ListDef& groupList()
{
    static const ListDef def{
        .function = "WENTERKGRUPPEN",
        .table = "Kdgrp",
        .title = "Kundengruppen",
        .mask = kMask,
        .browse = kBrowse,
        .rightsKey = "7020103",
        .editing = Editing::ListedCells,
        .cells = {"GRUPPE", "VON", "BIS", "TEXT"},
    };
    return def;
}

// The button " Neuer Eintrag " after the bar's last button: it creates the address in the group of the
// current row, and joins the bar's controls so that the bar moves and wraps it with the others.
void addButton(ListWindow& w)
{
    auto b = XbpZemBrowse::of(w.browse);
    const xbp::PartRef area = w.dialog->drawingArea();
    if (!b || !area)
        return;
    auto button = std::make_shared<xbp::XbpPushButton>();
    button->caption = Value(kButtonText);
    button->autoSize = true;
    const int x = int(b->m(TB::TBLastPushPos).toNum());
    button->configure(area, nullptr, {x, area->currentSize().h - bar::RowBelowTop}, {}, {}, true);
    button->create();
    button->setToolTipText(kButtonTip);
    std::weak_ptr<XbpZemDialog> weak = w.dialog;
    const std::string alias = w.alias;
    button->setSlot("activate", Value(xb::makeBlock(
                                    [weak, alias](Args) {
                                        if (auto d = weak.lock())
                                            WEnterUeKgruppen(Value(d), Value(alias));
                                        return Value();
                                    },
                                    "{|| WEnterUeKgruppen(oDlg, cAlias)}")));
    if (!b->m(TB::TBAddArr).isArray())
        b->m(TB::TBAddArr) = Value::array();
    b->m(TB::TBAddArr).asArray().items.emplace_back(button);
    b->m(TB::TBLastPushPos) = Value(x + button->currentSize().w + 5);
    b->TbSetIconOrgPos(b->m(TB::TBAddArr));
}

// Commits the group table and gives the group row's lock back on every way out.
class GroupRow {
public:
    explicit GroupRow(std::string alias) : alias_(std::move(alias)) {}
    ~GroupRow()
    {
        if (locked_) {
            NeCommitOrLog(Value(alias_), "Kundengruppe nicht gespeichert");
            NeUnlock(Value(alias_));
        }
    }
    GroupRow(const GroupRow&) = delete;
    GroupRow& operator=(const GroupRow&) = delete;
    // The lock reads the row again: Letzte is the one another workstation may just have raised.
    bool lock() { return locked_ = NeRLock(Value(alias_)); }

private:
    std::string alias_;
    bool locked_ = false;
};

Value enterFn(Args a)
{
    WEnterKgruppen(xb::arg(a, 0));
    return Value();
}
Value takeOverFn(Args a) { return Value(WEnterUeKgruppen(xb::arg(a, 0), xb::arg(a, 1))); }

}  // namespace

void WEnterKgruppen(const Value& rightsKey)
{
    openList(groupList(), ListCall{.rightsKey = rightsKey, .between = addButton});
}

GroupCreation createAddressInGroup(const std::string& groupAlias, const std::string& addressAlias)
{
    OXA_PROC("WENTERUEKGRUPPEN");
    dbe::WorkArea* group = dbe::areaByAlias(groupAlias);
    if (!group || group->eof() || !dbe::areaByAlias(addressAlias))
        return GroupCreation::NoGroup;
    GroupRow row(groupAlias);
    if (!row.lock())
        return GroupCreation::Locked;
    const std::string code = fieldOf(groupAlias, "GRUPPE").toStr();
    const bool author = std::string_view(code).starts_with(kAuthorPrefix);
    const double letzte = fieldOf(groupAlias, "LETZTE").toNum();
    const double bis = fieldOf(groupAlias, "BIS").toNum();
    // The range ends at its last number and at the five places of the number fields.
    const long last = long(bis > 0 ? std::min<double>(bis, kLastCustomerNumber) : kLastCustomerNumber);
    const long first = long(std::max(letzte + 1, 1.0));
    // Customer numbers are drawn under the one drawing lock; numbers other addresses hold (typed by hand,
    // drawn by the address list or an import) are passed over, and Letzte goes on from the one drawn.
    CustomerNumberDraw drawing;
    if (!author && !drawing.lock())
        return GroupCreation::Locked;
    long next = 0;
    if (author) {
        next = firstFreeAddressNumber(addressAlias, first, last, true);
    } else if (dbe::WorkArea* table = dbe::areaByAlias(addressAlias)) {
        next = CustomerNumbers(table->path()).firstFree(first, last);
    }
    if (!next) {
        Mess(Value(kGroupNumberRefused), Value(std::to_string(first)));
        return GroupCreation::Refused;
    }
    const std::string number = xb::padL(std::to_string(next), kNumberWidth);
    if (!NeAppend(Value(addressAlias), Value(), Value(), Value(true))) {
        NeCommitOrLog(Value(addressAlias), "Kundengruppe nicht gespeichert");
        return GroupCreation::NotAppended;
    }
    WAKunNewRecord(Value(addressAlias));
    if (author) {
        putField(addressAlias, "FLAGAUTOR", Value("J"));
        putField(addressAlias, "ANR", Value(number));
    } else {
        putField(addressAlias, "FLAGKUNDE", Value("J"));
        putField(addressAlias, "KUNR", Value(number));
        putField(addressAlias, "FIBU", Value("J"));
    }
    putField(addressAlias, "GRUPPE", Value(code));
    putField(groupAlias, "LETZTE", Value(double(next)));
    NeCommitOrLog(Value(addressAlias), "Kundengruppe nicht gespeichert");
    NeUnlock(Value(addressAlias));
    return GroupCreation::Created;
}

bool WEnterUeKgruppen(const Value& window, const Value& groupAliasArg)
{
    auto list = XbpZemBrowse::find(Value(kAddressBrowse));
    if (!list)
        return true;
    const std::string groupAlias = aliasOr(groupAliasArg);
    dbe::WorkArea* group = dbe::areaByAlias(groupAlias);
    if (!group || group->eof())
        return true;
    // What the address mask holds unsaved belongs to the address it shows, not to the new one.
    const Value mask = list->m(TB::TbMAske);
    if (ZemMasken::SaveMAskRefused(mask))
        return true;
    ZemMasken::SaveMAsk(mask, Value(list->alias()));
    const GroupCreation done = createAddressInGroup(groupAlias, list->alias());
    if (done != GroupCreation::Created && done != GroupCreation::NotAppended)
        return true;
    if (done == GroupCreation::Created) {
        list->refreshAll();
        list->TBMSKDISP();
    }
    if (auto d = XbpZemDialog::of(window))
        d->post(xbe::P_Close);
    // The mask opens as for a row of the list: in front, with the keyboard in its first field.
    if (auto addresses = XbpZemDialog::of(list->m(TB::DialogObj)))
        ZemMskStd(*addresses, list->m(TB::TbMAske), Value(list->self()));
    else
        ZemMasken::Showmask(Value(list->m(TB::TbMAske)), true);
    return true;
}

void registerCustomerGroups()
{
    xb::registerFunction("WEnterKgruppen", &enterFn);
    xb::registerFunction("WEnterUeKgruppen", &takeOverFn);
}

}  // namespace w32::addresses
