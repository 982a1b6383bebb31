// The payment archive "Zahlungsarchiv" (table Wzlgein, mask and browse 538): every posted payment, for
// looking up only (no new row, no deletion, no editing). Opened while the list "Forderungen" is open it
// follows the list: each item the list shows moves the archive to the first payment of that item. GUI
// thread only.
#pragma once

#include "platform/value/value.h"

namespace w32::openitems {

using xb::Value;

// Opens the archive, or fronts the open one; with an invoice number it stands on that number's first
// payment (order "WZERE"; not found: where it stood, in that order).
void WopDZeH(const Value& invoice = Value());

// Moves the archive area to the first payment of the item the open-items area stands on, found by the
// item's posted document (order "WZEDATNR") or, for an item without one (entered by hand), by its number
// and date (order "WZERE"); the archive's order is given back. No payment: the archive stays where it was.
void WzlgEinCheckAcess(const Value& archiveAlias, const Value& itemAlias, const Value& archiveBrowse);

void registerPaymentArchive();

}  // namespace w32::openitems
