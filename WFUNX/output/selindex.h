// Sort orders and selection criteria of list prints: the described index tags of a table from the data
// dictionary, the criteria a print profile offers from table SelProfi, the modal dialog that lets the user
// choose a sort order and fill in the criteria, and the date test of the criteria functions. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <functional>
#include <memory>
#include <vector>

namespace xb::xbp {
class XbpPushButton;
}

namespace zem {

using xb::Value;

class XbpGet;
class XbpZemDialog;
class XbpZemRadioGroup;

// The sort orders of the table: {tag name, description} per described index tag in dictionary order;
// empty when the dictionary cannot be opened or describes fewer than two tags.
Value PrGetIndex(const Value& table = Value());

// The criteria of the print profile's SelProfi row (the row of the profile's leading number): {label,
// type upper case, width, source}; a source without "(" is a field of the printed table and gets its
// alias and "->". Empty without the table or the row.
Value PrGetSelekt(const Value& profile, const Value& alias);

// The dialog of a list print (mask profile + "PR"): the radio group "Sortierfolge" over the table's sort
// orders and the group "Selektionskriterien" with one entry field per criterion. Confirmed (Enter, the OK
// button, a click on the window) it returns {description of the chosen sort order or "", criteria} and
// makes the chosen tag the controlling order of alias; cancelled (Esc, close) or with nothing to offer NIL.
// The criteria keep the profile's order; each gets the typed text, trimmed and upper case ("" when left
// empty), as fifth element.
Value PrChooseSelIndex(const Value& table, const Value& alias, const Value& profile, const Value& title,
                       const Value& parent = Value());

// Takes over the dialog's input: the radio group's choice into its data link, and into each criterion
// the text of its entry field (fields[i] belongs to criterion i; NIL for a criterion without a field).
// The criteria array is changed in place.
void PrEndChooseSelIndex(const Value& indexList, const Value& criteria, const Value& radio,
                         const std::vector<Value>& fields);

// Whether the date lies within from and to, both inclusive; an empty bound is open and an empty date
// always passes.
bool PrCompDat(const Value& date, const Value& from, const Value& to);

// What the dialog shows, handed to a hook once it is on the screen (tests answer it from there).
struct SelIndexView {
    std::shared_ptr<XbpZemDialog> window;
    std::shared_ptr<XbpZemRadioGroup> radio;
    std::vector<std::shared_ptr<XbpGet>> fields;  // per criterion, null for one without a field
    std::shared_ptr<xb::xbp::XbpPushButton> ok;
};
using SelIndexHook = std::function<void(const SelIndexView&)>;
// Installs the hook; returns the one before.
SelIndexHook setSelIndexHook(SelIndexHook hook);

void registerSelIndexFunctions();

}  // namespace zem
