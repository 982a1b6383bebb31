// Drawing a document's number: the kind's counter of the client's parameter record is raised under that
// record's lock, which is released only after the header holds its number, so that no two workstations
// draw one number of a range.
#pragma once

#include "platform/value/value.h"

namespace xb::dbe {
class WorkArea;
}

namespace w32::documents {

using xb::Value;

// Gives the header record of the kind (the one the header table registered under browseNr and the kind's
// header slot stands on, as a rule just appended) the next number of its counter, six digits with leading
// zeros, and sets the kind's date fields to today; an order ("B") with a representative number (VERNR)
// also gets the representative's DATAREFNRV. kind: a letter, "R" when NIL or empty; browseNr: 551 when
// NIL. True when the number was drawn, and for a letter without a counter (nothing is written then).
// False, with nothing changed and no lock left, when the parameter record or the header record cannot be
// locked (message 102), when the counter holds 999999 (message 2660 naming it), or when no header table
// stands on a record under the slot.
bool WuBelegAppend(const Value& kind = Value(), const Value& browseNr = Value());

// The remark a new document left without input keeps when its number could not go back.
inline constexpr const char* kVoidRemark = "Ungültig: ohne Eingabe verlassen";

// A new document of the kind that the clerk left without input goes as other new records do. Under the
// counter's lock: when its number is the last one drawn, the header is deleted in place (its number
// field emptied first) and the number goes back to the counter, for the next document to draw again;
// when another station drew a later number meanwhile, or the counter cannot be locked, the header stays
// void, its remark saying why (kVoidRemark), and an event-log line names it: no number vanishes unseen.
// header: the kind's header table standing on the document, which the caller holds locked. True when the
// document went or was made void.
bool WuBelegTakeBack(char kind, xb::dbe::WorkArea& header);

}  // namespace w32::documents
