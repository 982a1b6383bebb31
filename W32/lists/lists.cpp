/*
 * Makes the list families callable by name by running their registration routines in turn; a new
 * family needs its call added to registerLists.
 */
#include "W32/lists/lists.h"

#include "W32/lists/addresslists.h"
#include "W32/lists/articlelists.h"
#include "W32/lists/browselist.h"
#include "W32/lists/customerlists.h"
#include "W32/lists/doclists.h"
#include "W32/lists/purchaselists.h"
#include "W32/lists/receivables.h"

namespace w32::lists {

void registerLists()
{
    registerReceivablesLists();
    registerBrowseList();
    registerArticleLists();
    registerCustomerLists();
    registerAddressLists();
    registerDocumentLists();
    registerPurchaseLists();
}

}  // namespace w32::lists
