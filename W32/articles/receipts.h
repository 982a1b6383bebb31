// Goods receipts (table WEin): the receipt protocol of an article ("Protokoll Wareneingang", browse 550)
// and the receipt archive of a supplier ("Archiv Lieferant", browse 544), read views that follow their
// parent (followview.h), and the purchase price per copy with the freight spread over the copies. GUI
// thread only.
#pragma once

#include "platform/value/value.h"

namespace w32::articles {

using xb::Value;

// Opens the receipts of the article of parentMask's current record (NIL: "560", the article list; any
// other parent's rows carry the article in DATAREFNRA) under the rights of menu number rights (NIL: none),
// or fronts the open window "550". Nothing while the parent is not open or when WEin or Adressen cannot
// be opened (the open reports it; nothing stays open).
void WartWe(const Value& rights = Value(), const Value& parentMask = Value());
// Opens the receipts of the supplier number LNR of the address list's current address ("2000"; a blank
// number shows the receipts without supplier) as window "544", or fronts it.
void WartWeLnr(const Value& rights = Value());
// EK + FRACHT / MENGE of the receipt of slot 24 of browseNr, unrounded; EK for a receipt of no copies
// (there is nothing to spread the freight over); 0 without a receipt.
Value WArtEkGesamt(const Value& browseNr);

// Registers the three by name.
void registerReceipts();

}  // namespace w32::articles
