// The list "Forderungen" and its payment mask as the clerk works them by keys, for fixtures derived from
// Session: the item chosen by its number typed into the list, Enter for the mask, the amount field.
#pragma once

#include "W32/tests/w32fixture.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/registry/masks.h"

#include <memory>
#include <string>

namespace w32test {

template <class Base>
class PaymentKeys : public Base {
protected:
    static std::shared_ptr<zem::XbpZemBrowse> itemList() { return zem::XbpZemBrowse::of(zem::MskGetTb(Value("532"))); }
    // The amount field of the payment mask: the edit field with the amount picture.
    static std::shared_ptr<zem::XbpGet> amountField(zem::XbpZemDialog& mask) { return amountBelow(mask.drawingArea()); }
    // The open list "Forderungen" to the item by its number typed into the list, then Enter: the payment mask.
    static std::shared_ptr<zem::XbpZemDialog> paymentMaskFor(const std::string& invoice)
    {
        auto list = itemList();
        EXPECT_TRUE(list);
        if (!list)
            return nullptr;
        Base::seekInBrowse(list, invoice);
        Base::press(list, Qt::Key_Return);
        return Base::window("532M");
    }

private:
    static std::shared_ptr<zem::XbpGet> amountBelow(const xb::xbp::PartRef& part)
    {
        for (const auto& c : part->childList()) {
            if (auto g = std::dynamic_pointer_cast<zem::XbpGet>(c); g && g->m(zem::GM::Picture).toStr() == "99,999,999.99")
                return g;
            if (auto inner = amountBelow(c))
                return inner;
        }
        return nullptr;
    }
};

}  // namespace w32test
