/*
 * Gathers the registration of the subscription functions in a single call that runs each area's
 * own register function in turn. A further area joins by adding its call here.
 */
#include "W32/subscriptions/subscriptions.h"

#include "W32/subscriptions/billing.h"
#include "W32/subscriptions/conditions.h"
#include "W32/subscriptions/delivery.h"
#include "W32/subscriptions/importframe.h"
#include "W32/subscriptions/invoices.h"
#include "W32/subscriptions/listimports.h"
#include "W32/subscriptions/protocol.h"
#include "W32/subscriptions/scholarships.h"

namespace w32::subscriptions {

void registerSubscriptions()
{
    registerProtocolFunctions();
    registerBillingFunctions();
    registerInvoiceFunctions();
    registerConditionFunctions();
    registerDeliveryFunctions();
    registerImportFunctions();
    registerScholarshipFunctions();
    registerListImportFunctions();
}

}  // namespace w32::subscriptions
