// Open items and dunning: registration of the functions stored texts and other subsystems call by name.
#pragma once

namespace w32::openitems {

// The rules, the customer totals and their class, the footer, the debtor account and the open item of a
// posted document, the list "Forderungen" with its dialogs, the hand-over of its marked items to the
// direct-debit set, and the payment archive.
void registerOpenItems();

}  // namespace w32::openitems
