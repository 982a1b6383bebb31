// Three lists beside the article list that edit rows belonging to its current article: the article's
// descriptions in further languages ("Spracheingaben Artikel", WTxtSp, mask "560_SP", browse 202), its
// net prices per price list ("Artikel Preisgruppen", WartPrGr, mask "590") and its suppliers with their
// purchase conditions ("Artikel Lieferanten", WArtlief, mask "2592"). Each is a child window of its
// parent list, shows the rows of the parent's current article and follows it as it moves; a second call
// fronts the open window and opens nothing; nothing opens, and nothing is said, while the parent is not
// open. Each closes its own tables with its window. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace zem {
struct PageRow;
}

namespace w32::articles {

using xb::Value;

// A supplier number typed into the supplier field that names no supplier.
constexpr int kUnknownSupplier = 2687;

// The language texts of the article list's current article, under the rights of menu number rightsKey
// (none without one). The work area of WTxtSp is filed under no slot: the text-shortcut languages use the
// same browse number, and each window closes only its own area.
void WartEntWsp(const Value& rightsKey = Value());
// Their record mask: the language combo box (its first control; an entry "code - name" stores the code)
// and the text memo, 50 characters wide, 100 pixels high, which Tab leaves.
void WartEntWspM(const Value& owner, const Value& browse, const Value& mask, const Value& alias,
                 const Value& rights);

// The price-list prices of the current article of parentMask (NIL: "560") under the rights of rightsKey
// (NIL: "702010817"). A new row gets the article's ARTNR, then its DATAREFNR in DATAREFNRA.
void WArtPrGr(const Value& rightsKey = Value(), const Value& parentMask = Value());
// Their record mask: the price list from the context's price lists (its first control), the net price.
void WArtPrGrm(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& rights);

// The suppliers of the article list's current article, under the rights of rightsKey (none without one),
// with the addresses (order ADRDREF) beside them for the supplier columns and field.
void WartLief(const Value& rightsKey = Value());
// Their record mask over alias with the addresses of addressAlias. Its first control is the supplier
// field: it shows the number of the supplier the row names and stores the identity of the supplier whose
// number is typed (blanks for an emptied field); a number no supplier carries is refused (message 2687)
// and the row keeps its supplier. F1 and the button beside it pick from the address list.
void WartLiefM(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& rights,
               const Value& addressAlias);

// A record mask's supplier row: the field bound to no table field, 11 wide, whose F1 and lookup button
// pick from the address list (handing back the supplier number).
zem::PageRow supplierRow(const char* label);
// Binds the laid supplier field to DATAREFNRL of the current row of alias over the addresses of
// addressAlias (order ADRDREF): it shows the supplier's number and stores the identity of the one whose
// number is typed (blanks for an emptied field); a number no supplier carries is refused with message,
// naming the number, and the row keeps its supplier.
void bindSupplierField(const Value& control, const std::string& alias, const std::string& addressAlias, int message);

// Registers the six and the supplier field's lookup WartLiefHlp by name.
void registerArticleSubLists();

}  // namespace w32::articles
