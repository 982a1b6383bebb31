// The payment receipt mask: the record mask of the list "Forderungen" ("532M", or "536M" under an
// address). Beside the list it shows the item under the list's cursor: its figures (rest, paid, cash
// discount, due date, amounts, invoice), the customer's address on the right, and the three entries of a
// payment (bank account, date, amount received) with "Buchen", which posts the payment (WOpdBuchen). The
// item's remark is edited in the mask as well. GUI thread only.
#pragma once

#include "W32/openitems/payment.h"
#include "platform/value/value.h"

#include <optional>
#include <string>
#include <vector>

namespace w32::openitems {

using xb::Value;

// The number of display controls: the amount field and fourteen value texts.
constexpr int kPaymentDisplays = 15;

// WopdebM(list window, browse, mask name, alias, layout object, table file, rights, bank-account names):
// builds and registers the mask; shown by the list's record-mask action.
void WopdebM(const Value& list, const Value& browse, const Value& mask, const Value& alias, const Value& layout,
             const Value& file, const Value& rights, const Value& bankNames);

// WOpdDispM(display controls, alias, browse number, @last record, @amount): the figures of the item the
// alias stands on, unless it is the record last shown.
void WOpdDispM(const Value& controls, const Value& alias, const Value& browse, Value& lastRec, Value& amount);

// WuKunDisp(reference text, browse, group, lines, @customer reference): the customer panel in the group,
// its lines made at the first call from the reference text's height down (at most fifteen), blanked and
// filled anew afterwards; the more lines fit, the more of the address they show. Returns the lines.
Value WuKunDisp(const Value& refText, const Value& browse, const Value& group, const Value& lines, Value& customerRef);

// The texts the customer panel shows for that many lines: name, additions; from 8 lines street, town,
// remark and telephone; from 13 the delivery and invoice addresses of the item. The address alias stands
// on the customer (at end of file: none).
std::vector<std::string> customerPanelTexts(const std::string& itemAlias, const std::string& addressAlias,
                                            const std::string& extraAlias, int lines);

// The item the payment mask (its window) was last filled with; nullopt for another window or before its
// first fill.
std::optional<ChosenItem> paymentMaskItem(const Value& maskWindow);

void registerPaymentMask();

}  // namespace w32::openitems
