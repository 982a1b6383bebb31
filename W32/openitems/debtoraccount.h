// The debtor account of a customer's booking, the same for the invoice posting and the payment posting.
#pragma once

#include "platform/value/value.h"

namespace w32::openitems {

using xb::Value;

constexpr int kCustomerMissing = 2603;  // question: customer not found, book to the collective account?

// The debtor account number of the customer reference (default: DataRefNrK of the current open item under
// slot 9 of the browse number), looked up in the address work area under slot 27 (not sought for browse
// 536, whose address list stands on the customer). The parameter record's collective account DebKonto when
// its IDebKonto is "J"; for a customer not found, DebKonto after "yes" to message 2603, else 0; otherwise
// the address's Debkonto, or its Kunr when that is 0. The parameter alias defaults to the context's; a
// caller without a registered list passes the address alias (and the item alias when it gives no reference).
double WuKunKonto(const Value& ref = Value(), const Value& browse = Value(), const Value& params = Value(),
                  const Value& address = Value(), const Value& item = Value());

void registerDebtorAccount();

}  // namespace w32::openitems
