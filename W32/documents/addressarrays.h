// The address of a document as a fixed array of twelve texts, as prints and posting take it: salutation,
// first name, name, addition, second addition, street, postcode, town, country code, third and fourth
// addition, title (the fields as stored, not trimmed). A document's extra invoice or delivery address,
// or a purchase order's supplier, is chosen with the customer's own address as fallback. Both only read.
#pragma once

#include "platform/value/value.h"

namespace w32::documents {

using xb::Value;

// The address array of the current record of the alias (NIL: the selected work area); the not-found
// array (element 2 "** nicht gefunden **", the others empty) at end of file or without an open area. A
// field the table lacks gives an empty text.
Value WuDivAdrArr(const Value& alias = Value());

// The address array for the header record of headerAlias (NIL: the selected work area) in the address
// table (slot 27) and the extra-address table (slot 36) of the browse number. kind "E": the supplier
// (DATAREFNRL), without fallback; "L": the extra delivery address (DATAREFNR1); any other (NIL: "R"): the
// extra invoice address (DATAREFNR2); then the customer (DATAREFNRK); else the not-found array. The
// tables are left on the record found, the extra addresses in their order AzRef.
Value WRechSKun(const Value& headerAlias = Value(), const Value& kind = Value(), const Value& browseNr = Value());

void registerAddressArrays();

}  // namespace w32::documents
