#include "app/registerall.h"

#include "WFUNX/dictionary/dictfunctions.h"
#include "platform/xbp/functions.h"

namespace oxa {

void registerAllFunctions()
{
    zem::registerDictionaryRuntime();
    xb::xbp::registerXbpFunctions();
}

}  // namespace oxa
