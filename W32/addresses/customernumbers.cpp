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
    orders->setDescending(order_, false);
    return true;
}

bool CustomerNumbers::ok() { return focus(); }

bool CustomerNumbers::seekSpelling(const std::string& key, uint32_t skip)
{
    dbe::WorkArea& wa = *look_.area();
    const std::string sought = xb::padR(key, width_);
    for (wa.seek(xb::Value(sought)); wa.found() && !wa.eof(); wa.skip(1)) {
        if (wa.fieldGet(field_).toStr() != sought)
            return false;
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
    return seekSpelling(filled, skip) || (right != filled && seekSpelling(right, skip)) ||
           (digits != filled && seekSpelling(digits, skip));
}

long CustomerNumbers::firstFree(long from, long to, uint32_t skip)
{
    if (!focus())
        return 0;
    dbe::WorkArea& wa = *look_.area();
    long n = std::max(from, 1L);
    to = std::min(to, kLastCustomerNumber);
    while (n <= to) {
        // A run of held numbers in the zero-filled spelling is walked in the order, not sought one by one.
        wa.seek(xb::Value(xb::padR(customerNumberText(n), width_)), true);
        bool heldByOther = false;
        while (n <= to && !wa.eof()) {
            const std::string key = wa.fieldGet(field_).toStr();
            const std::string spelled = xb::padR(customerNumberText(n), width_);
            if (key < spelled) {
                wa.skip(1);
                continue;
            }
            if (key == spelled) {
                heldByOther = heldByOther || wa.recNo() != skip;
                wa.skip(1);
                continue;
            }
            if (!heldByOther)
                break;
            heldByOther = false;
            ++n;
        }
        if (heldByOther)
            ++n;
        if (n > to)
            return 0;
        // Below five digits a number may also stand right- or left-aligned.
        if (!held(n, skip))
            return n;
        ++n;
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
