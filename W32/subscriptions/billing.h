// The subscription billing run: the running subscriptions of one article become work invoices (one per
// billed address), their lines (merged by article and unit price) and, for subscriptions another
// customer pays, work texts naming the recipient. The run keeps a run record and a journal of the
// subscriptions it billed, so that a run interrupted by a crash is continued without billing anything
// twice or leaving anything out. GUI thread only.
#pragma once

#include "platform/value/date.h"
#include "platform/value/value.h"

#include <functional>
#include <string>

namespace w32::subscriptions {

using xb::Value;

// The counters of one run as the window and the protocol show them.
struct BillingCounts {
    int errors = 0;    // "Fehler"
    int articles = 0;  // "Artikel"
    int groups = 0;    // "Abo´s gefunden"
    int invoices = 0;  // "Rechnungen"
};

struct BillingRun {
    std::string article{};  // the article number, trimmed
    std::string customer;  // the customer filter, trimmed (empty: every subscriber)
    xb::Date day;          // the run's day (a continued run bills as of the day it was started)
    std::string user;
    // Called at the start of each step with the counts so far (the window's rows).
    std::function<void(const BillingCounts&)> step{};
    // A run record of an interrupted run for the same article and filter: continue it (asked with message
    // 2670 unless set).
    std::function<bool(const std::string& when)> continueAsked{};
};

// The protocol file of the billing run.
inline constexpr const char* kBillingProtocol = "AboRech.txt";

// Writes the protocol and the work tables; the counts of this run. completed: the run went through to its
// end (a run stopped by a table or article it lacks did not).
BillingCounts runBilling(const BillingRun& run, bool* completed = nullptr);

// The three writers, on tables open and positioned (aliases as the run passes them).
bool AboAddRech(const std::string& adrAlias, const std::string& aboKunr, const std::string& wrAlias);
bool AboAddPos(const std::string& wrAlias, const std::string& aboAlias, const std::string& posAlias,
               const std::string& artAlias, const std::string& prAlias);
bool AboAddTPos(const std::string& wrAlias, const std::string& kunr, const std::string& name,
                const std::string& vorname, const std::string& ort, const std::string& textAlias,
                const std::string& aboAlias);

// The window "Abo Lauf".
void WAboLauf();

void registerBillingFunctions();

}  // namespace w32::subscriptions
