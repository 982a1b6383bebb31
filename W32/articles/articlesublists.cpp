/*
 * Opens three child lists of an article list, for its language texts, price groups and suppliers,
 * and builds the record masks their rows are edited in. A ListDef handed to openList describes
 * each list and pairs its rows with the parent's DATAREFNR; the price and supplier lists add a
 * callback that fills in new rows. The supplier mask is laid out here, because its rows depend on
 * the open table and its first field has its own link and check. That field shows a supplier
 * number while the row stores the supplier's identity, so reading, writing and checking it go
 * through the address work area.
 */
#include "W32/articles/articlesublists.h"

#include "W32/addresses/addresslist.h"
#include "W32/addresses/references.h"
#include "W32/articles/followview.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"

#include <string>

namespace w32::articles {

using namespace zem;
using namespace zem::listwin;
using namespace zem::pagerow;
using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;

namespace {

constexpr const char* kTextsMask = "560_SP";
constexpr int kTextsBrowse = 202;
constexpr const char* kPricesMask = "590";
constexpr const char* kPricesRecordMask = "590M";
constexpr const char* kPricesRights = "702010817";
constexpr const char* kSuppliersMask = "2592";
constexpr const char* kSuppliersRecordMask = "2592M";
constexpr const char* kSupplierLookup = "WartLiefHlp";
constexpr size_t kPriceLists = 3;  // the element of the context's lists that holds the price lists
// Number of blanks written to DATAREFNRL when the supplier is taken away.
constexpr size_t kRefWidth = 10;
// Shared by supplierRow, which makes the field this long, and supplierLink, which pads the number
// it shows to the same length; change both through this constant.
constexpr size_t kSupplierWidth = 11;
// The @Z picture shows a zero as blanks, so a price of 0 reads as an empty field.
constexpr const char* kPrice = "@Z 99,999,999.99";

// A value that is no text gives "", so callers test NIL and blank input alike with empty().
std::string trimmed(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }

// The language texts' record mask, its rows from the top; the combo stores the code before " - " of an entry.
const PageDef& languageRows()
{
    // Built on the first call and kept: kTexts stores the address of these rows during static
    // initialisation, so they must exist by then and stay in place afterwards.
    static const PageDef rows = [] {
        PageDef p{.rows = {comboOfKind("Sprache :", "SPRACHE", 10, 3), empty(), memo("Bezeichnung : ", "TEXT")}};
        p.labelWidth = 90;
        p.fieldX = 100;
        return p;
    }();
    return rows;
}

// Used by both WartEntWsp and WartEntWspM, so the list and its record mask cannot drift apart. The
// column paired with the article's DATAREFNR is ZUGRIFF here, not DATAREFNRA as in the price and
// supplier lists.
const ListDef kTexts{.function = "WARTENTWSP",
                     .table = "WTxtSp",
                     .file = "WTxtSp",
                     .title = "Spracheingaben Artikel",
                     .mask = kTextsMask,
                     .browse = kTextsBrowse,
                     .rightsKey = "",
                     .task = true,
                     .history = false,
                     .rows = &languageRows(),
                     .parentMask = kArticleListMask,
                     .parentField = "DATAREFNR",
                     .ownField = "ZUGRIFF"};

// The price lists the context collected at start ("code - name"), as the mask offers them.
std::vector<std::string> priceLists()
{
    std::vector<std::string> out;
    const Value lists = ZemDef().get(ZD::ZemAppArray);
    // kPriceLists counts from 1 and the index from 0, so element 3 is read as lists[2]. A context
    // with fewer than three elements, or one whose third is no array, gives an empty choice
    // instead of an index out of range.
    if (lists.isArray() && lists.arrayLen() >= kPriceLists && lists[kPriceLists - 1].isArray())
        for (const Value& v : lists[kPriceLists - 1].asArray().items)
            out.push_back(v.toStr());
    return out;
}

// Unlike the language rows these are built anew on each call, so that a mask offers the price
// lists the context holds at that moment.
PageDef priceRows()
{
    PageDef p{.rows = {combo("Preisliste : ", "GRUPPE", 15, priceLists()), field("VK Netto :", "VK", 12, kPrice)}};
    p.labelWidth = 110;
    p.fieldX = 120;
    return p;
}

// The supplier mask from the top; the freight price only where the table has it.
PageDef supplierRows(bool freight)
{
    PageDef p{.rows = {supplierRow("Lieferant :"), empty(), field("Bestell-Nr. :", "BESTNR", 0), field("Bestell-Text :", "BESTTEXT", 0),
                       field(":", "BESTTEXT2", 0), field(":", "BESTTEXT3", 0), field(":", "BESTTEXT4", 0), empty(),
                       field("Mindest Menge :", "MINMENGE", 12, kPrice), field("Letzer EK :", "LEK", 12, kPrice)}};
    // The freight row has to be added here, before the date and discount rows below, to stand
    // directly under the last purchase price.
    if (freight)
        p.rows.push_back(field("Letzer EK inkl. Fracht :", "LEKFRACHT", 12, kPrice));
    for (PageRow r : {field("vom :", "DATUM", 10), empty(), field("Rabatt :", "RABATT", 16, "@Z 9,999.99%")})
        p.rows.push_back(std::move(r));
    p.labelWidth = 140;
    p.fieldX = 150;
    return p;
}

// The work area of a parent list's rows, element 3 of its cargo; "" while it is not open.
std::string parentAlias(const std::string& parentMask)
{
    // cargo counts from 0, so element 3 is cargo[2]; the length is tested first because the mask
    // may be open with a shorter cargo or none.
    auto d = XbpZemDialog::of(MskGet(Value(parentMask)));
    return d && d->cargo.isArray() && d->cargo.arrayLen() >= 3 ? d->cargo[2].toStr() : std::string();
}

// A new row of the record mask belongs to the parent's current article: with the article number first
// where the rows carry it, then the article's identity.
void newRowsOfArticle(const char* recordMask, const std::string& alias, const std::string& parent, bool number)
{
    // The block captures its strings by value because it runs when a row is added, long after the
    // function that opened the list has returned its locals.
    MskNewFunc(Value(recordMask),
               Value(xb::makeBlock(
                   [alias, parent, number](Args) {
                       // The parent is looked up when the row is made, not when the list opens, so
                       // the row gets the article that is current at that time.
                       const std::string article = parentAlias(parent);
                       if (number)
                           putField(alias, "ARTNR", fieldOf(article, "ARTNR"));
                       putField(alias, "DATAREFNRA", fieldOf(article, "DATAREFNR"));
                       return Value();
                   },
                   number ? "{|| (cAlias)->Artnr := (cArtAlias)->Artnr, (cAlias)->DatarefNrA := (cArtAlias)->DataRefNr}"
                          : "{|| (cAlias)->DataRefNrA := (cArtAlias)->DataRefNr}")));
}

// The identity of the supplier whose number is typed, "" when no supplier carries that very number (the
// index seek alone would take a supplier whose number only begins with it).
std::string supplierRef(const std::string& number, const std::string& addresses)
{
    if (number.empty())
        return {};
    // The number found is translated back and compared whole. If "7001" is typed and the seek
    // stops on supplier "70012", the way back yields "70012", which differs, and the result is "".
    const std::string ref = addresses::WuGetLiefRefNr(Value(number), Value(addresses)).toStr();
    if (xb::trimBlanks(ref).empty() ||
        xb::trimBlanks(addresses::WuGetLiefNr(Value(ref), Value(addresses)).toStr()) != number)
        return {};
    return ref;
}

// The supplier field reads the number of the row's supplier and stores the identity of the typed one;
// an emptied field takes the supplier away, an unknown number (refused by the field's check) changes
// nothing.
Value supplierLink(const std::string& alias, const std::string& addresses)
{
    // One block serves both directions: called with NIL it returns the text to show, called with a
    // value it stores. The number itself is not written to the row, just the identity in
    // DATAREFNRL.
    return Value(xb::makeBlock(
        [alias, addresses](Args a) {
            const Value typed = arg(a, 0);
            // As wide as the field, so that a number can be typed with blanks around it.
            if (typed.isNil())
                return Value(refs::fit(addresses::WuGetLiefNr(fieldOf(alias, "DATAREFNRL"), Value(addresses)).toStr(),
                                      kSupplierWidth));
            // Blanks around the number come from the padding to 11 and must go before the lookup,
            // since supplierRef compares with a trimmed number.
            const std::string number = trimmed(typed);
            if (number.empty())
                putField(alias, "DATAREFNRL", Value(std::string(kRefWidth, ' ')));
            else if (const std::string ref = supplierRef(number, addresses); !ref.empty())
                putField(alias, "DATAREFNRL", Value(ref));
            // The typed value is returned in all three cases, so the result does not tell whether
            // anything was stored; supplierCheck is what reports an unknown number.
            return typed;
        },
        "{|L_b| iif(L_b == NIL, PadR(WuGetLiefNr((cAlias)->DataRefNrL, cAdrAlias), 11), "
        "(cAlias)->DataRefNrL := WuGetLiefRefNr(AllTrim(L_b), cAdrAlias))}"));
}

// The check on leaving the field and before a save: a number no supplier carries is refused with the
// message.
Value supplierCheck(const std::string& addresses, int message)
{
    return Value(xb::makeBlock(
        [addresses, message](Args a) {
            auto get = XbpGet::of(arg(a, 0));
            // The edit buffer is read because it holds what is typed now, before the link has
            // stored it. A control that is no XbpGet counts as empty and passes.
            const std::string number = get ? xb::trimBlanks(get->editBuffer()) : std::string();
            // An empty field passes so that a supplier can be removed. The same supplierRef as in
            // supplierLink decides here, so a number that passes is one the link can store.
            if (number.empty() || !supplierRef(number, addresses).empty())
                return Value(true);
            Mess(Value(message), Value(number));
            return Value(false);
        },
        "{|oGet| Empty(oGet:editBuffer()) .or. !Empty(WuGetLiefRefNr(AllTrim(oGet:editBuffer()), cAdrAlias)) "
        ".or. (Mess(" + std::to_string(message) + ", AllTrim(oGet:editBuffer())), .F.)}"));
}

bool hasField(const std::string& alias, const char* name)
{
    // An alias without an open work area counts as not having the field; field positions start at
    // 1.
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    return wa && wa->fieldPos(name) > 0;
}

}  // namespace

PageRow supplierRow(const char* label)
{
    // The row gets just its label, lookup and length here. The control laid from it works on the
    // supplier only after bindSupplierField has given it its link and check.
    PageRow r = lookup(label, "", kSupplierLookup);
    r.len = int(kSupplierWidth);
    return r;
}

void bindSupplierField(const Value& control, const std::string& alias, const std::string& addresses, int message)
{
    // A control that is no XbpGet is left as it is. Both blocks get the same address alias, so
    // that check and storing search the same work area.
    if (auto supplier = XbpGet::of(control)) {
        supplier->dataLink = supplierLink(alias, addresses);
        supplier->m(GM::postBlock) = supplierCheck(addresses, message);
    }
}

void WartEntWsp(const Value& rightsKey)
{
    OXA_PROC("WARTENTWSP");
    openList(kTexts, ListCall{.rightsKey = rightsKey});
}

void WartEntWspM(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& rights)
{
    OXA_PROC("WARTENTWSPM");
    buildListMask(kTexts, owner, browse, mask, alias, rights);
}

void WArtPrGr(const Value& rightsKey, const Value& parentArg)
{
    OXA_PROC("WARTPRGR");
    const std::string parent = textArg(parentArg, kArticleListMask);
    // rows and parent are named locals because def refers to them by pointer; they have to live
    // until openList returns.
    const PageDef rows = priceRows();
    const ListDef def{.function = "WARTPRGR",
                      .table = "WartPrGr",
                      .file = "WartPrGr",
                      .slot = slot::WartPrGr,
                      .title = "Artikel Preisgruppen",
                      .mask = kPricesMask,
                      .browse = 590,
                      .rightsKey = kPricesRights,
                      .history = false,
                      .recordMask = kPricesRecordMask,
                      .rows = &rows,
                      .parentMask = parent.c_str(),
                      .parentField = "DATAREFNR",
                      .ownField = "DATAREFNRA"};
    ListCall call{.rightsKey = rightsKey};
    // The last argument is true because price rows carry the article number in ARTNR beside the
    // identity; supplier rows get the identity alone.
    call.between = [parent](ListWindow& w) { newRowsOfArticle(kPricesRecordMask, w.alias, parent, true); };
    openList(def, call);
}

void WArtPrGrm(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& rights)
{
    OXA_PROC("WARTPRGRM");
    buildRecordMask(owner, browse, mask, aliasOr(alias), rights, priceRows());
}

void WartLief(const Value& rightsKey)
{
    OXA_PROC("WARTLIEF");
    // No rows are given here, unlike in the other two lists: the supplier rows depend on the
    // fields of the opened table, so the callback below builds the mask through WartLiefM.
    const ListDef def{.function = "WARTLIEF",
                      .table = "WartLief",
                      .file = "WartLief",
                      .slot = slot::WArtlief,
                      .tables = {{.table = "Adressen", .slot = slot::Adressen, .order = "ADRDREF"}},
                      .title = "Artikel Lieferanten",
                      .mask = kSuppliersMask,
                      .browse = 2592,
                      .rightsKey = "",
                      .task = true,
                      .history = false,
                      .recordMask = kSuppliersRecordMask,
                      .parentMask = kArticleListMask,
                      .parentField = "DATAREFNR",
                      .ownField = "DATAREFNRA"};
    ListCall call{.rightsKey = rightsKey};
    call.between = [](ListWindow& w) {
        // The first entry of tables is the address area named in def. Without it no supplier
        // number could be translated, so neither the mask nor the block for new rows is set up.
        if (w.tables.empty())
            return;
        // The mask is built before newRowsOfArticle gives its new-row block to the mask of that
        // name.
        WartLiefM(Value(w.dialog), w.browse, Value(kSuppliersRecordMask), Value(w.alias), w.rights,
                  Value(w.tables.front()));
        newRowsOfArticle(kSuppliersRecordMask, w.alias, kArticleListMask, false);
    };
    openList(def, call);
}

void WartLiefM(const Value& owner, const Value& browse, const Value& mask, const Value& aliasArg, const Value& rights,
               const Value& addressAlias)
{
    OXA_PROC("WARTLIEFM");
    const std::string alias = aliasOr(aliasArg);
    const std::string addresses = trimmed(addressAlias);
    // Needs the supplier table already open under alias; otherwise hasField answers false and the
    // freight row is left out.
    const PageDef rows = supplierRows(hasField(alias, "LEKFRACHT"));
    auto d = openRecordMask(owner, mask, alias);
    if (!d)
        return;
    auto grp = maskGroup(*d, mask, std::string(), rows.labelWidth);
    const std::vector<Value> controls = layPageRows(*grp, alias, rows);
    // The supplier field is the first control because supplierRows puts supplierRow first; a row
    // inserted before it would receive the supplier link and check instead.
    auto supplier = XbpGet::of(controls.front());
    bindSupplierField(controls.front(), alias, addresses, kUnknownSupplier);
    finishRecordMask(d, *grp, supplier ? Value(supplier) : Value(), mask, rights, alias, browse, owner);
}

void registerArticleSubLists()
{
    // The routines return nothing, so the comma expression runs the call and then hands an empty
    // Value to the caller by name.
    xb::registerFunction("WartEntWsp", [](Args a) { return WartEntWsp(arg(a, 0)), Value(); });
    xb::registerFunction("WartEntWspM", [](Args a) {
        return WartEntWspM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4)), Value();
    });
    xb::registerFunction("WArtPrGr", [](Args a) { return WArtPrGr(arg(a, 0), arg(a, 1)), Value(); });
    xb::registerFunction("WArtPrGrm", [](Args a) {
        return WArtPrGrm(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4)), Value();
    });
    xb::registerFunction("WartLief", [](Args a) { return WartLief(arg(a, 0)), Value(); });
    xb::registerFunction("WartLiefM", [](Args a) {
        return WartLiefM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5)), Value();
    });
    // The supplier field's lookup: the address list as pick list handing back the supplier number.
    xb::registerFunction(kSupplierLookup, [](Args a) {
        addresses::Adressen(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), Value("Lnr"));
        return Value();
    });
}

}  // namespace w32::articles
