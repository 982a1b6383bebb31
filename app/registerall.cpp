#include "app/registerall.h"

#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/controls/controlsfunctions.h"
#include "WFUNX/dictionary/dictfunctions.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/callstack.h"
#include "WFUNX/registry/history.h"
#include "WFUNX/registry/lookup.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/menus.h"
#include "WFUNX/registry/modality.h"
#include "WFUNX/registry/rights.h"
#include "platform/xbp/functions.h"

namespace oxa {

void registerAllFunctions()
{
    zem::registerDictionaryRuntime();
    zem::registerMaskRegistryFunctions();
    zem::registerModalityFunctions();
    zem::registerLookupFunctions();
    zem::registerAliasRegistryFunctions();
    zem::registerHistoryFunctions();
    zem::registerMaskFunctions();
    zem::registerControlsFunctions();
    zem::registerRightsFunctions();
    zem::registerMenuFunctions();
    zem::registerCallStackFunctions();
    zem::registerBrowseToolFunctions();
    xb::xbp::registerXbpFunctions();
}

}  // namespace oxa
