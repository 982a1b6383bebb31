#include "W32/statistics/statistics.h"

#include "W32/statistics/rebuild.h"
#include "W32/statistics/salesfigures.h"
#include "W32/statistics/salesrows.h"

namespace w32::statistics {

void registerStatistics()
{
    registerSalesRowFunctions();
    registerSalesFigureFunctions();
    registerRebuildFunctions();
}

}  // namespace w32::statistics
