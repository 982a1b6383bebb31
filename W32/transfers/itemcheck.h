// What a direct debit may still collect of a document: what its open item holds open when the bank file is
// written. A debit waits in its set for days; meanwhile the customer may pay the item (whole, with cash
// discount or in part), the clerk may block it or delete it, and the file must not take from the customer
// what he no longer owes. The details of a set keep what the file took (ZAEINZUG) and why it took less
// (ZAGRUND), so that the control lists and a reprint show what the file holds while the details keep the
// amount handed over: a later run (after a reset) takes again whatever is open then. GUI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace xb::dbe {
class WorkArea;
}

namespace w32::transfers {

class OwnArea;

// Why the file takes less of a document than its amount.
namespace reason {
constexpr const char* Paid = "bezahlt";                // the item is settled (its payment archived)
constexpr const char* PartPaid = "teilweise bezahlt";  // less is open than the debit's amount
constexpr const char* Blocked = "gesperrt";            // the item is blocked (OP sperren)
constexpr const char* Gone = "gelöscht";               // the item is gone without a payment on record
constexpr const char* Less = "weniger offen";          // less is open, nothing paid (the amount changed)
}  // namespace reason

// What the file takes of one document, in cents, and why less than its amount ("": all of it).
struct Collect {
    int64_t cents = 0;
    std::string reason;
    bool operator==(const Collect&) const = default;
};

// The open items (Wopdeb) and the payment archive (Wzlgein) in work areas of their own for one run.
class OpenItemCheck {
public:
    OpenItemCheck();
    ~OpenItemCheck();
    OpenItemCheck(const OpenItemCheck&) = delete;
    OpenItemCheck& operator=(const OpenItemCheck&) = delete;
    // False when the open items cannot be opened: then no debit can be checked.
    bool ready() const;
    // The document of the customer (ref, its number) debited with cents (a credit note below 0): the file
    // takes at most what its items hold open, nothing of a blocked invoice (a blocked credit note still
    // lowers the debit: leaving it out would take more than the customer owes), nothing when the item is
    // gone. Several items of one customer and number count together.
    Collect collect(const std::string& ref, const std::string& number, int64_t cents);

private:
    bool paymentOnRecord(const std::string& ref, const std::string& number);
    std::unique_ptr<OwnArea> items_, payments_;
};

// What the bank file of its set took of the detail the area stands on, as the run noted it: ZAEINZUG when
// ZAGRUND names a reason, else the whole ZABETRAG (also in details written before the run noted reasons).
double collectedAmount(xb::dbe::WorkArea& detail);
// The detail's reason ("" when the file took all of it).
std::string collectedReason(xb::dbe::WorkArea& detail);

}  // namespace w32::transfers
