// The services the addresses take from the articles above them (subsystem 10 stands over 9), each set at
// start by w32::connectBusiness (see WFUNX/shell/layerhook.h). A stored text still calls these by name.
#pragma once

#include "WFUNX/shell/layerhook.h"
#include "platform/value/value.h"

namespace w32::addresses::upcalls {

using zem::LayerHook;

// The identity (DATAREFNR) of the article of that number in the work area alias (articles:
// WuGetArtikelRefNr).
extern LayerHook<xb::Value(const xb::Value& number, const xb::Value& alias, const xb::Value& fuzzy)> articleRefNr;
// The check of an article-number field against the article area of a browse (articles: WArtnrchk).
extern LayerHook<xb::Value(const xb::Value& field, const xb::Value& browse)> articleNumberCheck;

}  // namespace w32::addresses::upcalls
