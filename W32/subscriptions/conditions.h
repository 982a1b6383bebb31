// The one-off take-over of the customers' conditions and revenue accounts from the transfer tables Akond
// (payment, delivery and shipping terms per customer) and temp2d (revenue account per customer) into the
// addresses. GUI thread only.
#pragma once

namespace w32::subscriptions {

constexpr int kAskConditions = 2698;  // yes/no: take the conditions over

// Asks, then copies behind a progress window. Every address is locked only while it is written; one held
// elsewhere is reported and left as it is. Nothing changes when one of the three tables cannot be opened.
void TrvKonReorg();

void registerConditionFunctions();

}  // namespace w32::subscriptions
