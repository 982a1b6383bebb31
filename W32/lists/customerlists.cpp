/*
 * Prints two lists for the customer on which the open address list stands: the customer's article
 * prices, and the articles sold in a range of dates. Each begins with a form choice whose block
 * calls a set-up routine, which opens the tables, builds a definition over the address's work area
 * and runs it. For an address the run calls a row routine that first collects the matching lines
 * as record numbers, then sorts them by article number, and only then defines fields and prints.
 * The address list has to be open both at the form choice and at the set-up. The sales list keeps
 * its proposed dates between runs in two static variables.
 */
#include "W32/lists/customerlists.h"

#include "W32/lists/listframe.h"
#include "WFUNX/browse/inalias.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/output/formchoice.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/output/recordwalk.h"
#include "WFUNX/output/selindex.h"
#include "WFUNX/registry/history.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messages.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>

namespace w32::lists {

using xb::arg;
using xb::Args;
using zem::OD;
namespace dbe = xb::dbe;

namespace {

constexpr const char* kAddressMask = "2000";
// The list belongs to a window that is not open.
constexpr int kListWindowMissing = 2688;
constexpr const char* kHistoryPrint = "D";

// A value that is not a date becomes the empty date, so callers can pass the result on without
// testing its type.
xb::Date dateOf(dbe::WorkArea* wa, const char* name)
{
    const Value v = fieldOf(wa, name);
    return v.isDate() ? v.asDate() : xb::Date();
}

// On true the area stands on the record found, and callers read its fields straight afterwards. A
// null area answers false, so a table that is not open counts as having no match.
bool seekFound(dbe::WorkArea* wa, const std::string& key) { return wa && wa->seek(Value(key)) && wa->found(); }

// The work area the address list shows (the third element of its window's cargo); empty when the list is
// not open.
std::string addressListAlias()
{
    auto w = zem::XbpZemDialog::of(zem::MskGet(Value(kAddressMask)));
    if (!w || !w->cargo.isArray() || w->cargo.arrayLen() < 3)
        return {};
    // The alias is checked against the open work areas, so a name left in the cargo after its
    // table was closed counts as a list that is not open.
    const std::string alias = xb::trimBlanks(w->cargo[2].toStr());
    return dbe::areaByAlias(alias) ? alias : std::string();
}

// The address list is open; otherwise message 2688.
bool addressListOpen()
{
    // Tested at the form choice and again in the set-up, because the set-up can also be started by
    // its registered name without passing through the choice.
    if (!addressListAlias().empty())
        return true;
    zem::Mess(Value(double(kListWindowMissing)));
    return false;
}

void field(int job, const char* name, const Value& v) { zem::DefLLField(job, name, v); }

// The designation in the output's language: the whole text and its first three lines, empty when the
// language is blank or the article has no text in it.
void defineLanguageText(int job, const ZemOutputDefRef& def, const std::string& articleRef)
{
    std::string text;
    bool found = false;
    const Value alias = def->get(OD::SprachAlias);
    const std::string code = xb::trimBlanks(def->get(OD::SprachCode).isString() ? def->get(OD::SprachCode).asStr() : "");
    dbe::WorkArea* texts = alias.isString() ? dbe::areaByAlias(alias.asStr()) : nullptr;
    // The key is the article reference followed by the language code in capitals, padded to three
    // characters: "en" is sought as "EN " behind the reference.
    if (texts && !code.empty() && seekFound(texts, articleRef + xb::padR(xb::upperUtf8(code), 3))) {
        text = textOf(texts, "TEXT");
        found = true;
    }
    // All four fields are defined on every path. Otherwise an article without a text in this
    // language would print the text of the row before.
    field(job, "Artikel_Bezeichnung_SP", Value(text));
    field(job, "Artikel_Bez_Zeile_1_SP", Value(found ? memoLine(text, 1) : std::string()));
    field(job, "Artikel_Bez_Zeile_2_SP", Value(found ? memoLine(text, 2) : std::string()));
    field(job, "Artikel_Bez_Zeile_3_SP", Value(found ? memoLine(text, 3) : std::string()));
}

// The address's fields, as variables once per run or as fields on each row.
void defineAddress(int job, const ZemOutputDefRef& def, bool asFields)
{
    // DefLLData is given no alias, so the address area is selected around it. If that area is not
    // open, nothing is defined.
    zem::InAlias in(xb::trimBlanks(def->get(OD::Alias).toStr()));
    if (in.area())
        zem::DefLLData(job, asFields, def->get(OD::Fields), def->get(OD::Type));
}

struct TableToOpen {
    const char* table;
    const char* order;
    const char* dir = nullptr;
};

// The run's tables in their orders, each in a work area of its own; their aliases. Empty when one cannot be
// opened: message 1550 named it and none stays open, before anything prints.
std::vector<std::string> openTables(ListTables& tables, std::initializer_list<TableToOpen> wanted)
{
    // The aliases come back in the order of the wanted list, and the callers pick them by
    // position. An empty result is their sign to stop, so a change to a caller's list must be
    // matched in its indexes.
    std::vector<std::string> aliases;
    for (const TableToOpen& t : wanted) {
        if (!tables.open(t.table, 0, t.order, t.dir))
            return {};
        aliases.push_back(tables.lastAlias());
    }
    return aliases;
}

// The definition both lists start from: over the address the list stands on, with the customer's
// language when the client keeps language texts.
ZemOutputDefRef customerDefinition(bool designer, const Value& title, const std::string& addressAlias,
                                   const Value& projectFile, const Value& profile, ListTables& tables)
{
    auto def = listDefinition(designer, title, addressAlias, projectFile, Value("Adressen"), profile);
    def->set(OD::Einzel, Value(true));
    def->set(OD::Window, zem::MskGet(Value(kAddressMask)));
    def->set(OD::Aufgabe, Value(false));
    std::error_code ec;
    // The language table is optional. If its file is absent or it cannot be opened, the definition
    // gets no language alias and defineLanguageText leaves its fields empty. With the error code
    // argument, a failed file check counts as absent instead of throwing. The table is opened into
    // the caller's object, so it stays available as long as the other tables of the run.
    if (std::filesystem::exists(zem::GenFname("wtxtsp"), ec) && tables.open("Wtxtsp", 0, "Zugriff", nullptr, true)) {
        const std::string languageAlias = tables.lastAlias();
        def->set(OD::Sprache, Value(true));
        // The language is read once, from the address that is current at set-up, and then holds
        // for the whole run.
        def->set(OD::SprachCode, Value(textOf(dbe::areaByAlias(addressAlias), "SPRACHE")));
        def->set(OD::SprachAlias, Value(languageAlias));
    }
    return def;
}

// The designer's samples every line list of the customer has, from the article the table opened on.
std::vector<Sample> articleSamples(dbe::WorkArea* article)
{
    // Both set-ups add their own samples to these, so each name here has to be a field that both
    // row routines define.
    return {{"Artikel_Bez_Zeile_1", Value(textOf(article, "ARTBEZ1"))},
            {"Artikel_Bez_Zeile_2", Value(textOf(article, "ARTBEZ2"))},
            {"Artikel_Bez_Zeile_3", Value("Zeile 3")},
            {"Artikel_Bez_Zeile_1_SP", Value(textOf(article, "ARTBEZ1"))},
            {"Artikel_Bez_Zeile_2_SP", Value(textOf(article, "ARTBEZ2"))},
            {"Artikel_Bez_Zeile_3_SP", Value("Zeile 3")},
            {"Artikel", Value(textOf(article, "ARTNR"))}};
}

}  // namespace

// Start of the proposed sales range. The set-up fills it only while it is empty, so a value
// assigned through this reference is kept for later runs until the program ends.
xb::Date& S_UmsatzDatumVon()
{
    static xb::Date from;
    return from;
}

xb::Date& S_UmsatzDatumBis()
{
    static xb::Date to;
    return to;
}

// ---- the price list ------------------------------------------------------------------------------------

void WkunArtPrPreis()
{
    OXA_PROC("WKUNARTPRPREIS");
    if (!addressListOpen())
        return;
    // The form choice passes five arguments, and the price list uses the first four.
    zem::PrChooseFormular(Value("2000 565"), Value(xb::makeBlock(
                                                 [](Args a) {
                                                     WkunArtPrPreisControll(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
                                                     return Value();
                                                 },
                                                 "{|p, d, f, t, o| WkunArtPrPreisControll(p, d, f, t, o)}")));
}

void WkunArtPrPreisControll(const Value& profile, const Value& designerArg, const Value& projectFile,
                            const Value& title)
{
    OXA_PROC("WKUNARTPRPREISCONTROLL");
    bool designer = false;
    // Both checks come before any table is opened, so a refused start has nothing to undo.
    if (!designerFlag(designerArg, designer) || !addressListOpen())
        return;
    const std::string addressAlias = addressListAlias();
    ListTables tables(0);
    // The row routine seeks price lines by the customer's reference and articles by their own
    // reference, so these two orders must begin with those keys. The group prices are sought by
    // article reference and group.
    const auto opened = openTables(tables, {{"Wartprku", "WaprKunr"}, {"Wartprgr", nullptr}, {"Wartikel", "WaDref", "G"}});
    if (opened.empty())
        return;
    const std::string priceAlias = opened[0], groupAlias = opened[1], articleAlias = opened[2];
    auto def = customerDefinition(designer, title, addressAlias, projectFile, profile, tables);
    dbe::WorkArea* article = dbe::areaByAlias(articleAlias);
    std::vector<Sample> samples = articleSamples(article);
    samples.insert(samples.end(), {{"Artikel_Kunde", Value("Artikel Kunde")},
                                   {"Artikel_Kunden_VK", Value(numberOf(article, "VK"))},
                                   {"Artikel_Bezeichnung", Value(textOf(article, "ARTBEZM"))},
                                   {"Artikel_Bezeichnung_SP", Value("Fremdsprache")},
                                   {"Artikel_Kunden_VK_Gruppe", Value(0.0)},
                                   {"Artikel_Kunden_Preis_Gruppe", Value("1")},
                                   {"Artikel_VK", Value(numberOf(article, "VK"))},
                                   {"Artikel_Rabatt", Value(5.0)}});
    // The row routine gets aliases instead of work area pointers and looks the areas up on each
    // call. The address goes out once, as variables, when the run starts.
    runList(
        def,
        [=](const ZemOutputDefRef& d) { return WkunArtPrPreise2Controll(d, priceAlias, articleAlias, groupAlias); },
        samples, [&def](int job) { defineAddress(job, def, false); });
    // The early returns above leave without a history entry, so one is made only after the set-up
    // has gone through.
    zem::MskDbHistorie(Value(addressAlias), Value(kHistoryPrint), title);
}

int WkunArtPrPreise2Controll(const ZemOutputDefRef& def, const std::string& priceAlias,
                             const std::string& articleAlias, const std::string& groupAlias, bool whole)
{
    OXA_PROC("WKUNARTPRPREISE2CONTROLL");
    const Value job = def->get(OD::Job);
    const int j = int(job.toNum());
    dbe::WorkArea* address = dbe::areaByAlias(xb::trimBlanks(def->get(OD::Alias).toStr()));
    dbe::WorkArea* prices = dbe::areaByAlias(priceAlias);
    dbe::WorkArea* articles = dbe::areaByAlias(articleAlias);
    dbe::WorkArea* groups = dbe::areaByAlias(groupAlias);
    // The price group table may be missing, in which case group prices stay 0. The other three are
    // needed for any row at all.
    if (!address || !prices || !articles)
        return 0;
    // With whole set, the address's fields belong to the row, so they are defined here for each
    // address instead of once at the start of the run.
    if (whole)
        defineAddress(j, def, true);

    // Collecting moves both tables onward, so an entry keeps record numbers, and printing returns
    // to the records with goTo. The article number is held as the sort key.
    struct Entry {
        std::string number;
        uint32_t article, line;
    };
    std::vector<Entry> entries;
    const std::string ref = textOf(address, "DATAREFNR");
    const bool hasLines = !xb::trimBlanks(ref).empty() && seekFound(prices, ref);
    // The order keeps a customer's lines together, so the loop ends at the first line of another
    // customer. A line whose article is not found is left out.
    if (hasLines)
        for (; !prices->eof() && textOf(prices, "DATAREFNRK") == ref; prices->skip(1))
            if (seekFound(articles, textOf(prices, "DATAREFNRA")))
                entries.push_back({textOf(articles, "ARTNR"), articles->recNo(), prices->recNo()});

    // This tests for price lines, not for entries. A customer whose lines all name unknown
    // articles gets no row, not even the empty one.
    if (!hasLines) {
        if (!whole)
            return 0;
        // The empty row of an address without prices carries no field of the address before it.
        field(j, "Artikel_Pos", Value(0.0));
        field(j, "Artikel", Value(""));
        field(j, "Artikel_VK", Value(0.0));
        for (const char* name : {"Artikel_Bezeichnung_SP", "Artikel_Bez_Zeile_1_SP", "Artikel_Bez_Zeile_2_SP",
                                 "Artikel_Bez_Zeile_3_SP", "Artikel_Bezeichnung", "Artikel_Bez_Zeile_1",
                                 "Artikel_Bez_Zeile_2", "Artikel_Bez_Zeile_3", "Artikel_Kunden_Preis_Gruppe",
                                 "Artikel_Kunde"})
            field(j, name, Value(""));
        for (const char* name : {"Artikel_Kunden_VK", "Artikel_Kunden_VK_Gruppe", "Artikel_Rabatt"})
            field(j, name, Value(0.0));
        printListRow(job);
        return def->aborted() ? zem::kPrAborted : 0;
    }

    // Numbers are compared as text, so "10" sorts before "9". The stable sort leaves several price
    // lines of one article in the order in which they were found.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.number < b.number; });
    // The group part of the search key must be exactly as wide as the GRUPPE field. A width of 5
    // is used when the table or the field is missing.
    const int groupWidth = groups && groups->fieldPos("GRUPPE") ? groups->field(groups->fieldPos("GRUPPE")).len : 5;
    int position = 0;
    for (const Entry& e : entries) {
        articles->goTo(e.article);
        prices->goTo(e.line);
        const std::string articleRef = textOf(articles, "DATAREFNR");
        // Positions start again at 1 for each address, because the counter is local to this call.
        field(j, "Artikel_Pos", Value(double(++position)));
        field(j, "Artikel", Value(textOf(articles, "ARTNR")));
        field(j, "Artikel_VK", Value(numberOf(articles, "VK")));
        defineLanguageText(j, def, articleRef);
        field(j, "Artikel_Bezeichnung", Value(textOf(articles, "ARTBEZM")));
        field(j, "Artikel_Bez_Zeile_1", Value(textOf(articles, "ARTBEZ1")));
        field(j, "Artikel_Bez_Zeile_2", Value(textOf(articles, "ARTBEZ2")));
        // An article has two designation lines.
        field(j, "Artikel_Bez_Zeile_3", Value(""));
        const double price = numberOf(prices, "VK");
        field(j, "Artikel_Kunden_VK", Value(price));
        double groupPrice = 0;
        const std::string group = textOf(prices, "GRUPPE");
        // A group price is sought only when the customer's own price is 0 and the group reads as a
        // number other than 0. With a width of 5, group "2" is sought as the article reference
        // plus "2    ". If that record holds 9.50, the group price field shows 9.50 and the
        // customer's own price stays 0. When there is an own price, the group price field is 0.
        if (price == 0 && xb::xbVal(group).toNum() != 0 &&
            seekFound(groups, articleRef + xb::padR(xb::upperUtf8(group), size_t(groupWidth)).substr(0, size_t(groupWidth))))
            groupPrice = numberOf(groups, "VK");
        field(j, "Artikel_Kunden_VK_Gruppe", Value(groupPrice));
        field(j, "Artikel_Kunden_Preis_Gruppe", Value(""));
        field(j, "Artikel_Rabatt", Value(numberOf(prices, "PROZENT")));
        field(j, "Artikel_Kunde", Value(textOf(prices, "KUNARTNR")));
        // An answer other than 0 ends the rows of this address; a cancelled print ends the walk.
        if (printListRow(job) != 0 || def->aborted())
            break;
    }
    return def->aborted() ? zem::kPrAborted : 0;
}

// ---- the sales archive ---------------------------------------------------------------------------------

void WkunArtPrArchiv(bool cumulated)
{
    OXA_PROC("WKUNARTPRARCHIV");
    if (!addressListOpen())
        return;
    // The flag chooses the form group and is also captured by the block, so the form and the rows
    // agree on whether the list is itemised or cumulated.
    zem::PrChooseFormular(Value(cumulated ? "576_K" : "576"),
                          Value(xb::makeBlock(
                              [cumulated](Args a) {
                                  WkunArtPrArchivControll(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), cumulated);
                                  return Value();
                              },
                              "{|p, d, f, t, o| WkunArtPrArchivControll(p, d, f, t, o, L_kumuliert)}")));
}

void WkunArtPrArchivControll(const Value& profile, const Value& designerArg, const Value& projectFile,
                             const Value& title, bool cumulated)
{
    OXA_PROC("WKUNARTPRARCHIVCONTROLL");
    bool designer = false;
    // The answer is kept and acted on only after the dates are filled, so even a refused call
    // leaves the default range behind.
    const bool refused = !designerFlag(designerArg, designer);
    // The dialog's defaults: the month of the first run.
    const xb::Date today = xb::Date::today();
    if (S_UmsatzDatumVon().empty())
        S_UmsatzDatumVon() = xb::Date::fromYmd(today.year(), today.month(), 1);
    // The last day is computed for the month at hand: a first run in February of a leap year
    // proposes the 1st to the 29th.
    if (S_UmsatzDatumBis().empty())
        S_UmsatzDatumBis() = xb::Date::fromYmd(today.year(), today.month(), xb::daysInMonth(today.year(), today.month()));
    if (refused || !addressListOpen())
        return;
    const std::string addressAlias = addressListAlias();
    ListTables tables(0);
    // Sales lines are sought by customer, documents by the reference stored in the line, and
    // articles by their own reference. The three aliases are picked by position below.
    const auto opened = openTables(tables, {{"Whrepos", "WhrpKnAn"}, {"Whrech", "WhrReDat"}, {"Wartikel", "WaDref", "G"}});
    if (opened.empty())
        return;
    const std::string lineAlias = opened[0], documentAlias = opened[1], articleAlias = opened[2];
    auto def = customerDefinition(designer, title, addressAlias, projectFile, profile, tables);
    dbe::WorkArea* article = dbe::areaByAlias(articleAlias);
    std::vector<Sample> samples = articleSamples(article);
    samples.insert(samples.end(), {{"Artikel_Bezeichnung", Value(textOf(article, "ARTBEZM"))},
                                   {"Artikel_Bezeichnung_SP", Value("Fremdsprache")},
                                   {"Artikel_MENGE", Value(1.0)},
                                   {"Artikel_GESAMT", Value(1000.0)}});
    // These samples belong to fields that the row routine defines only in the itemised list, so
    // the cumulated form is not offered them.
    if (!cumulated)
        samples.insert(samples.end(), {{"Artikel_GUTSCHRIFT", Value(true)},
                                       {"Artikel_VK", Value(numberOf(article, "VK"))},
                                       {"Artikel_Rabatt", Value(5.0)},
                                       {"Artikel_MWST", Value(1.0)},
                                       {"Rg_Rechnung", Value("")},
                                       {"Rg_Datum", Value(xb::Date::today())},
                                       {"Rg_RechText", Value("")},
                                       {"Rg_Bestellung", Value("")},
                                       {"Rg_Bestellung_vom", Value(xb::Date::today())},
                                       {"Rg_Lieferdatum", Value(xb::Date::today())},
                                       {"Rg_ProjektNr", Value("12345")}});

    // The range of this run: open until the dialog's entries set it.
    struct Range {
        xb::Date from, to;
    };
    // Both setters and the row routine share this one object. The rows read it when they are
    // called, after the entries have been applied. Dates copied at this point would still be empty
    // and would leave the range open.
    auto range = std::make_shared<Range>();
    // The definition will own the setters through its entry list. A strong reference back from a
    // setter would form a cycle, and the definition would never be released.
    std::weak_ptr<zem::ZemOutputDef> weak = def;
    // Builds one date entry for the print dialog: label, type, width, proposed date and the block
    // that takes the answer. The upper flag picks the bound and the heading variable together, so
    // the two cannot be mixed up.
    const auto entry = [&weak, range](const char* label, xb::Date initial, bool upper) {
        const char* variable = upper ? "Umsatz_bis" : "Umsatz_von";
        const Value setter(xb::makeBlock(
            [weak, range, upper, variable](Args a) {
                const Value v = arg(a, 0);
                // An answer that is not a date clears the bound, which opens the range on that
                // side.
                const xb::Date d = v.isDate() ? v.asDate() : xb::Date();
                (upper ? range->to : range->from) = d;
                // The heading variable follows the entry at once. If the definition is already
                // gone, only the bound is stored.
                if (auto o = weak.lock())
                    zem::DefLLVar(int(o->get(OD::Job).toNum()), variable, Value(xb::dtoc(d)));
                return Value();
            },
            upper ? "{|d| L_bis := d, DefLLVar(o:Job, 'Umsatz_bis', DtoC(d))}"
                  : "{|d| L_von := d, DefLLVar(o:Job, 'Umsatz_von', DtoC(d))}"));
        return Value::array({Value(label), Value("D"), Value(12.0), Value(initial), setter});
    };
    def->set(OD::SelectUserVorgabe, Value::array({entry("Umsatz von ", S_UmsatzDatumVon(), false),
                                                   entry("bis ", S_UmsatzDatumBis(), true)}));
    runList(
        def,
        [=](const ZemOutputDefRef& d) {
            return WkunArtPrArchiv2Controll(d, lineAlias, articleAlias, cumulated, range->from, range->to,
                                            documentAlias);
        },
        samples,
        [&def](int job) {
            // The heading starts with the proposed dates. The setters replace them, and the row
            // routine sets them again for each address.
            defineAddress(job, def, false);
            zem::DefLLVar(job, "Umsatz_von", Value(xb::dtoc(S_UmsatzDatumVon())));
            zem::DefLLVar(job, "Umsatz_bis", Value(xb::dtoc(S_UmsatzDatumBis())));
        });
    zem::MskDbHistorie(Value(addressAlias), Value(kHistoryPrint), title);
}

int WkunArtPrArchiv2Controll(const ZemOutputDefRef& def, const std::string& lineAlias,
                             const std::string& articleAlias, bool cumulated, xb::Date from, xb::Date to,
                             const std::string& documentAlias)
{
    OXA_PROC("WKUNARTPRARCHIV2CONTROLL");
    const Value job = def->get(OD::Job);
    const int j = int(job.toNum());
    dbe::WorkArea* address = dbe::areaByAlias(xb::trimBlanks(def->get(OD::Alias).toStr()));
    dbe::WorkArea* lines = dbe::areaByAlias(lineAlias);
    dbe::WorkArea* articles = dbe::areaByAlias(articleAlias);
    dbe::WorkArea* documents = dbe::areaByAlias(documentAlias);
    // The heading shows the range the rows cover, whoever runs the rows: a bound left empty is open.
    zem::DefLLVar(j, "Umsatz_von", Value(from.empty() ? std::string() : xb::dtoc(from)));
    zem::DefLLVar(j, "Umsatz_bis", Value(to.empty() ? std::string() : xb::dtoc(to)));
    const std::string ref = textOf(address, "DATAREFNR");
    // The heading variables are set before this test, so they are right even for a customer
    // without sales. The search key is "J" followed by the customer's reference.
    if (!lines || !articles || xb::trimBlanks(ref).empty() || !seekFound(lines, "J" + ref))
        return 0;

    // Itemised: one entry per line keyed by article number and date. Cumulated: one per article with its
    // sums, kept in cents (hundredths of the quantity) so that many lines add up exactly.
    struct Entry {
        std::string key;
        uint32_t article = 0, line = 0;
        long long quantity = 0, amount = 0;
    };
    // The map leads from an article number to its position in the entry list. Positions stay valid
    // while the list grows, which pointers would not, but the sort below makes them stale, so the
    // map may be used only during collection.
    std::vector<Entry> entries;
    std::map<std::string, size_t> byArticle;
    const Value low(from), high(to);
    // Rounds instead of cutting off, since 0.29 * 100 lies just below 29 in binary. Quantities go
    // through it too, so 2.5 pieces are held as 250.
    const auto cents = [](double v) { return std::llround(v * 100); };
    for (; !lines->eof() && textOf(lines, "DATAREFNRK") == ref; lines->skip(1)) {
        const std::string reference = textOf(lines, "RVERWEIS");
        // The date is taken from inside the reference, eight characters after the first six:
        // "00012320240315" gives "20240315". A shorter reference gives eight blanks, which keeps
        // the sort key the same length.
        const std::string day = reference.size() >= 14 ? reference.substr(6, 8) : std::string(8, ' ');
        // The date is tested first, so lines outside the range cost no article seek. When both
        // tests pass, the article table stands on the article whose number is read next.
        if (!zem::PrCompDat(Value(xb::Date::fromDtos(day)), low, high) ||
            !seekFound(articles, textOf(lines, "DATAREFNRA")))
            continue;
        const std::string number = textOf(articles, "ARTNR");
        const bool credit = fieldOf(lines, "GUTSCHRIFT").toBool();
        if (!cumulated) {
            // The date follows the number as year, month, day, so plain text order puts the sales
            // of one article in order of time.
            entries.push_back({number + day, articles->recNo(), lines->recNo()});
            continue;
        }
        // A credit note's quantity is turned negative here: 3 pieces sold and 1 credited give 300
        // - 100 = 200, printed as 2. The amount must not be turned as well, or the credit would be
        // added to the sales.
        const long long quantity = cents(numberOf(lines, "MENGE")) * (credit ? -1 : 1);
        const long long amount = cents(numberOf(lines, "GESAMT"));  // a credit note's is negative already
        // The list's size before the insertion is the position the new entry will take, so emplace
        // has to come before push_back. If the number is already known, emplace changes nothing
        // and returns the position of the existing entry.
        const auto [it, added] = byArticle.emplace(number, entries.size());
        if (added)
            entries.push_back({number, articles->recNo(), 0, quantity, amount});
        else {
            entries[it->second].quantity += quantity;
            entries[it->second].amount += amount;
        }
    }
    // In the itemised list, lines with the same article and day keep the order of the archive.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });

    int answer = 0;
    for (const Entry& e : entries) {
        articles->goTo(e.article);
        field(j, "Artikel", Value(textOf(articles, "ARTNR")));
        defineLanguageText(j, def, textOf(articles, "DATAREFNR"));
        if (cumulated) {
            // A cumulated row gathers many sales lines, so its description comes from the article.
            // The itemised branch takes it from the archived line, which can differ from the
            // article's present text.
            const std::string memo = textOf(articles, "ARTBEZM");
            field(j, "Artikel_Bezeichnung", Value(memo));
            field(j, "Artikel_Bez_Zeile_1", Value(memoLine(memo, 1)));
            field(j, "Artikel_Bez_Zeile_2", Value(memoLine(memo, 2)));
            field(j, "Artikel_Bez_Zeile_3", Value(memoLine(memo, 3)));
            field(j, "Artikel_MENGE", Value(double(e.quantity) / 100));
            field(j, "Artikel_GESAMT", Value(double(e.amount) / 100));
        } else {
            // Text, price, discount and tax come from the archived line, so a later change to the
            // article does not alter this list.
            lines->goTo(e.line);
            const std::string text = textOf(lines, "TEXT");
            field(j, "Artikel_Bezeichnung", Value(text));
            field(j, "Artikel_Bez_Zeile_1", Value(memoLine(text, 1)));
            field(j, "Artikel_Bez_Zeile_2", Value(memoLine(text, 2)));
            field(j, "Artikel_Bez_Zeile_3", Value(memoLine(text, 3)));
            field(j, "Artikel_VK", Value(numberOf(lines, "VK")));
            // The quantity is printed as stored, without the change of sign used for the sums. The
            // credit flag goes out as a field of its own, and the form can tell a credit note by
            // it.
            field(j, "Artikel_MENGE", Value(numberOf(lines, "MENGE")));
            field(j, "Artikel_GESAMT", Value(numberOf(lines, "GESAMT")));
            field(j, "Artikel_Rabatt", Value(numberOf(lines, "RABATT")));
            field(j, "Artikel_GUTSCHRIFT", Value(fieldOf(lines, "GUTSCHRIFT").toBool()));
            field(j, "Artikel_MWST", Value(numberOf(lines, "MWST")));
            // A document missing from the archive leaves its fields empty, not those of the row before.
            dbe::WorkArea* doc =
                seekFound(documents, xb::trimBlanks(textOf(lines, "RVERWEIS"))) ? documents : nullptr;
            // The fields are also empty when the document table is not open, because seekFound
            // answers false for a null area.
            field(j, "Rg_Rechnung", Value(doc ? textOf(doc, "RECHNUNG") : std::string()));
            field(j, "Rg_Datum", Value(doc ? dateOf(doc, "DATUM") : xb::Date()));
            field(j, "Rg_RechText", Value(doc ? textOf(doc, "RECHTEXT") : std::string()));
            field(j, "Rg_Bestellung", Value(doc ? textOf(doc, "IBESTELL") : std::string()));
            field(j, "Rg_Bestellung_vom", Value(doc ? dateOf(doc, "IBESTLDAT") : xb::Date()));
            field(j, "Rg_Lieferdatum", Value(doc ? dateOf(doc, "LIEFDATUM") : xb::Date()));
            field(j, "Rg_ProjektNr", Value(doc ? textOf(doc, "PROJEKTNR") : std::string()));
        }
        // An answer other than 0 ends this address and is returned to the caller, ahead of the
        // test for a cancelled print. The price list stops its rows in the same case but does not
        // pass the answer on.
        answer = printListRow(job);
        if (answer != 0)
            break;
        if (def->aborted())
            return zem::kPrAborted;
    }
    return answer;
}

void registerCustomerLists()
{
    xb::registerFunction("WkunArtPrPreis", [](Args) {
        WkunArtPrPreis();
        return Value();
    });
    xb::registerFunction("WkunArtPrPreisControll", [](Args a) {
        WkunArtPrPreisControll(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
    xb::registerFunction("WkunArtPrPreise2Controll", [](Args a) {
        // Callers by name get 0 whatever the rows answered, and also when the first argument is
        // not an output definition. The last argument counts only if it is a logical true.
        if (auto def = zem::ZemOutputDef::of(arg(a, 0)))
            WkunArtPrPreise2Controll(def, arg(a, 1).toStr(), arg(a, 2).toStr(), arg(a, 3).toStr(),
                                     arg(a, 4).isLogical() && arg(a, 4).asBool());
        return Value(0.0);
    });
    xb::registerFunction("WkunArtPrArchiv", [](Args a) {
        WkunArtPrArchiv(arg(a, 0).isLogical() && arg(a, 0).asBool());
        return Value();
    });
    xb::registerFunction("WkunArtPrArchivControll", [](Args a) {
        // The flag is the sixth argument, because the block text passes the form choice object as
        // the fifth. Anything but a logical true gives the itemised list.
        WkunArtPrArchivControll(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 5).isLogical() && arg(a, 5).asBool());
        return Value();
    });
    xb::registerFunction("WkunArtPrArchiv2Controll", [](Args a) {
        auto def = zem::ZemOutputDef::of(arg(a, 0));
        // A date argument that is missing or of another type becomes the empty date, which leaves
        // that side of the range open.
        const auto date = [](const Value& v) { return v.isDate() ? v.asDate() : xb::Date(); };
        if (!def)
            return Value();
        const int answer = WkunArtPrArchiv2Controll(def, arg(a, 1).toStr(), arg(a, 2).toStr(),
                                                    arg(a, 3).isLogical() && arg(a, 3).asBool(), date(arg(a, 4)),
                                                    date(arg(a, 5)), arg(a, 6).toStr());
        return Value(double(answer));
    });
}

}  // namespace w32::lists
