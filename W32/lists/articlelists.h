// The article list prints: the plain list (form group "560"), the info sheet with the yearly sales chart
// ("560_I"), the prices of one price group ("560_PGRP"), the members of the article sets ("560_PSET") and
// the articles of one supplier ("560_LNR", asked for in the dialog "Bestandsliste für"). One set-up,
// WlArtFunc, serves them all and other callers that pass a suffix of their own and per-record blocks.
//
// GUI thread only.
#pragma once

#include "WFUNX/output/outputdef.h"

#include <functional>
#include <string>

namespace w32::lists {

using xb::Value;
using zem::ZemOutputDefRef;

// The form choice of the article list ("560" [+ "_I"] [+ suffix]) whose form prints through WlArtFunc.
void WlArtikel(const Value& task = Value(), const Value& taskMask = Value(), const Value& taskBrowse = Value(),
               const Value& info = Value(), const Value& blocks = Value(), const Value& suffix = Value(),
               const Value& endBlock = Value());
// The same for the prices of one price group: always the form group "560_PGRP".
void WlArtGrp(const Value& task = Value(), const Value& taskMask = Value(), const Value& taskBrowse = Value(),
              const Value& info = Value(), const Value& blocks = Value(), const Value& suffix = Value(),
              const Value& endBlock = Value());
// The set-up and run of an article list; the first five as the form choice hands them to a print block.
void WlArtFunc(const Value& group, const Value& designer, const Value& projectFile, const Value& title,
               const Value& formChoice, const Value& browseNumber = Value(), const Value& task = Value(),
               const Value& taskMask = Value(), const Value& taskBrowse = Value(), const Value& info = Value(),
               const Value& blocks = Value(), const Value& endBlock = Value());

// Per record of the price-group list: the group's price and the first line of the description.
void WlArtGrpIfunc(const ZemOutputDefRef& def, const std::string& priceAlias, const std::string& group);
// Per record of the info sheet: ten yearly chart rows and the sales totals; true (the record prints).
bool WlArtIblock(const ZemOutputDefRef& def, const std::string& salesAlias);

// The article-set list and its per-record routine, which prints one row per member.
void WlArtset();
int WlsetArtIFunc(const ZemOutputDefRef& def);

// The stock list of one supplier: the dialog "Bestandsliste für", then the article list "560_LNR". True
// when the dialog was confirmed and the list started.
bool WlArtLnr();
// The supplier number last confirmed there (S_lnr).
std::string& S_lnr();

// The supplier dialog, once it is shown (tests answer it here).
using SupplierDialogHook = std::function<void(const Value& dialog)>;
SupplierDialogHook setSupplierDialogHook(SupplierDialogHook hook);

void registerArticleLists();

}  // namespace w32::lists
