// The bank-file run of a payment-transfer set: the DTAUS file of the set window's current set, written
// into the client's data directory, its orders marked and the set's totals stored.
//
// The run holds the set header's lock from start to end, so no document joins the set while its file is
// written. A direct debit takes of each document only what its open item holds open then (itemcheck.h):
// the documents of items paid, part-paid, blocked or gone are taken less or left out, each noted in its
// detail, named in the end box (2790 in place of 2513), the change history and the event log. Every order
// is checked first; an order that cannot be paid (sum 0 or below, too large, no or a bad bank account of
// the customer, no holder's name) is left out, listed (2519) and named in the change history. When no order can be paid no file is written and the set stays open (2524). The
// file is written under a temporary name, read back, and then takes the set's file name; only then are
// the orders marked and the header stamped. A file that cannot be written marks nothing and keeps an
// earlier file (2523). GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <functional>
#include <string>

namespace w32::transfers {

using xb::Value;

constexpr int kMsgOwnAccount = 2512;
constexpr int kMsgFileWritten = 2513;
constexpr int kMsgOrdersLeftOut = 2519;
constexpr int kMsgFileNotWritten = 2523;
constexpr int kMsgNoPayment = 2524;
constexpr int kMsgItemsChanged = 2790;  // written; these debits taken less or not at all: their items changed

// ZvExpDTACreate(browse): the run for the current set of the browse (the set window, 750). Returns
// {written, numbers}: written false when no file was made for a reason the clerk must mend (2512, 2523,
// 2524: no order of the set can be paid; the set stays open), numbers the ZaNr of the set's orders that are
// not in the file.
Value ZvExpDTACreate(const Value& browse);

// ZvExpDTAKonv(text): the text in the bank's character set, 27 characters.
std::string ZvExpDTAKonv(const Value& text);

// Called during the run once every order is read and checked, before the file is written (tests look at
// the progress window and try to collect into the set meanwhile). Returns the hook before.
using BankRunHook = std::function<void()>;
BankRunHook setBankRunHook(BankRunHook hook);

void registerBankFile();

}  // namespace w32::transfers
