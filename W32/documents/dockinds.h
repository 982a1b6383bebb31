// The kinds of sales documents: one header table per kind, one line table (WPosten) for all of them. Every
// operation of the document engine is told the browse number of the list it works for and finds the
// document's header table through the alias registry under the kind's fixed header slot; this table is
// the one place that says which letter, slot, counter, number field and dates belong to a kind.
#pragma once

#include "platform/value/value.h"

#include <span>
#include <string>
#include <vector>

namespace w32::documents {

using xb::Value;

struct DocKind {
    char letter;              // "R" invoice, "G" credit note, "K", "A" quotation, "B" order, "L", "E", "F"
    const char* name;         // German, for messages
    const char* headerTable;  // "" where no screen of this system opens one (A, K, F)
    int headerSlot;           // the slot of the header table under the browse number
    std::vector<int> browseNrs;  // the document lists' browse numbers (none for K and F)
    const char* counter;      // counter field of the parameter record MValues; "" for F
    const char* numberField;  // the header field the number goes into; "" for F
    std::vector<const char*> dates;  // header fields set to today when the number is drawn
    const char* remarkField = "";    // the remark the kind's list shows ("" where no list shows one)
};

// The number written into a header: six digits with leading zeros. One counter can run no further.
constexpr int kNumberDigits = 6;
constexpr double kLastNumber = 999999;

// The key of a freed line ("XXXXXX", the seventh character blank): it belongs to no document.
inline const std::string kFreedKey = "XXXXXX";

// Message numbers of the engine.
constexpr int kCounterExhausted = 2660;  // a counter holds 999999 (the counter's name)
constexpr int kBeingPosted = 2661;       // the document is being posted: it cannot change

// Every kind, in the order of the table above.
std::span<const DocKind> docKinds();
// The kind of a letter (case ignored), nullptr for another letter.
const DocKind* kindOf(char letter);
// The kind whose list has this browse number, nullptr for another number.
const DocKind* kindOfBrowse(int browseNr);
// The header slot of a document list's browse number, 0 for another number.
int headerSlotOf(int browseNr);

// The alias of the kind's header table registered under the browse number, "" when none is.
std::string headerAlias(const DocKind& kind, int browseNr);
// The document key of the header record the alias stands on: the kind letter and its number field
// (R000042), the freed key when the kind has no number field or the alias names no open table.
std::string documentKey(const DocKind& kind, const std::string& headerAlias);

// The number as stored: the counter right-aligned in six characters, blanks as "0" (42 gives "000042").
std::string numberText(double counter);

// An integer argument of a stored text's call (a number or a numeric text), fallback when NIL.
int intArg(const Value& v, int fallback);

}  // namespace w32::documents
