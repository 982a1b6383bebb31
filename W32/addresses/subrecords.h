// Lists of the sub-records of an address beside the address list: its contact persons ("Ansprechpartner",
// APAdr), its dunning archive ("Mahnarchiv", AkMahnPr), its mail archive ("Mail Archiv Kunden", MailAdr,
// read only) and its e-mail domains ("Domain-Zuordnung", AdrDomn, edited in the cell). Each is a child
// window of the parent list (mask "2000" unless named), shows the rows of the parent's current address and
// follows the parent as it moves; a second call fronts the open window; without the parent nothing opens.
// GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace w32::addresses {

using xb::Value;

// The contact persons of the parent's current address (parentMask NIL: "2000"; rights of the menu number,
// NIL: "7020105"). A new person starts as a copy of the address's same-named fields.
void AdrApartner(const Value& parentMask = Value(), const Value& rightsKey = Value());
// The record mask of the contact persons: the window of list owner, registered as mask with the list's
// browse, over alias (NIL: the selected work area) with the rights letters.
void AdrPAdrM(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& rights);

// The dunning archive of the parent's current address, with the rights of the menu number given (none
// without one). Its record mask edits the text only.
void AdrMAhnH(const Value& parentMask = Value(), const Value& rightsKey = Value());
void AdrMMahnh(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& rights);

// The mail archive of the parent's current address: read only, whatever rights key is passed.
void AdrMailArchiv(const Value& parentMask = Value(), const Value& rightsKey = Value());
// The action archive of the parent's current address ("Aktionsarchiv", AdrAkth, filled from outside):
// read only.
void AdrAktionH(const Value& parentMask = Value());
// The e-mail domains of the parent's current address, edited in their cell (rights NIL: "7020110").
void AdrAssignDomain(const Value& parentMask = Value(), const Value& rightsKey = Value());

// Registers the seven by name.
void registerAddressSubLists();

}  // namespace w32::addresses
