// Registers the report output's functions that stored texts call.
#pragma once

namespace zem {

void registerOutputFunctions();

}  // namespace zem
