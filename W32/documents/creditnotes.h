// Credit notes raised from a posted invoice: the document under the cursor of an invoice-archive window
// is copied into a new credit note of the credit-note list (header in Wgut, lines in WPosten under "G" +
// its number), which is then edited, printed and posted like one typed by hand. The run works in work
// areas of its own, filed under browse number 753 and closed at its end; the archive is only read. GUI
// thread only.
#pragma once

#include "platform/value/value.h"

#include <functional>
#include <string>

namespace xb::dbe {
class WorkArea;
}

namespace w32::documents {

using xb::Value;

// The private browse number of the generators' work areas.
constexpr int kCreditRun = 753;

// Message numbers of the generators.
namespace creditmsg {
constexpr int Question = 2630;        // make a credit note of this invoice?
constexpr int ReturnStock = 2631;     // WgenGut: put the quantities back into stock?
constexpr int Made = 2632;            // the credit note (its number) is made
constexpr int SourceIsCredit = 2633;  // the document under the cursor is a credit note itself
constexpr int AlreadyCredited = 2664; // a credit note names this invoice already: another one?
constexpr int NotMade = 2665;         // no credit note: why (nothing was written)
}  // namespace creditmsg

// The credit note to an invoice (it names the invoice in ZUR_RECH and its date in VOM_DATUM), with the
// stock of its lines returned, print date and footer text cleared, from the current row of the archive
// browse browseNr (NIL: 2545). Both runs leave the credit note without cash-discount terms and with Summe
// the sum of its lines, as every document's header holds it. unused is accepted for stored texts and means nothing.
void WgenlGut(const Value& browseNr = Value(), const Value& unused = Value());
// The cancellation credit note (STORNO "J") of the same row; asks whether the stock is returned (LAGER
// "J" or "N"); a line whose gross total is 0 gets quantity × gross price.
void WgenGut(const Value& browseNr = Value());

// Both runs: questions 2630 (no: nothing happens) and, for WgenGut, 2631; nothing without the archive
// browse, on a credit note (message 2633) or, after message 2664 answered no, on an invoice that an open or
// posted credit note names already. The stock of each stock-managed line goes back into the credit note's
// warehouse (DLAGER) under the engine's lock order; a line whose stock is not returned (not asked for,
// article missing or held elsewhere) is kept as a line that moves no stock, so that changing or deleting
// it later moves none either. A number refused, or a table that cannot be opened, leaves no credit note
// (message 2665 or the table's own message). The credit-note list, when open, shows the new one.

// A credit note carries no cash-discount terms: clears both stages' percentages and days (SKTO1PCT,
// SKTO1TAGE, SKTO1FMON, SKTO2PCT, SKTO2TAGE) in the header record, which the caller holds locked; fields
// the table lacks are passed over. The credit notes made here and every credit note printed or posted go
// through it. False when they could not be cleared (the clerk has read why, the record buffer is as before).
[[nodiscard]] bool dropCashDiscountTerms(xb::dbe::WorkArea& header);

// Tests: every detail text the run's progress window shows, in order.
void setCreditProgressHook(std::function<void(const std::string&)> hook);

void registerCreditNoteGenerators();

}  // namespace w32::documents
