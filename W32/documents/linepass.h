// The pass over one sales document's lines that the print-and-post driver runs twice: in totals mode it
// books every article line into the run's totals (WRechSummen), then the freight, the donations, both
// cash-discount stages and the resolved footer text; in print mode it defines the line fields the
// document forms print (the one definition of them) and prints each line as a table row.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace xb::dbe {
class WorkArea;
}

namespace w32::documents {

using xb::Value;

// kind: the kind letter; lineAlias: the line table scoped to the document's lines; headerAlias: the header
// standing on the document; job: the open report job (NIL or 0: totals mode); headerBrowseNr: the
// document list, whose slots give the document key and the article table (slot 8).
// Print mode answers 0, or the first print result other than 0 that is no page break: the walk stops
// there, so a failed print is never taken for a printed document. Totals mode answers 0. The article
// table walks in its order "WaAn" and is left in "WaDref".
// Freight (invoices and credit notes) is split over the VAT classes by their net goods amounts, the cent
// rest to the largest; without goods it goes to the primary class PRIMMWST (else the first line's).
// The footer text (R_TEXTE, or the parameter record's; orders B_TEXTE) is stored resolved under the
// header's lock; when the lock is refused (message 102) the totals stand and the text is not stored.
double WpfRech(const Value& kind, const Value& lineAlias, const Value& headerAlias, const Value& job,
               const Value& headerBrowseNr);

// Pieces of the line print that the reprints of archived documents share:
// the area's controlling order by tag name (unchanged when it has none);
void setAreaOrder(xb::dbe::WorkArea* wa, const char* tag);
// the text with the soft line breaks of the old memo editor (CHR(141) and a line feed) made hard;
std::string hardLineBreaks(const std::string& text);
// line n (from 1) of a description as the forms show it: wrapped at 79 characters with word wrap, trimmed;
std::string descriptionLine(const std::string& text, int n);
// the job's fields printed as one table row, a row that did not fit whole after the page break: 0, or the
// first answer that is neither 0 nor a full page.
int printTableRow(int job);

void registerLinePass();

}  // namespace w32::documents
