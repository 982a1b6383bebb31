// The conditions windows of a record shown by an open list: the customer terms ("Konditionen ", the list's
// mask + "_KOND") and the supplier terms ("Konditionen Lieferant", + "_LKOND") of the address list's current
// address, the terms of a document header or of the parameter record. Each window is a child of the list,
// takes the list's work area and shows its current record; it saves only the fields it shows. The free
// condition texts open as memo windows over the address list's conditions windows. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <memory>

namespace zem {
class XbpZemDialog;
}

namespace w32::addresses {

using xb::Value;

// The customer conditions window over the current record of the list of mask parentMask (NIL: "2000"):
// values mode (the parameter record: no credit limit, and with onlyPayment neither VAT nor discount; the
// close writes and hides), the menu bar (NIL: "51601"), the rights of a menu number (NIL: "702010806"), the
// document kind (NIL: "R"; "E" has no month day). An open window comes to the front as it is; without the
// list nothing opens. The window, or none.
std::shared_ptr<zem::XbpZemDialog> AuKond(const Value& parentMask = Value(), const Value& values = Value(),
                                          const Value& onlyPayment = Value(), const Value& menu = Value(),
                                          const Value& rightsKey = Value(), const Value& kind = Value());
// The supplier conditions window over the list's current address (NIL: "2000"), rights of a menu number
// (NIL: "702010906"), a menu bar only when a menu number is given.
std::shared_ptr<zem::XbpZemDialog> AuLKond(const Value& parentMask = Value(), const Value& rightsKey = Value(),
                                           const Value& menu = Value());
// The memo windows of TextKond and LTextKond over the address list's open conditions window; nothing
// without it.
void AdrKkondText();
void AdrLkondText();

// Registers the four by name.
void registerConditions();

}  // namespace w32::addresses
