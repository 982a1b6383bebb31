// The subscription runs: the billing run, the delivery list and their protocol.
#pragma once

namespace w32::subscriptions {

// Registers every function of the subscription runs for stored texts and menus.
void registerSubscriptions();

}  // namespace w32::subscriptions
