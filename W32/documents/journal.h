// The booking journal DtvBuch: one row per booking line the accounting program is to receive, written by
// the posting of invoices and credit notes (WuQuvelDtvBuch, accounts 7 wide) and of payments (WuDtvBuch,
// accounts 9 wide), and only while the client's parameter record has DATEVAN "J". A row is written once;
// the accounting transfer later stamps UEBERGABE, DATEVABR and SATZ.
#pragma once

#include "platform/value/date.h"
#include "platform/value/value.h"

#include <functional>
#include <optional>
#include <string>

namespace xb::dbe {
class WorkArea;
}

namespace w32::documents {

using xb::Value;

// One booking as a writer passes it.
struct Booking {
    double account = 0;         // debtor (or, for payments, the booked) account
    double counterAccount = 0;  // revenue (counter) account
    double amount = 0;          // signed; a credit note's is passed negated
    xb::Date date;
    std::string document;       // document number
    std::string text;           // booking text (the customer's name)
    std::string costCentre;     // as the writer formats it ("" for none)
    std::string vatId;          // the customer's VAT identification number with its country prefix
    std::string vatCode;        // "2", "3", "0" or ""
};

// The field values of the row of a booking, as stored (fixed-width texts byte for byte): accounts
// right-aligned in width (7 for invoices, 9 for payments), the amount in cents in 12, the date as ddmmyy;
// nullopt when an account does not fit its width or is negative (a fixed-width number would not hold it).
struct JournalFields {
    std::string rechNr, rechDat, konto, beText, gKonto, erloes0, kost1, ustIdNr, egls, mwst;
    xb::Date rDate;
};
std::optional<JournalFields> journalFields(const Booking& b, int accountWidth);

// Whether an account number fits the journal's width: whole, not negative, at most width digits.
bool accountFits(double account, int accountWidth);

// Appends the booking's row to the open DtvBuch work area (within the lock budget), with stamp in VERBREF
// (the posting's identity; "" for none), committed and unlocked. False, with an event-log line, when the
// row could not be written; a row appended but not filled is deleted again.
bool appendJournalRow(xb::dbe::WorkArea& journal, const Booking& b, int accountWidth, const std::string& stamp);

// Appends a row to the area without an identity of its own (within the lock budget), fills it and
// commits it in one write, unlocked; a row fill could not complete (false, or a raised error) is deleted
// again. False with why when no row was written. Without commitNow the row is written but the commit is
// left to the caller's one commit after a run of rows (one header write instead of one per row).
bool appendFilledRow(xb::dbe::WorkArea& wa, const std::function<bool()>& fill, std::string& why,
                     bool commitNow = true);

// Whether the client's parameter record switches the journal on (DATEVAN "J").
bool journalOn();

// WuQuvelDtvBuch(account, counter account, amount, date, document, text, cost centre, VAT id, VAT code):
// one row of the invoice posting in a DtvBuch work area of its own. True when a row was written; false for
// a zero amount, a journal switched off, an account too wide, or a table that does not open or append.
bool WuQuvelDtvBuch(const Value& account, const Value& counterAccount, const Value& amount, const Value& date,
                    const Value& document = Value(), const Value& text = Value(), const Value& costCentre = Value(),
                    const Value& vatId = Value(), const Value& vatCode = Value());

// WuDtvBuch: the payment posting's row, its accounts 9 wide, without VAT id and code.
bool WuDtvBuch(const Value& account, const Value& counterAccount, const Value& amount, const Value& date,
               const Value& document = Value(), const Value& text = Value(), const Value& costCentre = Value());

void registerJournal();

}  // namespace w32::documents
