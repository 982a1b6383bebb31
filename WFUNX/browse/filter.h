// The filter of the filter dialog and the text comparisons it shares with the keyword search: the
// values typed per field, the text that describes the filter, and the native block that tests a record.
// No typed value is ever compiled.
#pragma once

#include "platform/value/value.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xb::dbe {
class WorkArea;
}

namespace zem {

using xb::Value;
class XbpZemDialog;
class XbpZemStatic;
class XbpGetController;
class XbpGet;

// Splits a text at commas and semicolons into parts trimmed and upper-cased: an empty part between two
// separators is kept, a trailing empty one is not; an empty text gives none.
std::vector<std::string> ZemtxtJoingrps(std::string_view text);

// One condition of the filter: the field begins with one of the values (upper-cased, not empty).
struct FilterCondition {
    std::string field;
    std::vector<std::string> values;
};

// The conditions of the typed texts {text, field name}: the values of each text, empty ones dropped; a
// text of separators only gives no condition.
std::vector<FilterCondition> filterConditions(const std::vector<std::pair<std::string, std::string>>& typed);
// The filter's text as DbFilter() shows it: {|| (UPPER(F)='A' .or.UPPER(F)='B') .AND. (UPPER(G)='C')}.
std::string filterText(const std::vector<FilterCondition>& conditions);
// The block that tests the current record of the selected work area: every condition holds (a field
// the table lacks fails).
Value filterBlock(std::vector<FilterCondition> conditions, std::string text);

// A typed filter value against a number field, both as numbers in the German form ("12,50",
// "1.234"): equal, or, for a whole number typed, the same whole part ("12" finds 12.50). A text that
// is no number never matches.
bool numberMatches(double number, const std::string& typed);

// The text of a field value as the filter and the keyword search compare it, upper-cased: texts as
// stored, numbers as Str() in the field's width, dates as shown (dd.mm.yyyy). False for logicals and
// anything else, which never match.
bool compareText(const Value& v, int width, int decimals, std::string& out);

// The dialogs of a browse window (filter, search), registered under their mask name as children of the
// window. When the mask is open, it comes to the front (true).
bool frontIfOpen(const Value& mask);
// Opens one hidden with its title; its close goes through ZemClose. Its group box over the drawing area
// has the label column for the longest caption (SearchBezLen) followed by ":".
struct BrowseDialog {
    std::shared_ptr<XbpZemDialog> window;
    std::shared_ptr<XbpZemStatic> group;
};
BrowseDialog openBrowseDialog(const Value& owner, const Value& mask, const std::string& title, const Value& longest);
// The entry field of a search entry in the group's next row: no table field, the entry's picture,
// validation and lookup function.
std::shared_ptr<XbpGet> entryField(XbpZemStatic& group, const Value& entry, double length);
// The form controller over the finished rows, kept by the mask's registration; the window is shown.
std::shared_ptr<XbpGetController> startReading(XbpZemDialog& window, const Value& mask);

// Registers ZemtxtJoingrps() for stored texts.
void registerFilterFunctions();

}  // namespace zem
