// Real invoices from the proposals of the subscription billing run: the review list of the work invoices
// (each ticked or not for making), and the run that turns every ticked work invoice into an open invoice
// (header in Wrech, lines in WPosten) numbered from the invoice counter, with its protocol.
//
// A work invoice notes the number and identity of its invoice before the header is written, so a run
// stopped anywhere and started again completes that invoice (its lines rebuilt from the work lines)
// instead of drawing another number: no work invoice ever yields two invoices. The invoices are made in
// groups, each step on disk for the whole group before the next: the numbers noted and the counter raised
// past them, then the identities noted, then headers and lines, then the marks. An invoice of a noted
// number that was posted meanwhile (found in the archive) or is being posted is left as it is and named in
// the protocol. GUI thread only.
#pragma once

#include "platform/value/date.h"

#include <functional>
#include <string>

namespace w32::subscriptions {

constexpr int kAskGenerate = 1513;  // yes/no: make the invoices now
constexpr int kGenerationBrowse = 2611;

// The protocol file of the generation.
inline constexpr const char* kGenerationProtocol = "GenRech.txt";

// Marks of a work invoice's BERECHNET: made, or made while some of its lines failed (not retried, not
// shown as clean).
inline constexpr const char* kMade = "J";
inline constexpr const char* kMadeWithErrors = "F";

struct GenerationCounts {
    int visited = 0;    // work invoices read
    int attempted = 0;  // ticked and not yet made ("Abo´s gefunden")
    int errors = 0;
    long long cents = 0;  // the run's sum of article lines
};

struct GenerationRun {
    xb::Date day;
    std::string user;
    // Called for every work invoice read, with the counts so far (the window's rows).
    std::function<void(const GenerationCounts&)> step{};
};

// Writes the protocol, the invoices and the marks; the counts of this run. completed: the run went
// through the work invoices (a table it lacks, the parameter record held or the counter at its end
// stop it).
GenerationCounts runGeneration(const GenerationRun& run, bool* completed = nullptr);

// The status row of the window: "Generiere Rechnung    2/   5     123,40 EUR".
std::string generationStatus(const GenerationCounts& c);

// The review list "Rechnungen aus dem ABO Lauf generieren", or the open one to the front.
void WAboEgenrech();
// The window "Rechnungen erstellen": the two texts, the question, the run, its protocol; then the
// review list (when open) shows the marks.
void WaboGenRealRg();
// The review list, when open: at its first row, redrawn, in front and focused.
void showReviewList();

void registerInvoiceFunctions();

}  // namespace w32::subscriptions
