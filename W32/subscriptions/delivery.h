// The subscription delivery list: every running subscription to one article becomes a row of the list
// Dravnika with the subscriber's postal address (one row per customer, article and shipping kind, the
// quantities summed), and each row made leaves a row in the delivery history AboHak. GUI thread only.
#pragma once

#include "platform/value/date.h"

#include <functional>
#include <string>

namespace w32::subscriptions {

struct DeliveryCounts {
    int errors = 0;     // "Fehler"
    int articles = 0;   // "Artikel"
    double delivered = 0;  // "Geliefert": the quantity
    int customers = 0;  // "Kunden"
    int rows = 0;       // "Beliefert": delivery rows made
};

struct DeliveryRun {
    std::string article;  // trimmed
    xb::Date day;
    std::string user;
    std::function<void(const DeliveryCounts&)> step{};  // at the start of each step
};

inline constexpr const char* kDeliveryProtocol = "Dravnika.txt";

DeliveryCounts runDelivery(const DeliveryRun& run);

// Adds the subscription to the delivery list and the history (aliases of Abo, Dravnika, AboHak and
// Adressen, the first and the last positioned); false when its delivery row cannot be written.
bool AboLPosAdd(const std::string& aboAlias, const std::string& listAlias, const std::string& historyAlias,
                const std::string& adrAlias);

// The window "Abo Lieferdiskette".
void WAboLaufL();

void registerDeliveryFunctions();

}  // namespace w32::subscriptions
