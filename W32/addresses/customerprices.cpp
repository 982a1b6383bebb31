#include "W32/addresses/customerprices.h"

#include "W32/addresses/references.h"
#include "W32/addresses/sublists.h"
#include "W32/addresses/upcalls.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messages.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

namespace w32::addresses {

using namespace zem;
using namespace zem::listwin;
using sublist::given;
using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;

namespace {

constexpr const char* kAddressList = "2000";
constexpr const char* kPricesMask = "565";
constexpr const char* kPricesRecordMask = "565M";
constexpr const char* kPricesRights = "702010817";
constexpr int kPricesBrowse = 565;
constexpr const char* kDiscountsMask = "566";
constexpr const char* kDiscountsRights = "702010823";
constexpr int kDiscountsBrowse = 566;
constexpr size_t kArtNrWidth = 15;

// The record mask's rows from the top; the percentage and the price group only where the table has them.
PageDef priceRows(bool withPercent, bool withGroup)
{
    using namespace pagerow;
    PageDef page{.rows = {lookup("Artikel Nr. :", "ARTNR", "Wartikel"), field("Kunden-Artikel Nr. :", "KUNARTNR", 30),
                          empty(), field("VK Netto :", "VK", 12, "@Z 99,999,999.99")}};
    if (withPercent)
        page.rows.push_back(field("% :", "PROZENT", 12, "@Z 9,999.99%"));
    // With price 0 the customer pays the price of this price group (the price list prints it).
    if (withGroup)
        page.rows.push_back(field("Preisgruppe :", "GRUPPE", 5, "!!!!!"));
    page.rows.push_back(empty());
    return page;
}

std::string parentAlias(const std::string& parent)
{
    auto d = XbpZemDialog::of(MskGet(Value(parent)));
    return d ? sublist::cargoAlias(d->cargo) : std::string();
}

// A new row belongs to the owner's current address: its customer number and its identity.
Value ownedByAddress(const std::string& alias, const std::string& owner)
{
    return Value(xb::makeBlock(
        [alias, owner](Args) {
            putField(alias, "KUNR", fieldOf(owner, "KUNR"));
            putField(alias, "DATAREFNRK", fieldOf(owner, "DATAREFNR"));
            return Value();
        },
        "{|| (cAlias)->Kunr := (cOwner)->Kunr, (cAlias)->DataRefNrK := (cOwner)->DATAREFNR}"));
}

// The article field shows ARTNR; a number written stores the identity of the article of exactly that
// number with it ("" when there is none), so that DATAREFNRA and ARTNR name the same article. The
// number is sought whole: a trimmed "A1" would find "A10" when there is no "A1".
Value articleLink(const std::string& alias, const std::string& articles)
{
    return Value(xb::makeBlock(
        [alias, articles](Args a) {
            const Value typed = arg(a, 0);
            if (typed.isNil())
                return fieldOf(alias, "ARTNR");
            putField(alias, "DATAREFNRA",
                     upcalls::articleRefNr(Value(refs::fit(xb::upperUtf8(xb::alltrim(typed.toStr())), kArtNrWidth)),
                                           Value(articles), Value()));
            putField(alias, "ARTNR", typed);
            return typed;
        },
        "{|L_b| iif(L_b == NIL, (cAlias)->ArtNr, ((cAlias)->DataRefNrA := WuGetArtikelRefNr(L_b, cArtAlias), "
        "(cAlias)->ArtNr := L_b))}"));
}

// Whether an edit buffer of a number reads as zero: blank, or only zeros and separators.
bool readsAsZero(const std::string& buffer)
{
    return buffer.find_first_not_of(" 0,.") == std::string::npos;
}

// The check of the article field on leaving it: WArtnrchk (the number normalised, sought in the list's
// article area). A known article fills a net price that reads as zero with its VK, marked changed so that
// the save stores it. An unknown number, or one taken away, is refused with a message, and the field
// shows the row's article again. A field left blank as it was passes (a new row left by Esc), and so does
// the field while its lookup is open: the chosen number comes back through this check.
Value articleCheck(const std::string& alias, std::weak_ptr<XbpGet> price)
{
    return Value(xb::makeBlock(
        [alias, price](Args a) {
            auto f = XbpGet::of(arg(a, 0));
            if (!f || f->m(GM::HelpModus).toBool())
                return Value(true);
            const std::string typed = xb::trimBlanks(f->editBuffer());
            if (typed.empty() && !f->Changed())
                return Value(true);
            const bool found = upcalls::articleNumberCheck(arg(a, 0), Value(double(kPricesBrowse))).toBool();
            if (found) {
                dbe::WorkArea* art = refs::slotArea(Value(double(kPricesBrowse)), slot::WArtikel);
                if (auto vk = price.lock(); vk && art && !art->eof() && readsAsZero(vk->editBuffer())) {
                    const Value priceRead = vk->m(GM::original);
                    vk->SetData(art->fieldGet(art->fieldPos("VK")));
                    vk->ChgData(true, priceRead);
                }
                return Value(true);
            }
            const Value stored = fieldOf(alias, "ARTNR");
            f->SetData(stored.isString() ? stored : Value(""));
            Mess(Value(kNoArticleForPrice), Value(typed.empty() ? std::string("(keine)") : typed));
            return Value(false);
        },
        "{|oGet| WArtnrchk(oGet, 565)}"));
}

}  // namespace

void WArtPrKu(const Value& rightsKey, const Value& parentMask)
{
    OXA_PROC("WARTPRKU");
    const std::string parent = given(parentMask, kAddressList);
    if (sublist::frontOpen(kPricesMask))
        return;
    const ListDef def{
        .function = "WARTPRKU",
        .table = "WartPrku",
        .slot = slot::WartPrku,
        .order = "WAPRKUNR",
        .tables = {{.table = "Wartikel", .dir = "G", .slot = slot::WArtikel, .order = "WADREF"}},
        .title = "Kundenspezifische Preise",
        .mask = kPricesMask,
        .browse = kPricesBrowse,
        .rightsKey = kPricesRights,
        .windowMenu = false,
        .history = false,
        .recordMask = kPricesRecordMask,
        .parentMask = parent.c_str(),
        .parentField = "DATAREFNR",
        .ownField = "DATAREFNRK",
    };
    ListCall call;
    call.rightsKey = Value(given(rightsKey, kPricesRights));
    call.between = [parent](ListWindow& w) {
        const Value articles = w.tables.empty() ? Value() : Value(w.tables.front());
        WKunArtPrm(Value(w.dialog), w.browse, Value(kPricesRecordMask), Value(w.alias), w.rights, articles);
        MskNewFunc(Value(kPricesRecordMask), ownedByAddress(w.alias, parentAlias(parent)));
    };
    openList(def, call);
}

void WKunArtPrm(const Value& list, const Value& browse, const Value& mask, const Value& aliasArg, const Value& rights,
                const Value& articleAlias)
{
    OXA_PROC("WKUNARTPRM");
    const std::string alias = aliasOr(aliasArg);
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    if (!wa)
        return;
    auto d = buildRecordMask(list, browse, mask, alias, rights, priceRows(wa->fieldPos("PROZENT") > 0, wa->fieldPos("GRUPPE") > 0));
    if (!d)
        return;
    auto number = XbpGet::of(controlOf(*d->drawingArea(), alias + "->ARTNR"));
    if (!number)
        return;
    number->m(GM::postBlock) = articleCheck(alias, XbpGet::of(controlOf(*d->drawingArea(), alias + "->VK")));
    number->dataLink = articleLink(alias, articleAlias.isString() ? xb::trimBlanks(articleAlias.asStr()) : "");
}

void WArtGrKu(const Value& rightsKey, const Value& parentMask)
{
    OXA_PROC("WARTGRKU");
    const std::string parent = given(parentMask, kAddressList);
    if (sublist::frontOpen(kDiscountsMask))
        return;
    const ListDef def{
        .function = "WARTGRKU",
        .table = "WArtGrpR",
        .slot = slot::WArtGrpR,
        .order = "WAGRKUNR",
        .title = "Artkikelgruppen Rabatt",
        .mask = kDiscountsMask,
        .browse = kDiscountsBrowse,
        .rightsKey = kDiscountsRights,
        .windowMenu = false,
        .editing = Editing::ListedCells,
        .cells = {"GRUPPE", "RABATT", "PGRUPPE"},
        .history = false,
        .parentMask = parent.c_str(),
        .parentField = "DATAREFNR",
        .ownField = "DATAREFNRK",
    };
    ListCall call;
    call.rightsKey = Value(given(rightsKey, kDiscountsRights));
    call.between = [parent](ListWindow& w) {
        if (auto b = XbpZemBrowse::of(w.browse))
            b->m(TB::NewRecordfunc) = ownedByAddress(w.alias, parentAlias(parent));
    };
    openList(def, call);
}

void registerCustomerPrices()
{
    xb::registerFunction("WArtPrKu", [](Args a) { return WArtPrKu(arg(a, 0), arg(a, 1)), Value(); });
    xb::registerFunction("WKunArtPrm", [](Args a) {
        return WKunArtPrm(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5)), Value();
    });
    xb::registerFunction("WArtGrKu", [](Args a) { return WArtGrKu(arg(a, 0), arg(a, 1)), Value(); });
}

}  // namespace w32::addresses
