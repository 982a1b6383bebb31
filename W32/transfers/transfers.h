// Payment transfers and the accounting export: the payment-transfer sets and their windows, the files
// for the accounting program.
#pragma once

namespace w32::transfers {

// Registers the functions of the subsystem for stored texts and menus.
void registerTransfers();

}  // namespace w32::transfers
