/*
 * Runs the registration of each control module in turn; until it has run, stored texts cannot
 * create a control such as XbpGetCombobox by its name.
 */
#include "WFUNX/controls/controlsfunctions.h"

#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/picklist.h"
#include "WFUNX/controls/progressbar.h"
#include "WFUNX/controls/radiogroup.h"
#include "WFUNX/controls/tooltips.h"

namespace zem {

void registerControlsFunctions()
{
    registerGetControllerFunctions();
    registerDataControlFunctions();
    registerRadioGroupFunctions();
    registerProgressBarFunctions();
    registerToolTipFunctions();
    registerPicklistFunctions();
}

}  // namespace zem
