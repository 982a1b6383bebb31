// Drawing a document's number: the kind's counter of the client's parameter record is raised under that
// record's lock, which is released only after the header holds its number, so that no two workstations
// draw one number of a range.
#pragma once

#include "platform/value/value.h"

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

}  // namespace w32::documents
