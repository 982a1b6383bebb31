// Lookups between an article's number ARTNR, its identity DATAREFNR and what a list shows of it
// (description, number, stock), the seek keys that scope a search to the article current in the article
// list, and the customer names of customer-price and archive rows. Mask fields, the line editor and
// stored column and search texts call them. They show no message: not found is said by the value
// ("** nicht gefunden **", blanks, "" or 0). A browse number's article area is the one filed under slot 8;
// a slot the browse has not registered answers like a reference that finds nothing. Index orders a lookup
// switches are set back before it returns. Work areas are those of the calling thread.
#pragma once

#include "platform/value/value.h"

namespace w32::articles {

using xb::Value;

constexpr size_t kArtNrWidth = 15;
constexpr size_t kSeekTextWidth = 79;  // the description line WArtSBez shows
// Slots of the lookups beyond those of aliasslots.h.
namespace refslot {
constexpr int OwnCustomers = 1;   // WArtKunName's own address area (order AdrKunr), opened on first use
constexpr int ArticleRow = 5024;  // rows of browses 2587 and 2588 whose DATAREFNRA WArtBez shows
}  // namespace refslot

// Number to identity under tag WAAN, the previous order set back. WuGetArtikelRefNr seeks the number as
// given and, with fuzzy, then the trimmed number (the first article beginning with it); when nothing is
// found the area goes back to its record. WuGetArtRefNr seeks once and leaves the pointer where the seek
// put it. An empty number gives "" and touches nothing.
Value WuGetArtikelRefNr(const Value& number, const Value& alias, const Value& fuzzy = Value());
Value WuGetArtRefNr(const Value& number, const Value& alias);
// ARTNR of the article ref, sought in the current order of alias; "" when empty or not found.
Value WuGetArtNr(const Value& ref, const Value& alias);
// ARTNR of the article (DATAREFNRA) of the current row of rowAlias, from slot 8 of browseNr; 15 blanks.
Value WGetArtNr(const Value& rowAlias, const Value& browseNr);

// Column values of the article DATAREFNRA of the current row of rowAlias names, sought in slot 8 of
// browseNr in its current order: ARTBEZ1 (ARTBEZM when blank) in 50, ARTNR in 15 characters, BESTAND;
// blanks (0) for a row at end of file, "** nicht gefunden **" (0) for an empty or unknown reference.
Value WuArtBez(const Value& browseNr, const Value& rowAlias);
// The short description ARTBEZ1 that the memo ARTBEZM gives: its first line broken at ARTBEZ1's width,
// trimmed. The article mask fills an empty ARTBEZ1 with it, the lookups show it for an empty ARTBEZ1.
std::string descriptionShortLine(const std::string& memo);
Value WuArtArtNr(const Value& browseNr, const Value& rowAlias);
Value WuArtBest(const Value& browseNr, const Value& rowAlias);
// The article of the row's DATAREFNRA in 50 characters: mode "B" ARTBEZ1 (default), "A" ARTNR, any other
// the memo ARTBEZM on one line. Without rowAlias the row is that of slot 17 for browse 565 and of slot
// 5024 for 2587 and 2588. No seek when the article area already stands on the article.
Value WArtBez(const Value& browseNr, const Value& mode = Value(), const Value& rowAlias = Value());

// Seek keys over the current article of the article list (mask, default "560"; "" while it is not open),
// the search text upper-cased and trimmed: "J" + DATAREFNR + text; "J" + ARTNR + DESCEND(year text);
// ARTNR + text.
Value WArtS(const Value& text, const Value& mask = Value());
Value WArtSJ(const Value& year, const Value& mask = Value());
Value WArtSPr(const Value& text, const Value& mask = Value());
// The first line (wrapped at 79, padded to 79) of the description memo of the article number given, or
// of the customer-price row's (slot 17) ARTNR, sought in the current order of slot 8; "" for a row at end
// of file, a row without number or an empty memo; "** nicht gefunden **" without a browse number or
// article.
Value WArtSBez(const Value& number, const Value& browseNr);
// The customer NAME of the row's KUNR (rowAlias, default slot 11 of browseNr): "" for a blank number,
// "** nicht gefunden **" for a number without address. The addresses come from a work area of their own
// in order AdrKunr, filed under slot 1 of the browse number and closed with the browse's tables.
Value WArtKunName(const Value& browseNr, const Value& rowAlias = Value());
Value WArtPrKunName(const Value& browseNr);  // the customer-price row of slot 17
Value WArtArKunName(const Value& browseNr);  // the archive row of slot 11

void registerArticleReferences();

}  // namespace w32::articles
