// The search dialog of a browse window (mask name + "S"): one entry field per search entry of the
// browse, the index entries positioning the browse on Enter, the keyword entry starting the keyword
// search whose hits become the marks; and the keyword search of a browse by number. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <vector>

namespace zem {

using xb::Value;

// Opens the dialog (or brings the open one to the front); returns the entry fields in entry order.
Value TbSearch(const Value& window, const Value& browse, const Value& alias, const Value& number);
// Enter in an index field: the browse of the number seeks the field's text in the index of the label.
void TBShowPreResult(const Value& field, const Value& number, const Value& label, const Value& notFound);
// The end of an entry field: a keyword typed starts the keyword search; message 2010 at end of file.
void TbDataSearch(const Value& browse, const std::vector<Value>& fields, const Value& alias);
// The keyword search of the browse of that number with a text, the browse staying on its record.
void TbSHortDataSearch(const Value& text, const Value& number);

// Registers the four functions for stored texts.
void registerSearchDialogFunctions();

}  // namespace zem
