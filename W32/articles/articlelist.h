// The article list "Artikel-Nrn.": every article of the client group in one browse (mask "560", browse
// 560) with the article record mask "560M" beside it and the tables the article screens read under their
// slots (production costs, sales statistics, document lines by article); a PDF dropped on a row becomes
// that article's blurb. The same list is the pick list of article-number fields. GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace w32::articles {

using xb::Value;

// Opens the article list, or fronts the open one. With a field the list is that field's pick list: Enter
// hands the current article's ARTNR to it (whatever a caller passes beyond the four arguments), and the
// mask rootMask waits meanwhile. positionBlock runs with the article alias once the list is up (a
// position at end of file goes to the first article). Nothing of this runs when the list cannot open.
void Wartikel(const Value& field = Value(), const Value& owner = Value(), const Value& positionBlock = Value(),
              const Value& rootMask = Value());

// Registers Wartikel by name (names ignore case: the menu's "WArtikel" reaches it).
void registerArticleList();

}  // namespace w32::articles
