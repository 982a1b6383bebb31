/*
 * Shows the rows of table PKOSTEN that carry one kind letter and belong to the article list's
 * current row. WArtEnterKOsten fills a ListDef and gives openList a callback; in it the record
 * mask is made first where the kind has one, then the drop handler, and last followArticle, which
 * sets the filter, the redisplay block and the new-row block. All of these read the work area
 * named in the article list's cargo, so that list has to be open beforehand. WArtTonKosten is the
 * same call with other arguments, and registerCosts makes the entries callable by name.
 */
#include "W32/articles/costs.h"

#include "W32/articles/articleservices.h"
#include "W32/articles/articlesublists.h"
#include "W32/articles/followview.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/dragdrop.h"

#include <string>

namespace w32::articles {

using namespace zem;
using namespace zem::listwin;
using namespace zem::pagerow;
using xb::arg;
using xb::Args;
namespace xbp = xb::xbp;

namespace {

// The drop handler and the mask's voucher buttons both pass this folder and must agree, or a
// dropped file would not be found by its button.
constexpr const char* kVoucherFolder = "kosten/";
// In this xBase picture "@Z" shows a zero amount as blanks.
constexpr const char* kAmount = "@Z 99,999,999.99";

// A value that is not a string, such as NIL for the address alias, becomes "".
std::string trimmed(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }

// The article list's work area, element 3 of its cargo; "" while the list is not open.
std::string articleArea()
{
    // The length is tested before the index: cargo[2] is the third element counted from zero, and
    // a missing or shorter cargo gives the same "" as a closed list.
    auto d = XbpZemDialog::of(MskGet(Value(kArticleListMask)));
    return d && d->cargo.isArray() && d->cargo.arrayLen() >= 3 ? d->cargo[2].toStr() : std::string();
}

// The window's title: its text and the number of the article it shows.
std::string titleFor(const std::string& title, const std::string& articleAlias)
{
    // Title "Kosten" and ARTNR "4711" followed by blanks give "Kosten 4711".
    return title + " " + xb::trimBlanks(textOf(articleAlias, "ARTNR"));
}

// The production-cost mask from the top: the voucher buttons where the first (text) row lies, the row's
// figures, flags and invoice, and the supplier, which has the focus first.
const PageDef& costRows()
{
    // Built on the first call and shared by every later mask, hence const.
    static const PageDef rows = [] {
        // The order of the rows matters to WarTEnterSKostm: it puts the voucher buttons at the
        // first control and binds the supplier lookup to the last one.
        PageDef p{.rows = {text("", 30), empty(), field("Gesamt : ", "GESAMT", 12, kAmount), empty(),
                           field("Bemerkung :", "BEMERK", 50), empty(), field("Auflage : ", "AUFLAGE", 12, "@Z 99,999,999"),
                           checkBox("Nachdruck :", "NACHDRUCK"), empty(), checkBox("Zuschuss :", "ZUSCHUSS"), empty(),
                           date("vom :", "DATUM"), field("Rechnung :", "RECHNUNG", 0), empty(), supplierRow("Lieferant : ")}};
        // Marks whatever row stands last, so a row added behind the supplier would take the focus
        // from it.
        p.rows.back().first = true;
        p.labelWidth = 70;
        p.fieldX = 80;
        return p;
    }();
    return rows;
}

// The window's rows are those of the article list's current article of its kind (the key of the
// controlling order, DATAREFNRA + ART); each redisplay of the list scopes them again and names the
// article in the title. A new row belongs to the article and the kind.
void followArticle(ListWindow& w, const std::string& mask, const std::string& recordMask, const std::string& title,
                   const std::string& kind, const std::string& articleAlias)
{
    auto b = XbpZemBrowse::of(w.browse);
    if (!b)
        return;
    // The blocks below run after this function has returned, so they hold copies of the strings
    // instead of references to w.
    const std::string alias = w.alias;
    // Read anew at each call, so the key moves with the article list's row: DATAREFNR "000042" and
    // kind "S" give "000042S". Neither part is trimmed, here or on the row's side, so both sides
    // compare with their full width.
    auto key = [articleAlias, kind] { return textOf(articleAlias, "DATAREFNR") + kind; };
    // The first block tests a row of the cost table, the second delivers the key that the row has
    // to match; both must be built from the same parts in the same order.
    b->TbSetFilter(Value(xb::makeBlock(
                       [alias, key](Args) { return Value(textOf(alias, "DATAREFNRA") + textOf(alias, "ART") == key()); },
                       "{|| (cAlias)->(DataRefNrA + Art) == (cArtAlias)->DataRefNr + cKind}")),
                   Value(xb::makeBlock([key](Args) { return Value(key()); }, "{|| (cArtAlias)->DataRefNr + cKind}")),
                   Value(w.dialog));
    // The block is registered under the article list's mask and may be called when this window is
    // gone. Weak pointers keep it from holding the window or its browse alive, and each is tested
    // before use.
    std::weak_ptr<XbpZemBrowse> weakBrowse = b;
    std::weak_ptr<XbpZemDialog> weakWindow = w.dialog;
    MskSetCodeblock(Value(kArticleListMask),
                    Value(xb::makeBlock(
                        [weakBrowse, weakWindow, title, articleAlias](Args) {
                            if (auto d = weakWindow.lock())
                                d->setTitle(titleFor(title, articleAlias));
                            if (auto br = weakBrowse.lock())
                                br->TbCheckAcess();
                            return Value();
                        },
                        "{|| oDlg:setTitle(cTitle + ' ' + (cArtAlias)->Artnr), oBrowse:TbCheckAcess()}")),
                    Value(mask));
    // Both parts of the key are written: a row lacking either would fail the filter above and not
    // appear in the window it was made in.
    const Value newRow(xb::makeBlock(
        [alias, articleAlias, kind](Args) {
            putField(alias, "DATAREFNRA", fieldOf(articleAlias, "DATAREFNR"));
            putField(alias, "ART", Value(kind));
            return Value();
        },
        "{|| (cAlias)->DataRefNrA := (cArtAlias)->DataRefNr, (cAlias)->Art := cKind}"));
    // Without a record mask the browse itself gets the block; with one, the block is registered
    // under the mask's name.
    if (recordMask.empty())
        b->m(TB::NewRecordfunc) = newRow;
    else
        MskNewFunc(Value(recordMask), newRow);
}

// A file dropped on the production-cost list becomes the lowest free voucher of the row under it.
void dropVouchers(const std::shared_ptr<XbpZemBrowse>& b, const std::string& alias, const std::string& mask,
                  const std::string& recordMask)
{
    // The handler is stored in the browse itself, so a shared pointer here would form a cycle and
    // the browse would never be freed.
    std::weak_ptr<XbpZemBrowse> weak = b;
    b->setSlot("dragDrop", [weak, alias, mask, recordMask](const Value& state, const Value& data, xbp::XbpPart&) {
        if (auto br = weak.lock()) {
            QuvelGetFile(state, data, Value(br), Value(alias), Value(mask), Value(kVoucherFolder));
            MskDisp(Value(recordMask));
        }
        return Value();
    });
    xbp::setDropZone(*b, true);
}

}  // namespace

// Suffix "SKOSTEN" gives list mask "560SKOSTEN" and, for kind "S", record mask "560SKOSTENM". The
// kind decides between editing through that mask and editing in the cells. An open window is
// fronted before the article list is looked up, so that path needs no article alias.
void WArtEnterKOsten(const Value& suffixArg, const Value& browseArg, const Value& titleArg, const Value& kindArg,
                     const Value& menuArg)
{
    OXA_PROC("WARTENTERKOSTEN");
    const std::string mask = "560" + textArg(suffixArg, "PRESS");
    const int browse = browseArg.isNumeric() ? int(browseArg.asNum()) : 2500;
    const std::string title = textArg(titleArg, "Pressungen");
    // Just the first letter counts, as it is compared with "S" below and written to ART in new
    // rows.
    const std::string kind = textArg(kindArg, "P").substr(0, 1);
    const std::string menu = textArg(menuArg, "5200109");
    // One window per kind, whatever article it shows.
    if (showOpen(mask.c_str())) {
        if (auto b = XbpZemBrowse::of(MskGetTb(Value(mask))))
            b->TBShowAtStart();
        return;
    }
    const std::string articleAlias = articleArea();
    if (articleAlias.empty())
        return;
    const bool costs = kind == "S";
    const std::string recordMask = costs ? mask + "M" : std::string();
    // The ListDef takes bare pointers from this string and from mask, menu and recordMask, so they
    // are kept as locals that live until openList has returned.
    const std::string shownTitle = titleFor(title, articleAlias);
    // Adressen has to stay the first of the further tables: the callback below passes the front of
    // w.tables to the record mask as the supplier addresses.
    const ListDef def{.function = "WARTENTERKOSTEN",
                      .table = "PKosten",
                      .file = "PKOSTEN",
                      .slot = slot::PKosten,
                      .tables = {{.table = "Adressen", .slot = slot::Adressen, .order = "ADRDREF"},
                                 {.table = "WKumsatz", .slot = slot::WkUmsatz}},
                      .title = shownTitle.c_str(),
                      .mask = mask.c_str(),
                      .browse = browse,
                      .rightsKey = menu.c_str(),
                      // "Archiv" prints the production costs ("Liste"); the pressings have no print.
                      .menu = costs ? "80001" : nullptr,
                      .windowMenu = false,
                      // The pressings have no mask: their cells are edited in the list.
                      .editing = costs ? Editing::Mask : Editing::ListedCells,
                      .cells = {"BEMERK", "AUFLAGE", "NACHDRUCK", "DATUM", "RECHNUNG", "GESAMT"},
                      .recordMask = costs ? recordMask.c_str() : nullptr};
    ListCall call{.owner = MskGet(Value(kArticleListMask))};
    // Captures the locals by reference, so it may run only while this function is still active,
    // that is inside openList.
    call.between = [&](ListWindow& w) {
        // The record mask first: the new-row block is registered under its name.
        if (costs && !w.tables.empty()) {
            WarTEnterSKostm(Value(w.dialog), w.browse, Value(recordMask), Value(w.alias), Value(), Value("PKOSTEN"),
                            w.rights, Value(w.tables.front()));
            if (auto b = XbpZemBrowse::of(w.browse))
                dropVouchers(b, w.alias, mask, recordMask);
        }
        // Runs for both kinds; for the pressings recordMask is "", which sends the new-row block
        // to the browse.
        followArticle(w, mask, recordMask, title, kind, articleAlias);
    };
    openList(def, call);
}

void WArtTonKosten()
{
    // The resulting record mask name, "560SKOSTENM", is also the default WarTEnterSKostm uses when
    // it gets no mask.
    WArtEnterKOsten(Value("SKOSTEN"), Value(2501.0), Value("Kosten"), Value("S"), Value("5200130"));
}

// Opens the mask, lays out the rows of costRows, then binds the supplier and the buttons to the
// first and last of the controls it got back. The fifth and sixth arguments are accepted but not
// read, so callers by name keep their argument positions.
void WarTEnterSKostm(const Value& window, const Value& browse, const Value& maskArg, const Value& aliasArg,
                     const Value&, const Value&, const Value& rights, const Value& addressAlias)
{
    OXA_PROC("WARTENTERSKOSTM");
    const std::string alias = aliasOr(aliasArg);
    const std::string mask = textArg(maskArg, "560SKOSTENM");
    const PageDef& rows = costRows();
    // No dialog means that nothing is laid out or bound.
    auto d = openRecordMask(window, Value(mask), alias);
    if (!d)
        return;
    auto grp = maskGroup(*d, Value(mask), std::string(), rows.labelWidth);
    const std::vector<Value> controls = layPageRows(*grp, alias, rows);
    const Value supplier = controls.back();
    bindSupplierField(supplier, alias, trimmed(addressAlias), kUnknownCostSupplier);
    const auto buttons = attachmentButtons(controls.front(), alias, mask, kVoucherFolder, {"Beleg 1", "Beleg 2", "Beleg 3"});
    // The supplier control is handed over as the one that gets the focus first; the buttons made
    // above are shown after this step.
    finishRecordMask(d, *grp, supplier, Value(mask), rights, alias, browse, window);
    showAttachmentButtons(mask, alias, kVoucherFolder, buttons);
}

void registerCosts()
{
    // The comma operator runs the void function and then yields NIL, as a registered function has
    // to return a Value.
    xb::registerFunction("WArtEnterKOsten", [](Args a) {
        return WArtEnterKOsten(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4)), Value();
    });
    xb::registerFunction("WArtTonKosten", [](Args) { return WArtTonKosten(), Value(); });
    xb::registerFunction("WarTEnterSKostm", [](Args a) {
        return WarTEnterSKostm(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6), arg(a, 7)),
               Value();
    });
    registerCostPrint();
}

}  // namespace w32::articles
