// The rows of the sales statistics WkUmsatz as posting adds to them: one per owner (a customer's or
// article's DATAREFNR, or one of the overall owners "UMS", "MUMS"), kind and period, found by the
// 26-character key of tag WkuKMoJa: owner (10) + kind (10) + month (2, " 1" … "12", never zero-padded) +
// year (4). A kind holding "JAHR" gives a year row (month blank), one holding "GESAMT" a total row (month
// and year blank), any other kind a month row. Every writer and reader builds its keys here.
#pragma once

#include "W32/documents/vatclasses.h"
#include "platform/value/date.h"
#include "platform/value/value.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace xb::dbe {
class WorkArea;
}

namespace w32::documents {

using xb::Value;

constexpr const char* kSalesTag = "WKUKMOJA";
constexpr const char* kOverallSales = "UMS";   // every posted invoice and credit note
constexpr const char* kOverallLines = "MUMS";  // every posted document line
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
// completed after a crash adds nothing twice. A row carrying the stamp of a later posting of the same run's
// group (later) holds this posting's amount too: the later one added to it after this one. False, with
// why, when nothing was added. No message.
bool addToSalesRow(xb::dbe::WorkArea& sales, const std::string& key, double amount, double quantity,
                   const std::string& stamp, std::string& why, const std::vector<std::string>& later = {});
// Whether the current row of the sales area holds the amount of the posting stamp (its stamp, or that of
// a later posting of its group).
bool salesRowHolds(xb::dbe::WorkArea& sales, const std::string& stamp, const std::vector<std::string>& later);

// One line of a posted document as the article statistics take it: as the totals saw it, its quantity and
// its article's DATAREFNR ("" when the article is not in the article table).
struct SalesLine {
    NetLine net;
    double quantity = 0;
    std::string articleRef;
};
// What one line adds, to the same amount and quantity, to the rows of each of its owners: the month, year
// and total rows of the paid kinds ("", "JAHR", "GESAMT") or, for a free copy (net 0), of the "AF" kinds.
struct LineSale {
    std::string articleRef;
    bool free = false;
    double amount = 0, quantity = 0;
    // The line's article (when it is known) and the overall owner "MUMS".
    std::vector<std::string> owners() const;
    // The three kinds of its family.
    std::array<const char*, 3> kinds() const;
};
// What the lines of one posted document add to the article statistics, one entry per line that adds
// anything; the posting writes it and the statistics rebuild recomputes it from the archive, so that both
// give the same rows. Each line the totals booked adds its net (lineNets, to the cent: what the customer
// was invoiced; a donation its amount, a line of no VAT class on a document with VAT 0) and its quantity,
// negated for a credit note; a net of 0 counts as free copies. A text line or a line without article
// number adds nothing, as it adds nothing to the document's total. The amounts are the lines' as the
// document holds them (the caller turns a credit note's archived lines back).
std::vector<LineSale> lineSales(std::span<const SalesLine> lines, const Value& mitMwSt, double rate1, double rate2,
                                bool credit);

void registerSalesRowWriter();

}  // namespace w32::documents
