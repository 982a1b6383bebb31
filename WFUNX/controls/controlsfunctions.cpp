#include "WFUNX/controls/controlsfunctions.h"

#include "WFUNX/controls/picklist.h"
#include "WFUNX/controls/progressbar.h"
#include "WFUNX/controls/tooltips.h"

namespace zem {

void registerControlsFunctions()
{
    registerProgressBarFunctions();
    registerToolTipFunctions();
    registerPicklistFunctions();
}

}  // namespace zem
