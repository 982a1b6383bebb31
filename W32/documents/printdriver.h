// The print-and-post driver of the sales documents: it walks the marked documents of a document list (or
// the current one) in the list's order, brings each one's payment terms, condition texts, discount dates,
// addresses and totals up to date, and then prints it through one output definition of its own or, in
// posting mode, hands it to the posting (WRechVerb, reached by name). After a print of invoices or credit
// notes it offers to post exactly the documents printed. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <functional>

namespace w32::documents {

using xb::Value;

// The print entries of the invoice and credit-note lists: the form choice of profile "551" or "554",
// whose chosen form runs the driver over that list.
void WpRech();
void Wpgut();

// The driver. profile, designer, project file and text come from the form choice (designer: a number
// makes the call do nothing outside posting mode; true opens the designer on the first document only);
// window: the form-choice window, closed after a marked print run; browseNr: 551, 554, 520, 524 or 522;
// postingOnly: post instead of print (invoices and credit notes).
void WpRechControll(const Value& profile, const Value& designer, const Value& projectFile, const Value& text,
                    const Value& window, const Value& browseNr, const Value& postingOnly = Value());

// Posting of the marked or current invoices (credit notes) of the open list after question 2500 (2501).
void WRechVerbM();
void WGutVerbM();

// The preview choice every print of a document starts with; after each print it is what the user left.
bool documentPreview();
void setDocumentPreview(bool on);

// Called with each document's open job right before it prints, its names declared (tests read them).
void setDocumentPrintHook(std::function<void(int job)> hook);

void registerPrintDriver();

}  // namespace w32::documents
