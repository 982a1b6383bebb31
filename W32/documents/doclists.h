// The lists of unposted invoices ("Rechnungen", mask 551) and credit notes ("Gutschriften", mask 554): a
// browse over the headers with the header mask beside it (customer with his address panel, warehouse,
// revenue account, dates), the customer's figures under the list and the line editor of the current
// document. A new row is numbered at once; the lists' delete takes the lines' stock back before the
// header goes. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <memory>
#include <string>

namespace zem {
class XbpGetCombobox;
class XbpZemDialog;
class XbpZemStatic;
}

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

// Deletes the current document of the list with this browse number (551, 554, 520) after the delete question:
// refused while it is being posted (message 2661); its lines are deleted first, each one's stock going
// back, then the header goes to the deleted-records archive. False when nothing was deleted; a line that
// cannot go stops the delete with the header and the remaining lines kept.
[[nodiscard]] bool WDocDelete(const Value& browseNr);

// Pieces every header mask of a document list takes: the customer field's data link (it shows the
// number of the address the header's DATAREFNRK names and stores the reference of the number typed with
// it), the warehouse combo's ("3 - …" stores 3, a text without "-" its value), the warehouse enabled only
// while the document has no line (a display block of the mask, run at once), and F1 in the customer
// field (the address list in pick mode handing back the customer number).
Value headerCustomerLink(const std::string& alias, const std::string& addresses);
Value headerWarehouseLink(const std::string& alias);
void equipWarehouseByLines(const Value& mask, const std::shared_ptr<zem::XbpGetCombobox>& warehouse,
                           const std::string& alias, const std::string& lineAlias, char letter);
Value headerCustomerLookup(xb::Args a);

// The controls of a header mask's rows that every document list equips.
struct HeaderControls {
    Value customer, number, warehouse;
};
// Ends a header mask whose rows are laid in grp: the customer field (its data link, the hand pointer, the
// check for the kind and list browseNr, the address panel in a group to the right of the rows), the
// number never entered, the warehouse (its data link; with a line alias enabled only while the document
// has no line); the mask registered as the record mask of the list's browse, the customer field first.
void finishHeaderMask(const std::shared_ptr<zem::XbpZemDialog>& d, zem::XbpZemStatic& grp, const HeaderControls& c,
                      char letter, int browseNr, const Value& mask, const std::string& alias,
                      const std::string& addresses, const std::string& lineAlias, const Value& rights,
                      const Value& browse, const Value& owner);

void registerDocumentLists();

}  // namespace w32::documents
