/*
 * Limits a debit to what the customer's open items still hold. The constructor opens both tables
 * and sets their orders by document number; collect then sums the matching items in cents and asks
 * the payment archive only when none is found, to tell a paid item from a deleted one. Ask ready()
 * first: without the open items collect returns the amount unchanged. The last two functions read
 * a noted result back from a set's detail.
 */
#include "W32/transfers/itemcheck.h"

#include "W32/openitems/rules.h"
#include "W32/transfers/settables.h"
#include "platform/dbe/workarea.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

#include <algorithm>

namespace w32::transfers {

namespace dbe = xb::dbe;
using openitems::opNum;
using openitems::opText;

namespace {

constexpr size_t kNumberWidth = 10;  // RECHNUNG of the open items and the payment archive

}  // namespace

OpenItemCheck::OpenItemCheck()
    : items_(std::make_unique<OwnArea>("Wopdeb")), payments_(std::make_unique<OwnArea>("Wzlgein"))
{
    // An area without its order is dropped, as the seeks depend on it; without the archive a
    // missing item counts as Gone.
    if (items_->area() && !focusOn(*items_->area(), "WODRE"))
        items_.reset();
    if (payments_->area() && !focusOn(*payments_->area(), "WZERE"))
        payments_.reset();
}

// Defined here because the header only declares OwnArea, and unique_ptr needs the full type to
// delete it.
OpenItemCheck::~OpenItemCheck() = default;

bool OpenItemCheck::ready() const { return items_ && items_->area(); }

bool OpenItemCheck::paymentOnRecord(const std::string& ref, const std::string& number)
{
    dbe::WorkArea* wa = payments_ ? payments_->area() : nullptr;
    if (!wa || number.size() > kNumberWidth || !seekIn(*wa, "WZERE", xb::padR(number, kNumberWidth)))
        return false;
    // The order holds numbers only, so other customers' rows with the same number are stepped
    // over.
    for (; !wa->eof() && opText(wa, "RECHNUNG") == number; wa->skip(1))
        if (!wa->deleted() && opText(wa, "DATAREFNRK") == ref)
            return true;
    return false;
}

Collect OpenItemCheck::collect(const std::string& ref, const std::string& number, int64_t cents)
{
    if (cents == 0 || !ready())
        return {cents, ""};
    const bool credit = cents < 0;
    dbe::WorkArea& wa = *items_->area();
    int64_t open = 0, paid = 0;
    bool found = false, blocked = false;
    if (number.size() <= kNumberWidth && seekIn(wa, "WODRE", xb::padR(number, kNumberWidth))) {
        for (; !wa.eof() && opText(&wa, "RECHNUNG") == number; wa.skip(1)) {
            // A credit note's item is of kind "G", an invoice's or a hand-made one's of another.
            if (wa.deleted() || opText(&wa, "DATAREFNRK") != ref || (opText(&wa, "TYP") == "G") != credit)
                continue;
            found = true;
            if (!credit && opText(&wa, "GESPERRTF") == "J") {
                blocked = true;
                continue;
            }
            open += centsOf(opNum(&wa, "SUMMEB")) - centsOf(opNum(&wa, "BEZAHLT"));
            paid += centsOf(opNum(&wa, "BEZAHLT"));
        }
    }
    if (!found)
        return {0, paymentOnRecord(ref, number) ? reason::Paid : reason::Gone};
    // What is open, on the side of the debit; of a credit note what is still to be credited.
    const int64_t left = credit ? std::min<int64_t>(open, 0) : std::max<int64_t>(open, 0);
    if (left == 0)
        return {0, blocked ? reason::Blocked : reason::Paid};
    // An invoice of 100.00 with 30.00 paid leaves 7000: a debit of 10000 gets 7000 and PartPaid.
    // Credit notes compare the other way round, as both values are negative.
    if (credit ? left <= cents : left >= cents)
        return {cents, ""};
    return {left, paid != 0 ? reason::PartPaid : reason::Less};
}

double collectedAmount(dbe::WorkArea& detail)
{
    const int pos = detail.fieldPos("ZAEINZUG");
    // The reason decides, not the amount, since a ZAEINZUG of 0 is a valid result for a settled
    // item.
    if (!pos || collectedReason(detail).empty())
        return opNum(&detail, "ZABETRAG");
    return detail.fieldGet(pos).toNum();
}

std::string collectedReason(dbe::WorkArea& detail)
{
    return detail.fieldPos("ZAGRUND") ? opText(&detail, "ZAGRUND") : std::string();
}

}  // namespace w32::transfers
