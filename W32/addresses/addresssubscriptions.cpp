/*
 * Opens two lists over the table Abo, one for an address's own subscriptions and one for those
 * delivered to it, and answers lookups about them. openAbos describes a list from kOwn or
 * kDelivery and hands it to openList, whose callback builds the record mask and installs the block
 * that ties a new row to its owner. That tie is the address's DATAREFNR, held in DATAREFNRK or
 * DATAREFNRR and sought through the tags ABO and ABOL. The lookups move pointers in shared work
 * areas: nameOf seeks in the order the address area already has, while QuvelGetFlag and
 * AkIsAboEnde select their tag through seekIn first.
 */
#include "W32/addresses/addresssubscriptions.h"

#include "W32/addresses/references.h"
#include "W32/addresses/sublists.h"
#include "W32/addresses/upcalls.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/output/selindex.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/threadaliases.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/date.h"
#include "platform/value/text.h"

#include <string>
#include <vector>

namespace w32::addresses {

using namespace zem;
using namespace zem::listwin;
using sublist::given;
using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;

namespace {

constexpr const char* kAddressList = "2000";
constexpr size_t kNameWidth = 30;

// What tells the two lists apart; the rest is shared.
struct AboList {
    const char* function;
    const char* mask;
    int browse;
    // The list's own rights key, and the fallback when the caller passes none.
    const char* rights;
    const char* title;
    const char* order;      // of Abo: the owner's identity is its key
    const char* ownerField; // the address's DATAREFNR in the row
    bool delivery;
};
// The values are positional, so moving a member of AboList means moving them here too. Mask name
// and browse number carry the same digits; the record mask adds an M, as in 2609M.
constexpr AboList kOwn{"WENTERABO", "2609", 2609, "7020102", "Abo´s zur Adresse", "ABO", "DATAREFNRK", false};
constexpr AboList kDelivery{"WENTERABOL", "2619", 2619, "7020113", "Lieferadressen Abos", "ABOL", "DATAREFNRR", true};

// Takes the third entry of the application array. An entry that is itself a filled array gives its
// first column, a plain one its own text. A missing or shorter array gives an empty list. It is
// read as the mask is built, so later changes don't reach an open mask.
std::vector<std::string> priceGroups()
{
    std::vector<std::string> out;
    const Value lists = ZemDef().get(ZD::ZemAppArray);
    const Value list = lists.isArray() && lists.arrayLen() >= 3 ? lists[2] : Value();
    if (list.isArray())
        for (const Value& v : list.asArray().items)
            out.push_back(v.isArray() && v.arrayLen() > 0 ? v[0].toStr() : v.toStr());
    return out;
}

// The rows from the top; the article number first.
PageDef aboRows(bool delivery)
{
    using namespace pagerow;
    PageRow article = lookup("Artikel :", "ARTNR", "Wartikel");
    article.len = 15;
    article.first = true;
    if (delivery)
        return rowsFromTop(110, {article, empty(), combo("Preisliste : ", "PGRUPPE", 30, priceGroups()),
                                 field("Menge :", "MENGE", 5, "99999"), empty(), field("Lieferung : ", "KUNR", 0),
                                 field("befristet :", "BEFRISTET", 10)});
    PageRow ordered = field("vom : ", "IDATUM", 10, "99.99.9999");
    PageRow from = field("Lieferung ab : ", "ABDATUM", 10, "99.99.9999");
    PageRow to = field("bis : ", "BISDATUM", 10, "99.99.9999");
    // The flags must be set before the return below, which copies the rows into its list.
    for (PageRow* d : {&ordered, &from, &to})
        d->calendar = true;
    return rowsFromTop(110, {article, empty(), combo("Preisliste : ", "PGRUPPE", 30, priceGroups()),
                             field("Menge : ", "MENGE", 5, "99999"), field("Rechnung an : ", "RKUNR", 5, "99999"),
                             empty(), field("Bestellung : ", "IBESTELL", 0), ordered, empty(), from, to,
                             checkBox("Lieferung :", "BELIEF"), comboOfKind("Versandart : ", "VERSART", 30, 5), empty(),
                             field("Notiz 1: ", "NOTIZ1", 0), field("Notiz 2: ", "NOTIZ2", 0)});
}

// A new row belongs to the owner list's current address.
Value newRow(const std::string& alias, const char* ownerField, const std::string& parent)
{
    const std::string field = ownerField;
    return Value(xb::makeBlock(
        [alias, field, parent](Args) {
            // The owner list is looked up when the block runs, not when it is made, so a new row
            // gets the address that is current at that moment.
            auto owner = XbpZemDialog::of(MskGet(Value(parent)));
            const std::string ownerAlias = owner ? sublist::cargoAlias(owner->cargo) : std::string();
            putField(alias, field.c_str(), fieldOf(ownerAlias, "DATAREFNR"));
            return Value();
        },
        "{|| (cAlias)->" + field + " := (cOwner)->DATAREFNR}"));
}

// Serves both openAbos and the exported mask functions. It builds the record mask from aboRows,
// finds the article number control and gives it two blocks: one that checks the entry and one that
// replaces its plain field link.
void buildMask(const AboList& l, const Value& list, const Value& browse, const Value& mask, const Value& aliasArg,
               const Value& rights, const Value& articleAlias)
{
    const std::string alias = aliasOr(aliasArg);
    auto d = buildRecordMask(list, browse, mask, alias, rights, aboRows(l.delivery));
    // The control is found by its alias and field name, so the ARTNR row in aboRows must keep that
    // field name, or neither block is attached.
    auto number = d ? XbpGet::of(controlOf(*d->drawingArea(), alias + "->ARTNR")) : nullptr;
    if (!number)
        return;
    // Only a number an article has is taken, as the article index keys it.
    const int browseNr = l.browse;
    // Both blocks run after this function has returned, so they capture copies instead of
    // references.
    number->m(GM::postBlock) = Value(xb::makeBlock(
        [browseNr](Args a) { return upcalls::articleNumberCheck(arg(a, 0), Value(browseNr)); },
        "{|oGet| WArtnrchk(oGet, " + std::to_string(browseNr) + ")}"));
    // The number is written with the article's identity. The number as stored (padded) is sought: a trimmed
    // one would find the first article it begins.
    const std::string articles = articleAlias.isString() ? xb::trimBlanks(articleAlias.asStr()) : std::string();
    number->dataLink = Value(xb::makeBlock(
        [alias, articles](Args a) {
            // A call without a value reads the field; a call with one writes it and returns it.
            if (a.empty() || a[0].isNil())
                return fieldOf(alias, "ARTNR");
            putField(alias, "ARTNR", a[0]);
            // ARTNR and DATAREFNRA must change together: if only the number were stored, the row
            // would still point to the previous article's identity.
            putField(alias, "DATAREFNRA", upcalls::articleRefNr(a[0], Value(articles), Value()));
            return a[0];
        },
        "{|L_b| iif(L_b==NIL, (cAlias)->ARTNR, ((cAlias)->ARTNR := L_b, "
        "(cAlias)->DATAREFNRA := WuGetArtikelRefNr(L_b, cArtAlias)))}"));
}

void openAbos(const AboList& l, const Value& ownerMask, const Value& rightsKey)
{
    const std::string parent = given(ownerMask, kAddressList);
    const std::string recordMask = std::string(l.mask) + "M";
    // An open list is only brought forward; the owner and rights passed in this call have no
    // effect on it.
    if (showOpen(l.mask)) {
        if (auto b = XbpZemBrowse::of(MskGetTb(Value(l.mask))))
            b->TBShowAtStart();
        return;
    }
    // The c_str() values below point into recordMask and parent, so neither string may change
    // before openList returns.
    const ListDef def{
        .function = l.function,
        .table = "Abo",
        .dir = "G",
        .file = "Abo",
        .slot = slot::Abo,
        .order = l.order,
        // The names shown seek in an address area of the list's own; the address list never moves.
        .tables = {{.table = "Adressen", .slot = slot::Adressen, .order = "ADRKUNR"},
                   {.table = "Wartikel", .dir = "G", .slot = slot::WArtikel, .order = "WADREF"}},
        .title = l.title,
        .mask = l.mask,
        .browse = l.browse,
        .rightsKey = l.rights,
        .windowMenu = false,
        .history = false,
        .recordMask = recordMask.c_str(),
        .parentMask = parent.c_str(),
        .parentField = "DATAREFNR",
        .ownField = l.ownerField,
    };
    ListCall call;
    call.rightsKey = Value(given(rightsKey, l.rights));
    // Capturing l by reference relies on both callers passing constants with static storage; the
    // two local strings are copied.
    call.between = [&l, recordMask, parent](ListWindow& w) {
        // Index 1 is the place of Wartikel in def.tables above, so reordering that list would hand
        // the mask the wrong area for its article lookup.
        const Value articles = w.tables.size() >= 2 ? Value(w.tables[1]) : Value();
        buildMask(l, Value(w.dialog), w.browse, Value(recordMask), Value(w.alias), w.rights, articles);
        MskNewFunc(Value(recordMask), newRow(w.alias, l.ownerField, parent));
    };
    openList(def, call);
}

// Serves both name columns, which differ only in the field that holds the customer number. Every
// return has the column's width, so the rows stay aligned.
Value nameOf(const Value& browse, const Value& alias, const char* field)
{
    dbe::WorkArea* addresses = refs::slotArea(browse, slot::Adressen);
    dbe::WorkArea* row = alias.isNil() ? refs::slotArea(browse, slot::Abo) : refs::areaOf(alias);
    if (!addresses || !row || row->eof())
        return Value(std::string(kNameWidth, ' '));
    const std::string number = xb::trimBlanks(refs::fieldText(*row, field));
    if (number.empty())
        return Value(std::string(kNameWidth, ' '));
    // The whole number: a seek of a shorter one stops on the first number that begins with it.
    const bool found =
        refs::seekHere(*addresses, number) && xb::trimBlanks(refs::fieldText(*addresses, "KUNR")) == number;
    // If 12 is missing and the seek stops on 120, the comparison above fails and the column shows
    // the not-found text instead of the name of 120.
    return Value(refs::fit(found ? refs::fieldText(*addresses, "NAME") : std::string(refs::kNotFound), kNameWidth));
}

// Seeks key under tag, which stays the area's order (every call sets the order it needs first).
bool seekIn(dbe::WorkArea& wa, const char* tag, const std::string& key)
{
    dbe::OrderLayer* orders = dbe::OrderLayer::of(wa);
    // Without an order layer or the tag, the answer is the same as for a key that is not there,
    // and the area is left untouched.
    const int wanted = orders ? orders->orderByName(tag) : 0;
    if (wanted <= 0)
        return false;
    if (orders->focus() != wanted)
        orders->setFocus(wa, wanted);
    return refs::seekHere(wa, key);
}

}  // namespace

void WEnterAbo(const Value& ownerMask, const Value& rights)
{
    OXA_PROC("WENTERABO");
    openAbos(kOwn, ownerMask, rights);
}

void WEnterAboL(const Value& ownerMask, const Value& rights)
{
    OXA_PROC("WENTERABOL");
    openAbos(kDelivery, ownerMask, rights);
}

void WEnterAboM(const Value& list, const Value& browse, const Value& mask, const Value& alias, const Value&,
                const Value&, const Value& rights, const Value& articleAlias)
{
    // Builds the mask only; the block that fills a new row's owner is installed by openAbos.
    OXA_PROC("WENTERABOM");
    buildMask(kOwn, list, browse, mask, alias, rights, articleAlias);
}

void WEnterAboLM(const Value& list, const Value& browse, const Value& mask, const Value& alias, const Value&,
                 const Value&, const Value& rights, const Value& articleAlias)
{
    OXA_PROC("WENTERABOLM");
    buildMask(kDelivery, list, browse, mask, alias, rights, articleAlias);
}

Value WGetRKunrName(const Value& browse, const Value& alias) { return nameOf(browse, alias, "RKUNR"); }

Value WGetRLKunrName(const Value& browse, const Value& alias) { return nameOf(browse, alias, "KUNR"); }

Value QuvelGetFlag(const Value& browseArg)
{
    const Value browse = browseArg.isNumeric() ? browseArg : Value(2000);
    auto list = XbpZemBrowse::of(Tbget(browse));
    dbe::WorkArea* address = list ? refs::areaOf(Value(list->alias())) : nullptr;
    dbe::WorkArea* abo = refs::slotArea(browse, slot::Abo);
    if (!address || !abo || address->eof())
        return Value("");
    const std::string ref = refs::fieldText(*address, "DATAREFNR");
    std::string letter;
    // Both tags are tried and the second overwrites the first: an address with own and delivery
    // rows gets A, then L. The Abo area is left in the order last selected, so later code must set
    // the one it needs.
    if (seekIn(*abo, "ABO", ref))
        letter = "A";
    if (seekIn(*abo, "ABOL", ref))
        letter = "L";
    return Value(letter);
}

Value AkIsAboEnde(const Value& alias, const Value& key, const Value& selection)
{
    // The selection is only tested for presence; the result depends on the alias and the key.
    if (alias.isNil() || key.isNil() || selection.isNil())
        return Value("X");
    dbe::WorkArea* address = refs::areaOf(alias);
    dbe::WorkArea* abo = refs::areaOf(ZemThreadAliasget(key, Value(slot::Abo)));
    if (!address || !abo || address->eof())
        return Value("X");
    const std::string ref = refs::fieldText(*address, "DATAREFNR");
    // A blank identity is turned away before the seek, since it could match rows that have no
    // owner. The text is sought untrimmed because the loop below compares it with the stored field
    // at full width.
    if (xb::trimBlanks(ref).empty() || !seekIn(*abo, "ABO", ref))
        return Value("X");
    // Expired only when none of the address's subscriptions delivers today (not just the first one).
    const Value today(xb::Date::today());
    // The ABO order set by seekIn keeps an owner's rows together, so the first other identity ends
    // the loop. With one row expired, one with BELIEF not J and a third delivering today, the
    // third returns N; without it the loop runs out and the result is J.
    for (; !abo->eof() && refs::fieldText(*abo, "DATAREFNRK") == ref; abo->skip(1))
        if (xb::trimBlanks(refs::fieldText(*abo, "BELIEF")) == "J" &&
            PrCompDat(today, abo->fieldGet(abo->fieldPos("ABDATUM")), abo->fieldGet(abo->fieldPos("BISDATUM"))))
            return Value("N");
    return Value("J");
}

// Each wrapper unpacks its arguments by position, so a changed parameter order must be followed
// here. The four opening and mask procedures return NIL, the four lookups their result.
void registerAddressSubscriptions()
{
    xb::registerFunction("WEnterAbo", [](Args a) {
        WEnterAbo(arg(a, 0), arg(a, 1));
        return Value();
    });
    xb::registerFunction("WEnterAboL", [](Args a) {
        WEnterAboL(arg(a, 0), arg(a, 1));
        return Value();
    });
    xb::registerFunction("WEnterAboM", [](Args a) {
        WEnterAboM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6), arg(a, 7));
        return Value();
    });
    xb::registerFunction("WEnterAboLM", [](Args a) {
        WEnterAboLM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6), arg(a, 7));
        return Value();
    });
    xb::registerFunction("WGetRKunrName", [](Args a) { return WGetRKunrName(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("WGetRLKunrName", [](Args a) { return WGetRLKunrName(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("QuvelGetFlag", [](Args a) { return QuvelGetFlag(arg(a, 0)); });
    xb::registerFunction("AkIsAboEnde", [](Args a) { return AkIsAboEnde(arg(a, 0), arg(a, 1), arg(a, 2)); });
}

}  // namespace w32::addresses
