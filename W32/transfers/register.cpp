#include "W32/transfers/sets.h"
#include "W32/transfers/setwindows.h"
#include "W32/transfers/transfers.h"

namespace w32::transfers {

void registerTransfers()
{
    registerSets();
    registerSetWindows();
}

}  // namespace w32::transfers
