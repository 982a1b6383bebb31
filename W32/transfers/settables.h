// The work areas and small steps the payment-transfer operations share: the three set tables opened for
// one call (closed, and the caller's selected area selected again, when the object goes), seeks in a
// named order, writes of a field, and the messages of the module (or, quiet, event-log lines only).
#pragma once

#include "platform/value/value.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

#include <string>
#include <vector>

namespace xb::dbe {
class WorkArea;
}

namespace w32::transfers {

namespace dtaus {
struct Payment;
}

using xb::Value;

constexpr int kMsgCustomerMissing = 2503;
constexpr int kMsgNoDirectDebit = 2510;
constexpr int kMsgDuplicate = 2511;
constexpr int kMsgNotCopied = 2514;
constexpr int kMsgCopied = 2515;
constexpr int kMsgResetQuestion = 2516;
constexpr int kMsgNoBankFile = 2517;
constexpr int kMsgProcessed = 2518;
constexpr int kMsgResetCopied = 2520;
constexpr int kMsgTableNotOpen = 2521;
constexpr int kMsgSetLocked = 2522;
constexpr int kMsgNoConnection = 2525;
constexpr int kMsgRunPassed = 2526;
constexpr int kMsgNoSetByHand = 2764;  // "Neu" in the set window: sets come from the postings

// Messages of one call: shown (and failures written to the event log), or in a quiet call only logged.
// Inside a run (beginRun) a call shows no box of its own: its line waits for the run's one box.
class Tell {
public:
    explicit Tell(bool quiet) : quiet_(quiet) {}
    // logText: the event log's line, also the line of a run's box.
    void failure(int message, const std::string& value, const std::string& logText);
    // line: the notice as a run's box lists it.
    void notice(int message, const std::string& value, const std::string& line);

    // A run of calls on this thread (a posting, the open items handed over, CollectionRun): from its begin
    // to its end the calls show no message each, and the end of the outermost shows them in one box: a
    // single one as the call would have, more as their lines in order (2526; the first kRunLines of them
    // and how many more, which the event log holds).
    static void beginRun();
    static void endRun();
    static constexpr size_t kRunLines = 20;

private:
    void show(int message, const std::string& value, const std::string& line);
    bool quiet_;
};

// Lines for a box, one a line: the first Tell::kRunLines of them and how many more (which the event log
// holds).
std::string boxLines(const std::vector<std::string>& lines);

// A table opened shared in a work area of its own for one call (a further area when the thread holds it
// open already); nullptr when it did not open.
class OwnArea {
public:
    OwnArea(const char* table, const char* dir = nullptr);
    ~OwnArea();
    OwnArea(const OwnArea&) = delete;
    OwnArea& operator=(const OwnArea&) = delete;
    xb::dbe::WorkArea* area() const;
    const std::string& alias() const { return alias_; }

private:
    std::string alias_;
    int selected_ = 0;
};

// ZvExpCtl (order ZecZsNr), ZvExpAuf (ZeaZsNr) and ZvDetAuf (its first index) for one call or run; the
// caller's selected area stays selected.
class SetTables {
public:
    SetTables() = default;
    ~SetTables();
    SetTables(const SetTables&) = delete;
    SetTables& operator=(const SetTables&) = delete;
    // False, with message 2521 naming the table, when one does not open; then none stays open. headerOnly
    // opens ZvExpCtl alone.
    bool open(Tell& tell, bool headerOnly = false);
    xb::dbe::WorkArea* area(const std::string& alias) const;
    std::string ctl, orders, details;
};

// Writes the bytes under a temporary name beside the file, reads them back and gives them the file's name.
// "" when done, else why not (the temporary file is gone again, an earlier file untouched).
std::string writeFileChecked(const std::string& path, const std::string& bytes);

// Makes the order tag the area's controlling order; false when the area has no such tag.
bool focusOn(xb::dbe::WorkArea& wa, const char* tag);
// Seeks key in the order tag (the area's controlling order is restored afterwards); last: the last
// record of the key; exact: the whole key must match (a shorter key in a longer one is not enough).
// Found or not, the area stays where the seek left it.
bool seekIn(xb::dbe::WorkArea& wa, const char* tag, const std::string& key, bool last = false, bool exact = false);
// Writes a field of the current record; false when the table refuses the value (the field keeps it).
[[nodiscard]] bool putValue(xb::dbe::WorkArea& wa, const char* field, const Value& v);
// Adds to numeric fields of the current record, rounded to cents: all of them, or none when one sum does
// not fit (the buffer rolled back, the event log and the clerk told, 2705).
[[nodiscard]] bool addTo(xb::dbe::WorkArea& wa, std::initializer_list<std::pair<const char*, double>> amounts);

// An amount in whole cents.
int64_t centsOf(double amount);

// A trimmed text argument, or otherwise when it is not a text or blank.
std::string given(const Value& v, const char* otherwise);
// The alias registered under the slot of a browse number; "" when none.
std::string aliasIn(const Value& browse, int slot);

// The customer of a document in the address area (order AdrDref sought; order and record restored).
struct CustomerLook {
    bool found = false;
    std::string ls;
    std::string name;
    std::string kunr;
};
CustomerLook lookUpCustomer(const std::string& addressAlias, const std::string& ref);

// The customer's first bank account (Abanken, order ABankRef) into the payment's account, bank code and
// payee (the holder's name for payments, else the account's name); false when the customer has none.
bool readConnection(xb::dbe::WorkArea& banks, const std::string& ref, dtaus::Payment& p);
// Why the customer's bank connection cannot go into a bank file, in words; "" when it can. Opens Abanken
// for the call.
std::string connectionFault(const std::string& ref);

}  // namespace w32::transfers
