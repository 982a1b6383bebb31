// Placeholders in footer and dunning texts: a word between two ampersands (&SKONTOTAGE&) stands for a
// value of the document header, the totals of the print run, or the client's parameter record. Which
// words are known depends on the family the caller names: "WOD" (the default) holds the cash-discount and
// payment words of invoice and credit-note footers, "MAHN" the date of dunning letters, "AN" knows
// "NAME" and "VORNAME" but gives no value; any other family replaces every placeholder by nothing.
#pragma once

#include "platform/value/date.h"
#include "platform/value/value.h"

#include <string>

namespace w32::documents {

using xb::Value;

// A placeholder the family "WOD" does not know, or one whose value could not be computed (&MSG&: the
// placeholder as written).
constexpr int kPlaceholderUnknown = 151;

// The text with its placeholders replaced. A word is matched in upper case; an ampersand followed by a
// blank, a word with a blank inside and an ampersand without partner stay as they are. Every occurrence
// written the same way is replaced at once by the value, trimmed: numbers in so many places (rounded; too
// wide: asterisks), amounts with two decimals, dates "dd.mm.yyyy".
// Each placeholder is computed on its own: a field the alias (NIL: the current work area) lacks counts as
// 0; any other failure (no alias, no print run for a total) shows message 151, leaves that placeholder
// empty and the replacement goes on. A word "WOD" does not know shows message 151 and is removed.
// With replace false the text comes back unchanged, the unknown words of "WOD" still reported.
std::string VarReplace(const std::string& text, bool replace = false, const Value& alias = Value(),
                       const std::string& family = "WOD");

// The day dunning dates count from: today, or the day a test set (the empty date restores today).
xb::Date placeholderToday();
void setPlaceholderToday(xb::Date day);

void registerPlaceholderFunctions();

}  // namespace w32::documents
