/*
 * Prints article lists through one set-up routine, WlArtFunc, which opens the tables, builds an
 * output definition, declares the names a form can use, runs the print and puts the open list back
 * where it stood. The entry functions compose a form group and give the form choice a print block,
 * which calls WlArtFunc with the chosen form. The beginning of the group, or else the browse
 * number, picks the variant: supplier, sets, price group, period or plain. Blocks stored on the
 * definition then supply what changes from record to record, such as yearly sales, a price or set
 * members. The supplier number travels from its dialog to the run in the shared string S_lnr,
 * which must be set before the supplier list starts.
 */
#include "W32/lists/articlelists.h"

#include "W32/lists/listframe.h"
#include "W32/statistics/salesdisplay.h"
#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/sizing.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/output/formchoice.h"
#include "WFUNX/output/llbinding.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/output/outinit.h"
#include "WFUNX/output/printjob.h"
#include "WFUNX/output/recordwalk.h"
#include "WFUNX/output/reportrun.h"
#include "WFUNX/output/selindex.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/modality.h"
#include "WFUNX/shell/codetables.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"

#include <filesystem>
#include <memory>

namespace w32::lists {

using xb::arg;
using xb::Args;
using zem::OD;
using zem::TB;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
namespace st = w32::statistics;

namespace {

// The browse whose marks, filter and window a print takes over when WlArtFunc is given no browse
// number.
constexpr int kArticleBrowse = 560;
// With kTaskMask, the fallback for a caller that asks for a task print without naming its own
// list.
constexpr int kTaskBrowse = 160;
constexpr const char* kTaskMask = "560TASK";
// As text it also starts the form groups that WlArtikel composes, so changing it would change
// which forms are offered.
constexpr const char* kArticleMask = "560";
// The browse numbers that group a variant's tables (no browse shows them) and their index numbers.
constexpr int kSupplierTables = 5009, kSupplierArticleSlot = 54, kSupplierAddressSlot = 27;
// WlsetArtIFunc finds the set table again by this pair of numbers, so WlArtFunc has to open it
// under the same two.
constexpr int kSetTables = 5002, kSetSlot = 50;
// Doubles as the browse number that selects the period variant in WlArtFunc.
constexpr int kPeriodTables = 5000;
constexpr const char* kSupplierDialog = "560_PRNINVKIP";
// No supplier has the number entered for the stock list per supplier.
constexpr int kUnknownSupplier = 2695;
constexpr int kOkBitmap = 13;
// Shared by the entry field, the check after the dialog and findSupplier, so the three agree on
// what a complete number is.
constexpr int kSupplierDigits = 5;

// Created on first use. While no hook is set the function object is empty, and WlArtLnr tests for
// that before calling it.
SupplierDialogHook& dialogHook()
{
    static SupplierDialogHook h;
    return h;
}

// NIL and other types become an empty string, so an omitted suffix adds nothing to the form group.
std::string text(const Value& v) { return v.isString() ? v.asStr() : std::string(); }

// The first line of a memo as the run time breaks it (79 characters at word boundaries), trimmed.
std::string firstLine(const std::string& memo)
{
    Value args[] = {Value(memo), Value(79.0), Value(1.0)};
    return xb::trimBlanks(xb::callFunction("MEMOLINE", Args(args)).toStr());
}

// The form group as WlArtFunc receives it: upper case, blank-padded or cut to 8.
std::string groupKey(const Value& group) { return zem::PrProfileKey(group); }

// Whether the group begins with the literal (compared over the literal's length).
bool isGroup(const std::string& key, std::string_view literal)
{
    // A prefix test, because the key is blank-padded to 8: "560_LNR" has 7 characters and must
    // still match "560_LNR ".
    return key.size() >= literal.size() && key.compare(0, literal.size(), literal) == 0;
}

// Calls a print engine function by its name and drops the answer, so a failed call goes unreported
// to the caller.
void llJob(const char* name, std::vector<Value> args)
{
    zem::llCall(zem::llRowOf(name), Args(args));
}

// The price-group variant's entries of the print dialog: they write the group and article group the run
// uses.
struct PriceGroupChoice {
    // Ten blanks stand for no choice yet, the same width and start value that printParameter gives
    // the dialog entry.
    std::string priceGroup = std::string(10, ' ');
    std::string articleGroup = std::string(10, ' ');
};

// The element counts from 1, so list 3 is read at index 2. A missing or malformed list gives an
// empty array, and the entry then simply has no choices to offer.
Value appList(int element)
{
    const Value lists = zem::ZemDef().get(zem::ZD::ZemAppArray);
    return lists.isArray() && lists.arrayLen() >= size_t(element) && lists[size_t(element) - 1].isArray()
               ? lists[size_t(element) - 1]
               : Value::array();
}

// Builds one entry row for the print dialog: caption, type, length, start value, setter and list
// of choices. The setter stores the value twice, in the shared choice for the per-record block and
// in the print variable for the form.
Value printParameter(const char* caption, const std::shared_ptr<PriceGroupChoice>& choice, bool price,
                     const ZemOutputDefRef& def, const char* variable, int list)
{
    // The definition will hold this row and the row holds the setter. A strong reference here
    // would close a circle and keep the definition alive for good.
    std::weak_ptr<zem::ZemOutputDef> weak = def;
    // The variable name is captured as a bare pointer, which works because both callers pass
    // string literals. A name built at run time would have to be copied into the block.
    const Value setter(xb::makeBlock(
        [choice, price, weak, variable](Args a) {
            const std::string v = arg(a, 0).toStr();
            (price ? choice->priceGroup : choice->articleGroup) = v;
            if (auto d = weak.lock())
                zem::DefLLVar(int(d->get(OD::Job).toNum()), variable, Value(v));
            return Value();
        },
        price ? "{|v| L_Pgruppe := v, DefLLVar(o:Job, 'Preiliste', v)}"
              : "{|v| L_Agruppe := v, DefLLVar(o:Job, 'Artikelgruppe', v)}"));
    return Value::array({Value(caption), Value("C"), Value(10.0), Value(std::string(10, ' ')), setter, appList(list)});
}

// The supplier the stock list is for: its identity, name and addition; found false when no supplier has
// the number (all five digits).
struct Supplier {
    bool found = false;
    std::string ref, name, addition;
};

// Looks a supplier up by number in the address table's current order. The key is the letter J and
// the number, so "12345" is sought as "J12345"; the caller must have opened the table with the
// order Adrflagl, as both callers do.
Supplier findSupplier(const std::string& addressAlias, const std::string& number)
{
    Supplier s;
    dbe::WorkArea* wa = dbe::areaByAlias(addressAlias);
    // A short number is refused before the seek, since a partial key such as "J12" can match the
    // first longer key that begins with it.
    if (!wa || number.size() != size_t(kSupplierDigits))
        return s;
    // The strings are copied out, so the result stays valid after the address table moves or
    // closes.
    if (wa->seek(Value("J" + number)) && wa->found()) {
        s.found = true;
        s.ref = textOf(wa, "DATAREFNR");
        s.name = xb::trimBlanks(textOf(wa, "NAME"));
        s.addition = xb::trimBlanks(textOf(wa, "ZUSATZ"));
    }
    return s;
}

// The empty string is ruled out by itself, because the search finds no wrong character in it and
// would let it pass.
bool allDigits(const std::string& s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// The ten yearly chart rows, then the totals, of the current article.
void chartRows(const ZemOutputDefRef& def, int job, const Value& trend)
{
    // JobArt may carry blanks, hence the trim. A job of kind "L" gets a second declaration of the
    // same row, with the value 2.
    const bool list = xb::trimBlanks(def->get(OD::JobArt).toStr()) == "L";
    // A trend that is not an array gives no rows, and a row with fewer than two elements is passed
    // over instead of being read beyond its end.
    for (const Value& row : trend.isArray() ? trend.asArray().items : std::vector<Value>{}) {
        if (!row.isArray() || row.arrayLen() < 2)
            continue;
        // Both chart fields must be set before the row is declared, because the declaration takes
        // their current values. A row of 2004 and 1500 gives the year as the text "2004" and the
        // sales as the number 1500.
        zem::DefLLChartField(job, "Chart_JahresUmsatz", row[1]);
        zem::DefLLChartField(job, "Chart_JahresZahl", Value(row[0].toStr()));
        llJob("LlPrintDeclareChartRow", {Value(double(job)), Value(1.0)});
        if (list)
            llJob("LlPrintDeclareChartRow", {Value(double(job)), Value(2.0)});
    }
}

// The statistics parameter object of the info sheet; a print run refills one for every record.
std::shared_ptr<st::ZemDispUmsatz> infoSheetFigures(const std::string& salesAlias)
{
    // What is set here holds for the whole run; infoSheetBlock adds the article's alias and record
    // number before it calculates.
    auto disp = std::make_shared<st::ZemDispUmsatz>();
    auto& d = *disp;
    d[st::DU::Menge] = Value(false);
    d[st::DU::RefField] = Value("Artnr");
    d[st::DU::Maske] = Value(kArticleMask);
    d[st::DU::Text] = Value("Kunden");
    d[st::DU::Seekblock] = st::salesSeekBlock("");
    d[st::DU::CompareBlock] = st::salesCompareBlock("");
    d[st::DU::UmsatzArr] = Value::array();
    d[st::DU::Datum] = Value(xb::Date::today());
    d[st::DU::Alias] = Value(salesAlias);
    d[st::DU::Einzel] = Value(true);
    // The print shows its own progress: a wait pointer per record only walked the article mask's controls.
    d[st::DU::Wait] = Value(false);
    return disp;
}

// Fills the sheet for the article the definition's alias stands on: it calculates the figures,
// declares the chart rows, then the article's data and totals. It returns true whatever the
// figures are.
bool infoSheetBlock(const ZemOutputDefRef& def, const std::shared_ptr<st::ZemDispUmsatz>& figures)
{
    OXA_PROC("WLARTIBLOCK");
    auto& d = *figures;
    const int job = int(def->get(OD::Job).toNum());
    const std::string alias = def->get(OD::Alias).toStr();
    dbe::WorkArea* article = dbe::areaByAlias(alias);
    // Only the yearly rows and the totals: the sheet prints no monthly figures, so the monthly table of
    // the sales display (three years of month seeks per article) is left out.
    d[st::DU::HAlias] = Value(alias);
    // The calculation takes a list of record numbers; here it holds the current article alone, or
    // 0 when its area is not open.
    d[st::DU::RecordArr] = Value::array({Value(double(article ? article->recNo() : 0))});
    st::WuUmsatzGes(Value(xb::ObjectRef(figures)));

    // This reads the yearly rows that the calculation above has just left in the object, so it
    // cannot come earlier.
    chartRows(def, job, d[st::DU::TendenzArr]);
    const Value total = Value(d[st::DU::GesamtBetrag].toNum()), quantity = Value(d[st::DU::GesamtMenge].toNum());
    {
        // DefLLData is given no alias and works on the current area, so the article's area has to
        // be selected around the call. The inner scope ends that selection again.
        zem::InAlias in(alias);
        if (in.area())
            zem::DefLLData(job, true, def->get(OD::Fields), def->get(OD::Type));
    }
    // Article data and totals are declared twice, here as fields and below as variables, so a form
    // can place them inside or outside its table.
    zem::DefLLField(job, "Gesamt_UMSATZ_BETRAG", total);
    zem::DefLLField(job, "Gesamt_UMSATZ_MENGE", quantity);
    {
        zem::InAlias in(alias);
        if (in.area())
            zem::DefLLData(job, false, def->get(OD::Fields), def->get(OD::Type));
    }
    zem::DefLLVar(job, "Gesamt_UMSATZ_BETRAG", total);
    zem::DefLLVar(job, "Gesamt_UMSATZ_MENGE", quantity);
    return true;
}

}  // namespace

// The supplier number shared by the dialog and the run. It outlives both: WlArtLnr clears it when
// its dialog opens and sets it after the check, and the supplier variant of WlArtFunc reads it.
std::string& S_lnr()
{
    static std::string lnr;
    return lnr;
}

// Hands back the hook that was set before, so a caller can restore it afterwards.
SupplierDialogHook setSupplierDialogHook(SupplierDialogHook hook) { return std::exchange(dialogHook(), std::move(hook)); }

namespace {

// The form choice of an article list whose print block runs WlArtFunc with the caller's values.
void chooseArticleForm(const std::string& group, const Value& task, const Value& taskMask, const Value& taskBrowse,
                       const Value& info, const Value& blocks, const Value& endBlock)
{
    // The values are captured by copy, so the block does not depend on the caller's references
    // still being alive when a form is chosen.
    const Value printBlock(xb::makeBlock(
        [=](Args a) {
            // The form choice supplies the first five arguments. The browse number is fixed at
            // 560, so the lists started this way do not reach the period variant, which needs
            // 5000.
            WlArtFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), Value(double(kArticleBrowse)), task,
                      taskMask, taskBrowse, info, blocks, endBlock);
            return Value();
        },
        "{|g, d, f, t, o| WlArtFunc(g, d, f, t, o, 560, L_Aufgabe, L_TaskMAsk, L_taskTb, L_info, L_ProgBlocks, "
        "L_Endblock)}"));
    zem::PrChooseFormular(Value(group), printBlock, Value(kArticleMask));
}

}  // namespace

// Composes the form group and opens the form choice; the printing itself happens in WlArtFunc once
// a form is chosen. Only a logical true in info asks for the info sheet, so NIL means the ordinary
// list.
void WlArtikel(const Value& task, const Value& taskMask, const Value& taskBrowse, const Value& info,
               const Value& blocks, const Value& suffix, const Value& endBlock)
{
    OXA_PROC("WLARTIKEL");
    // With info false and the suffix "_LNR" this gives "560_LNR", the group that selects the
    // supplier variant; with info true and no suffix it gives "560_I".
    std::string group = std::string(kArticleMask) + (info.isLogical() && info.asBool() ? "_I" : "") + text(suffix);
    // Cut to 8 because the form group is a key of that width; WlArtFunc compares it in the same
    // width.
    chooseArticleForm(group.substr(0, 8), task, taskMask, taskBrowse, info, blocks, endBlock);
}

// Takes the same arguments as WlArtikel, but the form group is fixed, so the suffix is left
// unnamed and has no effect.
void WlArtGrp(const Value& task, const Value& taskMask, const Value& taskBrowse, const Value& info,
              const Value& blocks, const Value&, const Value& endBlock)
{
    OXA_PROC("WLARTGRP");
    chooseArticleForm("560_PGRP", task, taskMask, taskBrowse, info, blocks, endBlock);
}

// Runs one print from opening the tables to closing them. The order is binding: the tables give
// the alias for the definition, the definition gives the job, and the job must exist before names
// are declared. PrLLOutStd comes last because it uses the blocks and values set up before it.
void WlArtFunc(const Value& groupArg, const Value& designerArg, const Value& projectFile, const Value& title,
               const Value& formChoice, const Value& browseArg, const Value& taskArg, const Value& taskMaskArg,
               const Value& taskBrowseArg, const Value& infoArg, const Value& blocks, const Value& endBlock)
{
    OXA_PROC("WLARTFUNC");
    bool designer = false;
    // This test stands before the first open, so leaving here has nothing to undo.
    if (!designerFlag(designerArg, designer))
        return;
    // Arguments that are NIL or of another type fall back to defaults, so a caller can leave out
    // whatever it does not need.
    const int browseNumber = browseArg.isNumeric() ? int(browseArg.asNum()) : kArticleBrowse;
    bool task = taskArg.isLogical() && taskArg.asBool();
    const std::string taskMask = taskMaskArg.isString() ? taskMaskArg.asStr() : std::string(kTaskMask);
    const Value taskBrowseNumber = taskBrowseArg.isNumeric() ? taskBrowseArg : Value(double(kTaskBrowse));
    const bool info = infoArg.isLogical() && infoArg.asBool();
    const std::string group = groupKey(groupArg);

    // The article table and the statistics; the price list, set or supplier tables of the variant.
    // A table that cannot be opened ends the run with message 1550, closing what opened before it.
    ListTables tables(0);
    if (!tables.open("Wartikel", 0, nullptr, "G"))
        return;
    // Read at once, because lastAlias speaks of the latest open and the next table would replace
    // the answer.
    const std::string alias = tables.lastAlias();
    if (!tables.open("WKumsatz", 0))
        return;
    const std::string salesAlias = tables.lastAlias();

    // The browse may be missing. The print then runs without marks, filter or window from a list,
    // and there is no position to restore.
    auto browse = zem::XbpZemBrowse::of(zem::Tbget(Value(double(browseNumber))));
    // The list's place: a print in the list's current order walks the list's own area.
    dbe::WorkArea* listArea = browse ? dbe::areaByAlias(browse->alias()) : nullptr;
    const uint32_t listRecord = listArea ? listArea->recNo() : 0;
    dbe::OrderLayer* listOrders = listArea ? dbe::OrderLayer::of(*listArea) : nullptr;
    // Order and record are noted before the print can move the area, and both are put back after
    // it.
    const int listOrder = listOrders ? listOrders->focus() : 0;
    if (task && (!zem::MskGet(Value(taskMask)).isObject() || !zem::Tbget(taskBrowseNumber).isObject()))
        task = false;  // the task list is not open: an ordinary list

    // The group is tested before the browse number, so a group beginning "560_LNR" is a supplier
    // list even when the browse number is 5000.
    enum class Variant { Plain, Supplier, Sets, PriceGroup, Period } variant = Variant::Plain;
    if (isGroup(group, "560_LNR"))
        variant = Variant::Supplier;
    else if (isGroup(group, "560_PSET"))
        variant = Variant::Sets;
    else if (isGroup(group, "560_PGRP"))
        variant = Variant::PriceGroup;
    else if (browseNumber == kPeriodTables)
        variant = Variant::Period;

    // Supplier, set and period tables are opened under a browse number of their own, by which
    // other code can find them. The price table has no such number and is reached through the
    // alias kept below.
    const int variantBrowse = variant == Variant::Supplier ? kSupplierTables
                              : variant == Variant::Sets   ? kSetTables
                              : variant == Variant::Period ? kPeriodTables
                                                           : 0;
    ListTables variantTables(variantBrowse);
    Supplier supplier;
    std::string priceAlias;
    switch (variant) {
    case Variant::Supplier:
        if (!variantTables.open("WArtlief", kSupplierArticleSlot, "WalAnLn") ||
            !variantTables.open("Adressen", kSupplierAddressSlot, "Adrflagl"))
            return;
        // A number that names no supplier would list the articles of whichever supplier comes first.
        supplier = findSupplier(variantTables.alias(kSupplierAddressSlot), S_lnr());
        if (!supplier.found) {
            zem::Mess(Value(double(kUnknownSupplier)), Value(S_lnr()));
            return;
        }
        break;
    case Variant::Sets:
        if (!variantTables.open("Wartsets", kSetSlot))
            return;
        break;
    case Variant::PriceGroup:
        if (!variantTables.open("Wartprgr", 0))
            return;
        // Kept for the per-record block, which hands it to WlArtGrpIfunc.
        priceAlias = variantTables.lastAlias();
        break;
    case Variant::Period:
        if (!variantTables.open("WKumsatz", 26) || !variantTables.open("Pkosten", 14) ||
            !variantTables.open("Bemust", kSetTables))
            return;
        break;
    case Variant::Plain:
        break;
    }

    auto def = listDefinition(designer, title, alias, projectFile, Value("Wartikel"), groupArg);
    if (blocks.isArray())
        def->set(OD::DefBlock, blocks);
    // The language texts, when the client has the table.
    std::string languageAlias;
    // The file is looked for first, so a client without it is not treated as an error. If it is
    // absent or does not open, the alias stays empty and no language blocks are set further down.
    if (std::filesystem::exists(zem::GenFname("wtxtsp")) && tables.open("WTxtSp", 0, "Zugriff", nullptr, true)) {
        languageAlias = tables.lastAlias();
        def->set(OD::Sprache, Value(true));
    }
    def->set(OD::Aufgabe, Value(task));
    def->set(OD::TAskTb, task ? zem::Tbget(taskBrowseNumber) : Value());
    if (browse) {
        // The run works with a copy of the marks, which keeps its own list apart from the one the
        // browse goes on using.
        def->set(OD::MArkArr, copyOfList(browse->m(TB::MArkArrTb)));
        def->set(OD::RootTb, Value(xb::ObjectRef(browse)));
        def->set(OD::Filter, browse->m(TB::Tbrushmore));
        def->set(OD::Window, browse->m(TB::DialogObj));
        if (info) {
            // The info sheet prints the article the list stands on, or its marks, from the list's own area.
            if (def->get(OD::MArkArr).arrayLen() == 0)
                def->set(OD::Einzel, Value(true));
            // The info sheet, picture and language blocks read the alias from the definition when
            // they run, so they follow this change to the list's area.
            def->set(OD::Alias, Value(browse->alias()));
            // A stored task selection would name other records than the ones the list stands on,
            // so it is switched off for the sheet.
            def->set(OD::Aufgabe, Value(false));
        }
    }

    const Value job = zem::PrLLOutinit(def);
    // Stored on the definition because the per-record blocks fetch the job number from there.
    def->set(OD::Job, job);
    const int j = int(job.toNum());
    if (info) {
        // Start values that make the names and their types known before the first record: sales as
        // numbers, year and month as text. The monthly names are declared although the sheet fills
        // none of them, so a form that mentions them still finds them.
        zem::DefLLChartField(j, "Chart_JahresUmsatz", Value(0.0));
        zem::DefLLChartField(j, "Chart_MonatsUmsatz", Value(0.0));
        zem::DefLLChartField(j, "Chart_JahresZahl", Value("2004"));
        zem::DefLLChartField(j, "Chart_MonatsZahl", Value("12"));
        for (const char* name : {"Gesamt_UMSATZ_BETRAG", "Gesamt_UMSATZ_MENGE"})
            zem::DefLLField(j, name, Value(0.0));
        for (const char* name : {"Gesamt_UMSATZ_BETRAG", "Gesamt_UMSATZ_MENGE"})
            zem::DefLLVar(j, name, Value(0.0));
        // One statistics object for the run, refilled for every record.
        auto figures = infoSheetFigures(salesAlias);
        // The block shares ownership of the statistics object, which therefore lives as long as
        // the definition keeps the block.
        def->set(OD::SyncFunc, definitionBlock(
                                   def, [figures](const ZemOutputDefRef& d) { return Value(infoSheetBlock(d, figures)); },
                                   "{|| WlArtIblock(oPrint, L_Ualias, L_Info)}"));
    }

    // Shared by the dialog's setters and the per-record block, so a group entered in the dialog is
    // the one used for the price lookup.
    auto priceChoice = std::make_shared<PriceGroupChoice>();
    switch (variant) {
    case Variant::Supplier: {
        zem::DefLLVar(j, "Lieferanten_Name", Value(supplier.name));
        zem::DefLLVar(j, "Lieferanten_Zusatz", Value(supplier.addition));
        const std::string lines = variantTables.alias(kSupplierArticleSlot);
        const std::string ref = supplier.ref;
        // Tells for the current article whether the chosen supplier has a line for it. The key
        // joins the article's identity and the supplier's, and a hit also leaves the line table on
        // that row, where its values can be read. A missing table answers false.
        def->set(OD::SyncFunc, definitionBlock(
                                   def,
                                   [lines, ref](const ZemOutputDefRef& d) {
                                       dbe::WorkArea* article = dbe::areaByAlias(d->get(OD::Alias).toStr());
                                       dbe::WorkArea* wa = dbe::areaByAlias(lines);
                                       return Value(wa && wa->seek(Value(textOf(article, "DATAREFNR") + ref)) &&
                                                    wa->found());
                                   },
                                   "{|| (L_LAlias)->(DbSeek((L_alias)->DataRefNr + L_LnrRef))}"));
        break;
    }
    case Variant::Sets:
        // Sample values that declare the names and types of the set fields. WlsetArtIFunc replaces
        // them for the sets it prints.
        zem::DefLLField(j, "SET_Artikel", Value("123345"));
        zem::DefLLField(j, "SET_Artikel_Pos", Value(1.0));
        zem::DefLLField(j, "SET_Artikel_Bez", Value("123345 Text"));
        zem::DefLLField(j, "SET_Artikel_Bez_Zeile_1", Value("Zeile 1 Text"));
        zem::DefLLField(j, "SET_Artikel_Intern", Value("Intern"));
        zem::DefLLField(j, "SET_Artikel_Menge", Value(1.0));
        zem::DefLLField(j, "SET_Artikel_EK", Value(2.121));
        zem::DefLLField(j, "Artikel_Bez_Zeile_1", Value("Zeile 1 Text"));
        zem::DefLLField(j, "SET_Artikel_Counter", Value(1.0));
        // The block passes on the answer of WlsetArtIFunc as a number; 0 means that nothing cut
        // the rows short.
        def->set(OD::IBlock, definitionBlock(
                                 def, [](const ZemOutputDefRef& d) { return Value(double(WlsetArtIFunc(d))); },
                                 "{|| WlsetArtIFunc(oPrint)}"));
        break;
    case Variant::PriceGroup:
        zem::DefLLField(j, "Preisliste_VK", Value(10.23));
        zem::DefLLVar(j, "Preiliste", Value("2"));
        zem::DefLLVar(j, "Artikelgruppe", Value("02"));
        zem::DefLLField(j, "Artikel_Bez_Zeile_1", Value("Zeile 1 Text"));
        // The price group is read from the shared choice when the block runs, not now, because the
        // user enters it only after this set-up.
        def->set(OD::Deffunc, definitionBlock(
                                  def,
                                  [priceAlias, priceChoice](const ZemOutputDefRef& d) {
                                      WlArtGrpIfunc(d, priceAlias, priceChoice->priceGroup);
                                      return Value();
                                  },
                                  "{|| WlArtGrpIfunc(oPrint, L_Palias, PadR(Upper(L_Pgruppe), 10))}"));
        def->set(OD::SelectUserVorgabe,
                 Value::array({printParameter("Preisgruppe", priceChoice, true, def, "Preiliste", 3),
                               printParameter("Artikelgruppe", priceChoice, false, def, "Artikelgruppe", 1)}));
        break;
    case Variant::Period: {
        xb::Date from, to;
        const Value chosen = zem::PrChooseSelIndex(Value("Wartikel"), Value(alias), groupArg, title, formChoice);
        // The second element of the answer holds the selection rows, the first for the start and
        // the second for the end of the period. If there is no such element, both dates stay
        // empty.
        if (chosen.isArray() && chosen.arrayLen() >= 2 && chosen[1].isArray()) {
            const Value rowsChosen = chosen[1];
            auto dateOf = [&](size_t i) {
                const Value row = rowsChosen.arrayLen() > i ? rowsChosen[i] : Value();
                // The date is the text in the fifth element of a row. A missing or shorter row
                // counts as no entry and gives an empty date.
                return row.isArray() && row.arrayLen() >= 5 ? xb::ctod(xb::upperUtf8(row[4].toStr())) : xb::Date();
            };
            from = dateOf(0);
            to = dateOf(1);
            // An open start becomes 1 January 1990 and an open end becomes today, so entering just
            // one of the two dates still gives a closed period.
            if (from.empty())
                from = xb::Date::fromYmd(1990, 1, 1);
            if (to.empty())
                to = xb::Date::today();
        }
        for (const char* name :
             {"Umsatz_Menge", "Umsatz_Retouren", "Umsatz_HOC", "Umsatz_PressMengen", "Umsatz_GemaMengen"})
            zem::DefLLField(j, name, Value(0.0));
        // Captured by copy as a whole array, so both dates stay with the block after this case has
        // ended.
        const Value period[] = {Value(from), Value(to)};
        def->set(OD::IBlock,
                 definitionBlock(
                     def,
                     [alias, period](const ZemOutputDefRef& d) {
                         Value args[] = {Value(xb::ObjectRef(d)), Value(alias), Value(double(kPeriodTables)), period[0],
                                         period[1]};
                         // The per-record routine of the period is empty: it prints nothing.
                         if (xb::findFunction("WLARTPRGEMAIFUNC"))
                             xb::callFunction("WLARTPRGEMAIFUNC", Args(args));
                         return Value(0.0);
                     },
                     "{|| WLARTPRGEMAIFUNC(oPrint, L_alias, L_TbNr, L_von, L_bis)}"));
        def->set(OD::selectArrVorgabe, Value::array());
        break;
    }
    case Variant::Plain:
        break;
    }

    // The article's picture, when the table names one: a drawing below the data folder's "grafik".
    dbe::WorkArea* articles = dbe::areaByAlias(alias);
    // A position of 0 means the table has no such field; the picture variable and its block are
    // then left out altogether.
    if (articles && articles->fieldPos("GFNAME") > 0) {
        // Declares the picture variable before the first record is read; the block below replaces
        // the path for the article being printed.
        zem::DefLLDrawVar(j, "ARTIKELBILD", zem::GenFname("dummy.jpg", Value("D\\grafik"), Value(" ")));
        def->set(OD::DrawingBlock,
                 definitionBlock(
                     def,
                     [](const ZemOutputDefRef& d) {
                         dbe::WorkArea* wa = dbe::areaByAlias(d->get(OD::Alias).toStr());
                         const std::string name = xb::trimBlanks(textOf(wa, "GFNAME"));
                         // A name that would leave the picture folder shows no picture.
                         const std::string path =
                             name.empty() || zem::climbsOut(name) || name.find_first_of("/\\") != std::string::npos
                                 ? std::string()
                                 : zem::GenFname(name + ".jpg", Value("D\\grafik"), Value(" "));
                         // The variable is set even when the path is empty. Without that, an
                         // article with no picture would show the one of the article before it.
                         zem::DefLLDrawVar(int(d->get(OD::Job).toNum()), "ARTIKELBILD", path);
                         return Value();
                     },
                     "{|o| DefLLDrawVar(o:Job, 'ARTIKELBILD', 'data\\grafik\\' + AllTrim(Gfname) + '.jpg')}"));
    }
    if (!languageAlias.empty()) {
        // Used by both blocks below. The article and the language code are read when a block runs,
        // so the text follows the current record and the language set on the definition by then.
        const auto languageText = [languageAlias](const ZemOutputDefRef& d) {
            dbe::WorkArea* wa = dbe::areaByAlias(d->get(OD::Alias).toStr());
            return zem::GetSprache(textOf(wa, "DATAREFNR"), "T", Value(languageAlias), d->get(OD::SprachCode).toStr());
        };
        // Two blocks with the same text: the first declares it as a field, the second as a
        // variable.
        def->set(OD::SprachBlocks,
                 Value::array({definitionBlock(
                                   def,
                                   [languageText](const ZemOutputDefRef& d) {
                                       zem::DefLLField(int(d->get(OD::Job).toNum()), "Sprache_Artikel_Bezeichnung",
                                                       Value(languageText(d)));
                                       return Value();
                                   },
                                   "{|o| DefLLField(o:Job, 'Sprache_Artikel_Bezeichnung', GetSprache(...))}"),
                               definitionBlock(
                                   def,
                                   [languageText](const ZemOutputDefRef& d) {
                                       zem::DefLLVar(int(d->get(OD::Job).toNum()), "Sprache_Artikel_Bezeichnung",
                                                     Value(languageText(d)));
                                       return Value();
                                   },
                                   "{|o| DefLLVar(o:Job, 'Sprache_Artikel_Bezeichnung', GetSprache(...))}")}));
    }

    zem::PrLLOutStd(def);
    zem::PrLLClose(def->get(OD::Job));
    // Read after the job is closed, which works because the setting is kept on the definition and
    // not in the job.
    S_Vorschau() = def->get(OD::Vorschau).toBool();

    // The variant's tables have served only the per-record blocks, and the print that calls those
    // is over.
    variantTables.close();
    if (browse) {
        // The alias is looked up afresh and compared with the area noted at the start. If the list
        // was closed or reopened meanwhile, the old pointer must not be used and there is no place
        // to return to.
        if (dbe::WorkArea* wa = dbe::areaByAlias(browse->alias()); wa && wa == listArea) {
            // The order goes back before the record, so that goTo has the last word on where the
            // list stands.
            if (listOrders && listOrders->focus() != listOrder)
                listOrders->setFocus(*wa, listOrder);
            wa->goTo(listRecord);
        }
        browse->refreshAll();
    }
    tables.close();
    // Runs last, when the tables are closed, and receives the form choice. WlArtLnr uses this to
    // close that window.
    if (endBlock.isBlock())
        xb::evalBlockWith(endBlock, formChoice);
}

// Declares the price of the current article in one price group, along with the first line of its
// description. It needs the article table on the record to print and the price table in an order
// that begins with article identity and group.
void WlArtGrpIfunc(const ZemOutputDefRef& def, const std::string& priceAlias, const std::string& group)
{
    const int job = int(def->get(OD::Job).toNum());
    dbe::WorkArea* article = dbe::areaByAlias(def->get(OD::Alias).toStr());
    // Set to 0 first, so an article without a price in this group prints 0 and not the price of
    // the article before it.
    zem::DefLLField(job, "Preisliste_VK", Value(0.0));
    zem::DefLLField(job, "Artikel_Bez_Zeile_1", Value(firstLine(textOf(article, "ARTBEZM"))));
    dbe::WorkArea* prices = dbe::areaByAlias(priceAlias);
    if (!prices || !article)
        return;
    // The key is the article's identity and the group at the table's own group width.
    const int groupPos = prices->fieldPos("GRUPPE");
    // Falls back to 10, the width of the dialog entry, when the table has no such field.
    const size_t width = groupPos ? size_t(prices->field(groupPos).len) : 10;
    // Key parts must have the exact width of the field: "a1" becomes "A1" and eight blanks at
    // width 10, or "A1" and two blanks at width 4. A longer group is cut.
    const std::string key = xb::padR(xb::upperUtf8(xb::trimBlanks(group)), width).substr(0, width);
    if (prices->seek(Value(textOf(article, "DATAREFNR") + key)) && prices->found())
        zem::DefLLField(job, "Preisliste_VK", fieldOf(prices, "VK"));
}

// Builds a new statistics object for the one call, whereas a run of WlArtFunc keeps a single
// object for its records.
bool WlArtIblock(const ZemOutputDefRef& def, const std::string& salesAlias)
{
    return infoSheetBlock(def, infoSheetFigures(salesAlias));
}

// Task is false and the other values are NIL, so WlArtFunc uses its own defaults and prints an
// ordinary set list.
void WlArtset()
{
    OXA_PROC("WLARTSET");
    chooseArticleForm("560_PSET", Value(false), Value(), Value(), Value(), Value(), Value());
}

// Prints one row for each member found of the set the article table stands on. Set and members
// live in the same article table, so the function moves that table from member to member and
// afterwards restores its order and record. It returns 0, the answer that ended the rows, or
// kPrAborted.
int WlsetArtIFunc(const ZemOutputDefRef& def)
{
    OXA_PROC("WLSETARTIFUNC");
    const Value job = def->get(OD::Job);
    const int j = int(job.toNum());
    const std::string alias = def->get(OD::Alias).toStr();
    dbe::WorkArea* article = dbe::areaByAlias(alias);
    // Found by number and not by alias, so it depends on WlArtFunc having opened the table under
    // this pair. If it is not open, nothing is printed.
    dbe::WorkArea* sets = dbe::areaByAlias(zem::MskAliasget(Value(double(kSetTables)), Value(double(kSetSlot))).toStr());
    if (!article || !sets)
        return 0;
    // Record, key and description are taken now, because the first member seek moves the article
    // table away from the set.
    const uint32_t record = article->recNo();
    const std::string setKey = textOf(article, "DATAREFNR");
    const std::string setLine = firstLine(textOf(article, "ARTBEZM"));
    dbe::OrderLayer* order = dbe::OrderLayer::of(*article);
    const int previousOrder = order ? order->focus() : 0;
    int result = 0;
    if (sets->seek(Value(setKey)) && sets->found()) {
        // Members are referred to by article identity, so the seek in the loop needs the order on
        // that identity instead of the one the list is printed in.
        if (order)
            order->setFocus(*article, order->orderByName("WaDref"));
        {
            zem::InAlias in(alias);
            // Returns to the set's own record before its data are declared, so that those fields
            // describe the set and not a member.
            article->goTo(record);
            zem::DefLLData(j, true, def->get(OD::Fields), def->get(OD::Type));
        }
        zem::DefLLField(j, "Artikel_Bez_Zeile_1", Value(setLine));
        int counter = 0;
        // Relies on the members of a set standing together in the current order: the walk starts
        // at the first hit and stops at the first row with another key.
        for (; !sets->eof() && textOf(sets, "DATAREFNRR") == setKey; sets->skip(1)) {
            // Counted before the member is looked up. If the second of three members has no
            // article, the printed rows carry the numbers 1 and 3.
            zem::DefLLField(j, "SET_Artikel_Counter", Value(double(++counter)));
            if (!(article->seek(fieldOf(sets, "DATAREFNRA")) && article->found()))
                continue;  // a member no article holds prints no row; the counter still counts it
            const std::string memo = textOf(article, "ARTBEZM");
            zem::DefLLField(j, "SET_Artikel", Value(xb::trimBlanks(textOf(article, "ARTNR"))));
            zem::DefLLField(j, "SET_Artikel_Pos", Value(fieldOf(sets, "POSITION").toNum()));
            zem::DefLLField(j, "SET_Artikel_Bez", Value(memo));
            zem::DefLLField(j, "SET_Artikel_Bez_Zeile_1", Value(firstLine(memo)));
            zem::DefLLField(j, "SET_Artikel_Intern", Value(textOf(sets, "INTERN")));
            zem::DefLLField(j, "SET_Artikel_Menge", Value(fieldOf(sets, "MENGE").toNum()));
            zem::DefLLField(j, "SET_Artikel_EK", Value(fieldOf(article, "EK").toNum()));
            // An answer other than 0 ends the rows of this set and becomes the result.
            result = printListRow(job);
            if (result != 0)
                break;
        }
    }
    // Done on each way out from here, also after a break or when the set has no members, because
    // the outer walk over the articles goes on from this order and record.
    if (order)
        order->setFocus(*article, previousOrder);
    article->goTo(record);
    // An abort noted on the definition outranks the answer of the last row.
    return def->aborted() ? zem::kPrAborted : result;
}

// Asks for a supplier number in a small dialog, checks it and starts the supplier list. It returns
// false when the dialog is cancelled, already open, or the number is not known; true means that
// the list was started, not that it was printed.
bool WlArtLnr()
{
    OXA_PROC("WLARTLNR");
    // Unattended (the data server) nobody could name the supplier: the dialog would wait for ever.
    if (zem::ZemDef().getBool(zem::ZD::IsDataServer))
        return false;
    // A second call brings the open dialog to the front, since both would use the same mask name
    // and the same shared number.
    if (auto open = zem::XbpZemDialog::of(zem::MskGet(Value(kSupplierDialog)))) {
        open->show();
        open->toFront();
        return false;
    }
    // Blocks the article mask while the dialog is open. The matching call with false below has to
    // be reached on each way out of the event loop.
    zem::MskModal(Value(kArticleMask));
    zem::GuiOpen o;
    o.titel = Value("Bestandsliste für");
    o.task = Value(false);
    o.disp = Value(false);
    o.profil = Value(kSupplierDialog);
    o.pobj = zem::MskGet(Value(kArticleMask));
    auto d = zem::GuiStdOPen(o);
    // Shared flags, because the slots keep them and must be able to set them independently of this
    // function's own variables.
    auto ended = std::make_shared<bool>(false);
    auto confirmed = std::make_shared<bool>(false);
    d->setSlot("close", [ended](const Value&, const Value&, xbp::XbpPart&) {
        *ended = true;
        return Value();
    });
    auto grp = zem::listwin::maskGroup(*d, Value(kSupplierDialog), std::string(), 100);
    // Five blanks, the full width of the field, so that untouched input trims to an empty string
    // and is refused.
    auto entered = std::make_shared<std::string>(kSupplierDigits, ' ');
    std::shared_ptr<zem::XbpGet> field;
    {
        zem::LayoutCursor cursor;
        cursor.V_y = zem::ZemDef().fs(zem::fs::LabelColumn);
        zem::GrpTxtPos(*grp, {.titel = Value("Lieferant : "), .x = Value(5), .lx = Value(140)});
        // The field reads and writes through one block: called with NIL it returns the text,
        // otherwise it stores the new value.
        field = zem::GrpFieldPos(*grp, {.x = Value(150),
                                        .len = Value(double(kSupplierDigits)),
                                        .pict = Value("99999"),
                                        .dblock = Value(xb::makeBlock(
                                            [entered](Args a) {
                                                if (arg(a, 0).isNil())
                                                    return Value(*entered);
                                                *entered = arg(a, 0).toStr();
                                                return arg(a, 0);
                                            },
                                            "{|L_b| iif(L_b == NIL, L_lnr, L_lnr := L_b)}"))});
        zem::GrpNewLine();
    }
    zem::listwin::fitWindow(*d, *grp);
    const xbp::PartRef area = d->drawingArea();
    auto ok = std::make_shared<xbp::XbpPushButton>();
    ok->caption = Value(double(kOkBitmap));
    ok->autoSize = true;
    ok->configure(area, nullptr, {int(zem::ZemDef().fs(zem::fs::ButtonOffset).toNum()), area->currentSize().h - 25}, {},
                  {}, true);
    ok->create();
    ok->setFontCompoundName("8.Helv.normal");
    // The button sets both flags, while closing the window sets ended alone and so counts as
    // cancelling.
    ok->setSlot("activate", [ended, confirmed](const Value&, const Value&, xbp::XbpPart&) {
        *confirmed = true;
        *ended = true;
        return Value();
    });
    auto ctrl = zem::listwin::controllerOver(d);
    // The number is typed: the controller must not take the edit right from the field.
    zem::ZemMskNew(*d, Value(ctrl), Value(), Value("K"), Value(), Value(), zem::MskGet(Value(kArticleMask)));
    d->show();
    zem::MskDisp(Value(kSupplierDialog));
    if (field) {
        field->setInputFocus();
        xbp::setAppFocus(field);
    }
    // Cleared before the input, so a cancelled or refused entry cannot leave the previous supplier
    // behind for a later run.
    S_lnr().clear();
    // Called when the dialog is complete and visible but before the loop waits, so a hook can fill
    // in or operate it.
    if (auto& h = dialogHook())
        h(Value(d));
    // Ends when a slot sets the flag or when the window no longer exists. Key events are looked at
    // here; others just lead to a new test of the two conditions.
    while (!*ended && d->isCreated()) {
        const Value ev = zem::ZemAppEvent(Value(10.0));
        if (!ev.isArray() || ev.arrayLen() < 2 || int(ev[0].toNum()) != xbe::P_Keyboard)
            continue;
        const int key = int(ev[1].toNum());
        if (key == xbe::K_ESC)
            break;
        // Enter confirms just like the button, whereas Escape leaves the loop with confirmed still
        // false.
        if (key == xbe::K_ENTER) {
            *confirmed = true;
            break;
        }
    }
    // Brings the typed text from the field into the buffer. This has to happen before Mskdel
    // removes the dialog and its field.
    if (*confirmed && field)
        field->GetData();
    // The article mask is released before the dialog goes, and before the cancel test, so that
    // cancelling does not leave it blocked.
    zem::MskModal(Value(kArticleMask), false);
    zem::Mskdel(Value(kSupplierDialog));
    if (!*confirmed)
        return false;

    const std::string number = xb::trimBlanks(*entered);
    // The list needs one supplier named by all five digits: a partial or empty number would list the
    // articles of whichever supplier sorts first.
    bool known = false;
    // Length is tested after trimming, so "123" with two blanks is refused, as is a five-character
    // entry containing a letter. The address table is opened only for a number that passes.
    if (number.size() == size_t(kSupplierDigits) && allDigits(number)) {
        // Lives just for this check; WlArtFunc opens its own address table later for the run.
        ListTables addresses(0);
        known = addresses.open("Adressen", 0, "Adrflagl") && findSupplier(addresses.lastAlias(), number).found;
    }
    if (!known) {
        zem::Mess(Value(double(kUnknownSupplier)), Value(number));
        return false;
    }
    // Set only after the check has passed, and before WlArtikel, because the run reads its
    // supplier from here.
    S_lnr() = number;
    // Travels to the run as one of the caller's blocks and declares the number as a variable for
    // the form. It holds its own copy of the number, so a later change of S_lnr does not affect
    // it.
    const Value variable(xb::makeBlock(
        [number](Args a) {
            if (auto def = zem::ZemOutputDef::of(arg(a, 0)))
                zem::DefLLVar(int(def->get(OD::Job).toNum()), "Bestand_Lieferant", Value(number));
            return Value();
        },
        "{|o| DefLLVar(o:Job, 'Bestand_Lieferant', L_lnr)}"));
    // The close is posted as an event and not carried out directly, so the form choice can finish
    // the call it is in before its window goes.
    const Value closeChoice(xb::makeBlock(
        [](Args a) {
            if (auto part = xbp::partFromValue(arg(a, 0)))
                xbp::postAppEvent(xbe::P_Close, Value(), Value(), part);
            return Value();
        },
        "{|o| PostAppEvent(xbeP_Close, , , o)}"));
    WlArtikel(Value(), Value(), Value(), Value(false), Value::array({variable}), Value("_LNR"), closeChoice);
    return true;
}

// Makes the functions callable by name from blocks and menus of the application. Arguments left
// out arrive as NIL, which the functions take as a request for their defaults.
void registerArticleLists()
{
    xb::registerFunction("WlArtikel", [](Args a) {
        WlArtikel(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6));
        return Value();
    });
    xb::registerFunction("WlArtGrp", [](Args a) {
        WlArtGrp(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6));
        return Value();
    });
    xb::registerFunction("WlArtFunc", [](Args a) {
        WlArtFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6), arg(a, 7), arg(a, 8),
                  arg(a, 9), arg(a, 10), arg(a, 11));
        return Value();
    });
    xb::registerFunction("WlArtGrpIfunc", [](Args a) {
        // Without a valid output definition there is no job to declare anything in, so the call
        // does nothing.
        if (auto def = zem::ZemOutputDef::of(arg(a, 0)))
            WlArtGrpIfunc(def, arg(a, 1).toStr(), arg(a, 2).toStr());
        return Value();
    });
    xb::registerFunction("WlArtIblock", [](Args a) {
        auto def = zem::ZemOutputDef::of(arg(a, 0));
        // A call without a valid definition answers true, the same answer WlArtIblock gives after
        // filling the sheet.
        return Value(def ? WlArtIblock(def, arg(a, 1).toStr()) : true);
    });
    xb::registerFunction("WlArtset", [](Args) {
        WlArtset();
        return Value();
    });
    xb::registerFunction("WlsetArtIFunc", [](Args a) {
        auto def = zem::ZemOutputDef::of(arg(a, 0));
        // Without a definition the answer is 0, the same as for a set that printed without
        // interruption.
        return Value(double(def ? WlsetArtIFunc(def) : 0));
    });
    xb::registerFunction("WlArtLnr", [](Args) { return Value(WlArtLnr()); });
}

}  // namespace w32::lists
