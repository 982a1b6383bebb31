// Opening the print job of an output definition: the job on the calling thread with its options, the project
// file's extension by the project kind, the table's record fields, the standard report variables every
// project can use (user, client, title, print time, task result, selection criteria) and the settings of
// the form chosen in the open form choice (mask "200").
#pragma once

#include "WFUNX/output/outputdef.h"

#include <string>

namespace zem {

// Opens the job of def and returns its handle (also in Job). read false: the record fields are not defined.
// kind: "L" list, "E" label, "K" card; the chosen form's Art replaces it, a blank one read as "L".
// kindOverride (when not empty) replaces the kind after that.
Value PrLLOutinit(const ZemOutputDefRef& def, bool read = true, const std::string& kind = "L",
                  const std::string& kindOverride = {});

void registerOutInitFunctions();

}  // namespace zem
