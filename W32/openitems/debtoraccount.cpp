/*
 * Finds the ledger account for a customer's booking by trying sources in order: the collective
 * account, the user's answer when the customer is not found, then the address record's own
 * numbers. The seek moves the address work area and does not put it back.
 */
#include "W32/openitems/debtoraccount.h"

#include "W32/openitems/rules.h"
#include "WFUNX/shell/messages.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"

namespace w32::openitems {

double WuKunKonto(const Value& ref, const Value& browse, const Value& params, const Value& address, const Value& item)
{
    const Value nr = browse.isNumeric() ? browse : Value(kOpenItemList);
    const OpAreas a = resolveAreas(nr, item, address, params);
    // A blank reference is sought as ten blanks, which no address has.
    const std::string customer = xb::padR(ref.isString() ? ref.asStr() : opText(a.item, "DATAREFNRK"), 10);
    if (a.address && nr.asNum() != kCustomerItemList)
        a.address->seek(Value(customer));
    const double collective = xb::xbVal(opText(a.params, "DEBKONTO")).toNum();
    // Tested only after the seek, so the address area has moved even when the collective account
    // makes the customer irrelevant.
    if (opText(a.params, "IDEBKONTO") == "J")
        return collective;
    if (!a.address || a.address->eof())
        return zem::Mess_Jn(Value(kCustomerMissing)) ? collective : 0;
    const double own = xb::xbVal(opText(a.address, "DEBKONTO")).toNum();
    // An empty DEBKONTO counts as 0, so a customer with KUNR 10023 then books to 10023.
    return own != 0 ? own : xb::xbVal(opText(a.address, "KUNR")).toNum();
}

void registerDebtorAccount()
{
    xb::registerFunction("WuKunKonto", [](xb::Args a) {
        return Value(WuKunKonto(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2), xb::arg(a, 3), xb::arg(a, 4)));
    });
}

}  // namespace w32::openitems
