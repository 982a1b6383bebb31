// The dialog "Zahlungsdifferenzen" (WOpdEnterDivBuch): the clerk splits a payment difference over up to
// three rows, each an amount and a bank account, while the payment posting waits. The open rest shows
// below the rows, in pink while it is not 0. OK (the button or Enter) closes only when the rows add up to
// the difference and every row with an amount names a bank account (message 2607 says what is missing);
// Esc and the close box cancel. The dialog books nothing itself. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <functional>
#include <memory>

namespace zem {
class XbpZemDialog;
}

namespace w32::openitems {

using xb::Value;

constexpr int kDifferencesRefused = 2607;  // the rows cannot be booked so (&MSG&: why)

// WOpdEnterDivBuch(open-items alias, payment mask name, bank-account names, difference, browse): the rows
// {amount, account number} whose amount is not 0, in row order; NIL when cancelled, when the dialog is
// open already (it comes to the front) and unattended (the data server: nobody could answer). The browse
// (or its number) gives the Wkonten area (slot 31); the dialog's mask is the payment mask name + "DIV_B",
// its parent that mask's window.
Value WOpdEnterDivBuch(const Value& alias, const Value& maskName, const Value& bankNames, const Value& difference,
                       const Value& browse);

// Runs with the dialog once it is shown, before the clerk's first key (tests answer it from there).
using DifferencesHook = std::function<void(const std::shared_ptr<zem::XbpZemDialog>&)>;
// Installs the hook; returns the one before.
DifferencesHook setDifferencesHook(DifferencesHook hook);

void registerDifferences();

}  // namespace w32::openitems
