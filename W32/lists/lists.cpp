#include "W32/lists/lists.h"

#include "W32/lists/browselist.h"
#include "W32/lists/receivables.h"

namespace w32::lists {

void registerLists()
{
    registerReceivablesLists();
    registerBrowseList();
}

}  // namespace w32::lists
