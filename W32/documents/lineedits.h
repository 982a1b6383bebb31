// Deleting a document line and writing an edited cell of the line editor back. GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace w32::documents {

using xb::Value;

// Deletes the current line of lineAlias after message 115: the cell edits of browse end, then under the
// locks of the header (headerAlias), the line's article and the line, all taken before the first write,
// the line's stock goes back (invoices and delivery notes in, credit notes out, with its weight off the
// header), the line is freed (WposDeleteHelp's cursor) and the header's SUMME becomes the sum of the
// remaining lines. A refused lock or a document being posted changes nothing; an error in the steps
// puts everything back (message 2052). The document list's current row is redrawn. True when the line
// was deleted. window is not used.
bool WposDelete(const Value& browse, const Value& window, const Value& headerBrowseNr, const Value& lineAlias,
                const Value& headerAlias);

// Deletes every line of the current document of the list with this browse number without asking: each
// line as WposDelete deletes it (stock back, freed, the header's totals following). False when the list
// is not open or a line could not go (a refused lock, a document being posted, a failed step): the lines
// not reached stay.
bool deleteDocumentLines(int headerBrowseNr);

// Frees the current line of lineAlias (its key becomes "XXXXXX") under its lock and places the cursor
// on the line before it in the same document, else on the first remaining line of the document (the end
// of the scope when none is left). False, with the line unchanged, when its lock is refused.
bool WposDeleteHelp(const Value& lineAlias);

// The data link of an edited cell: writes value into the field named by fieldExpr ("ALIAS->FIELD", or a
// field of lineAlias, by default the current work area) under the header's and the line's locks; a
// numeric field takes a text with thousands points and a decimal comma ("1.234,50" is 1234.5), rounded
// to the field's decimals. An error while storing shows message 2052 and stores nothing. The line totals
// are recomputed (WposUpDateGesamt) and the document list's current row redrawn when the header
// changed; the input focus goes back where it was. A refused lock stores nothing. Returns value.
Value WposwriteData(const Value& fieldExpr, const Value& value, const Value& lineAlias = Value(),
                    const Value& headerBrowseNr = Value());

}  // namespace w32::documents
