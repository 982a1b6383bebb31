// Small operations on the address table: the default terms of a new address, the next free customer
// number, the seek keys of supplier and representative numbers, the town from the postcode, and the
// deletion of the marked addresses of the address list. GUI thread only (AdrGetKunr and WAKunNewRecord
// touch no window when called without a browse).
#pragma once

#include "platform/value/value.h"

#include <string>
#include <vector>

namespace w32::addresses {

using xb::Value;

// Message numbers of these operations.
constexpr int kMarkDeleteWarning = 215;       // all marked addresses are about to be deleted
constexpr int kMarkDeleteQuestion = 216;      // delete the marked addresses? (yes/no)
constexpr int kMarkDeleteSkipped = 217;       // &MSG& marked addresses were not deleted (locked elsewhere)
constexpr int kCustomerNumbersExhausted = 2680;  // no five-digit customer number is left

// Customer numbers drawn here: five digits, zero-filled, never below the floor.
constexpr int kCustomerNumberFloor = 10000;
constexpr int kLastFiveDigitNumber = 99999;

// Copies the default payment and delivery terms (Skto1Pct … Vkondition) of the parameter record (NIL: the
// context's ValAlias) into the current record of the address alias, sets MitMwSt "J" and commits. The
// caller holds the address locked.
void WAKunNewRecord(const Value& alias, const Value& paramAlias = Value());

// Gives the current address of alias (NIL: the browse's alias, else the selected area) the next free
// customer number: the highest number of order AdrKunr plus one, at least 10000, skipping a number an
// address already holds. Drawers are serialised by the record lock of the client's parameter record,
// held only while drawing; the address's own lock is taken when the caller holds none. A browse given
// shows ascending order afterwards and is redrawn. Past 99999 nothing is written (message 2680). False
// when no number was written.
bool AdrGetKunr(const Value& alias = Value(), const Value& browse = Value());

// "J" (the supplier order's key) or "V" followed by the text.
std::string AdrHelpSl(const Value& seek);
std::string AdrHelpSV(const Value& seek);

// The postcode field's valid action: when the town field is empty or the postcode differs from the
// stored one, the town of the postcode (first 8 characters, upper case) in the town table filed in slot
// 65 of browse number browseNr (NIL: 2000) goes into the town field, marked changed so that a save
// writes it. Always true.
bool Adrgetort(const Value& postcode, const Value& alias, const Value& town, const Value& browseNr = Value());

// Deletes the marked addresses of the address list (browse 2000) after message 215 and the question
// 216, each through the browse's delete without a question. An address that cannot be deleted stays
// marked and is passed over; their count is reported at the end (message 217). Nothing without the list.
void AkMarkDelete();

// Whether an address other than record skip holds number in the field KUNR (order AdrKunr) or, for
// authors, ANR (order AdrFlagA, with either role letter), in the blank-padded, right-aligned or
// zero-filled spelling. Looked up in a work area of its own over the table of alias, so the caller's
// order, scope and filter play no part.
bool addressNumberHeld(const std::string& alias, const std::string& number, bool author, unsigned skip = 0);
// The lowest number from from to to that no address holds as above (KUNR, or ANR for authors, in any
// of the three spellings); 0 when none is. The table is opened once for the whole search.
long firstFreeAddressNumber(const std::string& alias, long from, long to, bool author);

// Registers the six functions by name.
void registerAddressUtilities();

}  // namespace w32::addresses
