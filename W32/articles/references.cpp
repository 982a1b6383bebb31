/*
 * Resolves article and customer references by seeking in work areas that are already open, found
 * either by alias or through the slots of a browse number. Most column functions take a reference
 * from a row, seek it in the article area and format the record found, so that area's pointer
 * moves with them. Seeks without a named tag depend on the order the area has at the time, which
 * must match the kind of key passed in. The search keys start from the article list's window
 * instead, and the customer names open an address area on demand.
 */
#include "W32/articles/references.h"

#include "W32/addresses/references.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

namespace w32::articles {

namespace dbe = xb::dbe;
using namespace w32::refs;
using xb::Args;
using xb::arg;

namespace {

// Stands in for a mask argument that is not a string.
constexpr const char* kArticleList = "560";

bool blank(const Value& v) { return xb::alltrim(v.toStr()).empty(); }

dbe::WorkArea* articleArea(const Value& browseNr) { return slotArea(browseNr, zem::slot::WArtikel); }

// The article of identity ref in the current order of art; nullptr for an empty or unknown reference.
dbe::WorkArea* articleOf(dbe::WorkArea* art, const std::string& ref)
{
    // The reference is tested before the seek, so an empty one leaves the pointer alone. The seek
    // runs in the order now set, which has to be one on the identity; on success art is left
    // standing on the article.
    if (!art || xb::alltrim(ref).empty() || !seekHere(*art, ref))
        return nullptr;
    return art;
}

// What a column shows of the article of the current row of rowAlias: atEof for a row at end of file,
// missing for an empty or unknown reference (or no row or article area), else show(article).
template <typename Show>
Value rowArticle(const Value& browseNr, const Value& rowAlias, const Value& atEof, const Value& missing,
                 Show show)
{
    // The order of the tests decides what the column shows. A row at end of file has to be caught
    // before its reference is read, or it would show the not-found text instead of atEof.
    dbe::WorkArea* row = areaOf(rowAlias);
    if (!row)
        return missing;
    if (row->eof())
        return atEof;
    dbe::WorkArea* art = articleOf(articleArea(browseNr), fieldText(*row, "DATAREFNRA"));
    return art ? show(*art) : missing;
}

}  // namespace

Value WuGetArtikelRefNr(const Value& number, const Value& alias, const Value& fuzzy)
{
    dbe::WorkArea* art = areaOf(alias);
    if (blank(number) || !art)
        return Value("");
    // Both seeks below move the pointer, so the position is noted first for the way back.
    const uint32_t before = art->recNo();
    const bool wasEof = art->eof();
    const std::string given = number.toStr();
    bool found = seekUnder(*art, "WAAN", given);
    // The first seek uses the number with its trailing blanks, so "12" padded to the field width
    // meets only article 12. The trimmed "12" may also land on "1234". A fuzzy argument that is
    // not logical counts as false.
    if (!found && fuzzy.isLogical() && fuzzy.asBool())
        found = seekUnder(*art, "WAAN", xb::trimBlanks(given));
    if (found)
        return Value(fieldText(*art, "DATAREFNR"));
    // A record number one past the last puts the area back at end of file.
    art->goTo(wasEof ? art->lastRec() + 1 : before);
    return Value("");
}

Value WuGetArtRefNr(const Value& number, const Value& alias)
{
    dbe::WorkArea* art = areaOf(alias);
    // The tests run left to right, so seekUnder is reached only with a number and an area. Callers
    // that need the old record after a miss use WuGetArtikelRefNr.
    if (blank(number) || !art || !seekUnder(*art, "WAAN", number.toStr()))
        return Value("");
    return Value(fieldText(*art, "DATAREFNR"));
}

Value WuGetArtNr(const Value& ref, const Value& alias)
{
    // Here alias names the article area itself, not a row that refers to an article, and its
    // current order must be the one on the identity.
    dbe::WorkArea* art = articleOf(areaOf(alias), ref.toStr());
    return Value(art ? fieldText(*art, "ARTNR") : std::string());
}

Value WGetArtNr(const Value& rowAlias, const Value& browseNr)
{
    dbe::WorkArea* row = areaOf(rowAlias);
    dbe::WorkArea* art = row ? articleOf(articleArea(browseNr), fieldText(*row, "DATAREFNRA")) : nullptr;
    return Value(art ? fieldText(*art, "ARTNR") : fit("", kArtNrWidth));
}

std::string descriptionShortLine(const std::string& memo)
{
    Value line[] = {Value(memo), Value(double(kNameWidth)), Value(1.0)};
    return xb::trimBlanks(xb::callFunction("MEMOLINE", Args(line)).toStr());
}

Value WuArtBez(const Value& browseNr, const Value& rowAlias)
{
    return rowArticle(browseNr, rowAlias, Value(fit("", kNameWidth)), Value(fit(kNotFound, kNameWidth)),
                      [](dbe::WorkArea& art) {
                          std::string text = fieldText(art, "ARTBEZ1");
                          if (xb::alltrim(text).empty())
                              text = descriptionShortLine(fieldText(art, "ARTBEZM"));
                          return Value(fit(text, kNameWidth));
                      });
}

Value WuArtArtNr(const Value& browseNr, const Value& rowAlias)
{
    return rowArticle(browseNr, rowAlias, Value(fit("", kArtNrWidth)), Value(fit(kNotFound, kArtNrWidth)),
                      [](dbe::WorkArea& art) { return Value(fit(fieldText(art, "ARTNR"), kArtNrWidth)); });
}

Value WuArtBest(const Value& browseNr, const Value& rowAlias)
{
    // Stock stays numeric in each case, also when the area has no field BESTAND, so the column can
    // be added up or compared.
    return rowArticle(browseNr, rowAlias, Value(0), Value(0), [](dbe::WorkArea& art) {
        const int pos = art.fieldPos("BESTAND");
        return pos > 0 ? art.fieldGet(pos) : Value(0);
    });
}

Value WArtBez(const Value& browseNr, const Value& modeArg, const Value& rowAlias)
{
    const Value missing(fit(kNotFound, kNameWidth));
    if (!browseNr.isNumeric())
        return missing;
    dbe::WorkArea* row = areaOf(rowAlias);
    // Without an alias the browse number picks the slot of the row. A number other than 565, 2587
    // and 2588 gives slot 0, thus no row and the not-found text.
    if (rowAlias.isNil()) {
        const int nr = int(browseNr.asNum());
        const int slot = nr == 565 ? zem::slot::WartPrku : nr == 2587 || nr == 2588 ? refslot::ArticleRow : 0;
        row = slot ? slotArea(browseNr, slot) : nullptr;
    }
    dbe::WorkArea* art = articleArea(browseNr);
    if (!row || !art)
        return missing;
    const std::string ref = fieldText(*row, "DATAREFNRA");
    // standsOn comes first and spares the seek when several columns of one row ask for the same
    // article.
    if (!standsOn(*art, ref) && !articleOf(art, ref))
        return missing;
    // Only the first letter counts, and in upper case: "Bez" works like "B", while "b" or an empty
    // string falls through to the memo.
    const std::string mode = modeArg.isNil() ? std::string("B") : modeArg.toStr();
    if (mode.starts_with('B'))
        return Value(fit(fieldText(*art, "ARTBEZ1"), kNameWidth));
    if (mode.starts_with('A'))
        return Value(fit(fieldText(*art, "ARTNR"), kNameWidth));
    // Each line-break character becomes one blank, so a CR LF pair leaves two. The replacement
    // comes before the fitting because a break would disturb a one-line column.
    std::string memo = fieldText(*art, "ARTBEZM");
    for (char& c : memo)
        if (c == '\r' || c == '\n')
            c = ' ';
    return Value(fit(memo, kNameWidth));
}

namespace {

// The article area of the open article list (its cargo's third element), nullptr when it is not open.
dbe::WorkArea* listArticle(const Value& mask)
{
    // The dialog may be closed or its cargo not filled yet; both count as no list. Index 2 is the
    // third element, so the length must be at least 3.
    auto d = zem::XbpZemDialog::of(zem::MskGet(mask.isString() ? mask : Value(kArticleList)));
    if (!d || !d->cargo.isArray() || d->cargo.arrayLen() < 3)
        return nullptr;
    return areaOf(d->cargo[2]);
}

std::string searchText(const Value& text) { return xb::trimBlanks(xb::upperUtf8(text.toStr())); }

}  // namespace

Value WArtS(const Value& text, const Value& mask)
{
    dbe::WorkArea* art = listArticle(mask);
    // The article's identity precedes the text, so a search in an index built this way stays
    // within that article.
    return Value(art ? "J" + fieldText(*art, "DATAREFNR") + searchText(text) : std::string());
}

Value WArtSJ(const Value& year, const Value& mask)
{
    dbe::WorkArea* art = listArticle(mask);
    if (!art)
        return Value("");
    // Only the year goes through DESCEND, which turns the text into its complement: an ascending
    // index then brings the latest year first, while the article part still sorts upwards.
    Value descend[] = {Value(searchText(year))};
    return Value("J" + fieldText(*art, "ARTNR") + xb::callFunction("DESCEND", Args(descend)).toStr());
}

Value WArtSPr(const Value& text, const Value& mask)
{
    dbe::WorkArea* art = listArticle(mask);
    return Value(art ? fieldText(*art, "ARTNR") + searchText(text) : std::string());
}

Value WArtSBez(const Value& number, const Value& browseNr)
{
    if (!browseNr.isNumeric())
        return Value(kNotFound);
    dbe::WorkArea* row = slotArea(browseNr, zem::slot::WartPrku);
    if (!row)
        return Value(kNotFound);
    const bool given = !blank(number);
    // A row at end of file gives "" even when a number was passed in. The row's own ARTNR matters
    // only when none was.
    if (row->eof() || (!given && blank(Value(fieldText(*row, "ARTNR")))))
        return Value("");
    dbe::WorkArea* art = articleArea(browseNr);
    // The key is an article number here, where the other columns seek an identity, so this browse
    // must keep its article area in an order on ARTNR.
    if (!art || !seekHere(*art, given ? number.toStr() : fieldText(*row, "ARTNR")))
        return Value(kNotFound);
    const std::string memo = fieldText(*art, "ARTBEZM");
    // MEMOLINE would turn an empty memo into a line of blanks; the test keeps the result "".
    if (xb::alltrim(memo).empty())
        return Value("");
    Value line[] = {Value(memo), Value(int(kSeekTextWidth)), Value(1)};
    return xb::callFunction("MEMOLINE", Args(line));
}

namespace {

// The customer NAME of number in the address area of its own of browseNr (slot 1, order AdrKunr).
// The area is opened on first use and filed under the browse, whose closing closes it; a browse number
// with no tables of its own gets an area for this one call.
std::string customerName(const Value& browseNr, const std::string& number)
{
    auto nameIn = [&](dbe::WorkArea& adr) {
        return seekUnder(adr, "ADRKUNR", number) ? fieldText(adr, "NAME") : std::string(kNotFound);
    };
    if (dbe::WorkArea* own = slotArea(browseNr, refslot::OwnCustomers))
        return nameIn(*own);
    // The new area may be filed only if the browse has a table list and slot 1 has no entry. An
    // existing entry is left as it is, even though it led to no open area above.
    const bool filed = zem::MskAliasget(browseNr).isArray();
    const bool registeredElsewhere = !zem::MskAliasget(browseNr, Value(refslot::OwnCustomers)).isNil();
    // Opening a table changes the selected area, so the caller's is remembered and selected again
    // at the end.
    const int selected = dbe::Select();
    if (!zem::NeUse(Value("Adressen"), Value(), Value(), Value(), Value(), Value(), Value(true)))
        return kNotFound;
    const std::string alias = dbe::Alias();
    dbe::WorkArea* adr = dbe::areaByAlias(alias);
    // The name is read before the branch below, which may close the area that adr points to.
    std::string name = adr ? nameIn(*adr) : std::string(kNotFound);
    dbe::OrderLayer* orders = adr ? dbe::OrderLayer::of(*adr) : nullptr;
    if (orders && filed && !registeredElsewhere) {
        orders->setFocus(*adr, orders->orderByName("ADRKUNR"));
        zem::MskAliasAdd(browseNr, Value(alias), Value(refslot::OwnCustomers));
    } else {
        zem::NeUse(Value(), Value(alias));
    }
    dbe::DbSelectArea(selected);
    return name;
}

}  // namespace

Value WArtKunName(const Value& browseNr, const Value& rowAlias)
{
    dbe::WorkArea* row = rowAlias.isNil() ? slotArea(browseNr, zem::slot::WhRePos) : areaOf(rowAlias);
    if (!row)
        return Value("");
    // A blank number ends here, so rows without customer do not cause the address table to be
    // opened.
    const std::string number = fieldText(*row, "KUNR");
    if (xb::alltrim(number).empty())
        return Value("");
    return Value(customerName(browseNr, number));
}

Value WArtPrKunName(const Value& browseNr)
{
    // The alias must be checked here: passed on as NIL, it would make WArtKunName fall back to
    // slot 11 and show the customer of an archive row.
    const Value alias = zem::MskAliasget(browseNr, Value(zem::slot::WartPrku));
    return alias.isNil() ? Value("") : WArtKunName(browseNr, alias);
}

Value WArtArKunName(const Value& browseNr)
{
    // Slot 11 is also WArtKunName's default, but the lookup here gives "" early when it is not
    // registered.
    const Value alias = zem::MskAliasget(browseNr, Value(zem::slot::WhRePos));
    return alias.isNil() ? Value("") : WArtKunName(browseNr, alias);
}

// Makes the functions callable by name from stored texts; each wrapper passes on a fixed number of
// arguments and ignores further ones.
void registerArticleReferences()
{
    xb::registerFunction("WuGetArtikelRefNr",
                         [](Args a) { return WuGetArtikelRefNr(arg(a, 0), arg(a, 1), arg(a, 2)); });
    xb::registerFunction("WuGetArtRefNr", [](Args a) { return WuGetArtRefNr(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("WuGetArtNr", [](Args a) { return WuGetArtNr(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("WGetArtNr", [](Args a) { return WGetArtNr(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("WuArtBez", [](Args a) { return WuArtBez(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("WuArtArtNr", [](Args a) { return WuArtArtNr(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("WuArtBest", [](Args a) { return WuArtBest(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("WArtBez", [](Args a) { return WArtBez(arg(a, 0), arg(a, 1), arg(a, 2)); });
    xb::registerFunction("WArtS", [](Args a) { return WArtS(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("WArtSJ", [](Args a) { return WArtSJ(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("WArtSPr", [](Args a) { return WArtSPr(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("WArtSBez", [](Args a) { return WArtSBez(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("WArtKunName", [](Args a) { return WArtKunName(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("WArtPrKunName", [](Args a) { return WArtPrKunName(arg(a, 0)); });
    xb::registerFunction("WArtArKunName", [](Args a) { return WArtArKunName(arg(a, 0)); });
    // Names stored texts call that have nothing to do.
    xb::registerFunction("WartUeArr", [](Args) { return Value(); });
    xb::registerFunction("WartBezwrite", [](Args) { return Value(); });
}

}  // namespace w32::articles
