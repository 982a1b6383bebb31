/*
 * Prints the invoice archive, the incoming payments and the open customer items, one row per
 * record with the customer's name and account. Each set-up looks for a matching browse to take its
 * marks from, opens the main table and the two address tables, fills the definition and goes
 * through runReceivables, which makes WlOpdebSFunc the row routine. The invoice list also stores a
 * block that lets WlRecHCheckIndex narrow the date order to the chosen range. With Actsort set, as
 * for open items, the row routine takes alias and browse number from the definition instead of its
 * arguments.
 */
#include "W32/lists/receivables.h"

#include "W32/lists/listframe.h"
#include "W32/openitems/rules.h"
#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/output/formchoice.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/registry/aliasslots.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/value/block.h"
#include "platform/value/text.h"

namespace w32::lists {

using xb::Args;
using xb::arg;
using zem::OD;
using zem::ZemOutputDefRef;
namespace dbe = xb::dbe;
namespace op = w32::openitems;

namespace {

// The browses whose marks the lists print.
constexpr int kArchiveAllCustomers = 2545;
constexpr int kArchiveOneCustomer = 2544;
constexpr int kPaymentArchive = 538;

// The address of a record as the document engine gives it (12 elements); the not-found array when the
// engine cannot answer.
Value addressOf(const std::string& alias, int browse)
{
    Value args[] = {Value(alias), Value("R"), Value(double(browse))};
    Value a = xb::callIfRegistered("WRechSKun", Args(args));
    // The row routine reads elements 2 and 3 without a check, so a shorter array is refused here
    // and replaced by the twelve texts below.
    if (a.isArray() && a.arrayLen() >= 4)
        return a;
    std::vector<Value> notFound(12, Value(""));
    notFound[1] = Value("** nicht gefunden **");
    return Value::array(std::move(notFound));
}

// Unlike textOf, this turns a number or date field into text instead of giving an empty one.
std::string fieldText(dbe::WorkArea* wa, const char* name)
{
    const int pos = wa ? wa->fieldPos(name) : 0;
    return pos ? wa->fieldGet(pos).toStr() : std::string();
}

// The tables every receivables list opens beside its main table.
bool openAddresses(ListTables& t)
{
    // The && stops at the first failure, after which open() has closed the main table too.
    // WlOpdebSFunc seeks the customer in the second table, so the order set there must match the
    // reference it seeks with.
    return t.open("AZAdr", zem::slot::AzAdr, "AzRef") && t.open("Adressen", zem::slot::Adressen, "AdrDref");
}

// The samples every receivables list declares ("Kunden_BE" also for payments and open items, so that
// their forms can use the field the rows carry).
std::vector<Sample> customerSamples()
{
    return {{"KundenName", Value(kSampleName)}, {"Kundenkonto", Value("12345")}, {"Kunden_BE", Value(" ")}};
}

int runReceivables(const ZemOutputDefRef& def, ListTables& t, int browse, std::vector<Sample> samples)
{
    // Both aliases are copied into the row routine's capture. t must keep its tables open until
    // runList returns, so the caller's ListTables has to outlive this call.
    const std::string main = def->get(OD::Alias).toStr();
    const std::string address = t.alias(zem::slot::Adressen);
    return runList(
        def, [main, address, browse](const ZemOutputDefRef& d) { return WlOpdebSFunc(d, main, address, browse); },
        samples);
}

Value browseMarks(const Value& browse)
{
    auto b = zem::XbpZemBrowse::of(browse);
    // Without a browse the list of marks is empty.
    return b ? copyOfList(b->m(zem::TB::MArkArrTb)) : Value::array();
}

}  // namespace

void WlRechH()
{
    OXA_PROC("WLRECHH");
    zem::PrChooseFormular(Value("1551"), printBlock(WlRechHFunc, "{|g, d, f, t| WlRechHFunc(g, d, f, t)}"));
}

void WlZe()
{
    OXA_PROC("WLZE");
    zem::PrChooseFormular(Value("1552"), printBlock(WlZEFunc, "{|g, d, f, t| WlZEFunc(g, d, f, t)}"));
}

void WlOpdeb()
{
    OXA_PROC("WLOPDEB");
    zem::PrChooseFormular(Value("1553"), printBlock(WlWODFunc, "{|g, d, f, t| WlWODFunc(g, d, f, t)}"),
                          Value("532"));
}

void WlRechHFunc(const Value& profile, const Value& designer, const Value& file, const Value& text)
{
    OXA_PROC("WLRECHHFUNC");
    Value browse = zem::Tbget(Value(double(kArchiveAllCustomers)));
    // The browse of one customer is tried when the one of all customers is not there, so with both
    // open the marks come from the latter.
    if (!zem::XbpZemBrowse::of(browse))
        browse = zem::Tbget(Value(double(kArchiveOneCustomer)));
    bool design = false;
    if (!designerFlag(designer, design))
        return;
    ListTables t(kInvoiceArchiveList);
    if (!t.open("WHrech", zem::slot::WhRech) || !openAddresses(t))
        return;
    ZemOutputDefRef def = listDefinition(design, text, t.alias(zem::slot::WhRech), file, Value("WHrech"), profile);
    if (zem::XbpZemBrowse::of(browse))
        def->set(OD::MArkArr, browseMarks(browse));
    // A shared reference in the block would close a circle with the definition that holds it, and
    // neither would be freed.
    std::weak_ptr<zem::ZemOutputDef> weak = def;
    def->set(OD::Beforescope, Value(xb::makeBlock(
                                  [weak](Args) {
                                      if (auto d = weak.lock())
                                          WlRecHCheckIndex(d);
                                      return Value(0.0);
                                  },
                                  "{|| WlRecHCheckIndex(oPrint)}")));
    runReceivables(def, t, kInvoiceArchiveList, customerSamples());
}

void WlZEFunc(const Value& profile, const Value& designer, const Value& file, const Value& text)
{
    OXA_PROC("WLZEFUNC");
    const Value browse = zem::Tbget(Value(double(kPaymentArchive)));
    bool design = false;
    if (!designerFlag(designer, design))
        return;
    ListTables t(kPaymentsList);
    if (!t.open("Wzlgein", zem::slot::WhRech) || !openAddresses(t))
        return;
    ZemOutputDefRef def = listDefinition(design, text, t.alias(zem::slot::WhRech), file, Value("Wzlgein"), profile);
    if (zem::XbpZemBrowse::of(browse))
        def->set(OD::MArkArr, browseMarks(browse));
    def->set(OD::DatumFilter, Value(true));
    runReceivables(def, t, kPaymentsList, customerSamples());
}

void WlWODFunc(const Value& profile, const Value& designer, const Value& file, const Value& text)
{
    OXA_PROC("WLWODFUNC");
    const Value browse = zem::Tbget(Value(double(op::kOpenItemList)));
    bool design = false;
    if (!designerFlag(designer, design))
        return;
    ListTables t(kOpenItemsList);
    if (!t.open("Wopdeb", zem::slot::Wopdeb) || !openAddresses(t))
        return;
    ZemOutputDefRef def = listDefinition(design, text, t.alias(zem::slot::Wopdeb), file, Value("Wopdeb"), profile);
    // With the open-item browse on screen, its marks and the browse itself go into the definition.
    // Actsort then makes WlOpdebSFunc read alias and browse number from there; without the browse,
    // the list prints from its own table under its own number.
    if (zem::XbpZemBrowse::of(browse)) {
        def->set(OD::MArkArr, browseMarks(browse));
        def->set(OD::Actsort, Value(true));
        def->set(OD::RootTb, browse);
    }
    std::vector<Sample> samples = customerSamples();
    // The same six names WlOpdebSFunc defines for this list alone. The sample values also carry
    // the kind, for example a date for the due day.
    samples.insert(samples.end(), {{"Restbetrag", Value(0.0)},
                                   {"a_Konto", Value(0.0)},
                                   {"Fällig_Am", Value(xb::Date::today())},
                                   {"Tage", Value(0.0)},
                                   {"Mahnstufe", Value(0.0)},
                                   {"BE", Value(0.0)}});
    runReceivables(def, t, kOpenItemsList, samples);
}

// Limits the walk to a date range by a scope on the index. This needs at least one criterion and
// the order WHRDAT in focus, whose keys are sought as text in the form YYYYMMDD; otherwise it
// returns with order, scope and position as they were.
void WlRecHCheckIndex(const ZemOutputDefRef& def)
{
    OXA_PROC("WLRECHCHECKINDEX");
    const Value criteria = def->get(OD::selectArr);
    if (!criteria.isArray() || criteria.arrayLen() == 0)
        return;
    dbe::WorkArea* wa = dbe::areaByAlias(def->get(OD::Alias).toStr());
    dbe::OrderLayer* orders = wa ? dbe::OrderLayer::of(*wa) : nullptr;
    if (!orders || orders->focus() <= 0 || xb::upperAscii(orders->orderName(orders->focus())) != "WHRDAT")
        return;
    const auto& items = criteria.asArray().items;
    // Counted from 0, element 1 of a criterion is its kind ("D" for a date) and element 4 its
    // value as text. A criterion too short for that has no kind and an empty date, so it counts as
    // no bound.
    auto kind = [](const Value& c) {
        return c.isArray() && c.arrayLen() >= 2 ? xb::upperUtf8(xb::trimBlanks(c[1].toStr())) : std::string();
    };
    auto date = [](const Value& c) {
        return c.isArray() && c.arrayLen() >= 5 && c[4].isString() ? xb::ctod(xb::trimBlanks(c[4].asStr())) : xb::Date();
    };
    size_t first = 0;
    while (first < items.size() && kind(items[first]) != "D")
        ++first;
    if (first == items.size())
        return;
    const xb::Date from = date(items[first]);
    // An open lower bound sets no scope: the walk starts at the first record.
    if (from.empty())
        return;
    const std::string key = from.toDtos();
    std::string found;
    // Seeks the whole day first, then the month, then the year. If the lower bound is the 15th and
    // no record has that day, the 8 characters miss, but the first 6 find the month, and the scope
    // begins with that month's first record. A shorter key can start the scope earlier than the
    // bound, not later, so no record inside the range is lost.
    for (size_t len : {size_t(8), size_t(6), size_t(4)})
        if (wa->seek(Value(key.substr(0, len))) && wa->found()) {
            found = key.substr(0, len);
            break;
        }
    if (found.empty()) {
        // Not even the year of the lower bound has a record, so no scope is set and the upper
        // bound is not looked at.
        wa->goTop();
        return;
    }
    orders->setScope(dbe::ScopeEnd::Top, Value(found));
    // The upper bound counts only when the criterion directly after the first date is a date too.
    // If it is empty, the scope stays open at its end.
    if (first + 1 < items.size() && kind(items[first + 1]) == "D")
        if (const xb::Date to = date(items[first + 1]); !to.empty())
            orders->setScope(dbe::ScopeEnd::Bottom, Value(to.toDtos()));
    // The seeks have moved the record pointer; this puts it on the first record within the scope.
    wa->goTop();
}

int WlOpdebSFunc(const ZemOutputDefRef& def, const std::string& mainAlias, const std::string& addressAlias,
                 int browse)
{
    OXA_PROC("WLOPDEBSFUNC");
    // browse may be replaced below by the number of the browse on screen. The list's own number is
    // kept because it decides whether the open-item fields are defined.
    const int own = browse;
    const Value job = def->get(OD::Job);
    const int j = int(job.toNum());
    std::string main = mainAlias;
    if (def->get(OD::Actsort).toBool()) {
        main = def->get(OD::Alias).toStr();
        // A browse without a number of its own leaves the number passed in.
        if (auto root = zem::XbpZemBrowse::of(def->get(OD::RootTb)); root && root->proNr() != 0)
            browse = root->proNr();
    }
    const Value address = addressOf(main, browse);
    dbe::WorkArea* record = dbe::areaByAlias(main);
    {
        zem::InAlias in(main);
        if (in.area())
            zem::DefLLData(j, true, def->get(OD::Fields), def->get(OD::Type));
    }
    // Elements 2 and 3 are joined by one blank, without the padding between them: "Max   " and
    // "Mustermann  " give "Max Mustermann".
    zem::DefLLField(j, "KundenName",
                    Value(xb::trimBlanks(address[2].toStr()) + " " + std::string(xb::rtrim(address[3].toStr()))));

    // The customer's account and direct-debit flag; a customer not found gives the empty values.
    dbe::WorkArea* customers = dbe::areaByAlias(addressAlias);
    if (customers)
        customers->seek(Value(fieldText(record, "DATAREFNRK")));
    zem::DefLLField(j, "Kundenkonto", Value(xb::trimBlanks(fieldText(customers, "DEBKONTO"))));
    zem::DefLLField(j, "Kunden_BE", Value(std::string(xb::rtrim(fieldText(customers, "LS")))));

    if (own == kOpenItemsList) {
        // The open-item rules are handed the browse number, not the alias, so it must be the one
        // settled above.
        const Value b{double(browse)};
        zem::DefLLField(j, "Fällig_Am", Value(op::WOpdFaellig(b)));
        // A missing record or field gives 0 as the amount paid.
        const int paid = record ? record->fieldPos("BEZAHLT") : 0;
        zem::DefLLField(j, "a_Konto", Value(paid ? record->fieldGet(paid).toNum() : 0.0, 12, 2));
        zem::DefLLField(j, "Restbetrag", Value(op::WOpdRest(b), 12, 2));
        zem::DefLLField(j, "Tage", Value(double(op::WOpdMahnTage(b))));
        zem::DefLLField(j, "Mahnstufe", Value(double(op::WOpdMahnStufe(b))));
        zem::DefLLField(j, "BE", Value(op::WOpdLS(b)));
    }
    return printListRow(job);
}

void registerReceivablesLists()
{
    xb::registerFunction("WlRechH", [](Args) { WlRechH(); return Value(); });
    xb::registerFunction("WlZe", [](Args) { WlZe(); return Value(); });
    xb::registerFunction("WlOpdeb", [](Args) { WlOpdeb(); return Value(); });
    xb::registerFunction("WlRechHFunc", [](Args a) {
        WlRechHFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
    xb::registerFunction("WlZEFunc", [](Args a) {
        WlZEFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
    xb::registerFunction("WlWODFunc", [](Args a) {
        WlWODFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
    xb::registerFunction("WlRecHCheckIndex", [](Args a) {
        if (auto def = zem::ZemOutputDef::of(arg(a, 0)))
            WlRecHCheckIndex(def);
        return Value();
    });
    xb::registerFunction("WlOpdebSFunc", [](Args a) {
        auto def = zem::ZemOutputDef::of(arg(a, 0));
        // Without an output definition there is no job to print to, so the answer is 0.
        if (!def)
            return Value(0.0);
        return Value(double(WlOpdebSFunc(def, arg(a, 1).toStr(), arg(a, 2).toStr(), int(arg(a, 3).toNum()))));
    });
}

}  // namespace w32::lists
