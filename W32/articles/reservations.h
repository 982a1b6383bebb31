// Where an article is bound in documents: its lines in reservations (kind "B", or any kind asked for:
// "Reservierungen", browse 2595) and in purchase orders to suppliers (kind "E": "Bestellungen", browse
// 2596), read views of the shared line table that follow the article list (followview.h), with the column
// functions that show a line's customer or supplier, date and number from its document header. GUI thread
// only.
#pragma once

#include "platform/value/value.h"

namespace w32::articles {

using xb::Value;

// Opens the lines of kind (NIL: "B") of the current article of parentMask (NIL: "560") titled title (NIL:
// "Reservierungen") under browse number browse (NIL: 2595), or fronts the open one. The window's mask is
// "2595R" for browse 2595 and "2595L" for any other. The headers of reservations, invoices, delivery
// notes and archived delivery notes and the addresses are open beside the lines for the columns. Nothing
// while the parent is not open or a table cannot be opened (the open reports it).
void WArtWauf(const Value& parentMask = Value(), const Value& kind = Value(), const Value& title = Value(),
              const Value& browse = Value());
// The purchase-order lines (kind, NIL: "E") of the current article of parentMask (NIL: "560"):
// "Bestellungen", mask "2595", browse 2596, with the purchase-order headers and the addresses.
void WArtWBest(const Value& parentMask = Value(), const Value& kind = Value());

// A column of the current line (slot 7) of browseNr from its header, sought by the line's document number
// in source (NIL: "B" reservations, "R" invoices, "L" delivery notes and, failing them, the archived ones):
// value "N" (NIL) the customer's name ("A / " before the name from an archived delivery note), "D" the
// date, "K" the customer number. No header: 50 blanks, the empty date, 5 blanks; another value or source
// (or a source the browse has no table for): "".
Value WArtWaufGetData(const Value& browseNr, const Value& value = Value(), const Value& source = Value());
// The same from the purchase-order header (slot 19): "N" (NIL) the supplier's name, "D" the date, "L" the
// supplier number.
Value WArtWBestGetData(const Value& browseNr, const Value& value = Value());

// Registers the four by name.
void registerReservations();

}  // namespace w32::articles
