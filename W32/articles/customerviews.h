// What the customers did with an article: the customer-article archive "Kundenartikel Archiv" (the posted
// invoice and credit-note lines of the parent's article, browse 577, quantities of credit notes negative)
// with its column functions, and the customer prices of the article ("Artikel-Kunden Preise", browse 564).
// Both are read views that follow their parent (followview.h). GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace w32::articles {

using xb::Value;

// The message shown when an archive is asked for while the archive of another parent is open.
constexpr int kOtherArchiveOpen = 2685;

// Opens the archive of the current article of parentMask (NIL: "560", the article list, whose rows are
// articles; any other parent's rows carry the article in DATAREFNRA) as mask parentMask + "_ARTIKEL_H",
// in order tag (NIL: WHRPANKN) over the lines flagged "J" in AHISTORIE; or fronts the open one. Only one
// archive at a time: while another parent's is open, message 2685 names it and nothing opens (the two
// would file their tables under the same browse number). Nothing while the parent is not open, or when
// WhRePos, Adressen or WhRech cannot be opened (the open reports it).
void WArtH(const Value& parentMask = Value(), const Value& tag = Value());
// The signed quantity of the archive line of slot 11 of browseNr: MENGE, negative on a credit note;
// 0 without a line.
Value WHArchivmenge(const Value& browseNr);
// The document of the archive line of slot 11 of browseNr in 20 characters: the header's number, a blank
// and its date (dd.mm.yyyy), sought by the line's RVERWEIS in the current order of slot 16 (WhRech, left
// on the document or at end of file); "** nicht gefunden **" for a line without reference or document,
// blanks without a line (end of file, a browse without lines).
Value WKunSyncRe(const Value& browseNr);

// Opens the customer prices of the current article of parentMask (NIL: "560") under the rights of menu
// number rights (NIL: "520011202"), or fronts the open window "564". Rows are made on the address side:
// the window offers no new row or copy. Nothing while the parent is not open or when WartPrku or
// Adressen cannot be opened.
void WArtKunPr(const Value& parentMask = Value(), const Value& rights = Value());

// Registers WArtH, WHArchivmenge, WKunSyncRe and WArtKunPr by name.
void registerCustomerViews();

}  // namespace w32::articles
