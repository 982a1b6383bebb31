#include "W32/articles/authors.h"

#include "W32/addresses/references.h"
#include "W32/articles/followview.h"
#include "W32/articles/specialsales.h"
#include "W32/articles/upcalls.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messages.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/codepage.h"
#include "platform/value/date.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>

namespace w32::articles {

using namespace zem;
using namespace zem::listwin;
using namespace zem::pagerow;
using xb::arg;
using xb::Args;

namespace {

constexpr const char* kRightsKey = "7020102";
constexpr const char* kAuthorMask = "2615";
constexpr const char* kAuthorRecord = "2615M";
constexpr int kAuthorBrowse = 2615;
constexpr const char* kStatementMask = "2616";
constexpr const char* kStatementRecord = "2616M";
constexpr int kStatementBrowse = 2616;
// The statements, scale and advances belong to the article and the author of the author row.
constexpr const char* kAuthorKey = "DATAREFNRA+DATAREFNRV";

const PageDef& authorRows()
{
    static const PageDef rows{.rows = {
                                  field("Autor :", "ANR", 0),
                                  field("Prozent Honorar normal : ", "PROZP", 10, "@Z 9,999.99%"),
                                  field("Prozent Sonderpreis : ", "PROZS", 10, "@Z 9,999.99%"),
                                  field("Anteil : ", "ANTEIL", 10, "@Z 9,999.99%"),
                                  field("Teilung mit : ", "TEILUNG", 0),
                                  empty(),
                                  field("Vorschuss : ", "VORSCHUSS", 10, "@Z 99,999,999.99"),
                                  field("am : ", "AM", 10, "99.99.9999"),
                                  field("bereits abgrechnet : ", "BABRECH", 10, "@Z 99,999,999.99"),
                                  field("Jahresanfangsbestand : ", "JABESTAND", 10, "99,9999"),
                                  empty(),
                                  field("Festhonorar : ", "FESTDM", 10, "@Z 99,999,999.99"),
                                  field("Belegexemplare : ", "BELEGEX", 10, "99,9999"),
                                  field("Bemerkung : ", "BEMERKUNG", 0),
                              }};
    return rows;
}

// Copies, to be deducted or not; the special sales only the statement print writes.
PageRow copies(const char* label, const char* name, bool disabled = false)
{
    PageRow r = field(label, name, 10, "999,999");
    r.disabled = disabled;
    return r;
}

const PageDef& statementRows()
{
    static const PageDef rows{.rows = {
                                  field("Abrechnungsjahr : ", "ABRECHNUNG", 5, "9999"),
                                  field("vom : ", "DATUM", 10, "99.99.9999"),
                                  empty(),
                                  copies("Jahresanfangsbestand : ", "ABESTAND"),
                                  copies("Inventurdifferrenz : ", "IBESTDIV"),
                                  copies("Zugang aus Nach-/Neudruck : ", "ZUGANG"),
                                  empty(),
                                  copies("abzgl. Freiexemplare : ", "FREIE"),
                                  copies("abzgl. honorarfreie : ", "HONORARF"),
                                  copies("abzgl. Sonderverkäufe : ", "SONDERF", true),
                                  copies("abzgl. nicht verkaufte : ", "VERKAUFTN"),
                                  empty(),
                                  copies("verkaufte Exemplare : ", "VERKAUFTE"),
                                  empty(),
                                  field("abzgl. Vorschüsse : ", "VORSCHUSS", 10, "@Z 99,999,999.99"),
                                  field("abzgl. Verrechnungen : ", "VERRECHNET", 10, "@Z 99,999,999.99"),
                                  field("Abrechnungsbetrag : ", "ABETRAG", 10, "@Z 99,999,999.99"),
                              },
                              .labelWidth = 200,
                              .fieldX = 210};
    return rows;
}

// The alias of an open list window's table (element 3 of its cargo); "" when the mask is not open.
std::string listAlias(const std::string& mask)
{
    auto d = XbpZemDialog::of(MskGet(Value(mask)));
    return d && d->cargo.isArray() && d->cargo.arrayLen() >= 3 ? d->cargo[2].toStr() : std::string();
}

// Fronts the open list of mask with its rows shown again; false when it is not open.
bool fronted(const char* mask)
{
    if (!showOpen(mask))
        return false;
    if (auto b = XbpZemBrowse::of(MskGetTb(Value(mask))))
        b->TBShowAtStart();
    return true;
}

std::string trimmed(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }

// The check of the author field: an empty field or an author's whole number passes; any other number is
// refused with message 2686 and stays marked, so that the next key types over it.
Value authorCheck(const std::string& addresses)
{
    return Value(xb::makeBlock(
        [addresses](Args a) {
            auto get = XbpGet::of(arg(a, 0));
            if (!get)
                return Value(true);
            const std::string number = trimmed(get->m(GM::value));
            if (number.empty() || !authorOf(number, addresses).empty())
                return Value(true);
            Mess(Value(kUnknownAuthor), Value(number));
            get->home();
            get->setMarked(1, int(xb::utf8Length(get->editBuffer())) + 1);
            return Value(false);
        },
        "{|oGet| Empty(oGet:value) .or. !Empty(WuGetAnrRefNr(AllTrim(oGet:value), cAdrAlias))}"));
}

// The author field shows the number of the author DATAREFNRV names and stores a typed number as that
// author's identity and the number; an emptied field clears both. A number that is no author's changes
// nothing (the check has refused it).
Value authorLink(const std::string& alias, const std::string& addresses)
{
    return Value(xb::makeBlock(
        [alias, addresses](Args a) {
            const Value typed = arg(a, 0);
            if (typed.isNil()) {
                // As wide as ANR: the field takes as many characters as it shows, none when it shows "".
                const std::string shown =
                    w32::addresses::WuGetKunrNr(fieldOf(alias, "DATAREFNRV"), Value(addresses), Value("U")).toStr();
                return Value(xb::padR(shown, std::max(shown.size(), fieldOf(alias, "ANR").toStr().size())));
            }
            const std::string number = trimmed(typed);
            const std::string ref = number.empty() ? std::string() : authorOf(number, addresses);
            if (!number.empty() && ref.empty())
                return typed;
            putField(alias, "DATAREFNRV", Value(ref));
            putField(alias, "ANR", Value(number));
            return typed;
        },
        "{|L_b| iif(L_b == NIL, WuGetKunrNr((cAlias)->DataRefNrV, cAdrAlias, 'U'), ((cAlias)->DataRefNrV := "
        "WuGetAnrRefNr(AllTrim(L_b), cAdrAlias), (cAlias)->Anr := L_b))}"));
}

// Makes fill the new-row block of the record mask: it gives a new row of the list its values.
void newRowsOf(const char* recordMask, std::function<void()> fill, const std::string& text)
{
    MskNewFunc(Value(recordMask), Value(xb::makeBlock(
                                      [fill](Args) {
                                          fill();
                                          return Value();
                                      },
                                      text)));
}

// A cell list beside the author list: the rows of its current author row, edited in the listed cells.
struct CellList {
    const char* function;
    const char* table;
    const char* title;
    const char* mask;
    int browse;
    std::array<const char*, 6> cells;
    bool dated;  // a new row is dated today
};

const CellList kScale{.function = "WARTAP", .table = "Wartap", .title = "Autor Prozente", .mask = "2617",
                      .browse = 2617, .cells = {"MENGE", "PROZENT"}, .dated = false};
const CellList kAdvances{.function = "WARTAV", .table = "Wartav", .title = "Autor Vorschuss", .mask = "2618",
                         .browse = 2618, .cells = {"BETRAG", "DATUM", "BEMERKUNG"}, .dated = true};

void openCellList(const CellList& c, const Value& parentArg, const Value& rightsKey)
{
    OXA_PROC(c.function);
    if (fronted(c.mask))
        return;
    const std::string parent = textArg(parentArg, kAuthorMask);
    const ListDef def{
        .function = c.function,
        .table = c.table,
        .file = c.table,
        .slot = slot::WartapOrWartav,
        .title = c.title,
        .mask = c.mask,
        .browse = c.browse,
        .rightsKey = kRightsKey,
        .editing = Editing::ListedCells,
        .cells = c.cells,
        .history = false,
        .parentMask = parent.c_str(),
        .parentField = kAuthorKey,
        .ownField = kAuthorKey,
    };
    // A new advance is dated today, after the sub-list's own block has given it its author row.
    openList(def, ListCall{.rightsKey = rightsKey, .between = c.dated ? datedNewRows : nullptr});
}

}  // namespace

std::string authorOf(const std::string& number, const std::string& addressAlias)
{
    const std::string typed = xb::trimBlanks(number);
    if (typed.empty())
        return {};
    // The seek finds the first author whose number begins with the text: only the whole number counts.
    const std::string ref = w32::addresses::WuGetAnrRefNr(Value(typed), Value(addressAlias)).toStr();
    if (xb::trimBlanks(ref).empty() || xb::trimBlanks(fieldOf(addressAlias, "ANR").toStr()) != typed)
        return {};
    return ref;
}

void WArtAutorM(const Value& owner, const Value& browse, const Value& mask, const Value& aliasArg, const Value&,
                const Value&, const Value& rights, const Value& addressAlias)
{
    OXA_PROC("WARTAUTORM");
    const std::string alias = aliasOr(aliasArg);
    const std::string addresses = trimmed(addressAlias);
    auto d = buildRecordMask(owner, browse, mask.isString() ? mask : Value(kAuthorRecord), alias, rights,
                             authorRows());
    if (!d || !d->drawingArea())
        return;
    if (auto author = XbpGet::of(controlOf(*d->drawingArea(), alias + "->ANR"))) {
        author->dataLink = authorLink(alias, addresses);
        author->m(GM::postBlock) = authorCheck(addresses);
        // The pointer the layout gives lookup fields: the author is typed, but the field looks like one.
        author->setPointer(xb::xbe::PTR_MOVE, xb::xbe::PTR_SYSTEM);
    }
}

void WArtAutor(const Value& parentArg, const Value& rightsKey)
{
    OXA_PROC("WARTAUTOR");
    if (fronted(kAuthorMask))
        return;
    const std::string parent = textArg(parentArg, kArticleListMask);
    const ListDef def{
        .function = "WARTAUTOR",
        .table = "WaAutor",
        .file = "WaAutor",
        .slot = slot::WaAutor,
        .tables = {{.table = "Adressen", .slot = slot::Adressen, .order = "AdrDref"}},
        .title = "Autoren",
        .mask = kAuthorMask,
        .browse = kAuthorBrowse,
        .rightsKey = kRightsKey,
        .menu = "300",
        .history = false,
        .recordMask = kAuthorRecord,
        .parentMask = parent.c_str(),
        .parentField = "DATAREFNR",
        .ownField = "DATAREFNRA",
    };
    const std::string articles = listAlias(parent);
    openList(def, ListCall{.rightsKey = rightsKey, .between = [articles](ListWindow& w) {
                               WArtAutorM(Value(w.dialog), w.browse, Value(kAuthorRecord), Value(w.alias), Value(),
                                          Value("WaAutor"), w.rights, Value(w.tables.at(0)));
                               // A new author row belongs to the current article; all else starts empty.
                               const std::string alias = w.alias;
                               newRowsOf(kAuthorRecord, [alias, articles] {
                                   putField(alias, "DATAREFNRA", fieldOf(articles, "DATAREFNR"));
                               }, "{|| (cAlias)->DataRefNrA := (cArtAlias)->DataRefNr}");
                           }});
}

void newStatement(const std::string& alias, const std::string& authorAlias, const std::string& articleAlias,
                  const std::string& salesAlias, xb::Date d)
{
    putField(alias, "DATAREFNRA", fieldOf(authorAlias, "DATAREFNRA"));
    putField(alias, "DATAREFNRV", fieldOf(authorAlias, "DATAREFNRV"));
    const int year = d.year() - 1;
    char settled[8];
    std::snprintf(settled, sizeof settled, "%04d", std::clamp(year, 0, 9999));
    putField(alias, "ABRECHNUNG", Value(std::string(settled)));
    putField(alias, "DATUM", Value(d));
    // The same day a year before (28 February for a leap day): always in the settlement year.
    const xb::Date before = xb::Date::fromYmd(year, d.month(), std::min(d.day(), xb::daysInMonth(year, d.month())));
    auto yearly = [&](const char* kind) {
        return Value(
            upcalls::articleSales(Value(2), Value(articleAlias), Value(salesAlias), Value(before), Value(kind), Value(true)));
    };
    putField(alias, "VERKAUFTE", yearly("JAHR"));
    const Value opening = fieldOf(articleAlias, "ABESTANDVJ");
    putField(alias, "ABESTAND", Value(opening.isNumeric() ? opening.asNum() : 0.0));
    putField(alias, "FREIE", yearly("AFJAHR"));
}

void WArtAbM(const Value& owner, const Value& browse, const Value& mask, const Value& aliasArg, const Value&,
             const Value&, const Value& rights)
{
    OXA_PROC("WARTABM");
    buildRecordMask(owner, browse, mask.isString() ? mask : Value(kStatementRecord), aliasOr(aliasArg), rights,
                    statementRows());
}

void WArtAb(const Value& parentArg, const Value& rightsKey)
{
    OXA_PROC("WARTAB");
    // The article and its statistics as the article list holds them, before anything else.
    const std::string articles = MskAliasget(Value(560), Value(slot::WArtikel)).toStr();
    const std::string sales = MskAliasget(Value(560), Value(slot::WkUmsatz)).toStr();
    if (fronted(kStatementMask))
        return;
    const std::string parent = textArg(parentArg, kAuthorMask);
    const ListDef def{
        .function = "WARTAB",
        .table = "Wartab",
        .file = "Wartab",
        .slot = slot::Wartab,
        .title = "Autor Abrechnungen",
        .mask = kStatementMask,
        .browse = kStatementBrowse,
        .rightsKey = kRightsKey,
        .menu = "310",
        .history = false,
        .recordMask = kStatementRecord,
        .parentMask = parent.c_str(),
        .parentField = kAuthorKey,
        .ownField = kAuthorKey,
    };
    const std::string authors = listAlias(parent);
    openList(def, ListCall{.rightsKey = rightsKey, .between = [authors, articles, sales](ListWindow& w) {
                               WArtAbM(Value(w.dialog), w.browse, Value(kStatementRecord), Value(w.alias), Value(),
                                       Value("Wartab"), w.rights);
                               const std::string alias = w.alias;
                               newRowsOf(kStatementRecord, [alias, authors, articles, sales] {
                                   newStatement(alias, authors, articles, sales, xb::Date::today());
                               }, "{|| NewStatement(cAlias, cAutAlias, cArtAlias, cUmsAlias, Date())}");
                           }});
}

void WArtAp(const Value& parentMask, const Value& rightsKey) { openCellList(kScale, parentMask, rightsKey); }

void WArtAv(const Value& parentMask, const Value& rightsKey) { openCellList(kAdvances, parentMask, rightsKey); }

void registerAuthors()
{
    xb::registerFunction("WArtAutor", [](Args a) { return WArtAutor(arg(a, 0), arg(a, 1)), Value(); });
    xb::registerFunction("WArtAutorM", [](Args a) {
        return WArtAutorM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6), arg(a, 7)),
               Value();
    });
    xb::registerFunction("WArtAb", [](Args a) { return WArtAb(arg(a, 0), arg(a, 1)), Value(); });
    xb::registerFunction("WArtAbM", [](Args a) {
        return WArtAbM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6)), Value();
    });
    xb::registerFunction("WArtAp", [](Args a) { return WArtAp(arg(a, 0), arg(a, 1)), Value(); });
    xb::registerFunction("WArtAv", [](Args a) { return WArtAv(arg(a, 0), arg(a, 1)), Value(); });
}

}  // namespace w32::articles
