// The open item of a posted invoice or credit note: the posting appends one Wopdeb row per document,
// with the customer's terms of the archived header, so that payments, dunning, direct debits and the
// credit limit see every receivable.
#pragma once

#include "platform/value/value.h"

#include <array>
#include <string>

namespace w32::openitems {

using xb::Value;

// The posting's totals of one document, positive as computed (the header's Typ "G" turns their sign).
struct PostedTotals {
    double summe = 0;   // net
    double summeB = 0;  // gross
    // The gross amount under VAT rate 1, rate 2 and without VAT: they give the item's VAT shares.
    double grossRate1 = 0, grossRate2 = 0, grossNoVat = 0;
};

// The VAT shares in percent with two decimals, summing to exactly 100 (the rounding rest goes to the
// largest share); all 0 when the amounts are.
std::array<double, 3> vatShares(double rate1, double rate2, double noVat);

// Appends the open item of the archived header standing in headerAlias to the open-item work area
// itemAlias: Typ "G" for a credit note (header Typ "G", amounts negative), else "R"; the header's number,
// date, customer and references (DataRefNrR its DataRefNr); Netto its Zlgtage; Skto1Tage such that Datum +
// Skto1Tage is the printed discount date (Skto1Fmon counted to its day of the next month); the discounted
// amounts to the cent; the VAT shares; Bezahlt 0. A document that already has its row gets no second one
// (true). The header record is locked meanwhile (taken from a caller who holds it, kept for one who did).
// False, with an event-log line, when nothing could be written; a row whose values could not all be
// written is deleted again.
bool WOpdAddBeleg(const std::string& headerAlias, const PostedTotals& totals, const std::string& itemAlias);

void registerPostedOpenItem();

}  // namespace w32::openitems
