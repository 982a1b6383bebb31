/*
 * Looks up which customer numbers an address table already holds, through its order AdrKunr in a
 * work area owned by the object. Each public query first calls focus(), which resolves order and
 * field on first use and puts the order in force again. firstFree() builds on held() to find a
 * gap, and held() on seekSpelling(). Nothing here locks or writes; the caller keeps the drawing
 * lock until the number is stored.
 */
#include "W32/addresses/customernumbers.h"

#include "WFUNX/shell/memotext.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

namespace w32::addresses {

namespace dbe = xb::dbe;

std::string customerNumberText(long n) { return zem::BtoNull(std::to_string(n), kCustomerNumberWidth); }

CustomerNumbers::CustomerNumbers(const std::string& addressPath) : look_(addressPath) {}

bool CustomerNumbers::focus()
{
    dbe::WorkArea* wa = look_.area();
    dbe::OrderLayer* orders = wa ? dbe::OrderLayer::of(*wa) : nullptr;
    if (!orders)
        return false;
    if (!order_) {
        order_ = orders->orderByName("ADRKUNR");
        field_ = wa->fieldPos("KUNR");
        if (!order_ || !field_)
            return false;
        width_ = size_t(wa->field(field_).len);
    }
    if (orders->focus() != order_ && !orders->setFocus(*wa, order_))
        return false;
    // Ascending order is needed by the key-position arithmetic in firstFree() and by goBottom() in
    // highest().
    orders->setDescending(order_, false);
    return true;
}

bool CustomerNumbers::ok() { return focus(); }

bool CustomerNumbers::seekSpelling(const std::string& key, uint32_t skip)
{
    dbe::WorkArea& wa = *look_.area();
    // Padding to the full field width keeps a search for "42" from stopping at "420".
    const std::string sought = xb::padR(key, width_);
    for (wa.seek(xb::Value(sought)); wa.found() && !wa.eof(); wa.skip(1)) {
        if (wa.fieldGet(field_).toStr() != sought)
            return false;
        // Duplicates share a key, so the walk goes on past the skipped record to another holder.
        if (wa.recNo() != skip)
            return true;
    }
    return false;
}

bool CustomerNumbers::held(long n, uint32_t skip)
{
    if (!focus())
        return false;
    const std::string digits = std::to_string(n);
    const std::string filled = customerNumberText(n), right = xb::padL(digits, kCustomerNumberWidth);
    // 42 is sought as "00042", "   42" and "42"; for 12345 the three coincide and one seek is
    // enough.
    return seekSpelling(filled, skip) || (right != filled && seekSpelling(right, skip)) ||
           (digits != filled && seekSpelling(digits, skip));
}

long CustomerNumbers::firstFree(long from, long to, uint32_t skip)
{
    if (!focus())
        return 0;
    dbe::WorkArea& wa = *look_.area();
    dbe::OrderLayer& layer = *dbe::OrderLayer::of(wa);
    to = std::min(to, kLastCustomerNumber);
    auto at = [&](long m) {
        wa.seek(xb::Value(xb::padR(customerNumberText(m), width_)));
        return wa.found() && !wa.eof() && wa.recNo() != skip;
    };
    for (long n = std::max(from, 1L); n <= to;) {
        if (!held(n, skip))
            return n;
        // A run of held numbers after n is passed over by the key positions of the order, not number by
        // number: m - n keys between n and m mean every number between is held. (Other keys in between
        // only shorten the run taken in one step.)
        if (!at(n)) {
            // Held only in another spelling, so there is no zero-filled key to count from.
            ++n;
            continue;
        }
        const uint32_t first = layer.keyNo(wa);
        auto run = [&](long m) { return at(m) && first > 0 && layer.keyNo(wa) - first == uint32_t(m - n); };
        long lo = n, step = 1;
        // With 100 to 106 held, 101 and 103 pass and 107 fails; halving then tries 105 and 106,
        // and n becomes 107, which held() tests afresh.
        while (lo + step <= to && run(lo + step)) {
            lo += step;
            step *= 2;
        }
        for (long hi = std::min(lo + step, to + 1); hi - lo > 1;) {
            const long mid = lo + (hi - lo) / 2;
            (run(mid) ? lo : hi) = mid;
        }
        n = lo + 1;
    }
    return 0;
}

double CustomerNumbers::highest()
{
    if (!focus())
        return -1;
    dbe::WorkArea& wa = *look_.area();
    if (!wa.goBottom() || wa.eof())
        return 0;
    return xb::xbVal(xb::padR(wa.fieldGet(field_).toStr(), kCustomerNumberWidth)).toNum();
}

}  // namespace w32::addresses
