// The invoice and delivery addresses of an address (table AzAdr, kinds "R" and "L"): the list
// "Rechnungsanschriften" or "Lieferanschriften" (the parent's mask + "_ADR_" + kind, browse 2001) with its
// record mask beside it (+ "M"). Opened from the address list it keeps the current address's extra
// addresses; opened from a document list it shows those of the current document's customer, and choosing
// one links it into the document (DATAREFNR1 for a delivery address, DATAREFNR2 for an invoice address),
// while the button "Adressverknüpfung löschen" removes the link. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace w32::addresses {

using xb::Value;

// Message numbers of the extra addresses.
constexpr int kLinkRefused = 2609;    // the document is locked elsewhere: the address is not linked
constexpr int kUnlinkRefused = 2610;  // the document is locked elsewhere: the link stays
constexpr int kStillLinked = 2682;    // a document links the extra address: it is not deleted

// Opens the extra addresses of kind (NIL: "R"; a blank one shows the invoice addresses, and its mask name
// keeps the blank) of the current record of the open list parentMask (NIL: "2000", the address list),
// with the rights of the menu number rightsKey (NIL: "7020107"), or fronts the open list. parentBrowse is
// the browse number of a document list: its address work area (slot 27) is what a new extra address
// copies. Nothing opens without the parent list or when AzAdr cannot be opened.
void AdrRadr(const Value& parentMask = Value(), const Value& kind = Value(), const Value& parentBrowse = Value(),
             const Value& rightsKey = Value());

// The record mask of the list window list (browse, mask name, the alias of AzAdr, NIL: the selected one,
// rights letters); the focus starts on "Kunden-Nr. :", whose valid block copies a customer's address.
void AdrAdrM(const Value& list, const Value& browse, const Value& mask, const Value& alias, const Value& rights);

// The valid block of "Kunden-Nr. :": the address of the customer with the typed number is copied into the
// current extra address under its lock (all shared fields but KUNR and DATAREFNRK; KUNR stays empty), the
// mask reads it again and the list is redrawn. False (the focus stays, no message) when no customer has
// the number; true otherwise, also when the lock is refused (nothing changes then).
bool AdrcopyZAdr(const Value& field, const Value& dialog, const Value& alias, const Value& browse);

// Links the current extra address of alias into the current record of parentAlias (kind "L":
// DATAREFNR1, else DATAREFNR2) under that record's lock, redraws the row of the parent's browse
// parentBrowse and closes the list window. A refused lock shows 102 and then 2609; nothing changes and
// the list stays open.
void AdrRUeadr(const Value& alias, const Value& parentAlias, const Value& kind, const Value& parentBrowse,
               const Value& list);
// Clears the link of the kind in the current record of parentAlias; the list stays open. A refused lock
// shows 102 and then 2610.
void AdrDeleadr(const Value& parentAlias, const Value& kind, const Value& parentBrowse);

// The document linking the extra address of identity ref, as "Rechnung 000042", searched in the header
// tables of the documents that exist; "" when none links it.
std::string linkingDocument(const std::string& ref);

// Registers the five by name.
void registerExtraAddresses();

}  // namespace w32::addresses
