// The authors of an article and their royalty data: the author list of the article list's current article
// with its record mask, and beside the author list's current row its royalty statements (with their record
// mask), its royalty scale and its advances, the last two edited in their cells. Each list follows its
// parent's current row and closes with it. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace xb {
struct Date;
}

namespace w32::articles {

using xb::Value;

// A typed author number that is no author's whole number.
constexpr int kUnknownAuthor = 2686;

// The author list ("Autoren", mask "2615") of the current article of the parent list (default "560"),
// with the rights of rightsKey (default "7020102"); an open one is brought to the front. Nothing while the
// parent is not open.
void WArtAutor(const Value& parentMask = Value(), const Value& rightsKey = Value());
// The author list's record mask over alias: the author field shows the author number of DATAREFNRV (from
// the address area addressAlias) and takes a typed number whole: an author's number stores the author's
// identity and the number, an empty field clears both, any other number is refused (message 2686) and the
// row keeps its author. holder and file are accepted and not used.
void WArtAutorM(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& holder,
                const Value& file, const Value& rights, const Value& addressAlias);

// The royalty statements ("Autor Abrechnungen", mask "2616") of the current author row of the parent list
// (default "2615"); a new statement is pre-filled by newStatement with today's date.
void WArtAb(const Value& parentMask = Value(), const Value& rightsKey = Value());
void WArtAbM(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& holder,
             const Value& file, const Value& rights);

// The royalty scale ("Autor Prozente", "2617") and the advances ("Autor Vorschuss", "2618") of the current
// author row of the parent list (default "2615"), edited in their cells; a new advance is dated today.
void WArtAp(const Value& parentMask = Value(), const Value& rightsKey = Value());
void WArtAv(const Value& parentMask = Value(), const Value& rightsKey = Value());

// The values of a new statement in the current row of alias on day d: the article and author of the
// current row of authorAlias, the previous year as four characters, d, the copies sold and the free copies
// of the article's yearly statistics rows of the previous year (salesAlias; 0 without a row) and the
// article's opening stock of the previous year (ABESTANDVJ of articleAlias).
void newStatement(const std::string& alias, const std::string& authorAlias, const std::string& articleAlias,
                  const std::string& salesAlias, xb::Date d);

// The identity of the author whose number is number, whole (trimmed); "" for any other text. The address
// area stays on the author found.
std::string authorOf(const std::string& number, const std::string& addressAlias);

void registerAuthors();

}  // namespace w32::articles
