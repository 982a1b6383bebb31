// Posting a payment received against one open item (WOpdBuchen): the item's paid amount raised, one row
// in the payment archive Wzlgein, the booking lines of the journal DtvBuch (bank against debtor, and as the
// clerk chooses the cash discount split by the item's VAT shares or the difference split over bank
// accounts), the settled item deleted and its customer's dunning flag cleared, the latest payment date
// in the parameter record. Amounts are decided in whole cents. GUI thread only.
//
// Under the posting lock and log of the documents (WVerbLog): everything a payment writes is decided and
// logged first, its archive row's identity drawn beforehand; each step recognises what it wrote (the archive
// row by that identity, the journal lines by the log row's stamp, the item by its paid amount), so that a
// payment killed or stopped after its log row is completed by the next holder of the lock, nothing twice.
#pragma once

#include "platform/value/value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zem {
class DataRefHold;
}
namespace xb::dbe {
class SyncBatch;
class WorkArea;
}
namespace w32::documents {
class PostingRun;
}

namespace w32::openitems {

using xb::Value;

// Messages of the posting.
namespace paymsg {
constexpr int Settle = 2600;           // question: settle the item although the payment differs?
constexpr int AsDiscount = 2601;       // question: book the difference as cash discount?
constexpr int BookDifference = 2602;   // question: book the difference to accounts, the item stays?
constexpr int NoDebtor = 2604;         // no debtor account: nothing posted
constexpr int NoBank = 2605;           // the chosen bank account is no bank account: nothing posted
constexpr int EmptyDiscountAccount = 2606;  // a discount account of the parameters is empty (&MSG&): nothing posted
constexpr int NoPaymentDate = 2620;    // the payment's date is empty or no date: nothing posted
constexpr int NoDiscountAccount = 2666;  // no VAT share and no usable primary rate: nothing posted
constexpr int JournalFailed = 2667;    // journal lines not written (&MSG&: account and amount of each)
constexpr int ItemGone = 2621;         // the item chosen (&MSG&) is paid or deleted elsewhere: nothing posted
constexpr int ItemChanged = 2622;      // the item chosen (&MSG&) was changed elsewhere: nothing posted
constexpr int DebitWaiting = 2791;     // question: the item waits in a debit set not yet written; post?
}  // namespace paymsg

// The item a payment is for: the record the payment mask was filled with and what the clerk saw of it.
// A payment is posted on that record, whatever the list does meanwhile, and only while it is still the
// same item with the same amounts.
struct ChosenItem {
    uint32_t rec = 0;
    std::string ref, invoice;  // DATAREFNR, RECHNUNG
    xb::Date date;
    long long gross = 0, paid = 0;  // SUMMEB and BEZAHLT in cents
};
// The item the area stands on.
ChosenItem chosenItem(xb::dbe::WorkArea& item);
// What the area's record is now (the area stands on it): the chosen item as it was, the same item changed
// (its gross or paid amount), or another or a deleted record.
enum class ItemNow { Same, Changed, Gone };
ItemNow itemNow(xb::dbe::WorkArea& item, const ChosenItem& chosen);

// One discount line: the parameter field naming its account (SKONTOWA1, SKONTOWA2, SKONTOWAF, SKONTOWAA)
// and its amount in cents.
struct DiscountLine {
    const char* accountField;
    long long cents;
};
// The discount lines of an item: without VAT (MitMwSt "N") all to SKONTOWAA; otherwise by the shares of VAT
// rate 1, rate 2 and no VAT, each rounded to cents and the rest on the last line, so that the lines add up
// to the discount. Without any share the primary rate (0 counts as 2) takes it all; nullopt when that rate
// is neither 1 nor 2. Lines of 0 cents are kept (the writer skips them).
std::optional<std::vector<DiscountLine>> discountLines(long long discountCents, bool withoutVat, double share1,
                                                       double share2, double share0, int primaryRate);

// The ledger account of the bank named so among the bank accounts (KENNUNG "B") of the Wkonten area: the
// names compared trimmed, in upper case unless exact; the last match in index order wins; 0 for none.
double bankAccount(const std::string& wkontenAlias, const std::string& name, bool exact = false);
// The names of the bank accounts, trimmed, in index order.
std::vector<std::string> bankAccountNames(const std::string& wkontenAlias);

// WOpdBuchen(amount field, date field, account field, open-items alias, browse, payment mask window,
// payment mask name, bank-account names): the fields give their current values (a plain value stands for
// itself); the browse is the list's (or its number); the alias NIL: the browse's item slot. The payment is
// for the item the payment mask shows (without a mask: the one the alias stands on); when that item is
// gone (2621) or changed by another station (2622), nothing is posted. Runs the
// questions and the difference dialog, posts, refreshes the list and its footer, hides the payment mask
// and gives the list the focus, on every way out but one: an empty or invalid date is refused (2620) with
// the mask left open and the focus in its date field.
void WOpdBuchen(const Value& amountField, const Value& dateField, const Value& accountField, const Value& alias,
                const Value& browse, const Value& maskWindow = Value(), const Value& maskName = Value(),
                const Value& bankNames = Value());

// A run of payments posted one after another on this thread (the lines of a bank statement): while it lives,
// the payment archive, the journal and the identity counter stay open over the payments (identities drawn
// in blocks of about the run's size), their files reach the disk together when it ends (each payment's
// archive row and journal lines still ahead of its item), and one progress window shows them all, closed
// when the run ends. The posting log stays open over the run too (each payment still takes the lock). Runs nest; the outermost counts.
class PaymentRun {
public:
    explicit PaymentRun(int payments = 1);
    ~PaymentRun();
    PaymentRun(const PaymentRun&) = delete;
    PaymentRun& operator=(const PaymentRun&) = delete;

private:
    std::unique_ptr<zem::DataRefHold> hold_;
    std::unique_ptr<xb::dbe::SyncBatch> batch_;
    std::unique_ptr<w32::documents::PostingRun> log_;
};

// WOpdZeDtvBuch(account, contra account, amount, date, document, browse number): one payment journal
// line through WuDtvBuch with the name of the address under slot 27 of the browse as its text.
bool WOpdZeDtvBuch(const Value& account, const Value& counterAccount, const Value& amount, const Value& date,
                   const Value& document = Value(), const Value& browse = Value());

void registerPayment();

}  // namespace w32::openitems
