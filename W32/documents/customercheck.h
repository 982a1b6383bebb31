// The customer of a document header: the check of the customer number a clerk enters in a header mask
// (the customer written into the header with his conditions and extra addresses), the credit-limit
// notice and the line-details button of the invoice list. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace w32::documents {

using xb::Value;

// Message numbers of the customer check.
constexpr int kCustomerUnknown = 2503;  // no customer has the number
constexpr int kCreditLimitReached = 2608;
constexpr int kCustomerBlocked = 2618;
// The box an invoice shows for a customer number below 20000.
inline constexpr const char* kSmallCustomerNumber = "Kunden Nr. prüfen <20000";
// The browse number whose transfer copies only the shipping condition.
constexpr int kShippingOnlyBrowse = 2525;

// The valid check of a header mask's customer-number field (get, an XbpGet): kind "R", "G", "B", "A",
// "F" or "L" ("R" when NIL; another letter is accepted untested), the browse number of the mask's list,
// the mask window, the block that redraws the address panel, the number the mask showed so far. The
// number typed (trimmed, upper case) is refused when empty (quietly), unknown (2503) or blocked (2618),
// on invoices below 20000 (the box above). The same number as before is accepted without a write. A
// new customer goes into the header under its lock: warehouse 1, his conditions (WuKondUe), DataRefNrK,
// Kunr and his extra delivery and invoice addresses ("L" and "R" under his identity in AzAdr, when he
// has a name, town or postcode); the mask reads the header again, the block runs and the list row is
// redrawn. When the header cannot be locked, is being posted (2661) or a write fails (2052), nothing
// changes and the entry is refused with the field showing the header's customer again.
bool WRKunChk(const Value& get, const Value& kind, const Value& browseNr, const Value& dialog,
              const Value& displayBlock, const Value& previousNumber);

// Writes the customer with this number into the header of the kind's list browseNr as the check does for
// a number typed anew (warehouse 1, conditions, reference, number, extra addresses), quietly; false, with
// nothing written, when no customer has the number, he is blocked or the header cannot be written.
bool takeCustomer(char kind, int browseNr, const std::string& number);

// Copies the conditions of the customer record customerAlias stands on into the current record of
// headerAlias, which the caller holds locked: only Vkondition for browse 2525, else the whole transfer
// (MitMwSt "J" when it arrives empty, the condition text into the kind's footer text, and the day and
// percent terms 0 when the payment condition is one of AKondVor's). False at end of file (nothing is
// written). Browse 551 and kind "R" when NIL. Raises when a field is missing or cannot be written.
bool WuKondUe(const Value& headerAlias, const Value& customerAlias, const Value& browseNr = Value(),
              const Value& kind = Value());

// Message 2608 when the open items of the header's customer plus extra reach the header's OpLimit (0:
// no limit); false then when blocking (default true), true otherwise. The header is that of the list
// with browse number 551, 524, 522, 554 or 520.
bool WRechLimit(const Value& browseNr, const Value& blocking = Value(), const Value& extra = Value());

// The line-details button of the invoice list: the credit-limit notice for the invoice's total, then
// the line editor of the invoice.
void WRechP();

void registerCustomerCheck();

}  // namespace w32::documents
