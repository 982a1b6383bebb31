// What a document screen shows of the header's customer: the address panel of the header masks (ten
// lines of the customer's and his extra addresses), the footer of a document list (his invoices, sales,
// remark and open items), and the piece that equips a header mask with the panel and the customer check.
// GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <memory>
#include <string>

namespace zem {
class XbpGet;
class XbpZemDialog;
class XbpZemStatic;
}  // namespace zem
namespace zem::listwin {
struct ListWindow;
}

namespace w32::documents {

using xb::Value;

// Number of lines of the address panel.
constexpr int kPanelLines = 10;

// Fills the panel of static texts in group (an array of ten, created at the first call when its first
// element is NIL, relabelled afterwards) for the header of headerAlias and browse number browseNr, from
// the bottom: "LA: " the extra delivery address, "RA: " the extra invoice address, the customer's
// remark, the town line, the street, then second addition and addition where filled, name and first
// name. A customer without name, first name and addition shows his extra invoice address instead.
// The extra-address table's order and record are kept. ref and number get the header's DataRefNrK and
// Kunr. Returns the panel; all lines empty when the customer is not found.
Value WRechadrDisp(const Value& headerAlias, const Value& browseNr, const Value& group, const Value& panel,
                   Value& ref, Value& number);

// The footer of a document list window: counts and sales of the header's customer this year and
// overall, the remark of the address the address table stands on, open items per dunning level, open
// total and count. Built at the first call (the window's ZemWindowFooter, ZemWindowFooterobj); NIL and
// nothing done for the record it was last filled for; figures read again only for another customer.
Value WRechFooter(const Value& window, const Value& headerAlias, const Value& browseNr, const Value& mask);

// Puts WRechFooter under a document list (its table the headers, browse number browseNr, mask name mask).
void addDocumentFooter(zem::listwin::ListWindow& list, const std::string& mask, int browseNr);

// Equips a header mask: the customer field (bound to the header's Kunr) is checked by WRKunChk for the
// kind and browse number, and the address panel in group is drawn whenever the mask shows a record
// (and at once). The panel's state lives with the mask's blocks. header: the header table's alias where it
// is not the kind's own under browseNr (the invoice archive's).
void equipHeaderCustomer(zem::XbpZemDialog& mask, const std::shared_ptr<zem::XbpGet>& customerField,
                         const std::shared_ptr<zem::XbpZemStatic>& group, char kind, int browseNr,
                         const std::string& header = {});

void registerHeaderPanel();

}  // namespace w32::documents
