// A customer's article history: the archived document lines of the current customer of an address list
// that are flagged for the history, credit-note quantities negative, in a read-only window that follows
// the list (its rows and its title change with the address). GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace w32::statistics {

using xb::Value;

// The history's browse number and the suffix of its mask name (the address mask's name before it).
constexpr int kHistoryBrowse = 576;
inline constexpr const char* kHistorySuffix = "_ARTIKEL_H";

// Opens the history of the current customer of the open address mask (NIL: "2000") as its child
// mask + "_ARTIKEL_H", under the rights of menu number rights (NIL: "70201081601"), or fronts the open
// one. Nothing while the address mask is not open or when WhRePos, WArtikel or WhRech cannot be opened
// (the open reports it). While the history of another address mask is open, message 2685 names it and
// nothing opens (both would file their tables under browse 576).
void WkunArtH(const Value& mask = Value(), const Value& rights = Value());

// "J" + the DATAREFNR of the current address of the open address mask (NIL: "2000") + the article number
// without outer blanks in upper case: the history's key narrowed to one article. "" when the mask is not
// open.
std::string WKunS(const Value& article, const Value& mask = Value());

// The title of the history of the current address of an address work area.
std::string historyTitle(const std::string& addressAlias);

// Registers WkunArtH and WKunS by name.
void registerArticleHistoryFunctions();

}  // namespace w32::statistics
