/*
 * Prints lists of addresses, plain, with customer or supplier sales, or with customer prices. The
 * entry functions choose a form group and hand over a print block; the chosen form calls AlAdrFunc
 * through it, which opens the tables, builds the output definition, gives the form its sample
 * values and runs the print. For a list with sales figures the definition carries a row block, so
 * that AlAdrIblock prints the yearly rows of an address. The two share S_first, which is set
 * before the run and cleared after the first address, so that the company's yearly figures are
 * looked up only once.
 */
#include "W32/lists/addresslists.h"

#include "W32/lists/customerlists.h"
#include "W32/lists/listframe.h"
#include "W32/statistics/salesdisplay.h"
#include "W32/statistics/salesfigures.h"
#include "W32/statistics/salesrows.h"
#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/output/formchoice.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/output/outinit.h"
#include "WFUNX/output/printjob.h"
#include "WFUNX/output/recordwalk.h"
#include "WFUNX/output/reportrun.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/codetables.h"
#include "WFUNX/shell/genfname.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"

#include <filesystem>
#include <map>
#include <memory>

namespace w32::lists {

using xb::arg;
using xb::Args;
using zem::OD;
using zem::TB;
namespace dbe = xb::dbe;
namespace st = w32::statistics;

namespace {

constexpr const char* kAddressMask = "2000";
constexpr int kAddressBrowse = 2000;
// The task mask and browse used when the caller passes none of its own; see the type checks in
// AlAdrFunc.
constexpr const char* kTaskMask = "2000TASK";
constexpr int kTaskBrowse = 160;
// Compared as a prefix of the form group's key, so that groups with a suffix count as price lists
// too.
constexpr const char* kPriceGroup = "2000KUNP";
// The upper limit of yearly rows printed for one address.
constexpr int kYears = 10;

// NIL and values of other types count as empty text, so optional arguments can be left out.
std::string text(const Value& v) { return v.isString() ? v.asStr() : std::string(); }
// Only a logical value decides; for anything else, such as an omitted argument, the given default
// holds.
bool flag(const Value& v, bool otherwise) { return v.isLogical() ? v.asBool() : otherwise; }

// The field's value at the current record, or NIL if the area is null, lacks the field (position
// 0) or stands at its end. Callers can therefore ask without checking first.
Value currentField(dbe::WorkArea* wa, const char* name)
{
    const int pos = wa ? wa->fieldPos(name) : 0;
    return pos && !wa->eof() ? wa->fieldGet(pos) : Value();
}

std::string currentText(dbe::WorkArea* wa, const char* name) { return text(currentField(wa, name)); }

int thisYear() { return xb::Date::today().year(); }

// The form choice of an address list whose form prints through AlAdrFunc with the caller's values.
void chooseAddressForm(const std::string& group, const Value& task, const Value& taskMask, const Value& taskBrowse,
                       bool info, const Value& blocks, bool sales, bool supplier)
{
    // The captures are copies, so the block stays valid when it is run after this function has
    // returned. The form supplies the first five arguments of AlAdrFunc, the caller of the list
    // the other seven.
    const Value printBlock(xb::makeBlock(
        [=](Args a) {
            AlAdrFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), task, taskMask, taskBrowse, Value(info),
                      blocks, Value(sales), Value(supplier));
            return Value();
        },
        "{|g, d, f, t, o| AlAdrFunc(g, d, f, t, o, L_Aufgabe, L_TaskMAsk, L_taskTb, L_info, L_ProgBlocks, "
        "L_umsatz, L_lnr)}"));
    zem::PrChooseFormular(Value(group), printBlock, Value(kAddressMask));
}

// The two sales calculations of one address: amounts or quantities of its yearly rows and its all-time
// row, as customer or as supplier ("L" before the kinds).
std::shared_ptr<st::ZemDispUmsatz> salesOf(const std::string& salesAlias, const std::string& addressAlias,
                                          bool quantity, bool supplier)
{
    auto disp = std::make_shared<st::ZemDispUmsatz>();
    auto& d = *disp;
    const std::string lead = supplier ? "L" : "";
    d[st::DU::Menge] = Value(quantity);
    d[st::DU::RefField] = Value(supplier ? "lnr" : "Kunr");
    d[st::DU::Maske] = Value(kAddressMask);
    d[st::DU::Text] = Value(supplier ? "Lieferanten" : "Kunden");
    // The seek and the compare block must get the same prefix: one finds the first sales row, the
    // other decides which rows still belong to the address.
    d[st::DU::Seekblock] = st::salesSeekBlock("", lead);
    d[st::DU::CompareBlock] = st::salesCompareBlock("", lead);
    d[st::DU::UmsatzArr] = Value::array();
    d[st::DU::Datum] = Value(xb::Date::today());
    d[st::DU::Alias] = Value(salesAlias);
    d[st::DU::HAlias] = Value(addressAlias);
    d[st::DU::Einzel] = Value(true);
    d[st::DU::Wait] = Value(false);
    // Only the yearly summary is printed: its totals step, without the monthly table of three years that
    // would cost 36 seeks per object.
    dbe::WorkArea* host = dbe::areaByAlias(addressAlias);
    // The calculation works on record numbers, here the single record the address area stands on,
    // so the area must be positioned before the call. An alias that is not open gives record 0.
    d[st::DU::RecordArr] = Value::array({Value(double(host ? host->recNo() : 0))});
    // The results are written into the same object: AlAdrIblock reads GesamtBetrag, GesamtMenge
    // and TendenzArr from it afterwards.
    st::WuUmsatzGes(Value(xb::ObjectRef(disp)));
    return disp;
}

// The company's amount and quantity of a year (its yearly row; 0 and 0 without one).
std::pair<double, double> companyYear(dbe::WorkArea* sales, int year)
{
    char key[32];
    // The widths must match the index key: two columns of ten characters, two blanks and a
    // four-digit year. For 2024 the second part reads JAHR with six blanks, then two blanks and
    // 2024. With a first part of at most ten characters that makes 26, which fits the buffer with
    // its terminator.
    std::snprintf(key, sizeof key, "%-10s%-10s  %04d", st::kOverallSales, "JAHR", year);
    // The null test comes first, so a sales table that is not open also counts as a year without
    // sales.
    if (!sales || !st::seekSalesRow(*sales, key))
        return {0, 0};
    return {currentField(sales, "UMSATZ").toNum(), currentField(sales, "MENGE").toNum()};
}

// The designer's samples of the sales table, in the order the designer lists them.
void salesSamples(int job)
{
    // AlAdrIblock defines the same names with real figures, so a name added here needs its
    // counterpart there. The samples are numeric because the real values are.
    const Value year{double(thisYear())}, zero{0.0};
    zem::DefLLField(job, "TABELLE_GESAMTFIRMENUMSATZJAHR", year);
    for (const char* name :
         {"TABELLE_GESAMTFIRMENJAHRESUMSATZ_BETRAG", "TABELLE_AKTUELLES_JAHR_Gesamt", "TABELLE_AKTUELLES_JAHR_PROZ",
          "TABELLE_VOR_JAHR_Gesamt", "TABELLE_VOR_JAHR_PROZ", "TABELLE_VOR_VOR_JAHR_Gesamt",
          "TABELLE_VOR_VOR_JAHR_PROZ", "TABELLE_JAHR_VORJAHR_VERGLEICH", "TABELLE_VORJAHR_VORVORJAHR_VERGLEICH",
          "TABELLE_MENGEUMSATZJAHR", "TABELLE_JAHRESUMSATZ_MENGE", "TABELLE_GESAMTFIRMENJAHRESUMSATZ_MENGE"})
        zem::DefLLField(job, name, zero);
    zem::DefLLField(job, "TABELLE_ROW", Value(1.0));
    zem::DefLLField(job, "Gesamt_UMSATZ_BETRAG", Value(220.0));
    zem::DefLLField(job, "Gesamt_UMSATZ_MENGE", zero);
    zem::DefLLField(job, "Gesamt_UMSATZ_PROZ", zero);
    zem::DefLLField(job, "TABELLE_JAHRESUMSATZ_BETRAG", Value(220.0));
    zem::DefLLField(job, "TABELLE_UMSATZJAHR", year);
}

// The designer's samples of the customer prices, from the article the article table opened on.
void priceSamples(int job, dbe::WorkArea* article)
{
    // Without an article area, or with an empty table, the texts are empty and the form still gets
    // all its field names.
    const Value line1(currentText(article, "ARTBEZ1")), line2(currentText(article, "ARTBEZ2")), price(currentField(article, "VK").toNum());
    const std::pair<const char*, Value> samples[] = {
        {"Artikel_Bez_Zeile_1", line1},
        {"Artikel_Bez_Zeile_2", line2},
        {"Artikel_Bez_Zeile_3", Value("Zeile 3")},
        {"Artikel_Bez_Zeile_1_SP", line1},
        {"Artikel_Bez_Zeile_2_SP", line2},
        {"Artikel_Bez_Zeile_3_SP", Value("Zeile 3")},
        {"Artikel", Value(currentText(article, "ARTNR"))},
        {"Artikel_Pos", Value(1.0)},
        {"Artikel_Kunde", Value("Artikel Kunde")},
        {"Artikel_Kunden_VK", price},
        {"Artikel_Bezeichnung", Value(currentText(article, "ARTBEZM"))},
        {"Artikel_Bezeichnung_SP", Value("Fremdsprache")},
        {"Artikel_Kunden_VK_Gruppe", Value(0.0)},
        {"Artikel_Kunden_Preis_Gruppe", Value("1")},
        {"Artikel_VK", price},
        {"Artikel_Rabatt", Value(5.0)},
    };
    for (const auto& [name, value] : samples)
        zem::DefLLField(job, name, value);
}

// The block that names the country of each address printed: empty for a domestic address (the home
// country's code, or none) and for a code the country table does not know. Names are looked up once per run.
Value countryBlock(const ZemOutputDefRef& def)
{
    // The map is shared through a pointer, so copies of the block use the same names and the block
    // can add to it although its captures are constant. It lasts as long as the block.
    auto names = std::make_shared<std::map<std::string, std::string>>();
    return definitionBlock(
        def,
        [names](const ZemOutputDefRef& d) {
            // The alias is read from the definition at each call, because AlAdrFunc may have
            // switched it to the browse's own area.
            dbe::WorkArea* wa = dbe::areaByAlias(xb::trimBlanks(d->get(OD::Alias).toStr()));
            const std::string stored = currentText(wa, "LCODE");
            // Trimmed and in capitals, the code serves as the map's key; the stored text is kept
            // for its width. A three-wide field holding "d" and two blanks gives the key "D",
            // which is padded to three characters again for the search.
            const std::string code = xb::upperUtf8(xb::trimBlanks(stored));
            std::string country;
            if (!code.empty()) {
                // The code at its stored width: a shorter one must not find a longer code that begins with it.
                const auto [it, added] = names->try_emplace(code);
                // Only the first address with a code triggers the search. A code the table does
                // not know keeps its empty name in the map and is not searched for again.
                if (added)
                    it->second = xb::trimBlanks(zem::LandSearch(xb::padR(code, stored.size())));
                country = it->second;
            }
            // A letter's address names no country at home; a list's column names every address's country.
            const std::string name = zem::isDomestic(code) ? std::string() : country;
            const int job = int(d->get(OD::Job).toNum());
            // The name is set both as a field and as a variable, so that table lines and the other
            // parts of a form can use it. Both are set for every address, even when empty, or the
            // country of the address before would remain.
            zem::DefLLField(job, "Land_Bezeichnung", Value(name));
            zem::DefLLVar(job, "Land_Bezeichnung", Value(name));
            zem::DefLLField(job, "Land_Name", Value(country));
            return Value();
        },
        "{|o| L_land := AllTrim(Upper((o:Alias)->LCode)), "
        "L_land := LandZeile(L_land), "
        "DefLLField(o:Job, 'Land_Bezeichnung', L_land), DefLLVar(o:Job, 'Land_Bezeichnung', L_land), "
        "DefLLField(o:Job, 'Land_Name', LandSearch(Upper((o:Alias)->LCode)))}");
}

}  // namespace

// True from the start of a run with sales figures until AlAdrIblock has finished its first
// address. It is returned by reference so that both functions can set it, and there is one flag
// for the whole process, so it serves one run at a time.
bool& S_first()
{
    static bool first = false;
    return first;
}

void AlAdressen(const Value& task, const Value& taskMask, const Value& taskBrowse, const Value& info,
                const Value& blocks, const Value& suffix)
{
    OXA_PROC("ALADRESSEN");
    const bool single = flag(info, false);
    // The group's name is put together from its parts: with info set and the suffix "X" it is
    // "2000_IX", without either plain "2000".
    chooseAddressForm(std::string("2000") + (single ? "_I" : "") + text(suffix), Value(flag(task, false)),
                      taskMask, taskBrowse, single, blocks, false, false);
}

void AlAdressenUms(const Value& task, const Value& taskMask, const Value& taskBrowse, const Value& info,
                   const Value& blocks, const Value& suffix)
{
    OXA_PROC("ALADRESSENUMS");
    // Unlike in AlAdressen, info defaults to true here: without the argument only the address the
    // list stands on is printed.
    chooseAddressForm("2000UMS" + text(suffix), Value(flag(task, false)), taskMask, taskBrowse,
                      flag(info, true), blocks, true, false);
}

void AlAdressenUmsLNR(const Value& task, const Value& taskMask, const Value& taskBrowse, const Value& info,
                      const Value& blocks, const Value& suffix)
{
    OXA_PROC("ALADRESSENUMSLNR");
    // The last flag selects the supplier's side: salesOf then links by the field "lnr" and puts
    // "L" before the row kinds.
    chooseAddressForm("2000LUMS" + text(suffix), Value(flag(task, false)), taskMask, taskBrowse,
                      flag(info, true), blocks, true, true);
}

// Runs one print from opening the tables to restoring the address list. Each early return lies
// before the output job is created, so there is never a job left to close. The fifth argument is
// accepted but not used.
void AlAdrFunc(const Value& group, const Value& designerArg, const Value& projectFile, const Value& title,
               const Value&, const Value& taskArg, const Value& taskMaskArg, const Value& taskBrowseArg,
               const Value& infoArg, const Value& blocks, const Value& salesArg, const Value& supplierArg)
{
    OXA_PROC("ALADRFUNC");
    // Null when the address list is not open. The run then prints from its own address area,
    // without marks or filter, and has no position to restore.
    auto browse = zem::XbpZemBrowse::of(zem::Tbget(Value(double(kAddressBrowse))));
    bool designer = false;
    if (!designerFlag(designerArg, designer))
        return;
    bool task = flag(taskArg, false);
    const Value taskMask = taskMaskArg.isString() ? taskMaskArg : Value(kTaskMask);
    const Value taskBrowse = taskBrowseArg.isNumeric() ? taskBrowseArg : Value(double(kTaskBrowse));
    const bool info = flag(infoArg, false), sales = flag(salesArg, false), supplier = flag(supplierArg, false);
    const bool prices = zem::PrProfileKey(group).starts_with(kPriceGroup);

    // Each table in a work area of its own; one that cannot be opened ends the run with message 1550 and
    // closes what opened before it.
    ListTables tables(0);
    if (!tables.open("Adressen", 0))
        return;
    // The alias must be taken right after each opening, since lastAlias refers to the table opened
    // last.
    const std::string addressAlias = tables.lastAlias();
    if (!tables.open("WkUmsatz", 0))
        return;
    const std::string salesAlias = tables.lastAlias();
    std::string priceAlias, groupAlias, articleAlias;
    // The three price tables are opened only for a price form, so other lists do not fail when one
    // of them cannot be opened.
    if (prices) {
        if (!tables.open("Wartprku", 0, "WaprKunr"))
            return;
        priceAlias = tables.lastAlias();
        if (!tables.open("Wartprgr", 0))
            return;
        groupAlias = tables.lastAlias();
        if (!tables.open("Wartikel", 0, "WaDref", "G"))
            return;
        articleAlias = tables.lastAlias();
    }
    if (task && (!zem::MskGet(taskMask).isObject() || !zem::Tbget(taskBrowse).isObject()))
        task = false;  // the task list is not open: an ordinary list

    auto def = listDefinition(designer, title, addressAlias, projectFile, Value("Adressen"), group);
    def->set(OD::Aufgabe, Value(task));
    def->set(OD::TAskTb, task ? zem::Tbget(taskBrowse) : Value());
    std::error_code ec;
    // The table of foreign-language texts is optional. The file is looked for first, with an error
    // code so that the check throws nothing, and without it the list runs with no language set.
    if (std::filesystem::exists(zem::GenFname("wtxtsp"), ec) && tables.open("Wtxtsp", 0, "Zugriff", nullptr, true)) {
        def->set(OD::Sprache, Value(true));
        def->set(OD::SprachAlias, Value(tables.lastAlias()));
    }
    // The caller's own array: the country block joins it.
    if (blocks.isArray())
        def->set(OD::DefBlock, blocks);

    dbe::WorkArea* addresses = dbe::areaByAlias(addressAlias);
    dbe::WorkArea* listArea = browse ? dbe::areaByAlias(browse->alias()) : nullptr;
    // Record and order of the list are noted before the print, which may change both, and are put
    // back at the end.
    const uint32_t listRecord = listArea ? listArea->recNo() : 0;
    dbe::OrderLayer* listOrders = listArea ? dbe::OrderLayer::of(*listArea) : nullptr;
    const int listOrder = listOrders ? listOrders->focus() : 0;
    if (browse) {
        def->set(OD::MArkArr, copyOfList(browse->m(TB::MArkArrTb)));
        def->set(OD::RootTb, Value(xb::ObjectRef(browse)));
        def->set(OD::Filter, browse->m(TB::Tbrushmore));
        def->set(OD::Window, zem::MskGet(Value(kAddressMask)));
        if (addresses && listArea)
            addresses->goTo(listRecord);
        // Info narrows the run to one address: the marks are emptied and a task list is turned
        // off, overriding what was set above.
        if (info) {
            // The address the list stands on, whatever is marked there.
            def->set(OD::MArkArr, Value::array());
            def->set(OD::Einzel, Value(true));
            // From here on the print works in the browse's own area instead of the one opened
            // above. The row block and the country block read the alias from the definition and so
            // follow the change.
            def->set(OD::Alias, Value(browse->alias()));
            def->set(OD::Aufgabe, Value(false));
        }
    }

    const Value job = zem::PrLLOutinit(def);
    // The blocks take the job number from the definition, so it must be stored there before the
    // print starts.
    def->set(OD::Job, job);
    const int j = int(job.toNum());
    // Only a form of type "L" prints rows and gets the sales row block; other forms do without it.
    const bool list = xb::trimBlanks(def->get(OD::JobArt).toStr()) == "L";
    if (prices) {
        priceSamples(j, dbe::areaByAlias(articleAlias));
        // The block copies the aliases, not area pointers, and the tables stay open until the
        // print is over.
        def->set(OD::IBlock, definitionBlock(
                                 def,
                                 [=](const ZemOutputDefRef& d) {
                                     return Value(double(
                                         WkunArtPrPreise2Controll(d, priceAlias, articleAlias, groupAlias, true)));
                                 },
                                 "{|| WkunArtPrPreise2Controll(oPrint, L_Kalias, L_Aalias, L_Galias, .t.)}"));
    }
    // A single-address form gets the sales fields even when no sales list was asked for.
    if (info || sales) {
        salesSamples(j);
        if (list)
            def->set(OD::IBlock, definitionBlock(
                                     def,
                                     [salesAlias, supplier](const ZemOutputDefRef& d) {
                                         return Value(double(AlAdrIblock(d, salesAlias, supplier)));
                                     },
                                     "{|| AlAdrIblock(oPrint, L_Ualias, L_info, L_lnr)}"));
        // Set anew for each run, because a form that never calls AlAdrIblock leaves the flag
        // standing.
        S_first() = true;
        const bool single = def->get(OD::Defeinzel).toBool() || def->get(OD::Einzel).toBool();
        if (single && browse) {
            // The position is read from the list again instead of using the noted record, as the
            // output's start lies in between.
            if (addresses && listArea)
                addresses->goTo(listArea->recNo());
            if (list) {
                // The area is selected only within this scope. If the alias is not open, no
                // address data is defined.
                zem::InAlias in(xb::trimBlanks(def->get(OD::Alias).toStr()));
                if (in.area())
                    zem::DefLLData(j, false, def->get(OD::Fields), def->get(OD::Type));
            }
        }
    }
    // Samples that make the country names known to the form before it opens; the country block
    // replaces them for each address.
    zem::DefLLField(j, "Land_Bezeichnung", Value("Deutschland"));
    zem::DefLLVar(j, "Land_Bezeichnung", Value("Deutschland"));
    zem::DefLLField(j, "Land_Name", Value("Deutschland"));
    {
        Value defBlocks = def->get(OD::DefBlock);
        if (!defBlocks.isArray()) {
            // A new array is put into the definition before the country block is appended, which
            // relies on array values sharing their items.
            defBlocks = Value::array();
            def->set(OD::DefBlock, defBlocks);
        }
        defBlocks.asArray().items.push_back(countryBlock(def));
    }

    zem::PrLLOutStd(def);
    zem::PrLLClose(def->get(OD::Job));
    // Read after the run, so that the setting the definition ends with is the one kept.
    S_Vorschau() = def->get(OD::Vorschau).toBool();

    // The address list stands where it stood (a print in its own order walks its area).
    if (browse && listArea && dbe::areaByAlias(browse->alias()) == listArea) {
        // The alias was looked up again in the condition above, since the list may have been
        // closed during the print; the noted pointers are used only if it still leads to the same
        // area. The order is restored before the record, so that the browse is refreshed in its
        // old order.
        if (listOrders && listOrders->focus() != listOrder)
            listOrders->setFocus(*listArea, listOrder);
        listArea->goTo(listRecord);
        browse->refreshAll();
    }
    // The tables close last, because the definition and its blocks refer to their aliases until
    // the job is closed.
    tables.close();
}

// Prints the rows of the address the definition's area stands on, one per year up to kYears. The
// result is 0 when all rows went out, otherwise the answer that stopped them. An address without
// yearly figures prints no row and also gives 0.
int AlAdrIblock(const ZemOutputDefRef& def, const std::string& salesAlias, bool supplier)
{
    OXA_PROC("ALADRIBLOCK");
    const Value job = def->get(OD::Job);
    const int j = int(job.toNum());
    const std::string alias = xb::trimBlanks(def->get(OD::Alias).toStr());
    dbe::WorkArea* address = dbe::areaByAlias(alias);
    dbe::WorkArea* sales = dbe::areaByAlias(salesAlias);
    const uint32_t record = address ? address->recNo() : 0;
    {
        // The address fields are defined while its area is selected and before the sales
        // calculations, which may move it.
        zem::InAlias in(alias);
        if (in.area())
            zem::DefLLData(j, true, def->get(OD::Fields), def->get(OD::Type));
    }
    // One calculation yields either amounts or quantities, so two are needed. The record is put
    // back afterwards, because the figures below are taken for the address the area stands on.
    const auto amounts = salesOf(salesAlias, alias, false, supplier);
    const auto quantities = salesOf(salesAlias, alias, true, supplier);
    if (address)
        address->goTo(record);

    const int year = thisYear();
    const Value aliasValue(alias), salesValue(salesAlias), yearKind("J");
    // The offset counts years back from the current one: in 2024, offset 0 asks for 2024, 1 for
    // 2023 and 2 for 2022.
    const auto share = [&](int offset, bool percent) {
        return Value(st::TrevGetUmsatz(aliasValue, salesValue, yearKind, Value(double(offset)), Value(percent)));
    };
    zem::DefLLField(j, "Gesamt_UMSATZ_BETRAG", Value((*amounts)[st::DU::GesamtBetrag].toNum()));
    zem::DefLLField(j, "Gesamt_UMSATZ_MENGE", Value((*amounts)[st::DU::GesamtMenge].toNum()));
    // The row fields are reset first, so that no value of the previous address remains in them.
    zem::DefLLField(j, "TABELLE_JAHRESUMSATZ_BETRAG", Value(0.0));
    zem::DefLLField(j, "TABELLE_UMSATZJAHR", Value(double(year)));
    zem::DefLLField(j, "TABELLE_MENGEUMSATZJAHR", Value(double(year)));
    zem::DefLLField(j, "TABELLE_JAHRESUMSATZ_MENGE", Value(0.0));
    zem::DefLLField(j, "TABELLE_GESAMTFIRMENUMSATZJAHR", Value(double(year)));
    // After the first address the loop no longer sets these two, so they stay 0. A form that adds
    // them up therefore gets the company's figures once and not once per address.
    zem::DefLLField(j, "TABELLE_GESAMTFIRMENJAHRESUMSATZ_BETRAG", Value(0.0));
    zem::DefLLField(j, "TABELLE_GESAMTFIRMENJAHRESUMSATZ_MENGE", Value(0.0));
    zem::DefLLField(j, "TABELLE_AKTUELLES_JAHR_Gesamt", share(0, false));
    zem::DefLLField(j, "TABELLE_AKTUELLES_JAHR_PROZ", share(0, true));
    zem::DefLLField(j, "TABELLE_VOR_JAHR_Gesamt", share(1, false));
    zem::DefLLField(j, "TABELLE_VOR_JAHR_PROZ", share(1, true));
    zem::DefLLField(j, "TABELLE_VOR_VOR_JAHR_Gesamt", share(2, false));
    zem::DefLLField(j, "TABELLE_VOR_VOR_JAHR_PROZ", share(2, true));
    // The last argument is the offset of the later year: 0 compares this year with last year, 1
    // last year with the year before.
    zem::DefLLField(j, "TABELLE_JAHR_VORJAHR_VERGLEICH",
                    Value(st::TrevProzUmsatz(aliasValue, salesValue, Value(0.0))));
    zem::DefLLField(j, "TABELLE_VORJAHR_VORVORJAHR_VERGLEICH",
                    Value(st::TrevProzUmsatz(aliasValue, salesValue, Value(1.0))));
    zem::DefLLField(j, "Gesamt_UMSATZ_PROZ",
                    Value(st::TrevGetUmsatz(aliasValue, salesValue, Value("G"), Value(0.0), Value(true))));
    zem::DefLLField(j, "TABELLE_ROW", Value(1.0));

    const Value amountYears = (*amounts)[st::DU::TendenzArr], quantityYears = (*quantities)[st::DU::TendenzArr];
    // Twelve yearly entries give ten rows, three give three; a result that is no array gives none.
    const size_t n = amountYears.isArray() ? std::min<size_t>(amountYears.arrayLen(), kYears) : 0;
    int answer = 0;
    for (size_t i = 0; i < n; ++i) {
        const Value pair = amountYears[i];
        // The quantities may have fewer entries than the amounts. The missing ones get quantity 0
        // and a year counted back from the current one: in 2024 the third row, i = 2, shows 2022.
        const Value pieces = quantityYears.isArray() && quantityYears.arrayLen() > i ? quantityYears[i] : Value();
        // An entry holds the year as text and then its figure, so the year is converted to a
        // number for the form.
        zem::DefLLField(j, "TABELLE_UMSATZJAHR", Value(xb::xbVal(pair[0].toStr()).toNum()));
        zem::DefLLField(j, "TABELLE_JAHRESUMSATZ_BETRAG", Value(pair[1].toNum()));
        zem::DefLLField(j, "TABELLE_MENGEUMSATZJAHR",
                        Value(pieces.isArray() ? xb::xbVal(pieces[0].toStr()).toNum() : double(year) - double(i)));
        zem::DefLLField(j, "TABELLE_JAHRESUMSATZ_MENGE", Value(pieces.isArray() ? pieces[1].toNum() : 0.0));
        zem::DefLLField(j, "TABELLE_ROW", Value(double(i + 1)));
        if (S_first()) {
            // The company's year is counted back from the current one and not read from the entry,
            // so the entries are taken to run backwards from this year without gaps.
            const int rowYear = year - int(i);
            const auto [amount, quantity] = companyYear(sales, rowYear);
            zem::DefLLField(j, "TABELLE_GESAMTFIRMENUMSATZJAHR", Value(double(rowYear)));
            zem::DefLLField(j, "TABELLE_GESAMTFIRMENJAHRESUMSATZ_BETRAG", Value(amount));
            zem::DefLLField(j, "TABELLE_GESAMTFIRMENJAHRESUMSATZ_MENGE", Value(quantity));
        }
        // All fields of the row must be set by now, as this call prints them. Any answer but 0
        // ends the loop and goes back to the print run.
        answer = printListRow(job);
        if (answer != 0)
            break;
        // Asked after each printed row, so that a cancelled print stops within an address and not
        // only at the next one.
        if (def->aborted()) {
            answer = zem::kPrAborted;
            break;
        }
    }
    // Reached after a broken-off loop as well, so that no later address fills in the company's
    // figures again.
    S_first() = false;
    return answer;
}

// Makes the list functions callable by name with untyped arguments, as the texts of the blocks
// above use them.
void registerAddressLists()
{
    xb::registerFunction("AlAdressen", [](Args a) {
        AlAdressen(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5));
        return Value();
    });
    xb::registerFunction("AlAdressenUms", [](Args a) {
        AlAdressenUms(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5));
        return Value();
    });
    xb::registerFunction("AlAdressenUmsLNR", [](Args a) {
        AlAdressenUmsLNR(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5));
        return Value();
    });
    xb::registerFunction("AlAdrFunc", [](Args a) {
        AlAdrFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6), arg(a, 7), arg(a, 8),
                  arg(a, 9), arg(a, 10), arg(a, 11));
        return Value();
    });
    xb::registerFunction("AlAdrIblock", [](Args a) {
        auto def = zem::ZemOutputDef::of(arg(a, 0));
        // The third argument, L_info in the block's text, is skipped, so the supplier flag is the
        // fourth. If the first argument is no output definition, nothing is printed and the answer
        // is 0.
        return Value(double(def ? AlAdrIblock(def, arg(a, 1).toStr(), flag(arg(a, 3), false)) : 0));
    });
}

}  // namespace w32::lists
