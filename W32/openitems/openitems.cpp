/*
 * Calls the registration function of each part of the open items in turn, so that one call makes
 * the whole subsystem reachable by name; the work itself lies in those parts.
 */
#include "W32/openitems/openitems.h"

#include "W32/openitems/debtoraccount.h"
#include "W32/openitems/differences.h"
#include "W32/openitems/directdebit.h"
#include "W32/openitems/dunning.h"
#include "W32/openitems/dunningaddresses.h"
#include "W32/openitems/footer.h"
#include "W32/openitems/itemdialogs.h"
#include "W32/openitems/manualitem.h"
#include "W32/openitems/openitemlist.h"
#include "W32/openitems/payment.h"
#include "W32/openitems/paymentarchive.h"
#include "W32/openitems/paymentmask.h"
#include "W32/openitems/postedopenitem.h"
#include "W32/openitems/rules.h"
#include "W32/openitems/selcriteria.h"
#include "W32/openitems/totals.h"

namespace w32::openitems {

void registerOpenItems()
{
    registerOpenItemRules();
    registerOpenItemTotals();
    registerOpenItemFooter();
    registerDebtorAccount();
    registerPostedOpenItem();
    registerOpenItemList();
    registerManualItem();
    registerDifferences();
    // Besides its callable names this installs the completer for payment rows of the posting log;
    // without it a payment stopped after its log row could not be finished by completePayment.
    registerPayment();
    registerPaymentMask();
    registerDunning();
    registerDunningAddresses();
    registerItemDialogs();
    registerDirectDebit();
    registerPaymentArchive();
    registerOpenItemCriteria();
}

}  // namespace w32::openitems
