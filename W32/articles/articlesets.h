// Article sets: the components of the set article current in a parent list ("Artikel-Sets", browse 578),
// typed into the list's cells; and the two article-number checks of the family: the component cell's,
// which stores the component's identity, and that of any article-number field (WArtnrchk). GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace w32::articles {

using xb::Value;

// The menu number whose rights apply when the caller names none.
inline constexpr const char* kArticleSetsRights = "5200116";

// Opens the sets of the current article of the list parentMask (NIL: "560") as its child window, under the
// rights of menu number rights (NIL: kArticleSetsRights), or fronts the open one. Nothing while the parent
// is not open, or when WartSets or the window's own WArtikel area cannot be opened (NeUse reports it).
void WArtSets(const Value& parentMask = Value(), const Value& rights = Value());

// The check of the component's article-number cell (field; NIL: the row's ARTNRE). An unchanged cell
// passes. An emptied one passes and clears the row's DATAREFNRA. Otherwise the number, trimmed, in upper
// case and padded to 15, is sought whole in order WAAN of articleAlias: an unknown number is refused
// with message 2615 (the row keeps its identity, the text stays marked for typing over); a known one
// writes the article's DATAREFNR into the row's DATAREFNRA under the row's lock, and is refused when
// the row is locked elsewhere (the lock reports it).
Value WArtprosaveRef(const Value& setAlias, const Value& articleAlias, const Value& field);

// The check of an article-number field: its edit buffer trimmed, in upper case, padded or cut to 15, is
// put back into the field (Setdata) and marked changed against "" (chgdata(true, "")); the number is
// sought in order WAAN of the WArtikel area filed under slot 8 of browse (its order set back, the area
// left on the article found). False when no article has the number, and when no area is filed there
// (or no field is given). No message.
Value WArtnrchk(const Value& field, const Value& browse);

// Registers WArtSets, WArtprosaveRef and WArtnrchk by name.
void registerArticleSets();

}  // namespace w32::articles
