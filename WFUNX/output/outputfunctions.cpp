/*
 * Hands the registration to the ten output modules in turn, each naming its own functions, so a
 * caller needs this one call.
 */
#include "WFUNX/output/outputfunctions.h"

#include "WFUNX/output/formchoice.h"
#include "WFUNX/output/llbinding.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/output/outinit.h"
#include "WFUNX/output/outputdef.h"
#include "WFUNX/output/printdialog.h"
#include "WFUNX/output/printjob.h"
#include "WFUNX/output/progresswindow.h"
#include "WFUNX/output/reportrun.h"
#include "WFUNX/output/selindex.h"

namespace zem {

void registerOutputFunctions()
{
    // A new output module with functions for stored texts needs its registration call added to
    // this list.
    registerLlBindingFunctions();
    registerLlValueFunctions();
    registerPrintJobFunctions();
    registerOutputDefFunctions();
    registerProgressWindowFunctions();
    registerFormChoiceFunctions();
    registerSelIndexFunctions();
    registerPrintDialogFunctions();
    registerOutInitFunctions();
    registerReportRunFunctions();
}

}  // namespace zem
