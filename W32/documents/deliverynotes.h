// The list of unposted delivery notes ("Lieferscheine", mask 520): a browse over the headers with the
// header mask beside it (customer with his address panel, dates, order reference, warehouse, remark),
// the line editor of the current note, its print and the freight order ("Speditionsauftrag") for a
// carrier. A list opened for an address window shows that address's notes only and follows it. GUI
// thread only.
#pragma once

#include "platform/value/value.h"

#include <functional>
#include <memory>

namespace zem {
class XbpZemDialog;
}

namespace w32::documents {

using xb::Value;

// Opens the delivery-note list, or brings the open one to the front (also the archive, which shares its
// mask name); rights of the menu number (NIL: "5000502"). With the name of an open window whose current
// row is an address (its cargo's alias), only that address's notes are shown, following that window.
void WLS(const Value& rightsKey = Value(), const Value& filterMask = Value());

// The delivery-note archive "LS-Archiv": the posted notes (WLSH) under the list's mask name and browse
// number, with the header mask and the lines of the current note, read-only. While the list or the
// archive is open, that window comes to the front instead.
void WkunLSHAlle();

// Builds the header mask (mask, e.g. "520M") of the list window owner over the headers of alias. The
// context menu and the file name are not used. With a line alias the warehouse can be chosen only while
// the note has no line.
void WLSM(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& menu,
          const Value& file, const Value& rights, const Value& addressAlias, const Value& lineAlias = Value());

// The details of the list (button and Alt+T): message 2608 when the customer's open items and the note's
// total reach his credit limit (it only informs), then the line editor of the current note.
void WLSCHP();

// The form choice of profile "520" + suffix over the open list; the chosen form prints the current note
// through the document print (delivery notes are never posted from a print). WpLs does the same.
void WpLsch(const Value& suffix = Value());
void WpLs(const Value& suffix = Value());

// The freight order of the current note of the open list: proposes sender, order reference and consignee
// (stored at once), lets them be edited in the dialog "Speditionsauftrag" while the list waits, and on
// confirmation (Enter or the button) saves and prints with the forms of profile "520F". True when
// confirmed; false for Esc, the close box, a second call (which fronts the open dialog) and without a
// current note.
bool WpLsFracht();

// Called with the freight dialog once it is shown and before it waits for the user (tests answer it).
using FreightOrderHook = std::function<void(const std::shared_ptr<zem::XbpZemDialog>&)>;
FreightOrderHook setFreightOrderHook(FreightOrderHook hook);

void registerDeliveryNotes();

}  // namespace w32::documents
