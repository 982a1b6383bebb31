// The totals of a document line and the header's running total and weight. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace xb::dbe {
class WorkArea;
}

namespace w32::documents {

using xb::Value;

// Recomputes the current line of lineAlias from MENGE, VK, COLLI, MWST and RABATT: the unit price
// u = VK / COLLI (VK when COLLI is 0), GESAMT = MENGE x u, the gross unit price VK_BRUTTO = u plus the
// VAT of MWST code 1 or 2 (rates MWST_1, MWST_2 of the parameter record) rounded to 3 decimals, GESAMTB =
// MENGE x VK_BRUTTO; with a discount RABATT the discounted unit prices, each rounded to 2 decimals, are
// multiplied instead. Every amount is rounded to its field's decimals; the line is committed. The caller
// holds the line's lock.
// Then, when the net total changed, a weight change is given or the caller holds the header's lock
// already, the header of the document list headerBrowseNr is locked (message 102 or 2661 when refused):
// its SUMME becomes the sum of its lines' GESAMT, so that a change once refused is made good by the next
// one, and the weight change is added to its GEWICHT. True when the header was written.
bool WposUpDateGesamt(const Value& lineAlias, const Value& headerBrowseNr, const Value& weightChange = Value());

// The line's totals alone, without the header (the current record of lines, which the caller holds
// locked); raises for a missing field. Returns the former GESAMT.
double computeLineTotals(xb::dbe::WorkArea& lines);

// SUMME := the sum of the document's lines, GEWICHT += weight, committed, on the header record the caller
// holds locked; true when anything changed. Raises for a missing field or a value too wide.
bool updateHeaderTotals(xb::dbe::WorkArea& header, xb::dbe::WorkArea& lines, const std::string& key, double weight);

}  // namespace w32::documents
