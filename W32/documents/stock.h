// Stock movement of document lines: invoices and delivery notes take an article's stock out of the
// document's warehouse, credit notes bring it back in; other kinds move none. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace xb::dbe {
class WorkArea;
}

namespace w32::documents {

using xb::Value;

// The article list, which shows the stock: redrawn after each movement.
constexpr int kArticleListBrowse = 560;
// A quantity whose stock the stock field cannot hold: which article, warehouse and stock (2637).
constexpr int kStockTooWide = 2637;

// The article's stock field of a warehouse (the header's DLAGER): BESTAND2 to BESTAND4 for 2 to 4,
// BESTAND for any other.
const char* stockField(double warehouse);
// How a quantity of the document list's kind moves stock: -1 out (invoices 551, delivery notes 520),
// +1 in (credit notes 554), 0 none.
int stockDirection(int headerBrowseNr);
// Positions the article table on the article with this identity (order WADREF, the order of the table
// comes back); false when it is not there.
bool seekArticle(xb::dbe::WorkArea& articles, const std::string& identity);

// Moves the stock of the current line of the document list headerBrowseNr (line table in slot 7, article
// table in slot 8) when the line is stock-managed (LAGER) and no text line: with takeBack the line's
// quantity goes back; otherwise the quantity typed in editField (read with a decimal comma and thousands
// points) replaces it, the line stores it and the field shows it unchanged. A typed quantity equal to
// oldQuantity (the caller's stored quantity) moves nothing; the movement itself reckons from the quantity
// the locked line holds, which another station may have changed since. The
// header's weight follows by the article's unit weight. Header, article and line are locked before the
// first write (a refusal changes nothing and the field shows the stored quantity again); an error in the
// steps puts stock, quantity, totals and field back as they were and shows message 2052 (the error's
// text goes to the event log). The line totals are recomputed; the article list, the footer block
// (evaluated with .T.) and the document list are redrawn. Lines that move no stock only get their
// totals. False when stock was due to move but the article has no identity, is not found or is held
// elsewhere, or when the stock would not fit its field (message 2637 names the article, the warehouse and
// the stock; nothing moves); true otherwise.
bool WPosUpdateBestand(const Value& headerBrowseNr, const Value& oldQuantity = Value(),
                       const Value& takeBack = Value(), const Value& articleRef = Value(),
                       const Value& editField = Value(), const Value& footer = Value());

// Gives the stock of the current line's quantity (as the locked line holds it) back to the article the
// article table stands on (stock field of the warehouse, direction of the list's kind) and commits it;
// the weight that leaves the header. The caller holds the locks; raises for a missing field.
double giveStockBack(xb::dbe::WorkArea& lines, xb::dbe::WorkArea& articles, const char* field, int direction);

// Shows a guarded step's failure: message 2052 and the error's text in the event log.
void reportFailedStep(const std::string& what, const std::string& why);
// Redraws the article list when it is open, so that it shows the stock now.
void refreshArticleList();

}  // namespace w32::documents
