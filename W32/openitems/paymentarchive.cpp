#include "W32/openitems/paymentarchive.h"

#include "W32/documents/docfields.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"

namespace w32::openitems {

using namespace zem;
using namespace zem::listwin;
using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;

namespace {

constexpr const char* kMask = "538";
constexpr int kBrowse = 538;
constexpr const char* kListMask = "532";

std::string trimmedText(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }

// A key for an order over the field: the text padded to the field's width (a number is not a prefix of
// a longer one).
std::string fieldKey(dbe::WorkArea& wa, const char* field, const std::string& text)
{
    const int pos = wa.fieldPos(field);
    return pos ? xb::padR(text, wa.field(pos).len) : text;
}

// Seeks the key in the tag's order; found: the archive stands there and its rows are shown anew, else it
// goes back to where it stood.
void seekOrStay(dbe::WorkArea& archive, const char* tag, const std::string& key, const Value& browse)
{
    const uint32_t before = archive.recNo();
    if (w32::documents::seekUnderTag(archive, tag, Value(key)) && !archive.eof()) {
        if (auto b = XbpZemBrowse::of(browse))
            b->refreshAll();
        return;
    }
    archive.goTo(before);
}

ListDef archiveDef()
{
    return ListDef{.function = "WOPDZEH",
                   .table = "Wzlgein",
                   .slot = slot::Wzlgein,
                   .tables = {{.table = "Adressen", .slot = slot::Adressen, .order = "ADRDREF"}},
                   .title = "Zahlungsarchiv",
                   .mask = kMask,
                   .browse = kBrowse,
                   // For looking up: no new row, no deletion, no cells, no record mask.
                   .withheld = "KLMNS",
                   .task = true,
                   .marks = true,
                   .statusRow = true,
                   // The deletion history's restore would write into the archive.
                   .history = false,
                   .atClose = [](const ListWindow&) { MskDelCodeblock(Value(kListMask), Value(kMask)); }};
}

// The list's display block: each item the list shows moves the archive (the block goes with the archive).
void followTheList(const ListWindow& w, XbpZemDialog& list)
{
    const Value listAlias = list.cargo.isArray() && list.cargo.arrayLen() >= 3 ? list.cargo[2] : Value();
    const Value archiveAlias(w.alias);
    std::weak_ptr<XbpZemBrowse> weak = XbpZemBrowse::of(w.browse);
    const Value follow(xb::makeBlock(
        [archiveAlias, listAlias, weak](Args) {
            if (auto b = weak.lock())
                WzlgEinCheckAcess(archiveAlias, listAlias, Value(b));
            return Value();
        },
        "{|| WzlgEinCheckAcess(cArchiv, cAlias, oArchivBrowse)}"));
    MskSetCodeblock(Value(kListMask), follow, Value(kMask));
    xb::evalBlock(follow);
}

}  // namespace

void WzlgEinCheckAcess(const Value& archiveAlias, const Value& itemAlias, const Value& archiveBrowse)
{
    const std::string items = trimmedText(itemAlias);
    dbe::WorkArea* archive = dbe::areaByAlias(trimmedText(archiveAlias));
    dbe::WorkArea* item = items.empty() ? nullptr : dbe::areaByAlias(items);
    if (!archive || !item || item->eof())
        return;
    const std::string document = trimmedText(fieldOf(items, "DATAREFNRR"));
    if (!document.empty()) {
        seekOrStay(*archive, "WZEDATNR", fieldKey(*archive, "DATAREFNRR", document), archiveBrowse);
        return;
    }
    // Without a posted document (an item entered by hand) the payments share an empty reference: the
    // item's number and date tell its own.
    const std::string number = trimmedText(fieldOf(items, "RECHNUNG"));
    if (number.empty())
        return;
    const Value date = fieldOf(items, "DATUM");
    seekOrStay(*archive, "WZERE",
               fieldKey(*archive, "RECHNUNG", number) + (date.isDate() ? date.asDate().toDtos() : std::string(8, ' ')),
               archiveBrowse);
}

void WopDZeH(const Value& invoiceArg)
{
    const std::string invoice = trimmedText(invoiceArg);
    if (showOpen(kMask)) {
        if (auto b = XbpZemBrowse::of(MskGetTb(Value(kMask))))
            xb::xbp::setAppFocus(b);
    } else {
        auto list = XbpZemDialog::of(MskGet(Value(kListMask)));
        ListCall call;
        if (list) {
            call.owner = Value(list);
            call.between = [list](ListWindow& w) { followTheList(w, *list); };
        }
        if (!openList(archiveDef(), call))
            return;
    }
    if (invoice.empty())
        return;
    dbe::WorkArea* archive = dbe::areaByAlias(MskAliasget(Value(kBrowse), Value(slot::Wzlgein)).toStr());
    dbe::OrderLayer* orders = archive ? dbe::OrderLayer::of(*archive) : nullptr;
    if (!orders)
        return;
    const int tag = orders->orderByName("WZERE");
    if (tag <= 0)
        return;
    // The order stays the invoice numbers', found or not: the rows are shown in it.
    orders->setFocus(*archive, tag);
    seekOrStay(*archive, "WZERE", fieldKey(*archive, "RECHNUNG", invoice), Value());
    if (auto b = XbpZemBrowse::of(MskGetTb(Value(kMask))))
        b->refreshAll();
}

void registerPaymentArchive()
{
    xb::registerFunction("WopDZeH", [](Args a) {
        WopDZeH(arg(a, 0));
        return Value();
    });
    xb::registerFunction("WzlgEinCheckAcess", [](Args a) {
        WzlgEinCheckAcess(arg(a, 0), arg(a, 1), arg(a, 2));
        return Value();
    });
}

}  // namespace w32::openitems
