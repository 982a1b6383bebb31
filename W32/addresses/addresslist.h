// The address list "Adressen": every address of the client (customers, suppliers, authors, other contacts)
// in one browse (mask "2000", browse 2000) with the address record mask "2000M" beside it, the tables the
// address screens read, three role boxes that restrict the list to customers, suppliers or authors, and
// the same list as the pick list of customer and supplier numbers. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace w32::addresses {

using xb::Value;

// Message numbers of the list.
constexpr int kNoRecordMask = 2617;  // the address record mask is not part of this installation
constexpr int kNoNewAddress = 2684;  // new addresses come from the customer groups, which are not there

// Opens the address list, or fronts the open one. With a field the list is that field's pick list: Enter
// hands the field named returnField ("Kunr" when none) of the current address to it, after endBlock has
// run with the address alias, and the mask rootMask waits meanwhile. positionBlock runs with the address
// alias once the list is up (a position at end of file goes to the first address). Nothing of this runs
// when the list could not be opened.
void Adressen(const Value& field = Value(), const Value& owner = Value(), const Value& positionBlock = Value(),
              const Value& rootMask = Value(), const Value& returnField = Value(), const Value& endBlock = Value());

// The role filter of the ticked boxes: "{|| " and the terms of customers, authors and suppliers in this
// order joined by " .or. ", then "}"; "" when no box is ticked.
std::string roleFilterText(bool customers, bool suppliers, bool authors);

// Rebuilds the role filter of the list's alias from its three boxes; the list goes to its first address.
// NIL arguments take the open address list.
void PAveSwitchAdrFilter(const Value& browse, const Value& alias, const Value& window);
// Shows ("Filter" on pink) or clears the filter indication in the window's status row; the focus stays.
bool PAveMArkAdrFilter(const Value& window, const Value& alias, const Value& browse, bool set);
// Removes the role filter and unticks the boxes; NIL arguments take the open address list.
void PAveAdrFilterdelete(const Value& window, const Value& alias, const Value& browse);

// Registers Adressen and the three filter functions by name.
void registerAddressList();

}  // namespace w32::addresses
