// The small operations on the current item of the list "Forderungen" (mask "532"): its terms
// ("Konditionen ") and its block ("OP sperren") in dialogs beside the list that follow its current item
// and write what the clerk changed when they lose the focus and when they close (right "K" of their menu
// entry), the flag SkontoRG toggled under the record lock, the item's text in the memo dialog, and the
// reference of a customer by number. Nothing opens while only the list of one customer ("536") is open.
// GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace w32::openitems {

using xb::Value;

// The terms dialog (mask "532_ZAHLM", rights of "5350118"): net days, discount, note; of an item entered
// by hand also the amounts, date and number. The browse number defaults to 532. A second call fronts it.
void WOpdZahlM(const Value& browse = Value());
// The block dialog (mask "532SPERRE", rights of "5350107"): reason, date (the label opens the calendar)
// and flag; the amounts, customer, date and number shown only.
void WOpdSperre(const Value& browse = Value());
// Toggles SkontoRG of the current item of the list under that browse number (532): "J" becomes "N",
// anything else "J" with message 1602. Nothing when the record is locked elsewhere.
void WopdSMahnK(const Value& browse = Value());
// The memo text of the current item, in the memo dialog of the list "532".
void WopDebText();
// The reference (DATAREFNR) of the address with the customer number in the address area of that browse
// number (2000); "" when there is none. The area's order is given back. The mask name is not read.
std::string WuKunS(const Value& customer, const Value& mask = Value(), const Value& browse = Value());

void registerItemDialogs();

}  // namespace w32::openitems
