// Payment-transfer sets: a header (ZvExpCtl) per own account, kind and period, one order (ZvExpAuf) per
// customer or supplier, one detail (ZvDetAuf) per document. The collection adds documents to the open set
// of its kind; own accounts come from MaBank (configuration directory). The set tables are opened in work
// areas of their own for each call, also while a window holds them.
//
// Every change of a set happens under its header's record lock (bounded retries); a new header is
// appended under the file lock of ZvExpCtl after a second search, so that an account and kind have one
// open set. A document is debited once: a customer's document number already in any set is not added
// again. GUI thread (messages); a quiet call shows none.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace w32::transfers {

using xb::Value;

class SetTables;

constexpr int kDaysOpen = 30;  // a set takes documents up to this many days after it was opened

// ZvSetAusOp(browse, progress, invoice flag, amount, credit-note flag, purpose, quiet): one receivable of
// the caller's browse into the open direct-debit set. With the invoice flag the current invoice (slot 2)
// or, with the credit-note flag, credit note (slot 20) and the amount given (negated for a credit note);
// without it the current open item (slot 9) and its SummeB less Bezahlt. The customer is sought in slot
// 27. False when the customer is missing (2503), does not pay by direct debit (2510), a set table does not
// open (2521, nothing written) or the set stays locked past the budget (2522); true when added and when
// the document is in a set already (2511). quiet shows no message (the posting's recovery): failures go
// to the event log only.
bool ZvSetAusOp(const Value& browse, const Value& progress, const Value& invoiceFlag = Value(),
                const Value& amount = Value(), const Value& creditFlag = Value(), const Value& purpose = Value(),
                const Value& quiet = Value());

// ZvSetAuskred(payable alias, supplier reference, progress, amount): one payable into the open
// credit-transfer set; the duplicate test goes by the payable's number (Rechnung) padded to 15. True also
// for a duplicate (2511); false only when nothing could be written (2521, 2522).
bool ZvSetAuskred(const Value& payableAlias, const Value& supplierRef, const Value& progress = Value(),
                  const Value& amount = Value());

// The set number of the open set of account and kind ("L" / "Ü"; account NIL: ZvMaGetKonto of the kind;
// file flag NIL: "J"), opened when none of the last 30 days is open. "" when the header table does not
// open or no header can be written.
std::string ZvGetSet(const Value& account = Value(), const Value& kind = Value(), const Value& fileFlag = Value());

// ZvDebitWaiting(customer reference, document number): the number of the open direct-debit set (its bank
// file not yet written) that holds the document; "" when none.
std::string ZvDebitWaiting(const std::string& ref, const std::string& number);

// Adds amount and count (NIL: 1) to the totals of the set's header under its lock.
void ZvSetSet(const Value& setNumber, const Value& amount, const Value& count = Value());

// The client's own account for the kind: the last account in key order whose Typ is blank or the kind;
// "" when the client has none.
std::string ZvMaGetKonto(const Value& kind = Value());

// The bank name of the own account of the current set of the browse (slots 32, 33), 30 characters, or
// "** nicht gefunden **"; leaves the MaBank area on that account.
std::string ZvExpMaBank(const Value& browse);

// The path of a set's bank file: the client's data directory, characters 1 to 8 of the set number, ".",
// characters 9 and 10.
std::string ZvExpDTAFName(const Value& setNumber);

// Keeps the totals in step with a detail changed by hand (inside its save): under the header's lock the
// amount's change goes to the order and the set. False, with 2518, for a processed set, whose details stay
// as written, and with 2522 when the header stays locked.
bool changeDetail(const std::string& set, const std::string& ref, double delta);

// The detail's document number as the keys hold it: cut or padded with blanks to 15.
std::string documentKey(const std::string& number);

// A run of collections on this thread (the open-items hand-over, a posting): while one lives, the set
// tables stay open and the client's own accounts known between the calls, instead of being opened and
// read for each, and the calls show no message each: what they would show (a debit without usable bank
// connection, a document already in a set, a failure) comes in one box when the outermost run ends (a
// list of them when there are several; each failure is also in the event log). Its writes reach the disk
// together when the outermost run ends (one group commit). Runs nest. ZvSetRun(.T.) and ZvSetRun(.F.) begin
// and end one for other modules.
class CollectionRun {
public:
    CollectionRun();
    ~CollectionRun();
    CollectionRun(const CollectionRun&) = delete;
    CollectionRun& operator=(const CollectionRun&) = delete;
    // The set tables of the thread's run, opened at their first use; nullptr without a run or when they
    // do not open (each call then opens its own and reports).
    static SetTables* tables();
    // The own account of the kind, read at its first use in the run; nullptr without a run.
    static const std::string* account(const std::string& kind);
    // Whether the set is met for the first time in the thread's run (always true without a run).
    static bool firstInRun(const std::string& set);
};

// ZvSetRun: begins (true) a run of collections on this thread for other modules, or ends the last one begun.
void ZvSetRun(bool begin);

void registerSets();

}  // namespace w32::transfers
