#include "W32/registerw32.h"

#include "W32/addresses/addresslist.h"
#include "W32/documents/documents.h"
#include "W32/openitems/openitems.h"

namespace w32 {

void registerBusinessFunctions()
{
    // Each subsystem adds its registration here as it lands (addresses, articles, documents, ...).
    addresses::registerAddressList();
    documents::registerDocumentEngine();
    openitems::registerOpenItems();
}

}  // namespace w32
