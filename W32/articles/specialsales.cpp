/*
 * Opens the special-sales list from one static definition, or shows the window that is already
 * open instead of building a second. While the list is being opened, datedNewRows wraps the
 * browse's new-record block, so that a new row is first set up by the list and then dated.
 */
#include "W32/articles/specialsales.h"

#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"

namespace w32::articles {

using namespace zem;
using namespace zem::listwin;
using xb::Args;

namespace {

constexpr const char* kMask = "560_AUSV";

const ListDef& specialSales()
{
    static const ListDef def{
        .function = "WAAUSV",
        .table = "WaAuSv",
        .file = "WaAusv",
        .slot = slot::WaAuSv,
        .title = "Sonderverkäufe",
        .mask = kMask,
        .browse = 2622,
        .rightsKey = "",
        .menu = "300",
        .editing = Editing::ListedCells,
        .cells = {"PROZP", "BEMERKUNG", "DATUM", "VK", "MENGE", "KUNR"},
        .history = false,
        .parentMask = "560",
        .parentField = "DATAREFNR",
        .ownField = "DATAREFNRA",
    };
    return def;
}

Value specialSalesFn(Args a)
{
    WAAuSv(xb::arg(a, 0));
    return Value();
}

}  // namespace

void datedNewRows(ListWindow& w)
{
    auto b = XbpZemBrowse::of(w.browse);
    if (!b)
        return;
    // The present block is copied before the member is overwritten, otherwise the new block would
    // have nothing to call. The alias is copied too, since the block outlives this call and must
    // not refer to w.
    const Value owned = b->m(TB::NewRecordfunc);
    const std::string alias = w.alias;
    b->m(TB::NewRecordfunc) = Value(xb::makeBlock(
        [owned, alias](Args) {
            // A browse without a block of its own still gets the date.
            if (owned.isBlock())
                xb::evalBlock(owned);
            putField(alias, "DATUM", Value(xb::Date::today()));
            return Value();
        },
        "{|| Eval(bOwned), (cAlias)->Datum := Date()}"));
}

void WAAuSv(const Value& rights)
{
    OXA_PROC("WAAUSV");
    if (showOpen(kMask)) {
        if (auto b = XbpZemBrowse::of(MskGetTb(Value(kMask))))
            b->TBShowAtStart();
        return;
    }
    openList(specialSales(), ListCall{.rightsKey = rights, .between = datedNewRows});
}

void registerSpecialSales() { xb::registerFunction("WAAuSv", &specialSalesFn); }

}  // namespace w32::articles
