// The lists of document lines: orders (WlAuf, form group "524_LST"), delivery notes (Wlls, "520_LST") and
// purchase orders (Wlbest, "5003") print one row per article line of each document of the open document
// list (its marks, criteria and order), with the document's header fields and the address printed on it;
// the reservations list (WLreservierung, "524_LST_RE") prints every article line of the orders on file,
// sorted by article, with the customer, the date and the delivery week.
//
// Without a list of orders or purchase orders open, WlAuf and Wlbest open the tables themselves under the
// list's browse number and print every document within the print dialog's criteria; the delivery-note
// list has a screen, and without it Wlls refuses with message 2688. After a print the open list stands
// on its document again and its line editor shows that document's lines.
//
// GUI thread only.
#pragma once

#include "WFUNX/output/outputdef.h"

#include <string>

namespace w32::lists {

using xb::Value;
using zem::ZemOutputDefRef;

// Entries: the form choice of the list's group.
void WlAuf();
void Wlls();
void Wlbest();

// The set-up of the three: form group, designer flag, project base name, form description, form-choice
// object (not used), the list's browse number (524, 520, 540) and kind letter ("B", "L", "E").
void WlAufFunc(const Value& profile, const Value& designer, const Value& projectFile, const Value& title,
               const Value& object, int browse, char kind);

// The rows of the header record headerAlias stands on: one per article line in line order, positions from
// 1 (text lines take none). 0, or the first answer of the row print other than 0.
int WlAufInternFunc(const ZemOutputDefRef& def, const std::string& headerAlias, int browse, char kind = 'B');

// The reservations list: form choice, set-up, and the one call of the run that prints every row.
void WLreservierung();
void WLreservierungControll(const Value& profile, const Value& designer, const Value& projectFile,
                            const Value& title);
// The order lines of kind "B" whose header exists, sorted by article. The last answer of the row print,
// 0 when nothing printed.
int WlrESERVIERUNG2Controll(const ZemOutputDefRef& def, const std::string& addressAlias,
                            const std::string& orderAlias);

void registerDocumentLists();

}  // namespace w32::lists
