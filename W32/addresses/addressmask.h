// The address record mask "2000M" beside the address list: the current address on four tab pages
// ("Anschrift/Telefon" for every address, "Kunde", "Autor" and "Lieferant" for the roles, enabled by the
// role flags), the four role boxes that write their flags at once, the checks of the customer number, the
// debtor account and the supplier number, the status letter, the note colours and the options button of
// the page in front. One address record mask is served at a time (the address list opens once). GUI thread
// only.
#pragma once

#include "platform/value/value.h"

#include <string>
#include <utility>

namespace w32::addresses {

using xb::Value;

// Message numbers of the mask.
constexpr int kCustomerNumberTaken = 2613;
constexpr int kDebtorAccountTaken = 2614;
constexpr int kSupplierNumberTaken = 2616;

// Builds the mask for the address list list (its title, its owner) over the list's browse and address
// alias (NIL: the selected one), with the list's rights letters; hidden until the list shows it. zwObj
// and file are passed on as the list gives them.
void AdressenM(const Value& list, const Value& browse, const Value& mask, const Value& alias, const Value& zwObj,
               const Value& file, const Value& rights);

// Creates the tab page of letter art ("G", "K", "A", "L") on the drawing area draw of the mask window dlg
// at pos with size, its options menu menu (NIL: none); its activation shows it (PAveChoiceAdrtAb). The page.
Value PAveAdrGenTabs(const Value& draw, const Value& art, const Value& dlg, const Value& pos, const Value& size,
                     const Value& alias, const Value& menu);
// Brings the page of letter art to the front and the others behind it; the window's options button then
// pops up that page's options, or is disabled for a page without.
void PAveChoiceAdrtAb(const Value& art, const Value& tab, const Value& alias, const Value& dlg);
// Writes the four role flags of the current address from the role boxes, and FlagRest "N", under the
// record lock at once; nothing else of the record. A refused lock writes nothing and the boxes show the
// stored flags again.
void PAveSaveadrFlags(const Value& alias);
// Sets the role pages (enabled for a flag "J") and boxes from the current address and, with a window, its
// title: the trimmed name, a blank and the town as stored.
void PAveGetadrStatus(const Value& alias, const Value& dlg);

// The header offsets (preOffset, postOffset) in percent of page index (from 0) of count pages: each header
// overlaps the next by 2 percent.
std::pair<double, double> tabHeaderOffsets(int index, int count);

// Registers AdressenM and the four tab functions by name.
void registerAddressMask();

}  // namespace w32::addresses
