/*
 * Gathers the registration calls of the statistics modules behind one function, so a caller needs
 * only statistics.h and none of the module headers included here.
 */
#include "W32/statistics/statistics.h"

#include "W32/statistics/articlehistory.h"
#include "W32/statistics/gisparams.h"
#include "W32/statistics/kmlexport.h"
#include "W32/statistics/kmlwriter.h"
#include "W32/statistics/rebuild.h"
#include "W32/statistics/recordstate.h"
#include "W32/statistics/saleschart.h"
#include "W32/statistics/salesdisplay.h"
#include "W32/statistics/salesfigures.h"
#include "W32/statistics/saleswindow.h"
#include "W32/statistics/selcriteria.h"
#include "W32/statistics/selopen.h"
#include "W32/statistics/salesrows.h"

namespace w32::statistics {

// Keeps no state and returns no result; a new module's registrar has to be added here to be
// reached through this call.
void registerStatistics()
{
    registerSalesRowFunctions();
    registerSalesFigureFunctions();
    registerRebuildFunctions();
    registerSalesDisplayFunctions();
    registerSalesWindowFunctions();
    registerSalesChartFunctions();
    // Goes with the criteria registered next: they read the tables these open steps file under the
    // thread key.
    registerSelectionOpenFunctions();
    registerSelectionCriteria();
    registerArticleHistoryFunctions();
    registerRecordStateFunctions();
    registerKmlWriterFunctions();
    registerKmlExportFunctions();
    registerGisParamFunctions();
}

}  // namespace w32::statistics
