// The royalty statement of an author (print profile "2615"): for the current article of the article list,
// the current author row of its author list ("2615") and the current statement of the author's statement
// list ("2616"), the author's address and bank, the stock movements, the copies sold, the special sales of
// the statement year, the royalty with the author's share and VAT; after a print that ran to its end the
// special-sales copies and the statement amount are written into the statement. GUI thread only.
//
// And the two author criteria of the article selections, which run in task threads over the author table
// each thread opened for itself.
#pragma once

#include "platform/value/value.h"

#include <functional>

namespace w32::articles {

using xb::Value;

// No author row or no statement is current (an empty list): nothing is printed.
constexpr int kNoStatement = 2689;

// The form choice of profile "2615"; the chosen form runs WartApPrFunc over the article list (560).
// Message 2688 while the statement list is not open.
void WartApPr();

// The statement run (see the header comment). designer: NIL is false, a number ends the run at once.
// The windows of the chain not open: message 2688; no author row or statement: message 2689; a table
// that cannot be opened: NeUse's message. Nothing is written unless the print or preview ran to its end
// and the statement could be locked (else the lock's message). object is accepted and not used.
void WartApPrFunc(const Value& profile, const Value& designer, const Value& projectFile, const Value& text,
                  const Value& object, const Value& browseNumber);

// Called with the run's job after every name is defined, right before the print (tests read them).
using RoyaltyPrintHook = std::function<void(int job)>;
RoyaltyPrintHook setRoyaltyPrintHook(RoyaltyPrintHook hook);

// The criteria "Artikel Autor" and "Autoren": over the author table the thread filed under key and slot
// 5030, "J"/"N" whether the article of alias has an author row, and its authors' numbers as stored, each
// followed by one blank, the whole trimmed. Any argument missing: "N" and "" without reading anything.
Value WartHasautor(const Value& alias, const Value& key, const Value& selection);
Value WartWelcheautoren(const Value& alias, const Value& key, const Value& selection);

// Registers the four functions above by name.
void registerRoyalty();

}  // namespace w32::articles
