// The document an action of a document list acts on: the one the clerk chose in the list (the record under
// the cursor when he last moved it, not one a refresh put the cursor on after his document left the list),
// or the marked ones; each named in the action's question and refusal. One home for posting, print and
// post, delete, copy, credit notes from the archive and invoices from delivery notes. GUI thread only.
#pragma once

#include "W32/documents/dockinds.h"
#include "platform/value/value.h"

#include <cstdint>
#include <functional>
#include <string>

namespace xb::dbe {
class WorkArea;
}

namespace w32::documents {

// How the lists name the document the header area stands on: the kind and its number in quotes
// ("\"Rechnung 540002\""); a deleted header keeps its fields and is named as it was.
std::string documentNaming(const DocKind& kind, xb::dbe::WorkArea& header);
// The list's questions and refusals name its records so (the browse's recordNaming).
void nameListRecords(const Value& browse, std::function<std::string(xb::dbe::WorkArea&)> naming);
void nameListRecords(const Value& browse, const DocKind& kind);

// The list's header area (browseNr's browse) on the document the clerk chose: true. False, the clerk told,
// when it left the list meanwhile (posted, deleted or changed at another station: message 2810 naming
// it; nothing is done with another document); false untold when the list stands on no document. Without
// an open list: the area's current record, when it has one.
bool onChosenDocument(int browseNr, xb::dbe::WorkArea& header);

// Whether the list of browseNr shows the record (not deleted, not outside its scope or filter); true
// without an open list, which cannot tell.
bool listShows(int browseNr, uint32_t rec);

}  // namespace w32::documents
