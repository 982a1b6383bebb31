// A document line gets its article through the article-number cell of the line editor: the typed number is
// looked up, the former article's stock goes back, the line is filled from the new article and gets its
// text. Page Down in the empty cell makes the line a text line; an empty line left behind is freed. GUI
// thread only.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace w32::documents {

using xb::Value;

// Message numbers of the article entry.
constexpr int kArticleUnknown = 141;  // no article has the typed number

// The post block of the article-number cell (editField) of the line browse of document list headerNr.
// A typed number (case ignored, a beginning finds the first article beginning with it) that the cell held
// already changes nothing; another one replaces the line's article: under the locks of the header, the
// former article and the line, all taken first (a refusal changes nothing), the former quantity's stock
// goes back, the line takes the new article's data with quantity and totals 0 (the header's total and
// weight follow) and its text (the text window opens when there is none), and footer (evaluated with .T.)
// is refreshed. An unknown number shows message 141 and changes nothing. An emptied cell: with Page Down
// on a line without article the line becomes a text line and its text window opens; a line without
// article is freed (WposGetEndArtNr). True when the line holds the typed article.
bool WposArtCheck(const Value& editField, const Value& browse, const Value& headerNr, const Value& footer = Value());

// Leaving the article-number cell: a line without article number (an empty cell, not a text line) or any
// line with free is freed, the cursor on the line before it; every cell edit ends, the rows are redrawn.
void WposGetEndArtNr(const Value& editField, const Value& browse, const Value& free = Value());

// The text of the current line (slot 7 of headerNr) from its article (slot 8, standing on it): in the
// document customer's language (the address of slot 27 standing on the customer) from the language
// texts of slot 21 when there is one, else ARTBEZM, else ARTBEZ1 and, on a second line, ARTBEZ2.
void WPosArtText(const Value& headerNr);
// The text the line would get, without writing it.
std::string articleLineText(int headerNr);

// Opens the text window of the current line of the line editor of headerNr (default 551; 540 and 545 use
// "540_POSTEN"); nothing for another number or when that editor is not open.
void WRecheditPtext(const Value& headerNr = Value());

// Registers the article entry's functions for stored texts.
void registerArticleEntry();

}  // namespace w32::documents
