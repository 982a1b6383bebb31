// The subscriptions of an address (table Abo, one per client group): the list "Abo´s zur Adresse" (mask
// "2609") of the rows the address list's current address owns (DATAREFNRK), the list "Lieferadressen Abos"
// ("2619") of the rows tied to it as a delivery address (DATAREFNRR), each with its record mask beside it
// (+ "M"); the names their columns show, the status letter of an address and the selection criterion
// "AboAblauf". The lists run on the GUI thread; AkIsAboEnde runs in a selection's worker thread.
#pragma once

#include "platform/value/value.h"

namespace w32::addresses {

using xb::Value;

// Opens the list of the current address of the open list ownerMask (NIL: "2000", the address list) with
// the rights of the menu number rights (NIL: "7020102"; "7020113" for the delivery rows), or fronts the
// open one. Nothing opens without the owner list or when Abo cannot be opened.
void WEnterAbo(const Value& ownerMask = Value(), const Value& rights = Value());
void WEnterAboL(const Value& ownerMask = Value(), const Value& rights = Value());

// The record masks of the open lists: list window, browse, mask name, alias of Abo, (unused), file name,
// rights letters, alias of the article table the article number is checked in.
void WEnterAboM(const Value& list, const Value& browse, const Value& mask, const Value& alias, const Value& unused,
                const Value& file, const Value& rights, const Value& articleAlias);
void WEnterAboLM(const Value& list, const Value& browse, const Value& mask, const Value& alias, const Value& unused,
                 const Value& file, const Value& rights, const Value& articleAlias);

// The NAME of the address whose customer number the current row of alias (NIL: the list's own row) holds in
// RKUNR (WGetRLKunrName: in KUNR), sought in the address area of slot 27 of browse; exactly 30 characters:
// blanks for an empty number or no such area, "** nicht gefunden **" for an unknown number. Only that
// area's pointer moves.
Value WGetRKunrName(const Value& browse, const Value& alias = Value());
Value WGetRLKunrName(const Value& browse, const Value& alias = Value());

// The status letter of the current address of the browse of that number (NIL: 2000): "L" when a delivery
// row belongs to it, else "A" when it owns subscriptions, else ""; "" without the browse or its Abo area
// (slot 59).
Value QuvelGetFlag(const Value& browse = Value());

// The criterion "subscription expired" for the current address of the work area alias, on the Abo area the
// selection key filed under slot 59 in this thread: "X" without an argument, that area or a subscription
// of the address; "N" when one of its subscriptions delivers today (BELIEF "J", today within ABDATUM ..
// BISDATUM, an empty end open); "J" otherwise.
Value AkIsAboEnde(const Value& alias, const Value& key, const Value& selection);

void registerAddressSubscriptions();

}  // namespace w32::addresses
