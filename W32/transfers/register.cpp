/*
 * Bundles the registration calls of sets, set windows, bank file, control lists and accounting
 * files into a single call.
 */
#include "W32/transfers/bankfile.h"
#include "W32/transfers/controllists.h"
#include "W32/transfers/fibu.h"
#include "W32/transfers/sets.h"
#include "W32/transfers/setwindows.h"
#include "W32/transfers/transfers.h"

namespace w32::transfers {

void registerTransfers()
{
    registerSets();
    registerSetWindows();
    registerBankFile();
    registerControlLists();
    registerFibu();
}

}  // namespace w32::transfers
