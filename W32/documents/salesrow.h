// The rows of the sales statistics WkUmsatz as posting adds to them: one per owner (a customer's or
// article's DATAREFNR, or one of the overall owners "UMS", "MUMS"), kind and period, found by the
// 26-character key of tag WkuKMoJa: owner (10) + kind (10) + month (2, " 1" … "12", never zero-padded) +
// year (4). A kind holding "JAHR" gives a year row (month blank), one holding "GESAMT" a total row (month
// and year blank), any other kind a month row. Every writer and reader builds its keys here.
#pragma once

#include "platform/value/date.h"
#include "platform/value/value.h"

#include <string>
#include <string_view>

namespace xb::dbe {
class WorkArea;
}

namespace w32::documents {

using xb::Value;

constexpr const char* kSalesTag = "WKUKMOJA";
// A statistics row could not be added to (what failed): the posting stops there.
constexpr int kSalesRowRefused = 2669;

// s padded with blanks or cut to n characters.
std::string padCut(std::string_view s, size_t n);

// The six characters of month and year of a row of kind for date d: month row "mmyyyy" (" 3" for March),
// year row "  yyyy", total row six blanks; an empty date gives six blanks for every kind.
std::string salesPeriod(const xb::Date& d, std::string_view kind);

// The full key of a row: owner and kind padded or cut to 10, then the period.
std::string salesKey(std::string_view owner, std::string_view kind, const xb::Date& d);

// Seeks key (a full key or a leading part of it) in the sales area under tag WkuKMoJa, whatever order the
// caller left controlling (it is given back afterwards). True when found; the area stands on the row.
bool seekSalesRow(xb::dbe::WorkArea& sales, const std::string& key);

// Adds amount and quantity (NIL: 0) to the row of owner, kind (NIL: the month row "") and the date's
// period in the statistics table of slot 26 of browseNr (else the current work area). The owner is
// ownerKey padded or cut to 10 characters when one is given, else the DATAREFNR of ownerAlias's current
// record. A row found is locked; a missing one is appended under the table's file lock after a second
// seek, so that two stations never make one row twice. Locks and the append are tried within the lock
// budget (NetDelay); committed and unlocked. False, with message 2669 and an event-log line, when nothing
// was added. `display` has no effect.
bool WRechUmVerb(const Value& date, const Value& amount, const Value& quantity, const Value& ownerAlias,
                 const Value& kind, const Value& browseNr, const Value& display = Value(),
                 const Value& ownerKey = Value());

// Adds amount and quantity to the row of the full key in the sales area (a row found is locked, a missing
// one appended under the file lock after a second seek), and writes stamp into its VERBREF in the same
// write; a row already carrying the stamp is left as it is and counts as added, so that a posting
// completed after a crash adds nothing twice. False, with why, when nothing was added. No message.
bool addToSalesRow(xb::dbe::WorkArea& sales, const std::string& key, double amount, double quantity,
                   const std::string& stamp, std::string& why);

void registerSalesRowWriter();

}  // namespace w32::documents
