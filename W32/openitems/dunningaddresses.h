// Dunning letters and account statements for the marked addresses of the address list (mask "2000"), or
// its current address: per address the open items that qualify for the kind by their dunning level,
// printed one letter per customer and booked (dunning.h). Works on the address list's own work areas
// (the addresses, the open items under slot 9) and gives their orders and the address back. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace w32::openitems {

using xb::Value;

// Whether an item of the dunning level (0 to 4) is listed in a letter of the kind: a statement ("K")
// lists every item, any other kind the items not yet due for a level (0); "1" to "4" also those whose
// level reached the kind. A credit note is always listed; an item of a blocked address only when it is a
// credit note or the kind is "K".
bool listedInLetter(const std::string& kind, int level, bool creditNote, bool blocked);
// Whether booking dates a listed item: its level reached the kind "1" to "4" (items listed for information
// keep their dates).
bool datedInLetter(const std::string& kind, int level);

// The entry of the menu: for kind "K" (NIL) with showTexts true first the statement's texts, for "1" those
// of the first dunning letter; then the form choice of "532_" + kind.
void WlAKWODMahn(const Value& kind = Value(), const Value& showTexts = Value());
// The run for the chosen form: message 2656 when no item qualifies; kind "K" books after its print
// without a question, the others after question 2341. A numeric designer flag, or no open address list,
// does nothing.
void WlAkWODMahnFunc(const Value& profile, const Value& designer, const Value& projectFile, const Value& text,
                     const Value& object, const Value& kind);

void registerDunningAddresses();

}  // namespace w32::openitems
