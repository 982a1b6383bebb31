// The line editor: a window over the lines of the document under the cursor of a document list (invoices,
// delivery notes, credit notes), edited cell by cell in place, with a footer of the document's warehouse
// and the stock of the current line's article. It follows the list: another document there re-scopes the
// lines. GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace w32::documents {

using xb::Value;

// A line's discount in percent above this is refused in its cell (message 2636): the line would turn
// negative.
constexpr double kLargestDiscount = 100;
constexpr int kDiscountTooLarge = 2636;

// What a document list's browse number selects for its line editor.
struct LineEditorKind {
    int headerNr;        // the document list's browse number, also its mask name
    char letter;         // the document kind
    const char* mask;    // the line window's mask name
    const char* title;   // the window title: "Posten " + this
    int lineBrowse;      // the line browse number
    const char* menu;    // the window's menu number
    const char* rights;  // the menu entry of the window's rights letters
};

// The kind of a document list's browse number, nullptr for one without a line editor.
const LineEditorKind* lineEditorOf(int headerNr);

// Opens the line editor of the document list headerNr (551, 520 or 554) on its current document, or
// brings the open one to the front. Nothing happens while that list is not open. With history (the
// delivery-note archive) the window has no menu and no rights letters: nothing can be edited, added or
// deleted. The document key and footer block that callers pass are not used: the lines follow the list's
// current record and the footer is the editor's own.
void Wposten(const Value& headerNr, const Value& key = Value(), const Value& footer = Value(),
             const Value& history = Value());

// The stock footer of the line window: "Lager : " with the header's warehouse and "Bestand : " with the
// stock of the current line's article there (both empty on a text line or for an article not found).
// Built on the first call (and returned); afterwards refreshed only when the current line is another than
// last time or force is .T.; NIL when nothing was built.
Value WpostenFooter(const Value& headerNr, const Value& window, const Value& force = Value(),
                    const Value& headerAlias = Value());

// Inserts a line before the current one in the open line editor of headerNr (default 551) through its
// new-record function, which it returns; NIL when that editor is not open.
Value WposInsert(const Value& headerNr = Value());

// False on a text line (PTEXT), whose cells are not edited; the cell edits of browse then end. True on
// every other line.
bool WposPreBlock(const Value& lineAlias, const Value& browse = Value(), const Value& editField = Value());

// After a line of the document was added or freed in the editor of headerNr: the document's header mask
// (the list's mask name and "M") shows again what depends on the lines, such as its warehouse, which can
// change only while the document has none.
void headerMaskFollowsLines(int headerNr);
// The same for the document of a line editor's browse.
void headerMaskFollowsLines(const Value& lineBrowse);

// Registers the line editor's functions for stored texts and menus.
void registerLineEditor();

}  // namespace w32::documents
