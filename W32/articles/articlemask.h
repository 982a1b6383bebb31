// The article record mask "560M" beside the article list: the current article on two tab pages
// ("Artikel Daten", "Zusatz Daten"), the net price derived from a typed gross price, the article number
// checked for uniqueness, the article number and the four stocks open only to users holding the rights
// entries for them, the total stock, and the buttons of the article's two blurb PDFs. One article mask is
// served at a time (the article list opens once). GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <string>
#include <utility>

namespace w32::articles {

using xb::Value;

constexpr int kArticleNumberTaken = 212;

// Entries of table Menu whose rights letters ("K") let a user change the article number and the four
// stocks; they sit under a head that no window builds.
inline constexpr const char* kArticleNumberRight = "52901";
inline constexpr const char* kStockRight = "52902";

// The captions of the blurb buttons, for blurb 1 and 2.
inline constexpr const char* kBlurbCaptions[] = {"Waschzettel", "Waschzettel 2"};

// Builds the mask for the article list list over its browse and the article alias (NIL: the selected
// one), with the list's rights letters; groups are the items of the group combo box. zwObj and file are
// accepted as the list passes them. Hidden until the list shows it.
void WartikelM(const Value& list, const Value& browse, const Value& mask, const Value& alias, const Value& zwObj,
               const Value& file, const Value& rights, const Value& groups);

// Creates the tab page of letter art ("G" Artikel Daten, in front; "Z" Zusatz Daten, behind) on the drawing
// area draw of the mask window dlg at pos with size, appends it to S_TabArr and makes a click on its tab
// show it alone. The last page of S_TabArr (NIL when none); another letter creates nothing.
Value QuvelArtGenTabs(const Value& draw, const Value& art, const Value& dlg, const Value& pos, const Value& size);
// Brings the page of letter art to the front and the others behind it; the window's options button (if
// any) then pops up that page's options, or is disabled for a page without.
void QuvelChoiceArttAb(const Value& art, const Value& dlg);

// The header offsets (preOffset, postOffset) in percent of page index (from 0) of count pages: the tabs
// share the row evenly.
std::pair<double, double> articleTabOffsets(int index, int count);

// The total of the four stocks as the mask shows it: "@Z 999,999", blank for zero.
std::string totalStockText(double total);

// Registers WartikelM, QuvelArtGenTabs and QuvelChoiceArttAb by name.
void registerArticleMask();

}  // namespace w32::articles
