/*
 * Calls the registration function of each business area once, so that stored texts can reach their
 * functions by name. It is a plain sequence without conditions, results or state of its own; what
 * a call registers is decided in the area's own module. Addresses and articles register module by
 * module, the other areas through a single call each.
 */
#include "W32/registerw32.h"

#include "W32/addresses/actions.h"
#include "W32/addresses/addresslist.h"
#include "W32/addresses/addressmask.h"
#include "W32/addresses/addresssubscriptions.h"
#include "W32/addresses/addressutils.h"
#include "W32/addresses/bankconnections.h"
#include "W32/addresses/conditions.h"
#include "W32/addresses/customergroups.h"
#include "W32/addresses/customerprices.h"
#include "W32/addresses/extraaddresses.h"
#include "W32/addresses/letters.h"
#include "W32/addresses/references.h"
#include "W32/addresses/subrecords.h"
#include "W32/articles/articlelist.h"
#include "W32/articles/articlemask.h"
#include "W32/articles/articlesets.h"
#include "W32/articles/articlesublists.h"
#include "W32/articles/articleservices.h"
#include "W32/articles/authors.h"
#include "W32/articles/customerviews.h"
#include "W32/articles/emptyentries.h"
#include "W32/articles/receipts.h"
#include "W32/articles/references.h"
#include "W32/articles/reservations.h"
#include "W32/articles/costs.h"
#include "W32/articles/royalty.h"
#include "W32/articles/stocklist.h"
#include "W32/articles/stocktransfer.h"
#include "W32/articles/yearend.h"
#include "W32/articles/specialsales.h"
#include "W32/articles/taxparams.h"
#include "W32/documents/documents.h"
#include "W32/lists/lists.h"
#include "W32/openitems/openitems.h"
#include "W32/statistics/statistics.h"
#include "W32/subscriptions/subscriptions.h"
#include "W32/transfers/transfers.h"

namespace w32 {

// Nothing is returned, so a caller learns nothing about single registrations. A new module needs
// both its header above and its call here.
void registerBusinessFunctions()
{
    // Each subsystem adds its registration here as it lands (addresses, articles, documents, ...).
    addresses::registerAddressList();
    addresses::registerAddressActions();
    addresses::registerAddressLetters();
    addresses::registerAddressMask();
    // The addresses and the articles each have a references header and a registration for it; the
    // namespace tells the two apart.
    addresses::registerAddressReferences();
    addresses::registerAddressUtilities();
    addresses::registerCustomerGroups();
    addresses::registerConditions();
    addresses::registerBankConnections();
    addresses::registerExtraAddresses();
    addresses::registerAddressSubLists();
    addresses::registerCustomerPrices();
    // This belongs to the address modules and is separate from the subscriptions area, which
    // registers near the end.
    addresses::registerAddressSubscriptions();
    documents::registerDocumentEngine();
    // One call stands for the whole area here, so a further open-item module is added behind it
    // and not in this list.
    openitems::registerOpenItems();
    statistics::registerStatistics();
    // The article modules follow one by one up to the year end.
    articles::registerArticleList();
    articles::registerArticleServices();
    articles::registerEmptyEntries();
    articles::registerArticleReferences();
    articles::registerArticleMask();
    articles::registerTaxParameters();
    articles::registerSpecialSales();
    articles::registerArticleSets();
    articles::registerCustomerViews();
    articles::registerReservations();
    articles::registerReceipts();
    articles::registerArticleSubLists();
    articles::registerAuthors();
    articles::registerRoyalty();
    articles::registerCosts();
    articles::registerStockList();
    articles::registerStockTransfer();
    articles::registerYearEnd();
    subscriptions::registerSubscriptions();
    transfers::registerTransfers();
    lists::registerLists();
}

}  // namespace w32
