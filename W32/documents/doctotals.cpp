/*
 * Keeps a document's values in a map by name and lets code deep inside a run reach them without
 * passing them along. reset() creates the full set of names; get(), num() and set() look names up
 * afterwards and raise an error for one that is not there. TotalsRun pushes its set on a
 * per-thread stack, and currentTotals() and runTotals() read the top of it.
 */
#include "W32/documents/doctotals.h"

#include "W32/documents/docfields.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/error.h"
#include "platform/value/date.h"
#include "platform/value/text.h"

#include <vector>

namespace w32::documents {

namespace {

// The amounts of a document, each 0 at its start; V_Anzahl counts the posting's lines.
constexpr const char* kAmounts[] = {
    "V_Summ0",          "V_Summ1",          "V_Summ2",         "V_Sumw1",          "V_Sumw2",
    "V_sumwp1",         "V_sumwp2",         "V_Summe",         "V_summeB",         "V_Spende",
    "V_Warenwert",      "V_SkontoBetrag",   "V_BetragOSkonto", "V_2SkontoBetrag",  "V_2BetragOSkonto",
    "V_SkontoMwst",     "V_SkontoMwst_1",   "V_SkontoMwst_2",  "V_Skontobetrag_1", "V_SkontoBetrag_2",
    "V_skontobetrag_0", "V_porto",          "V_Anzahl",        "V_FrMwst",         "V_DMwSt",
    "V_FrSumm0",        "V_FrSumm1",        "V_FrSumm2",
};
constexpr size_t kAddressLines = 12;

// Names pass through here both when stored and when looked up, so " v_porto " and "V_Porto" reach
// the same entry, V_PORTO.
std::string key(std::string_view name) { return xb::upperAscii(xb::alltrim(name)); }

// When an error block lets the caller go on, this returns: set() has then changed nothing and
// get() hands out kNone.
void unknownName(std::string_view name, const char* operation)
{
    xb::raiseError(xb::makeError(xb::eg::NOVAR, 1003, operation, "no document total " + std::string(name)));
}

// What a name the set lacks reads as when an error block lets the caller go on.
const Value kNone;

// Plain pointers to the totals_ members of TotalsRun objects; the stack owns none of them.
thread_local std::vector<DocTotals*> t_runs;

}  // namespace

DocTotals::DocTotals() { reset(0); }

void DocTotals::reset(double firstVatRate)
{
    values_.clear();
    goodsRows_.clear();
    for (const char* name : kAmounts)
        values_[key(name)] = Value(0.0);
    // Replaces the 0 the loop above gave this name, so it has to come after that loop.
    values_[key("V_DMwSt")] = Value(firstVatRate);
    values_[key("V_KOntoArr")] = Value::array();
    values_[key("V_first")] = Value(true);
    values_[key("V_skontoDatum")] = Value(xb::Date());
    values_[key("V_2skontoDatum")] = Value(xb::Date());
    for (const char* address : {"V_Adr", "V_Ladr"}) {
        // Built inside the loop so that the two addresses get an array each.
        Value lines = Value::array(kAddressLines);
        for (size_t i = 0; i < kAddressLines; ++i)
            lines[i] = Value(std::string());
        values_[key(address)] = lines;
    }
}

void DocTotals::resetForDocument()
{
    const std::string alias = xb::trimBlanks(zem::ZemDef().getStr(zem::ZD::ValAlias));
    xb::dbe::WorkArea* params = alias.empty() ? nullptr : xb::dbe::areaByAlias(alias);
    reset(params ? docfield::getOr(*params, "MWST_1", Value(0.0)).toNum() : 0);
}

bool DocTotals::has(std::string_view name) const { return values_.contains(key(name)); }

const Value& DocTotals::get(std::string_view name) const
{
    const auto it = values_.find(key(name));
    if (it == values_.end()) {
        unknownName(name, "DocTotals");
        return kNone;
    }
    return it->second;
}

double DocTotals::num(std::string_view name) const
{
    const Value& v = get(name);
    if (!v.isNumeric())
        xb::raiseError(xb::makeError(xb::eg::DATATYPE, 1004, "DocTotals", std::string(name) + " is no number"));
    // Reached with a non-number when an error block lets the caller go on; the value then counts
    // as 0.
    return v.isNumeric() ? v.asNum() : 0;
}

void DocTotals::set(std::string_view name, const Value& v)
{
    const auto it = values_.find(key(name));
    if (it == values_.end())
        unknownName(name, "DocTotals");
    else
        it->second = v;
}

TotalsRun::TotalsRun() { t_runs.push_back(&totals_); }

TotalsRun::~TotalsRun()
{
    // When a run nested in another ends, it pops its own pointer and the outer set is current
    // again.
    if (!t_runs.empty() && t_runs.back() == &totals_)
        t_runs.pop_back();
}

DocTotals* currentTotals() { return t_runs.empty() ? nullptr : t_runs.back(); }

DocTotals& runTotals(const char* caller)
{
    if (DocTotals* t = currentTotals())
        return *t;
    xb::raiseError(xb::makeError(xb::eg::NOVAR, 1003, caller, "no print or posting run"));
    // An error block that lets the caller go on gets a set of start values, which no run reads.
    thread_local DocTotals scratch;
    // Reset on each such call, so values written through an earlier one do not carry over.
    scratch.reset(0);
    return scratch;
}

}  // namespace w32::documents
