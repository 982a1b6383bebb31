// The posting of invoices and credit notes: a finished document of the working tables becomes history in
// the invoice archive (WhRech, WhRePos), the special sales (WaAuSv), the sales statistics (WkUmsatz), the
// direct-debit sets, the booking journal (DtvBuch) and its open item (Wopdeb); its lines are freed and its
// header deleted into the deleted-records archive. A delivery note's posting adds its quantities to the
// statistics and moves its header into the delivery-note archive (WLSH); its lines stay.
//
// All or nothing per document. Postings of a client run one at a time under the posting lock (the file
// lock of the posting log WVerbLog). Everything is computed and checked before the first write; the
// computed changes (the plan) go into a log row, whose identity then marks the header, so that no screen
// changes the document until the posting is done. The steps follow in a fixed order, each stamped or
// identified so that it can be recognised as written; the log row is marked done after the last. A posting
// that died leaves its row running: the next holder of the lock completes it from its plan, writing what
// is missing and nothing twice. One stopped by a failed step notes in its row how far it got: postings
// after it may stamp the statistics rows it shares before it is completed. GUI thread.
#pragma once

#include "platform/value/value.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace xb::dbe {
class WorkArea;
}

namespace w32::documents {

using xb::Value;

// Message numbers of the posting.
constexpr int kNotePostQuestion = 2502;   // post the current delivery note?
constexpr int kPostingNoCustomer = 2611;  // the customer is not in the addresses: nothing written
constexpr int kPostingStopped = 2662;     // a step failed: completed at the next posting or start
constexpr int kPostingRefused = 2663;     // an account of the journal is 0 or too wide: nothing written
constexpr int kNoteArchiveOpen = 2668;    // the delivery-note archive stands under 520: nothing posted
constexpr int kPostingTooWide = 2706;     // a value of the plan does not fit its field (named): nothing written
constexpr int kPostingLocked = 2623;      // the posting lock stayed held elsewhere (&MSG&: file, postings): nothing written

// The delivery-note list's browse number (and that of its archive).
constexpr int kNoteList = 520;

// The private browse number under which the recovery registers the work areas it opens.
constexpr int kRecoveryBrowse = 2584;

// The steps in their order, each followed by a crash point "posting-" + its name (tests stop there).
const std::vector<std::string>& postingSteps();
// The same for a delivery note, with crash points "noteposting-" + the name.
const std::vector<std::string>& notePostingSteps();

// WRechVerb(browse, window): posts the current document of the list's header (slot 2 for 551 and 2003,
// else slot 20) with the totals of the calling print-and-post run. The header is locked by the caller or
// here (refused when held elsewhere); the posting lock is taken here unless held. window: the parent of
// the progress window (NIL: none is shown). True when the document was posted completely; false when it
// was refused (nothing written: also when a value it would write does not fit its field, 2706) or stopped
// (message 2662, completed later). Inside a PostingRun the document is logged and marked, its steps follow
// with its group's: true when it was taken into the group.
bool WRechVerb(const Value& browseNr, const Value& window = Value());

// WLSVerb: posts the current delivery note of the open list (browse 520): the quantity of each article
// line into the six delivery rows of its article and of "MUMS" in the note's month, the header into the
// archive WLSH under its own identity, then the header deleted; the lines stay. All or nothing, under the
// posting lock and log as an invoice. Refused (nothing written): a customer not in the addresses (2611), a
// note held elsewhere or being posted, the archive open under 520 (2668). True when posted completely.
bool WLSVerb();

// The posting lock: waited for while another station posts (at most 20 seconds, then message 2623 naming
// the file and the postings running unless quiet), held until the matching unlock; nested calls count.
// No box waits for its clerk while this station holds it: a posting's boxes come once it is given back,
// and before any other box the lock a group of postings or a flush under way keeps is given back. Whoever takes it completes the postings
// that died. WVerbRecover tries once: a station posting elsewhere is alive and completes its own.
bool WVerbLock(bool quiet = false);
void WVerbUnlock();
// A run of postings (the marked documents of a print-and-post run): the posting log, the tables the steps
// write and the identity counter stay open from one document to the next instead of being opened and closed
// for each. Its invoices and credit notes are posted in groups (one document, then two, four, … up to 64):
// each is logged and marked as it comes, under the posting lock held until its group is done; the group's
// steps then follow, each step on disk for the whole group before the next, in the order a single posting
// keeps. The last group is posted when the run ends.
class PostingRun {
public:
    PostingRun();
    ~PostingRun();
    PostingRun(const PostingRun&) = delete;
    PostingRun& operator=(const PostingRun&) = delete;
};

// Completes the postings that died (the lock taken quietly for it unless held); the number completed. A
// posting whose plan can never be written (a value does not fit its field) and that wrote nothing yet is
// released instead: its log row is set aside ("A"), the document's mark removed, so that it can be
// changed and posted again; the event log names the field.
int WVerbRecover();

// Postings of other kinds under the same lock and log (a payment, kind 'Z'). Under WVerbLock: the log row
// appended with its kind, number (cut to the field), reference and plan, running, its flush ahead of the
// steps' inside a batch; its stamp and record, or an empty stamp when it was not written (no message).
struct LogRow {
    std::string stamp;
    uint32_t rec = 0;
};
LogRow WVerbLogBegin(char kind, const std::string& number, const std::string& ref, const std::string& plan);
// The row's end: Done (flushed with the steps' files, after them inside a batch); DoneOnDisk when the caller
// has flushed the steps' files already: the mark is written and not flushed (the next flush of the log
// takes it along; lost to a power cut it leaves the row running, and the next holder of the lock completes
// it by writing nothing); Released when nothing was written (it is never completed); Stopped at step, left
// running for the next holder of the lock, the event log told why. False when the row was not written.
enum class LogEnd { Done, DoneOnDisk, Released, Stopped };
bool WVerbLogEnd(const LogRow& row, LogEnd end, const std::string& step = "", const std::string& why = "");
// Done once the files the steps wrote are on disk: the batch's files are flushed beside what comes next
// (SyncBatch::flushLater), the mark is written when they are there, and the posting lock is kept until
// then. A flush that fails leaves the row running for the next holder of the lock to complete (the event
// log says why). crashAt names the step once the mark is written.
// kept: what the lock keeps until it goes back (tables a next posting finds open).
void WVerbLogEndOnDisk(const LogRow& row, const char* crashAt, std::shared_ptr<void> kept = nullptr);
// What the kept lock keeps (nullptr unless the lock is kept).
std::shared_ptr<void> WVerbKept();
// Marks the rows whose flushes are under way once they end (waiting for them) and gives the posting lock
// back unless a posting holds it: done at the next turn of the event loop after such a posting, when
// this thread takes the lock again, and at the thread's end.
void WVerbSettle();
// The completion of a running row of such a kind by the next holder of the lock: complete(stamp, plan) is
// true when the posting is done now; name names it in the event log ("Zahlung").
void setLogCompleter(char kind, const std::string& name,
                     std::function<bool(const std::string& stamp, const std::string& plan)> complete);
// Forces the tables (nullptr: left out) to the disk, written by this station or not: what a posting that
// died left in the system's cache reaches the disk before its completion marks the log row done. False
// when one could not be flushed, why naming the file (the completion then leaves the row running).
bool forceToDisk(const std::vector<xb::dbe::WorkArea*>& areas, std::string& why);
// The rows of the area under tag (an order on VERBREF) stamped so: recognises the rows a step wrote.
size_t stampedRows(xb::dbe::WorkArea& wa, const char* tag, const std::string& stamp);

void registerPosting();

}  // namespace w32::documents
