// The texts of a document: the footer text taken from the payment condition, the head and footer texts of
// invoices and credit notes filled from the client's defaults and edited in windows of their own, the
// archive's texts shown read-only, and a document's conditions window. GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace w32::documents {

using xb::Value;

// Copies the text (KONDTEXT) of the header's payment condition ("KZ" + ZKONDITION in capitals, sought in
// the conditions area) into the kind's footer text (R_TEXTE for "R" and "G", B_TEXTE, A_TEXTE,
// BEST_TEXTE for "E") when that is empty. True when the condition was found. The caller holds the
// header's lock and commits.
bool WuKondTxt(const Value& headerAlias, const Value& conditionsAlias, const Value& kind);

// The texts of the current invoice of the invoice list: empty ones filled under the header's lock (head
// text and footer text from the client's defaults, the footer first from the payment condition), then
// the head-text window (when RGKOPF is "J") and the footer-text window. A header held elsewhere keeps
// its texts; the windows open on them all the same.
void WRechtexte();
// The same for the footer text of the current credit note of the credit-note list.
void WGuttexte();
// The head text (when RGKOPF is "J") and footer text of the current document of an archive list (NIL:
// "2545"), read-only.
void WArchivRechtexte(const Value& mask = Value());
// The conditions window of the current document of the list mask (kind, menu bar, rights of a menu
// number as the conditions window takes them).
void WuKond(const Value& mask, const Value& kind = Value(), const Value& menu = Value(), const Value& rights = Value());

void registerDocumentTexts();

}  // namespace w32::documents
