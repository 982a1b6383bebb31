// Invoices from delivery notes: the note under the cursor of the delivery-note list becomes a new invoice
// (WLsGenRg) or is taken into the invoice under the cursor of the invoice list (WLsGenInRg). Each line moves
// into the invoice by changing its key (and position) in one write under its lock, so that a line is in
// exactly one document at every moment; empty text lines are freed. The note is deleted once no line is
// left; a run stopped half-way (a line held elsewhere, a crash) leaves a clean split and is simply run
// again for the rest. The invoice's and then the note's header are held locked for the whole run; a
// document being posted is refused. GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace w32::documents {

using xb::Value;

// The private browse number of the work areas WLsGenRg opens.
constexpr int kNoteInvoiceRun = 2583;

namespace notemsg {
constexpr int LineHeld = 2648;        // a line of the note is held elsewhere: the rest stays with the note
constexpr int MakeInvoice = 2649;     // make an invoice of the note?
constexpr int IntoInvoice = 2652;     // take the note into the invoice (number and date)?
constexpr int NoInvoiceList = 2653;   // the invoice list is not open
constexpr int NoCurrentNote = 2654;   // the delivery-note list is not open or has no current note
constexpr int OtherWarehouse = 2655;  // the note's warehouse is not the invoice's: nothing taken over
}  // namespace notemsg

// A new invoice from the current note: header copied (print date empty), numbered from the invoice
// counter (a refused number converts nothing), Liefschein and Liefdatum the note's number and date, its
// lines moved keeping their positions, Summe the sum of its lines. An open invoice made from the same note
// before (Liefschein) takes the lines a stopped run left.
void WLsGenRg();

// The current note into the current invoice of the invoice list: a heading text line, then the lines
// behind the invoice's last position (2000 apart), Lposition the last one, Summe the sum of its lines.
// Refused (message 2655) when the invoice takes its stock from another warehouse than the note.
void WLsGenInRg();

void registerNoteInvoices();

}  // namespace w32::documents
