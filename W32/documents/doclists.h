// The lists of unposted invoices ("Rechnungen", mask 551) and credit notes ("Gutschriften", mask 554): a
// browse over the headers with the header mask beside it (customer with his address panel, warehouse,
// revenue account, dates), the customer's figures under the list and the line editor of the current
// document. A new row is numbered at once; the lists' delete takes the lines' stock back before the
// header goes. GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace w32::documents {

using xb::Value;

// Opens the invoice list, or brings the open one to the front; rights of the menu number (NIL: "5000504").
void Wrechnung(const Value& rightsKey = Value());
// Opens the credit-note list, or brings the open one to the front; rights of the menu number (NIL: "50006").
void WGut(const Value& rightsKey = Value());

// Builds the header mask (mask, e.g. "551M") of the invoice list window owner with its browse over the
// headers of alias: the rows from "Bemerkung" to "Rechnungs-Nr.", the customer's address panel beside
// them. With a line alias the warehouse can be chosen only while the document has no line; without one
// (the invoice archive) always.
void WrechM(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& rights,
            const Value& addressAlias, const Value& lineAlias = Value());
// The same for the credit-note list.
void WGutM(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& rights,
           const Value& addressAlias, const Value& lineAlias = Value());

// Shows the mask again and gives its first field (MskSetFirstget) the focus; nothing when it has none.
void WaufSetFristGet(const Value& mask);

// The line editor of the current credit note of the open credit-note list (an argument is ignored).
void WgutP();

// Deletes the current document of the list with this browse number (551, 554) after the delete question:
// refused while it is being posted (message 2661); its lines are deleted first, each one's stock going
// back, then the header goes to the deleted-records archive. False when nothing was deleted; a line that
// cannot go stops the delete with the header and the remaining lines kept.
bool WDocDelete(const Value& browseNr);

void registerDocumentLists();

}  // namespace w32::documents
