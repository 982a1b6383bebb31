// The totals of one document in a print or posting run: net and gross sums, the sums per VAT class, the
// cash-discount amounts and dates, the revenue-account rows, the document's VAT rate and its two address
// arrays. A run owns one set (TotalsRun); every routine the run calls, directly or through stored texts,
// reaches the innermost set of its thread by name (currentTotals), and a run started within another run
// (the posting after a print) gets a set of its own while the outer one stays as it was. Names are not
// case-sensitive: V_SummeB and V_summeB are one value.
#pragma once

#include "platform/value/value.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace w32::documents {

using xb::Value;

class DocTotals {
public:
    // A set holding every name at its start value (V_DMwSt 0: no parameter record read).
    DocTotals();

    // The start values of a document: every amount and V_Anzahl 0, V_KOntoArr an empty list, V_first .T.,
    // V_FrMwst 0, V_DMwSt the first VAT rate of the given rate, the discount dates empty and the address
    // arrays twelve empty texts each.
    void reset(double firstVatRate);
    // The same with the rate MWST_1 of the client's parameter record (ValAlias; 0 when none is open).
    void resetForDocument();

    // Whether the set holds the name.
    bool has(std::string_view name) const;
    // The value of a name the set holds; a run-time error for any other name.
    const Value& get(std::string_view name) const;
    // A number the set holds; a run-time error for another name or a value that is no number.
    double num(std::string_view name) const;
    // Sets a name the set holds; a run-time error for any other name (no name is made by a typing slip).
    void set(std::string_view name, const Value& v);
    // Adds to an amount.
    void add(std::string_view name, double amount) { set(name, Value(num(name) + amount)); }

    // Which rows of V_KOntoArr a goods line made (by index): only these take further goods amounts. Kept
    // beside the list, so that each row stays the three values posting books; empty after a reset.
    std::vector<bool>& goodsRows() { return goodsRows_; }

private:
    std::map<std::string, Value, std::less<>> values_;
    std::vector<bool> goodsRows_;
};

// One run's set of totals, innermost on the calling thread's stack while the object lives. Runs end in the
// reverse order of their start.
class TotalsRun {
public:
    TotalsRun();
    ~TotalsRun();
    TotalsRun(const TotalsRun&) = delete;
    TotalsRun& operator=(const TotalsRun&) = delete;

    DocTotals& totals() { return totals_; }

private:
    DocTotals totals_;
};

// The set of the innermost run of the calling thread, nullptr outside any run.
DocTotals* currentTotals();
// The same, a run-time error outside any run.
DocTotals& runTotals(const char* caller);

}  // namespace w32::documents
