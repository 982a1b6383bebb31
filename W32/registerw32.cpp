#include "W32/registerw32.h"

namespace w32 {

void registerBusinessFunctions()
{
    // Each subsystem adds its registration here as it lands (addresses, articles, documents, ...).
}

}  // namespace w32
