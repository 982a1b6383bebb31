// Reprints of posted documents from their archives: an invoice or credit note of either invoice archive
// (WhRech with its lines in WhRePos) through the forms of profile "2545", a delivery note of "LS-Archiv"
// (WLSH with its lines left in WPosten) through those of "2635". Exactly the document current in the
// archive is printed, or the designer opened on it; marks in the archive do not count. A reprint reads
// only: the archive and its lines are never written (the change history notes the print when the client
// keeps one). GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace w32::documents {

using xb::Value;

// The form choice of profile "2545" over the archive of one customer (browseNr 2544, mask "2000_RECH_H")
// or of all documents (2545, mask "2545"); the chosen form runs WhpRechControll on that archive.
void WhpRechk(const Value& browseNr);
void WhpRech(const Value& browseNr);

// The reprint of the archive's current document: a number as designer flag does nothing; the customer
// must be in the addresses (else message 2503). The variables: the header's fields under their names,
// totals, the document's own address when it carries one (else the invoice address of its customer),
// the delivery address, terms texts, the customer's VAT id and account, his first bank account, the
// credit note's invoice; the line fields with the designer's samples. The preview choice of the print
// dialog is kept for the next invoice reprint (S_Vorschau of addresspreview.h).
void WhpRechControll(const Value& profile, const Value& designer, const Value& projectFile, const Value& text,
                     const Value& window, const Value& browseNr);

// Prints the lines of the header's current document as table rows (kind "R"): positions and running
// subtotals over the article lines, text lines with the subtotal so far, serial numbers of WserieNr
// (slot 56) where the archive has that table. Without a job (NIL or 0) only counts and positions. The
// result of the last row printed (0 when none); a print answering neither 0 nor a full page ends the walk
// with its answer, so that a failed print is not taken for a printed document. The article table is
// left in its order "WaDref".
double WphfRech(const Value& kind, const Value& lineAlias, const Value& headerAlias, const Value& job,
                const Value& browseNr);

// The form choice of profile "2635" over "LS-Archiv" (browseNr NIL: 520, the mask the delivery-note
// list shares; then its notes print the same way).
void WhpLS(const Value& browseNr = Value());
// The delivery-note twins: the address always the invoice address of the customer, no VAT sums, footer,
// serial numbers or remembered preview; lines keyed "L" + number.
void WhpLSControll(const Value& profile, const Value& designer, const Value& projectFile, const Value& text,
                   const Value& window, const Value& browseNr);
double WphLfRech(const Value& kind, const Value& lineAlias, const Value& headerAlias, const Value& job,
                 const Value& browseNr);

void registerReprints();

}  // namespace w32::documents
