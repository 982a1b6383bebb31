// The services the browse tools take from the business library above the framework, set at start by
// w32::connectBusiness (see WFUNX/shell/layerhook.h). A framework test program may run without them: the
// address lists then offer no Word. A stored text still calls these by their registered names.
#pragma once

#include "WFUNX/shell/layerhook.h"
#include "platform/value/value.h"

namespace zem::upcalls {

// Word started with a template over the marked or current addresses of a browse (addresses: AdrStartWord).
extern LayerHook<void(const xb::Value& browseNr, const xb::Value& templatePath)> startWord;
// The mail merge's data file of those addresses written to path (addresses: AdrWordDataFile).
extern LayerHook<bool(const xb::Value& browseNr, const xb::Value& path)> wordDataFile;

}  // namespace zem::upcalls
