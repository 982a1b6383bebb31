/*
 * Runs the per-area registration functions behind one process-wide once_flag; concurrent callers
 * wait until the first has finished, and if a registration throws, the next call starts again.
 */
#include "platform/tools/tools.h"

#include <mutex>

namespace xb {

void registerToolsFunctions()
{
    static std::once_flag once;
    std::call_once(once, [] {
        registerStringFunctions();
        registerNumberFunctions();
        registerTransformFunctions();
        registerTypeFunctions();
        registerDateFunctions();
        registerArrayFunctions();
        registerTokenFunctions();
        registerCryptFunctions();
        registerFileFunctions();
        registerConsoleFunctions();
    });
}

}  // namespace xb
