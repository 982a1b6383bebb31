// The lists of one customer printed from the address list (mask "2000"), for the address the list stands
// on: its agreed article prices (form group "2000 565") and what it bought from the invoice archive in a
// date range, line by line ("576") or summed per article ("576_K"). Each writes one change-history entry
// "D" for the address. Without the address list open they refuse with message 2688.
//
// GUI thread only.
#pragma once

#include "WFUNX/output/outputdef.h"
#include "platform/value/date.h"

#include <string>

namespace w32::lists {

using xb::Value;
using zem::ZemOutputDefRef;

// The form choice of the price list; its form prints through WkunArtPrPreisControll.
void WkunArtPrPreis();
// The set-up and run of the price list: form group, designer flag, project base name, form description.
void WkunArtPrPreisControll(const Value& profile, const Value& designer, const Value& projectFile, const Value& title);
// The rows of the current address of def's Alias: one per price line whose article exists, in article
// order, positions from 1. whole: the address's fields go on each row as fields, and an address without
// price lines prints one empty row. Returns 0, the walk's end code when the print was cancelled.
int WkunArtPrPreise2Controll(const ZemOutputDefRef& def, const std::string& priceAlias,
                             const std::string& articleAlias, const std::string& groupAlias, bool whole = false);

// The form choice of the sales archive list ("576", "576_K" cumulated).
void WkunArtPrArchiv(bool cumulated = false);
void WkunArtPrArchivControll(const Value& profile, const Value& designer, const Value& projectFile, const Value& title,
                             bool cumulated);
// The rows of the current address: its posted lines (marked for the article history) dated in [from, to]
// (an empty bound is open), each line or summed per article. The last answer of the row print, 0 when
// nothing printed.
int WkunArtPrArchiv2Controll(const ZemOutputDefRef& def, const std::string& lineAlias,
                             const std::string& articleAlias, bool cumulated, xb::Date from, xb::Date to,
                             const std::string& documentAlias);

// The dialog's default range (S_UmsatzDatumVon, S_UmsatzDatumBis): empty at program start, the current
// month from the first run on.
xb::Date& S_UmsatzDatumVon();
xb::Date& S_UmsatzDatumBis();

void registerCustomerLists();

}  // namespace w32::lists
