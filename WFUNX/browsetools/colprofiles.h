// The columns a user may choose for a browse and the named column lists (profiles) they choose from:
// the column catalogue of a table from the data dictionary, the heading menu of a browse ("Standard",
// the profiles, "Konfigurieren", "Spalten einfrieren"), applying a profile or the standard columns, and
// the profile configuration window "902" with its record mask "902M". GUI thread only.
//
// A catalogue entry is {heading, picture, expression, help tip, colour rule or NIL}; the two fixed
// entries have the first three only. A column list is an array of {expression, picture, heading}, stored
// as array-in-memo text; an editable-column list is an array of expressions.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace zem {

using xb::Value;

namespace colprof {
constexpr int ItemFailed = 2054;      // a menu item could not be added (the others are)
constexpr int ConfigBusy = 2053;      // "Konfigurieren" while the window edits another browse's profiles
constexpr int ColourRuleBroken = 2058;  // event-log number of a colour condition that does not compile
constexpr const char* ConfigMask = "902";
constexpr const char* ConfigRecordMask = "902M";
constexpr int ConfigBrowse = 902;
constexpr int HeaderWidth = 25;       // the profile heading naming the users' personal layouts
}  // namespace colprof

// The key of a browse number in the profile table's order: four characters, right-aligned.
std::string colProfileKey(const Value& number);

// The column catalogue of a table (file name) for a browse number (NIL: none, so no check-box columns,
// sales columns or secondary keys handed on), sorted by heading. Sets the registered browse's
// TbSekundArr when the dictionary gives secondary keys. Empty when the dictionary cannot be opened.
Value TwColConfigArr(const Value& file, const Value& number = Value());

// The heading menu of a browse: NIL when the profile table cannot be opened. Appends the index-selection
// blocks to the browse's TBIndexArr.
Value TbColtwMenuGen(const Value& number, const Value& window, const Value& alias, const Value& file,
                     const Value& browse, const Value& select = Value(), const Value& editable = Value());

// Applies the profile in that record of TWProfil (or, with standard, the browse's standard columns) to
// the browse registered under number, with the user's personal layout of it in the browse's mask.
void TwAct(const Value& record = Value(), const Value& standard = Value(), const Value& number = Value(),
           const Value& select = Value());

// The configuration window "902" of the profiles of a browse number (or the open one brought forward).
void TwColConfig(const Value& owner, const Value& number, const Value& alias, const Value& file);
void TwColConfigM(const Value& window, const Value& browse, const Value& mask, const Value& alias,
                  const Value& rights, const Value& number);
// The headings of the current profile's columns.
Value TwColConfigGet(const Value& window, const Value& alias, const Value& record);
// Stores the chosen headings as the current profile's columns and the marked ones as its editable columns.
void TwColConfigSave(const Value& dialog, const Value& chosen, const Value& marked = Value());
// The close action: clears the personal layouts of the profiles the list shows.
void TwColConfigEnd(const Value& alias, const Value& number, const Value& window);

void registerColumnProfileFunctions();

}  // namespace zem
