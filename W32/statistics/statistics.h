// The sales statistics (WkUmsatz): its rows and adder, the per-address figures and the rebuild.
#pragma once

namespace w32::statistics {

// Registers every function of the statistics for stored texts.
void registerStatistics();

}  // namespace w32::statistics
