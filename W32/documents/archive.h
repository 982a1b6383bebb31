// The invoice archive: the posted invoices and credit notes (WhRech) with their lines (WhRePos), as posting
// left them. "Rechnungsarchiv" of one customer follows the address list; the archive of all documents
// stands alone and can open on one document; the lines of the document under either archive's cursor
// follow it in a window of their own. Posted documents change only by a credit note: every archive window
// is read-only, whatever rights its menu entry grants. GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace w32::documents {

using xb::Value;

// Browse numbers of the archive windows.
constexpr int kArchiveOfCustomer = 2544;
constexpr int kArchiveOfAll = 2545;
constexpr int kArchiveLines = 2546;

// The rights letters an archive window never offers: change, delete, new.
inline constexpr const char* kArchiveWithheld = "KLN";

// Opens the archive of the customer current in the open mask parentMask (NIL: the address list "2000"),
// as its child, or fronts the open one and shows its rows again; nothing without the parent. Rights of
// the menu number rightsKey (NIL: "70201081602"), less the withheld letters.
void WkunReH(const Value& parentMask = Value(), const Value& rightsKey = Value());
// Opens the archive of all documents on record recNo of WhRech (0 or NIL: where the table starts; past the
// end: message 2010 and the first row), or fronts the open one and shows its rows again (recNo is then
// not applied). Rights of rightsKey (NIL: "5000514"), less the withheld letters.
void WkunReHAlle(const Value& recNo = Value(), const Value& rightsKey = Value());
// The lines of the document under the cursor of the archive browseNr (2544 or 2545): opened as the
// archive's child over the archive's own line work area and following its cursor, or fronted. Nothing
// for another number or while that archive is closed.
void WpostenH(const Value& browseNr);
// The archive bar's details button: WpostenH.
void WRechHP(const Value& browseNr);

// The column expression that shows a total of an archive row with a credit note's sign turned.
std::string signedTotal(const std::string& alias, const char* field);

void registerInvoiceArchive();

}  // namespace w32::documents
