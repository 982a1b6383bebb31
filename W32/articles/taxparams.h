// The tax parameters of an article ("Steuerparameter", mask "5601"): its four revenue accounts and six
// posting switches, edited on the article that is current in the article list, as a child mask of the
// list; and the default switches of a freshly appended article. GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace w32::articles {

using xb::Value;

// The menu number whose rights apply when the caller names none.
inline constexpr const char* kTaxParametersEntry = "520011804";

// Opens the tax parameters of the article list's current article under the rights of menu number rights
// (NIL: kTaxParametersEntry), or fronts the open mask. Nothing, and no message, while the article list is
// not open. Without "K" nothing takes input.
void WArtSpara(const Value& rights = Value());

// The default switches of the current (new) record of alias, then committed: MWST 2; VERPROV, RABATTF,
// LAGER, AHISTORIE, ROHGEWINN "J"; SERIENNR "N". The accounts stay as they are.
void WArtNewRecord(const Value& alias);

// Registers both by name.
void registerTaxParameters();

}  // namespace w32::articles
