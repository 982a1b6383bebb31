/*
 * Opens the list windows of the code tables from the descriptions in codetab::kWindows and lays
 * out the payment-preset and country masks. listOf turns a description into the definition that
 * openList and the lookups use. The country mask travels with that definition as a set of rows,
 * while the condition mask is built by WparaAuKond once the list is there, because it takes the
 * browse and the alias from the open list. Registration walks the same table, so each entry gets
 * its macro function and its lookup.
 */
#include "WFUNX/params/codetablewindows.h"

#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/modality.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/proginit.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/dialog.h"

#include <utility>

namespace zem {

using xb::arg;
using xb::Args;
namespace xbp = xb::xbp;
namespace dbe = xb::dbe;
using namespace listwin;
using codetab::Editing;

namespace {

std::string textOr(const Value& v, const char* fallback)
{
    // A value that is not a string or holds only blanks counts as missing. A usable text is
    // returned untrimmed, and a null fallback gives an empty string.
    if (v.isString() && !xb::trimBlanks(v.asStr()).empty())
        return v.asStr();
    return fallback ? fallback : "";
}

// Another window of the table shares the mask name over another browse: a column layout stored under the
// mask may be the other table's.
bool maskSharedWithOtherBrowse(const codetab::Window& w)
{
    // Two entries with the same mask and the same browse do not conflict; only a differing browse
    // makes the result true, and then for both entries. The masks are compared as text, not as
    // pointers.
    for (const codetab::Window& o : codetab::kWindows)
        if (std::string_view(o.mask) == w.mask && o.browse != w.browse)
            return true;
    return false;
}

// The rows of the payment-preset mask from the top.
const PageDef& conditionRows()
{
    // Built once on the first call and shared afterwards, so a caller that needs changes has to
    // work on a copy.
    static const PageDef page = [] {
        PageDef p;
        p.title = "Konditionen ";
        // Labels start at 5 and are 125 wide, ending at 130; the fields at 135 leave a gap of 5.
        p.labelX = 5;
        p.labelWidth = 125;
        p.fieldX = 135;
        const PageRow empty = pagerow::empty();
        p.rows = {pagerow::field("Kürzel : ", "KONDITION", 10),
                  pagerow::field("Beschreibung : ", "BEZEICH", 50),
                  empty,
                  pagerow::field("Skonto 1 : ", "SKTO1PCT", 8, "@Z 9,999.99%"),
                  pagerow::field("Tage : ", "SKTO1TAGE", 3, "@Z 999"),
                  empty,
                  pagerow::field("Skonto 2 : ", "SKTO2PCT", 8, "@Z 9,999.99%"),
                  pagerow::field("Tage : ", "SKTO2TAGE", 3, "@Z 999"),
                  pagerow::field("Monatstag : ", "SKTO1FMON", 3, "@Z 999"),
                  empty,
                  pagerow::field("Netto : ", "ZLGTAGE", 3, "@Z 999"),
                  pagerow::field("Valuta : ", "VALTAGE", 3, "@Z 999")};
        return p;
    }();
    return page;
}

// The rows of the country mask from the top. The labels take 150 pixels: "USt-IdNr. notwendig : " is
// longer than 125.
const PageDef& countryRows()
{
    static const PageDef page = [] {
        PageDef p;
        // The same gap of 5 as in the payment-preset mask: 5 + 150 = 155, and the fields start at
        // 160.
        p.labelX = 5;
        p.labelWidth = 150;
        p.fieldX = 160;
        const PageRow empty = pagerow::empty();
        // The language code is three wide in the table: its picture takes three capitals.
        p.rows = {pagerow::field("Länder-Code :", "LCODE", 4, "!!!"),
                  empty,
                  pagerow::field("Land :", "LAND", 30),
                  pagerow::field("Sprachecode :", "SPRACHE", 4, "!!!"),
                  pagerow::field("Währungscode :", "WCODE", 4, "!!!!"),
                  pagerow::field("Währung :", "WAEHRUNG", 30),
                  pagerow::field("Einheit : ", "EINHEIT", 2, "99,999,999,999"),
                  pagerow::checkBox("EU : ", "EU"),
                  pagerow::checkBox("MwSt : ", "MWST"),
                  pagerow::checkBox("USt-IdNr. notwendig : ", "USTIDNR"),
                  pagerow::field("Bemerkung : ", "BEMERKUNG", 50),
                  empty,
                  pagerow::field("Kurs vom : ", "DATUM", 10),
                  pagerow::field("Kurs : ", "GELDKURS", 12, "@Z 99,999,999.99")};
        return p;
    }();
    return page;
}

}  // namespace

listwin::ListDef listOf(const codetab::Window& w)
{
    // Null pointers in the description mean "not used": a missing key becomes an empty string, and
    // the scope field is named only when the window has a scope value. The field whose value the
    // list returns also serves as the unique field.
    listwin::ListDef d{.function = w.function, .table = w.file, .dir = w.dir, .title = w.title, .mask = w.mask,
                       .browse = w.browse, .rightsKey = w.defaultKey ? w.defaultKey : "", .keyFixed = w.keyFixed,
                       .task = true, .dictKind = w.dictKind, .ownColumns = maskSharedWithOtherBrowse(w),
                       .editing = w.editing, .scopeField = w.kennung ? "KENNUNG" : nullptr, .scopeValue = w.kennung,
                       .recordMask = w.recordMask, .afterClose = w.progInit ? "ProgInit" : nullptr,
                       .returns = w.returns, .uniqueField = w.returns};
    // std::copy does not check the target, so the definition must have room for at least as many
    // cells as the description.
    std::copy(w.cells.begin(), w.cells.end(), d.cells.begin());
    // The null test has to come first, because a string_view must not be made from a null pointer.
    // The address stays valid for the whole program, as the rows are a function-local static.
    if (w.recordMask && std::string_view(w.recordMask) == codetab::kCountryMask)
        d.rows = &countryRows();
    return d;
}

// Opens one list and, for the payment presets, its condition mask as well. An entry with
// Editing::Mask must name a record mask, since that name is compared without a null test.
void openCodeTable(const codetab::Window& w, const Value& rightsKey)
{
    // The payment presets' record mask is the condition mask of the list.
    const bool conditions = w.editing == Editing::Mask && std::string_view(w.recordMask) != codetab::kCountryMask;
    // A fixed key ignores what the caller passed and needs a default in the description; otherwise
    // a blank key falls back to that default.
    const std::string key = w.keyFixed ? std::string(w.defaultKey) : textOr(rightsKey, w.defaultKey);
    // The lambda captures local variables by reference, so it may be called only while openList is
    // running.
    openList(listOf(w), rightsKey, [&](ListWindow&) {
        if (conditions)
            WparaAuKond(Value(w.mask), Value("044"), Value(key));
    });
}

void WparaAuKond(const Value& listMaskArg, const Value& menuArg, const Value& rightsKey)
{
    OXA_PROC("WPARAAUKOND");
    const std::string listMask = textOr(listMaskArg, "2000");
    const std::string menu = textOr(menuArg, "51601");
    const std::string key = textOr(rightsKey, "702010806");
    const std::string mask = listMask + codetab::kConditionSuffix;
    // A condition mask that is already open is shown again instead of being built a second time.
    if (showOpen(mask.c_str()))
        return;
    auto list = XbpZemDialog::of(MskGet(Value(listMask)));
    if (!list)
        return;
    // The alias of the list's table is the third element of the dialog's cargo. If the cargo is
    // shorter or not an array, the alias stays empty and no mask is opened.
    const std::string alias = list->cargo.isArray() && list->cargo.arrayLen() >= 3 ? list->cargo[2].toStr() : "";
    if (alias.empty())
        return;
    const Value browse = MskGetTb(Value(listMask));
    // A copy, because the menu differs by call and must not end up in the shared rows.
    PageDef rows = conditionRows();
    rows.menu = menu;
    // The rows follow the layout cursor, as the mask function of the addresses lays them.
    LayoutCursor cursor;
    buildRecordMask(Value(list), browse, Value(mask), alias, Value(GetKeyRights(key)), rows);
    // This call and MskDisp refer to the mask by name, so it has to be built under that name
    // first.
    MsKStd(Value(list), Value(mask), browse, Value(alias));
    MskDisp(Value(mask));
}

// Builds the country mask but does not display it. rights is passed on as given, unlike in
// WparaAuKond, which first looks up the rights for a key.
void LaenderM(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& rights)
{
    OXA_PROC("LAENDERM");
    buildRecordMask(owner, browse, mask, aliasOr(alias), rights, countryRows());
}

namespace {

// A registered function is a plain function pointer and cannot carry an entry with it, so each
// index gets its own instance with the entry fixed at compile time.
template <std::size_t I>
Value openByName(Args a)
{
    openCodeTable(codetab::kWindows[I], arg(a, 0));
    return Value();
}

// The comma folds run through the indexes in order, first for the window functions and then for
// the lookups. A lookup has the function's name with "Hlp" added.
template <std::size_t... I>
void registerWindows(std::index_sequence<I...>)
{
    (xb::registerFunction(codetab::kWindows[I].function, &openByName<I>), ...);
    (registerLookup(std::string(codetab::kWindows[I].function) + "Hlp", listOf(codetab::kWindows[I])), ...);
}

}  // namespace

void registerCodeTableWindowFunctions()
{
    // The sequence covers 0 to kWindowCount - 1, so kWindowCount must not exceed the number of
    // entries in kWindows. An entry added within that count is registered without a change here.
    registerWindows(std::make_index_sequence<codetab::kWindowCount>());
    xb::registerFunction("WparaAuKond", [](Args a) {
        WparaAuKond(arg(a, 0), arg(a, 1), arg(a, 2));
        return Value();
    });
    xb::registerFunction("LaenderM", [](Args a) {
        LaenderM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
        return Value();
    });
}

}  // namespace zem
