// Read views beside another window: a list that shows the rows of the parent window's current record
// (the article of the article list, the supplier of the address list, the article of any row that carries
// one) and follows the parent as it moves. The views only read: they offer no new row, no deletion and no
// editing, whatever the rights of their menu entry say. GUI thread only.
#pragma once

#include "WFUNX/browse/listwindow.h"

#include <functional>
#include <string>

namespace w32::articles {

using xb::Value;

// What ties a view to its parent: the parent's mask name, the order of the view's table (whose keys begin
// with the scope key), the scope key the parent's current record gives (its work area is element 3 of the
// parent's cargo), and the same key of a row of the view.
struct Following {
    std::string parentMask;
    const char* order;
    std::function<std::string(const std::string& parentAlias)> key;
    std::function<std::string(const std::string& alias)> rowKey;
};

// Fronts the open view of def.mask (its rows shown again); otherwise, while the parent is open, opens
// the view as the parent's child: the rows whose key in the list's order begins with the parent's key and
// whose rowKey equals it, again each time the parent shows another record. Work areas a column function
// files under the browse number later (an address area of its own) close with the view. Empty when the
// view was open already, the parent is not, or a table cannot be opened (then nothing stays open).
zem::listwin::ListWindow openFollowing(const zem::listwin::ListDef& def, const Following& following,
                                       zem::listwin::ListCall call = {});

// The name of an open view over browse number browse other than except, "" when none is: two views of one
// browse number would file their tables under the same slots.
std::string openViewOfBrowse(int browse, const std::string& except);

// The field of the current record of an area as stored, "" when the area or field is not there.
std::string textOf(const std::string& alias, const char* name);
// A text argument trimmed; fallback for NIL or blanks.
std::string textArg(const Value& v, const char* fallback);

// The article list, the usual parent of the article views.
inline constexpr const char* kArticleListMask = "560";
// The article of a parent's current record: the article list's own identity DATAREFNR, the article
// reference DATAREFNRA of any other parent's row.
std::string articleOf(const std::string& parentMask, const std::string& parentAlias);

}  // namespace w32::articles
