#include "WFUNX/controls/controlsfunctions.h"

#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/picklist.h"
#include "WFUNX/controls/progressbar.h"
#include "WFUNX/controls/tooltips.h"

namespace zem {

void registerControlsFunctions()
{
    registerGetControllerFunctions();
    registerProgressBarFunctions();
    registerToolTipFunctions();
    registerPicklistFunctions();
}

}  // namespace zem
