#include "W32/subscriptions/subscriptions.h"

#include "W32/subscriptions/billing.h"
#include "W32/subscriptions/delivery.h"
#include "W32/subscriptions/protocol.h"

namespace w32::subscriptions {

void registerSubscriptions()
{
    registerProtocolFunctions();
    registerBillingFunctions();
    registerDeliveryFunctions();
}

}  // namespace w32::subscriptions
