/*
 * Describes two read-only lists of table Wein and hands each to openFollowing, which ties it to a
 * parent window and fills it again as the parent moves. Each view pairs a ListDef, saying what is
 * opened, with a Following, saying which rows belong: an index order, the key of the parent's
 * record and the same key of a row. The price function needs neither description: it reads the
 * current row filed under the browse number it is given.
 */
#include "W32/articles/receipts.h"

#include "W32/addresses/references.h"
#include "W32/articles/followview.h"
#include "WFUNX/registry/aliasslots.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/text.h"

namespace w32::articles {

using namespace zem;
using namespace zem::listwin;
using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;

namespace {

constexpr const char* kAddressList = "2000";


double number(dbe::WorkArea& wa, const char* name) { return wa.fieldGet(wa.fieldPos(name)).toNum(); }

}  // namespace

void WartWe(const Value& rights, const Value& parentArg)
{
    OXA_PROC("WARTWE");
    const std::string parent = textArg(parentArg, kArticleListMask);
    const ListDef def{
        .function = "WARTWE",
        .table = "Wein",
        .file = "Wein",
        .slot = slot::WEin,
        .tables = {{.table = "Adressen", .slot = slot::Adressen, .order = "ADRDREF"}},
        .title = "Protokoll Wareneingang",
        .mask = "550",
        .browse = 550,
        .rightsKey = "",
        .menu = "52003",
        .task = true,
        .history = false,
    };
    // The key function runs again at later moves of the parent, after this function has returned,
    // so parent is captured by value. articleOf needs it to choose between DATAREFNR and
    // DATAREFNRA.
    const Following following{
        .parentMask = parent,
        .order = "WEREFA",
        .key = [parent](const std::string& parentAlias) {
            return articleOf(parent, parentAlias);
        },
        .rowKey = [](const std::string& alias) { return textOf(alias, "DATAREFNRA"); },
    };
    openFollowing(def, following, ListCall{.rightsKey = rights});
}

void WartWeLnr(const Value& rights)
{
    OXA_PROC("WARTWELNR");
    const ListDef def{
        .function = "WARTWELNR",
        .table = "Wein",
        .file = "Wein",
        .slot = slot::WEin,
        .tables = {{.table = "Wartikel", .dir = "G", .slot = slot::WArtikel, .order = "WADREF"}},
        .title = "Archiv Lieferant",
        .mask = "544",
        .browse = 544,
        .rightsKey = "",
        .task = true,
        .history = false,
    };
    // Both sides use LNR: the order finds the rows whose key begins with it, and rowKey then drops
    // those whose own number is not equal.
    const Following following{
        .parentMask = kAddressList,
        .order = "WEINLNR",
        .key = [](const std::string& parentAlias) { return textOf(parentAlias, "LNR"); },
        .rowKey = [](const std::string& alias) { return textOf(alias, "LNR"); },
    };
    openFollowing(def, following, ListCall{.rightsKey = rights});
}

Value WArtEkGesamt(const Value& browseNr)
{
    dbe::WorkArea* receipt = refs::slotArea(browseNr, slot::WEin);
    if (!receipt || receipt->eof())
        return Value(0.0);
    const double price = number(*receipt, "EK"), copies = number(*receipt, "MENGE");
    // Tested before the division. EK 10, FRACHT 30 and MENGE 20 give 10 + 30 / 20 = 11.5; with
    // MENGE 0 the result is 10.
    if (copies == 0)
        return Value(price);
    return Value(price + number(*receipt, "FRACHT") / copies);
}

void registerReceipts()
{
    xb::registerFunction("WartWe", [](Args a) { return WartWe(arg(a, 0), arg(a, 1)), Value(); });
    xb::registerFunction("WartWeLnr", [](Args a) { return WartWeLnr(arg(a, 0)), Value(); });
    xb::registerFunction("WArtEkGesamt", [](Args a) { return WArtEkGesamt(arg(a, 0)); });
}

}  // namespace w32::articles
