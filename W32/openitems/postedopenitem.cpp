/*
 * Turns the current record of a document header, together with its totals, into one row of the
 * open items. WOpdAddBeleg first makes the checks that need no lock, then holds the header's lock
 * while it looks for an existing row by reference, computes the values, appends and commits. The
 * lock has to span search and append, because a second posting could otherwise add its row between
 * the two. Refusals are logged and answer false, while an existing row answers true without a log
 * line.
 */
#include "W32/openitems/postedopenitem.h"

#include "W32/documents/profit.h"
#include "W32/openitems/rules.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/value/text.h"

#include <cmath>
#include <utility>
#include <vector>

namespace w32::openitems {

namespace dbe = xb::dbe;
using xb::Date;

namespace {

constexpr const char* kLogKind = "Offene Posten";
constexpr double kLargestAmount = 999999999.99;  // N 12 2

// The lock on the header record for the time of the check and the append; a lock the caller held stays.
class HeaderLock {
public:
    explicit HeaderLock(const std::string& alias) : wa_(dbe::areaByAlias(alias))
    {
        if (!wa_ || wa_->eof())
            return;
        recno_ = wa_->recNo();
        // A record lock, a file lock or exclusive use of the table counts as held already; then no
        // lock is requested here and the destructor releases none.
        heldBefore_ = wa_->isLocked(recno_) || wa_->fileLocked() || !wa_->shared();
        ok_ = heldBefore_ || zem::NeRLock(Value(alias), Value(false));
    }
    ~HeaderLock()
    {
        // Unlocks by the number noted at the start, so the release hits the right record even if
        // the area has moved since. Without an area ok_ stays false and the null pointer is not
        // touched.
        if (ok_ && !heldBefore_)
            wa_->unlockRecord(recno_);
    }
    HeaderLock(const HeaderLock&) = delete;
    HeaderLock& operator=(const HeaderLock&) = delete;
    bool ok() const { return ok_; }

private:
    dbe::WorkArea* wa_;
    uint32_t recno_ = 0;
    bool heldBefore_ = false;
    bool ok_ = false;
};

// Whether the open items already hold a row of the document reference (order WopDebRR, restored).
bool hasRowOf(dbe::WorkArea& wa, const std::string& ref)
{
    dbe::OrderLayer* layer = dbe::OrderLayer::of(wa);
    const int tag = layer ? layer->orderByName("WOPDEBRR") : 0;
    if (!tag)
        return false;
    // The seek changes both order and record, so both are noted; the order goes back first, then
    // the record is reached by its number.
    const int previous = layer->focus();
    const uint32_t recno = wa.recNo();
    layer->setFocus(wa, tag);
    const bool found = wa.seek(Value(ref)) && wa.found();
    layer->setFocus(wa, previous);
    wa.goTo(recno);
    return found;
}

void logRefusal(const std::string& number, const std::string& why)
{
    zem::ZemWriteEp(-1, "Offener Posten zu Beleg " + number + " nicht angelegt: " + why, kLogKind);
}

}  // namespace

// Counts in whole hundredths of a percent, so that the sum can be corrected exactly. Three equal
// amounts give 3333 each, 9999 together; the missing 1 goes to the first, since a tie keeps the
// earlier index, and the shares are 33.34, 33.33 and 33.33.
std::array<double, 3> vatShares(double rate1, double rate2, double noVat)
{
    const std::array<double, 3> amounts{std::fabs(rate1), std::fabs(rate2), std::fabs(noVat)};
    const double total = amounts[0] + amounts[1] + amounts[2];
    std::array<double, 3> shares{};
    if (cents(total) == 0)
        return shares;
    long long sum = 0;
    size_t largest = 0;
    std::array<long long, 3> hundredths{};
    for (size_t i = 0; i < 3; ++i) {
        hundredths[i] = std::llround(cents(amounts[i] / total * 100) * 100);
        sum += hundredths[i];
        if (amounts[i] > amounts[largest])
            largest = i;
    }
    // The correction can also be negative: amounts of 4, 1 and 1 round to 6667, 1667 and 1667,
    // together 10001, so the largest share drops to 66.66.
    hundredths[largest] += 10000 - sum;
    for (size_t i = 0; i < 3; ++i)
        shares[i] = double(hundredths[i]) / 100;
    return shares;
}

bool WOpdAddBeleg(const std::string& headerAlias, const PostedTotals& totals, const std::string& itemAlias)
{
    dbe::WorkArea* header = dbe::areaByAlias(headerAlias);
    dbe::WorkArea* items = dbe::areaByAlias(itemAlias);
    // opText answers "" for a missing area, so the number can be read before the check and used in
    // its log line.
    const std::string number = opText(header, "RECHNUNG");
    if (!header || !items || header->eof()) {
        logRefusal(number, "kein Beleg oder keine Tabelle der offenen Posten");
        return false;
    }
    if (std::fabs(totals.summe) > kLargestAmount || std::fabs(totals.summeB) > kLargestAmount) {
        logRefusal(number, "Betrag zu groß");
        return false;
    }
    HeaderLock lock(headerAlias);
    if (!lock.ok()) {
        logRefusal(number, "Beleg gesperrt");
        return false;
    }
    // Taken untrimmed, unlike the other texts: the same value serves as the search key and as
    // DATAREFNRR of the new row.
    const std::string ref = header->fieldGet(header->fieldPos("DATAREFNR")).toStr();
    // Items entered by hand have no document reference: a header without one would match them.
    if (xb::trimBlanks(ref).empty()) {
        logRefusal(number, "Beleg ohne Referenznummer");
        return false;
    }
    if (hasRowOf(*items, ref))
        return true;

    const bool credit = opText(header, "TYP") == "G";
    const double sign = credit ? -1 : 1;
    const Date datum = opDate(header, "DATUM");
    const int fmon = int(opNum(header, "SKTO1FMON"));
    // Signed and rounded before the discounts are taken, so that both start from the stored
    // SUMMEB. With 99.99 gross and 3 percent the discount 2.9997 becomes 3.00 and BETRAGOSK 96.99;
    // for a credit note these amounts are negative. A rate of 0 leaves the full gross amount.
    const double summeB = cents(sign * totals.summeB);
    const double pct1 = opNum(header, "SKTO1PCT"), pct2 = opNum(header, "SKTO2PCT");
    const std::array<double, 3> shares = vatShares(totals.grossRate1, totals.grossRate2, totals.grossNoVat);
    const std::vector<std::pair<const char*, Value>> values{
        {"TYP", Value(credit ? "G" : "R")},
        {"RECHNUNG", Value(number)},
        {"DATUM", Value(datum)},
        {"KUNR", Value(opText(header, "KUNR"))},
        {"DATAREFNRK", Value(opText(header, "DATAREFNRK"))},
        {"DATAREFNR1", Value(opText(header, "DATAREFNR1"))},
        {"DATAREFNR2", Value(opText(header, "DATAREFNR2"))},
        {"DATAREFNRR", Value(ref)},
        {"SUMME", Value(cents(sign * totals.summe))},
        {"SUMMEB", Value(summeB)},
        {"BEZAHLT", Value(0)},
        {"NETTO", Value(opNum(header, "ZLGTAGE"))},
        {"SKTO1TAGE", Value(fmon ? double(w32::documents::fMonTage(datum, fmon)) : opNum(header, "SKTO1TAGE"))},
        {"SKTO1PCT", Value(pct1)},
        {"SKTO2TAGE", Value(opNum(header, "SKTO2TAGE"))},
        {"SKTO2PCT", Value(pct2)},
        {"BETRAGOSK", Value(cents(summeB - cents(summeB * pct1 / 100)))},
        {"BETRAGOSK2", Value(cents(summeB - cents(summeB * pct2 / 100)))},
        {"MITMWST", Value(opText(header, "MITMWST"))},
        {"VERMWST_1", Value(shares[0])},
        {"VERMWST_2", Value(shares[1])},
        {"VERMWST_0", Value(shares[2])},
    };
    if (!zem::NeAppend(Value(itemAlias), Value(false))) {
        logRefusal(number, "Anfügen an die offenen Posten abgelehnt");
        return false;
    }
    std::vector<zem::FieldValue> fields;
    for (const auto& [field, value] : values)
        fields.push_back({field, value, true});
    std::string why;
    bool written = zem::putFields(*items, fields, &why);
    if (!written) {
        // No row without its amounts: the row goes (its reference never written), so that the posting's
        // recovery tries again.
        items->rollback();
        zem::takeBackRow(*items);
    }
    // NeCommit stands on the left so that it also runs for a row taken back; the earlier failure
    // still decides the answer.
    written = zem::NeCommit(Value(itemAlias)) && written;
    zem::NeUnlock(Value(itemAlias));
    if (!written)
        logRefusal(number, "Werte nicht geschrieben" + (why.empty() ? std::string() : ": " + why));
    return written;
}

void registerPostedOpenItem()
{
    // WOpdAddBeleg(header alias, net, gross, {gross at rate 1, at rate 2, without VAT}, item alias or, NIL,
    // the one under slot 9 of the browse number given last)
    xb::registerFunction("WOpdAddBeleg", [](xb::Args a) {
        const Value& shares = xb::arg(a, 3);
        // A missing array or element counts as 0; if all three are missing, vatShares answers
        // three zeros.
        auto share = [&](size_t i) { return shares.isArray() && shares.arrayLen() > i ? shares[i].toNum() : 0.0; };
        const PostedTotals t{.summe = xb::arg(a, 1).toNum(), .summeB = xb::arg(a, 2).toNum(), .grossRate1 = share(0),
                             .grossRate2 = share(1), .grossNoVat = share(2)};
        Value items = xb::arg(a, 4);
        if (!items.isString())
            items = zem::MskAliasget(xb::arg(a, 5), Value(zem::slot::Wopdeb));
        return Value(WOpdAddBeleg(xb::trimBlanks(xb::arg(a, 0).toStr()), t, xb::trimBlanks(items.toStr())));
    });
}

}  // namespace w32::openitems
