// The production-cost print of the production-cost window (costs.h).
#include "W32/articles/articleservices.h"
#include "W32/articles/costs.h"
#include "W32/articles/followview.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/output/outinit.h"
#include "WFUNX/output/outputdef.h"
#include "WFUNX/output/printjob.h"
#include "WFUNX/output/reportrun.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messages.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"

#include <utility>

namespace w32::articles {

using namespace zem;
using zem::listwin::fieldOf;
using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;

namespace {

constexpr const char* kProfile = "560SKOSTEN";
constexpr const char* kCostMask = "560SKOSTEN";
constexpr int kCostBrowse = 2501;
// Browse number under which the article list files its tables; the print takes its heading data
// from that list's current article.
constexpr int kArticleBrowse = 560;
// What the designer shows in the supplier fields.
constexpr const char* kSampleNumber = "7000";
constexpr const char* kSampleName = "Druckerei Mustermann GmbH";

// The one hook shared by setCostPrintHook and the print, built on first use; while it is empty the
// print skips it.
CostPrintHook& printHook()
{
    static CostPrintHook hook;
    return hook;
}

// Null for an empty alias as well as for one that no open area carries, so callers need a single
// test.
dbe::WorkArea* areaOf(const std::string& alias) { return alias.empty() ? nullptr : dbe::areaByAlias(alias); }

// The costs and the subsidies of the rows the cost area's scope holds; the area is left where it stood.
std::pair<double, double> totalsOf(dbe::WorkArea& costs)
{
    const uint32_t record = costs.recNo();
    double cost = 0, subsidy = 0;
    // The conditional picks the sum to add to: only a trimmed "J" in ZUSCHUSS counts as subsidy,
    // anything else, blank included, as cost. Rows of 100 (blank), 40 ("J") and 60 ("N") give a
    // cost of 160 and a subsidy of 40.
    for (costs.goTop(); !costs.eof(); costs.skip(1))
        (xb::trimBlanks(costs.fieldGet(costs.fieldPos("ZUSCHUSS")).toStr()) == "J" ? subsidy : cost) +=
            costs.fieldGet(costs.fieldPos("GESAMT")).toNum();
    costs.goTo(record);
    return {cost, subsidy};
}

}  // namespace

// Hands back the hook it replaces, so that a caller can put it back afterwards.
CostPrintHook setCostPrintHook(CostPrintHook hook) { return std::exchange(printHook(), std::move(hook)); }

// Seeks ref in the address area's current order, so that order must be the one on the supplier
// identity. The area stays where the seek leaves it.
void WKAlAdrsynch(const Value& job, const Value& addressAlias, const Value& ref)
{
    const int j = int(job.toNum());
    std::string number, name;
    dbe::WorkArea* addresses = areaOf(addressAlias.isString() ? xb::trimBlanks(addressAlias.asStr()) : std::string());
    // An empty reference names no supplier (a seek of blanks would find any address without identity).
    if (const std::string key = ref.toStr(); addresses && !xb::trimBlanks(key).empty() && addresses->seek(Value(key)) &&
                                            addresses->found()) {
        number = addresses->fieldGet(addresses->fieldPos("LNR")).toStr();
        name = addresses->fieldGet(addresses->fieldPos("NAME")).toStr();
    }
    // Both fields are set even when no supplier was found; otherwise the row would keep the
    // supplier of the row before it.
    DefLLField(j, "Lieferant_LNR", Value(number));
    DefLLField(j, "Lieferant_Name", Value(name));
}

// Finds the three areas, opens the job, defines the heading variables and fields, runs the report,
// closes the job and puts the cost list back on its row. The fifth argument is ignored.
void WartkostenPrFunc(const Value& profile, const Value& designer, const Value& projectFile, const Value& title,
                      const Value&, const Value& browseNumber)
{
    OXA_PROC("WARTKOSTENPRFUNC");
    // A number: called from elsewhere, no print.
    if (designer.isNumeric())
        return;
    // Only a logical true opens the designer; NIL counts as a normal print.
    const bool design = designer.isLogical() && designer.asBool();
    const Value number = browseNumber.isNumeric() ? browseNumber : Value(double(kCostBrowse));
    auto list = XbpZemBrowse::of(Tbget(number));
    const std::string costAlias = list ? list->alias() : std::string();
    const std::string articleAlias = MskAliasget(Value(double(kArticleBrowse)), Value(slot::WArtikel)).toStr();
    const Value addressAlias = MskAliasget(number, Value(slot::Adressen));
    dbe::WorkArea* costs = areaOf(costAlias);
    // Tested before the job is opened, so this early return leaves nothing to close.
    if (!costs || !areaOf(articleAlias) || !areaOf(addressAlias.toStr())) {
        Mess(Value(kPrintNeedsWindow));
        return;
    }
    const uint32_t record = costs->recNo();

    ZemOutputDefRef def = ZemOutputDef::create();
    def->set(OD::Designer, Value(design));
    def->set(OD::text, title);
    def->set(OD::Alias, Value(costAlias));
    def->set(OD::JobFile, projectFile);
    def->set(OD::file, Value("Pkosten"));
    def->set(OD::Profil, profile);
    def->set(OD::NoDisp, Value(true));
    // The preview setting goes in here and is read back after the run, so a change made during the
    // output is kept for the next one.
    def->set(OD::Vorschau, Value(S_Vorschau.load()));
    const Value job = PrLLOutinit(def);
    def->set(OD::Job, job);
    const int j = int(job.toNum());

    DefLLVar(j, "Artikel", fieldOf(articleAlias, "ARTNR"));
    DefLLVar(j, "Titel", fieldOf(articleAlias, "ARTBEZM"));
    DefLLVar(j, "ISBN", fieldOf(articleAlias, "ISBN"));
    DefLLVar(j, "Auflage", Value(fieldOf(articleAlias, "AUFLAGENN").toNum()));
    DefLLVar(j, "Gesamtkosten", Value(0.0));
    // Summed before the run because both totals are heading variables; totalsOf returns the area
    // to its row.
    const auto [cost, subsidy] = totalsOf(*costs);
    DefLLVar(j, "Gesamtkosten", Value(cost));
    DefLLVar(j, "ZuschussEUR", Value(subsidy));
    DefLLField(j, "Lieferant_LNR", Value(kSampleNumber));
    DefLLField(j, "Lieferant_Name", Value(kSampleName));
    // Every printed row names its supplier; the block accepts every row.
    def->set(OD::SyncFunc, Value(xb::makeBlock(
                               [job, addressAlias, costAlias](Args) {
                                   // DATAREFNRL is read when the block runs, so it belongs to the
                                   // row being printed.
                                   WKAlAdrsynch(job, addressAlias, fieldOf(costAlias, "DATAREFNRL"));
                                   return Value(true);
                               },
                               "{|| WKAlAdrsynch(L_Job, L_AdrAlias, (L_Alias)->DataRefNrL), .T.}")));

    // Called once everything is defined and before the first output, with the job number, so a
    // hook can still add or replace values.
    if (printHook())
        printHook()(j);
    PrLLOutStd(def);
    PrLLClose(def->get(OD::Job));
    S_Vorschau = def->get(OD::Vorschau).toBool();

    // Looked up again by alias: the earlier pointer would dangle if the area had been closed
    // during the run.
    if (dbe::WorkArea* again = areaOf(costAlias)) {
        again->goTo(record);
        if (auto l = XbpZemBrowse::of(Tbget(number)))
            l->refreshAll();
    }
}

void WartKOstenPr()
{
    OXA_PROC("WARTKOSTENPR");
    // Prints nothing itself: WartkostenPrFunc is handed over as the function to run for the form
    // chosen.
    chooseFormOverWindow(kCostMask, kProfile, WartkostenPrFunc, kCostBrowse, "WartkostenPrFunc");
}

void registerCostPrint()
{
    xb::registerFunction("WartKOstenPr", [](Args) { return WartKOstenPr(), Value(); });
    xb::registerFunction("WartkostenPrFunc", [](Args a) {
        return WartkostenPrFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5)), Value();
    });
    xb::registerFunction("WKAlAdrsynch", [](Args a) { return WKAlAdrsynch(arg(a, 0), arg(a, 1), arg(a, 2)), Value(); });
}

}  // namespace w32::articles
