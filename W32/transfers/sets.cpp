#include "W32/transfers/sets.h"

#include "W32/openitems/rules.h"
#include "W32/transfers/settables.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/fileswap.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace w32::transfers {

namespace dbe = xb::dbe;
using openitems::cents;
using openitems::opDate;
using openitems::opNum;
using openitems::opText;
using xb::Date;

namespace {

constexpr const char* kDirectDebit = "L";
constexpr const char* kCreditTransfer = "Ü";
constexpr const char* kNotFound = "** nicht gefunden **";
constexpr int kLastOrderNumber = 999999;
constexpr int kSetTries = 3;  // searches for the open set when another station processes it meanwhile
// The header lock waits longer than a screen's lock: collections of other stations hold it in turn, each
// for a few milliseconds (200 tries, 5 ms apart).
constexpr double kHeaderBudget = 100;
constexpr const char* kLogKind = "Zahlungsverkehr";

std::string clientNumber() { return xb::trimBlanks(zem::ZemDef().getStr(zem::ZD::MAndNr)); }

// One document on its way into a set.
struct Entry {
    std::string kind{};     // "L" or "Ü"
    std::string account{};  // the own account of the set
    std::string ref{};      // the customer's (supplier's) DATAREFNR
    Date date{};
    std::string number{};   // the document number
    std::string purpose{};  // the detail's purpose text
    double amount = 0;
    const char* textKey = "";  // the order's text key
};

enum class Outcome { Added, Duplicate, Failed };

// The header of the open set of account and kind that was opened within the last 30 days, newest first;
// 0 when there is none. Processed headers and those of other accounts or kinds are passed over.
uint32_t findOpenSet(dbe::WorkArea& ctl, const std::string& account, const std::string& kind,
                     const std::string& flag)
{
    const Date oldest(Date::today().jd - kDaysOpen);
    for (bool more = ctl.goBottom() && !ctl.eof(); more && !ctl.eof(); more = ctl.skip(-1) && !ctl.bof()) {
        if (opDate(&ctl, "ZSDATUM") < oldest)
            break;
        if (opText(&ctl, "ZSKONTO") == account && opText(&ctl, "ZSTYP") == kind && opText(&ctl, "DTA") == flag &&
            opDate(&ctl, "ZSVERARB").empty())
            return ctl.recNo();
    }
    return 0;
}

// A new header under the file lock the caller holds: its own DATAREFNR as set number, today.
[[nodiscard]] bool appendHeader(SetTables& t, const std::string& account, const std::string& kind,
                                const std::string& flag)
{
    if (!zem::NeAppend(Value(t.ctl), Value(false)))
        return false;
    dbe::WorkArea& ctl = *t.area(t.ctl);
    const bool written = putValue(ctl, "ZSNR", ctl.fieldGet(ctl.fieldPos("DATAREFNR"))) &&
                         putValue(ctl, "ZSDATUM", Value(Date::today())) && putValue(ctl, "ZSTYP", Value(kind)) &&
                         putValue(ctl, "DTA", Value(flag)) && putValue(ctl, "ZSKONTO", Value(account));
    if (!written) {
        zem::takeBackRow(ctl);
        return false;
    }
    return zem::NeCommit(Value(t.ctl));
}

// Finds or opens the set of account and kind and leaves its header current and locked (a new header
// under the file lock, which then stays until the caller unlocks). False when it stays locked by another
// station past the budget or cannot be written.
bool lockOpenSet(SetTables& t, const std::string& account, const std::string& kind, const std::string& flag)
{
    dbe::WorkArea& ctl = *t.area(t.ctl);
    for (int attempt = 0; attempt < kSetTries; ++attempt) {
        if (const uint32_t rec = findOpenSet(ctl, account, kind, flag)) {
            ctl.goTo(rec);
            if (!zem::NeRLock(Value(t.ctl), Value(false), Value(kHeaderBudget)))
                return false;
            // The lock re-read the header: another station may have processed it meanwhile.
            if (opDate(&ctl, "ZSVERARB").empty() && opText(&ctl, "ZSKONTO") == account)
                return true;
            zem::NeUnlock(Value(t.ctl));
            continue;
        }
        // The second search under the file lock: one open set per account and kind.
        if (!zem::NeFLock(Value(t.ctl), Value(false), Value(kHeaderBudget)))
            return false;
        if (const uint32_t rec = findOpenSet(ctl, account, kind, flag)) {
            ctl.goTo(rec);
            return true;
        }
        if (appendHeader(t, account, kind, flag))
            return true;
        zem::NeUnlock(Value(t.ctl));
        return false;
    }
    return false;
}

// Whether a detail of the customer's document is in any set (order ZEDKUBEL, the controlling order kept).
bool inAnySet(dbe::WorkArea& details, const std::string& ref, const std::string& number)
{
    return seekIn(details, "ZEDKUBEL", xb::padR(ref, 10) + documentKey(number));
}

// The next order number of the set: the highest of the set + 1 (order ZEAZANR); 0 past 999999.
int nextOrderNumber(dbe::WorkArea& orders, const std::string& set)
{
    int last = 0;
    if (seekIn(orders, "ZEAZANR", set, true))
        last = int(std::lround(std::strtod(opText(&orders, "ZANR").c_str(), nullptr)));
    return last >= kLastOrderNumber ? 0 : last + 1;
}

// The customer's order in the set, appended when there is none with the amount 0 (the document's amount
// follows its detail, as for an order that exists); the order stays current (and, when new, locked).
// False when it could not be written.
bool placeOrder(SetTables& t, const std::string& set, const Entry& e, bool& isNew)
{
    dbe::WorkArea& orders = *t.area(t.orders);
    isNew = false;
    if (seekIn(orders, "ZEAZSNR", set + xb::padR(e.ref, 10)))
        return true;
    const int number = nextOrderNumber(orders, set);
    if (number == 0 || !zem::NeAppend(Value(t.orders), Value(false)))
        return false;
    isNew = true;
    const std::string text = xb::padL(std::to_string(number), 6, "0");
    const bool written = putValue(orders, "ZSNR", Value(set)) && putValue(orders, "ZANR", Value(text)) &&
                         putValue(orders, "DATAREFNRK", Value(e.ref)) && putValue(orders, "ZAKONTO", Value("")) &&
                         putValue(orders, "ZAZWECK", Value("")) && putValue(orders, "BELDATUM", Value(e.date)) &&
                         putValue(orders, "BELNR", Value(e.number)) && putValue(orders, "ZATXTSCHL", Value(e.textKey)) &&
                         putValue(orders, "ZABETRAG", Value(0.0));
    if (written && zem::NeCommit(Value(t.orders)))
        return true;
    zem::takeBackRow(orders);
    zem::NeUnlock(Value(t.orders));
    return false;
}

bool appendDetail(SetTables& t, const std::string& set, const Entry& e)
{
    dbe::crashPoint("collect-order");
    if (!zem::NeAppend(Value(t.details), Value(false)))
        return false;
    dbe::WorkArea& details = *t.area(t.details);
    const bool written = putValue(details, "ZSNR", Value(set)) && putValue(details, "DATAREFNRK", Value(e.ref)) &&
                         putValue(details, "BELNR", Value(e.number)) &&
                         putValue(details, "ZAZWECK", Value(e.purpose)) &&
                         putValue(details, "ZABETRAG", Value(e.amount));
    if (!written)
        zem::takeBackRow(details);
    const bool committed = zem::NeCommit(Value(t.details));
    zem::NeUnlock(Value(t.details));
    return written && committed;
}

// What a station killed amid a collection into the open set left, mended under the header's lock the
// caller holds: the totals summed anew from the details where they disagree with them (a detail whose
// amount its order and the header lack, a new order without its detail; a station killed inside an append
// leaves no row). The collections look once per set in a run (CollectionRun::firstInRun); without a run at
// each call.
void checkSet(SetTables& t, const std::string& set)
{
    dbe::WorkArea& ctl = *t.area(t.ctl);
    dbe::WorkArea& details = *t.area(t.details);
    std::map<std::string, int64_t> byCustomer;
    int64_t sum = 0, count = 0;
    if (seekIn(details, "ZEDZSNR", set))
        for (; !details.eof() && opText(&details, "ZSNR") == set; details.skip(1))
            if (!details.deleted()) {
                const int64_t c = centsOf(opNum(&details, "ZABETRAG"));
                byCustomer[opText(&details, "DATAREFNRK")] += c;
                sum += c;
                ++count;
            }
    if (count == std::llround(opNum(&ctl, "ZAANZAHL")) && sum == centsOf(opNum(&ctl, "ZSBETRAG")))
        return;
    dbe::WorkArea& orders = *t.area(t.orders);
    int mended = 0;
    if (seekIn(orders, "ZEAZSNR", set))
        for (; !orders.eof() && opText(&orders, "ZSNR") == set; orders.skip(1)) {
            const auto at = byCustomer.find(opText(&orders, "DATAREFNRK"));
            const int64_t should = at == byCustomer.end() ? 0 : at->second;
            if (orders.deleted() || centsOf(opNum(&orders, "ZABETRAG")) == should || !zem::NeRLock(Value(t.orders)))
                continue;
            if (zem::writeFields(orders, {{"ZABETRAG", Value(double(should) / 100.0)}},
                                 "Auftrag " + opText(&orders, "ZANR") + " des Zahlungssets " + set))
                mended += zem::NeCommitOrLog(Value(t.orders), "Zahlungsset nicht gespeichert") ? 1 : 0;
            zem::NeUnlock(Value(t.orders));
        }
    if (zem::writeFields(ctl, {{"ZSBETRAG", Value(double(sum) / 100.0)}, {"ZAANZAHL", Value(double(count))}},
                         "Zahlungsset " + set))
        zem::NeCommitOrLog(Value(t.ctl), "Zahlungsset nicht gespeichert");
    zem::ZemWriteEp(-1,
                    "Zahlungsset " + set + ": Summen stimmten nicht mit den " + std::to_string(count) +
                        " Belegen überein (abgebrochene Übernahme oder zurückgesetztes Set), neu gebildet (" +
                        std::to_string(mended) + " Aufträge)",
                    kLogKind);
}

// checkSet for a set named by a detail, when it is open: its header locked for it here.
void checkSetOf(SetTables& t, const std::string& set)
{
    dbe::WorkArea& ctl = *t.area(t.ctl);
    if (!seekIn(ctl, "ZECZSNR", set, false, true) || !opDate(&ctl, "ZSVERARB").empty() ||
        !zem::NeRLock(Value(t.ctl), Value(false), Value(kHeaderBudget)))
        return;
    // The lock read the header again.
    if (opDate(&ctl, "ZSVERARB").empty())
        checkSet(t, set);
    zem::NeUnlock(Value(t.ctl));
}

// The set tables of the thread's run, or own ones opened for the call; nullptr when they do not open.
SetTables* setTables(SetTables& own, Tell& tell, bool headerOnly = false)
{
    if (SetTables* run = CollectionRun::tables())
        return run;
    return own.open(tell, headerOnly) ? &own : nullptr;
}

// The document into the open set of its kind under the header's lock.
Outcome collect(const Entry& e, Tell& tell)
{
    SetTables own;
    SetTables* tables = setTables(own, tell);
    if (!tables)
        return Outcome::Failed;
    SetTables& t = *tables;
    dbe::WorkArea& details = *t.area(t.details);
    const std::string label = e.number;
    if (inAnySet(details, e.ref, e.number)) {
        // The document of a run killed after its detail: its set is mended all the same.
        if (const std::string in = opText(&details, "ZSNR"); CollectionRun::firstInRun(in))
            checkSetOf(t, in);
        return Outcome::Duplicate;
    }
    if (!lockOpenSet(t, e.account, e.kind, "J")) {
        tell.failure(kMsgSetLocked, label, "Zahlungsset gesperrt, Beleg " + label + " nicht übernommen");
        return Outcome::Failed;
    }
    dbe::WorkArea& ctl = *t.area(t.ctl);
    const std::string set = opText(&ctl, "ZSNR");
    if (CollectionRun::firstInRun(set))
        checkSet(t, set);
    // Under the lock again: another station may have added it since the first look.
    Outcome result = Outcome::Added;
    bool isNew = false;
    if (inAnySet(details, e.ref, e.number)) {
        result = Outcome::Duplicate;
    } else if (!placeOrder(t, set, e, isNew)) {
        result = Outcome::Failed;
    } else if (!appendDetail(t, set, e)) {
        dbe::WorkArea& orders = *t.area(t.orders);
        if (isNew) {
            zem::takeBackRow(orders);
        }
        zem::NeUnlock(Value(t.orders));
        result = Outcome::Failed;
    } else {
        // The detail is written: its amount goes to the order, then the header's count, the last write of a
        // document (a station killed before it leaves totals the next collection into the set sums anew).
        dbe::crashPoint("collect-detail");
        if (zem::NeRLock(Value(t.orders)) && addTo(*t.area(t.orders), {{"ZABETRAG", e.amount}}))
            zem::NeCommitOrLog(Value(t.orders), "Zahlungsset nicht gespeichert");
        zem::NeUnlock(Value(t.orders));
        dbe::crashPoint("collect-amount");
        if (addTo(ctl, {{"ZSBETRAG", e.amount}, {"ZAANZAHL", 1}}))
            zem::NeCommitOrLog(Value(t.ctl), "Zahlungsset nicht gespeichert");
    }
    zem::NeUnlock(Value(t.ctl));
    if (result == Outcome::Failed)
        tell.failure(kMsgSetLocked, label, "Beleg " + label + " nicht in das Zahlungsset " + set + " geschrieben");
    return result;
}

// The client's own account for the kind, read from MaBank: the last in key order whose kind is blank or
// the kind.
std::string ownAccount(const std::string& k)
{
    const std::string client = clientNumber();
    OwnArea banks("MaBank", "C");
    dbe::WorkArea* wa = banks.area();
    std::string account;
    if (!wa || !focusOn(*wa, "MABANK") || !seekIn(*wa, "MABANK", client))
        return account;
    for (; !wa->eof() && opText(wa, "MANDNR") == client; wa->skip(1)) {
        const std::string typ = opText(wa, "TYP");
        if (typ.empty() || typ == k)
            account = opText(wa, "KONTO");
    }
    return account;
}

void showDetail(const Value& progress, const std::string& text)
{
    if (!progress.isNil())
        zem::ZemDispDetails(Value(text), progress);
}

}  // namespace

namespace {

struct RunState {
    int depth = 0;
    std::unique_ptr<SetTables> tables;
    bool tried = false;
    std::map<std::string, std::string> accounts;
    std::set<std::string> checked;  // the sets whose totals were looked at
    std::unique_ptr<dbe::SyncBatch> batch;
};
thread_local RunState t_run;

}  // namespace

CollectionRun::CollectionRun()
{
    // The run's writes reach the disk together at its end, not at every commit.
    if (t_run.depth++ == 0)
        t_run.batch = std::make_unique<dbe::SyncBatch>();
    Tell::beginRun();
}

CollectionRun::~CollectionRun()
{
    if (--t_run.depth == 0) {
        if (!dbe::SyncBatch::flush())
            zem::ZemWriteEp(-1, "Zahlungsset: die Übernahme konnte nicht auf die Platte geschrieben werden", kLogKind);
        t_run.tables.reset();
        t_run.batch.reset();
        t_run.tried = false;
        t_run.accounts.clear();
        t_run.checked.clear();
    }
    // What the run's calls would have shown each, in one box (the tables closed first).
    Tell::endRun();
}

bool CollectionRun::firstInRun(const std::string& set)
{
    return t_run.depth == 0 || t_run.checked.insert(set).second;
}

SetTables* CollectionRun::tables()
{
    if (t_run.depth == 0)
        return nullptr;
    if (!t_run.tables && !t_run.tried) {
        t_run.tried = true;
        auto t = std::make_unique<SetTables>();
        Tell quiet(true);
        if (t->open(quiet))
            t_run.tables = std::move(t);
    }
    return t_run.tables.get();
}

const std::string* CollectionRun::account(const std::string& kind)
{
    if (t_run.depth == 0)
        return nullptr;
    auto at = t_run.accounts.find(kind);
    if (at == t_run.accounts.end())
        at = t_run.accounts.emplace(kind, ownAccount(kind)).first;
    return &at->second;
}

std::string documentKey(const std::string& number) { return xb::padR(number, 15); }

bool changeDetail(const std::string& set, const std::string& ref, double delta)
{
    OXA_PROC("ZVSETCHANGEDETAIL");
    Tell tell(false);
    SetTables t;
    if (!t.open(tell))
        return false;
    dbe::WorkArea& ctl = *t.area(t.ctl);
    // A detail without its set has no totals to keep in step.
    if (!seekIn(ctl, "ZECZSNR", set, false, true))
        return true;
    if (!zem::NeRLock(Value(t.ctl), Value(false), Value(kHeaderBudget))) {
        tell.failure(kMsgSetLocked, set, "Zahlungsset " + set + " gesperrt, Detail nicht geändert");
        return false;
    }
    if (!opDate(&ctl, "ZSVERARB").empty()) {
        zem::NeUnlock(Value(t.ctl));
        tell.notice(kMsgProcessed, "", "Zahlungsset " + set + " bereits verarbeitet");
        return false;
    }
    if (cents(delta) != 0) {
        dbe::WorkArea& orders = *t.area(t.orders);
        if (seekIn(orders, "ZEAZSNR", xb::padR(set, 10) + xb::padR(ref, 10)) && zem::NeRLock(Value(t.orders))) {
            if (addTo(orders, {{"ZABETRAG", delta}}))
                zem::NeCommitOrLog(Value(t.orders), "Zahlungsset nicht gespeichert");
            zem::NeUnlock(Value(t.orders));
        }
        if (addTo(ctl, {{"ZSBETRAG", delta}}))
            zem::NeCommitOrLog(Value(t.ctl), "Zahlungsset nicht gespeichert");
    }
    zem::NeUnlock(Value(t.ctl));
    return true;
}

bool ZvSetAusOp(const Value& browse, const Value& progress, const Value& invoiceFlag, const Value& amount,
                const Value& creditFlag, const Value& purpose, const Value& quiet)
{
    OXA_PROC("ZVSETAUSOP");
    Tell tell(quiet.isLogical() && quiet.asBool());
    const bool invoice = invoiceFlag.isLogical() && invoiceFlag.asBool();
    const bool credit = invoice && creditFlag.isLogical() && creditFlag.asBool();
    const std::string docAlias = aliasIn(browse, credit ? zem::slot::Wgut : invoice ? zem::slot::Wrech : zem::slot::Wopdeb);
    dbe::WorkArea* doc = dbe::areaByAlias(docAlias);
    if (!doc || doc->eof()) {
        tell.failure(kMsgCustomerMissing, "", "kein Beleg für das Zahlungsset");
        return false;
    }
    Entry e{.kind = kDirectDebit,
            .ref = opText(doc, "DATAREFNRK"),
            .date = opDate(doc, "DATUM"),
            .number = opText(doc, credit ? "GUTSCHRIFT" : "RECHNUNG"),
            .textKey = "05000"};
    const double passed = amount.isNumeric() ? amount.asNum() : 0.0;
    e.amount = cents(credit ? -passed : invoice ? passed : opNum(doc, "SUMMEB") - opNum(doc, "BEZAHLT"));
    const std::string text = purpose.isString() ? xb::trimBlanks(purpose.asStr()) : std::string();
    e.purpose = text.empty() ? e.number : text;

    const CustomerLook customer = lookUpCustomer(aliasIn(browse, zem::slot::Adressen), e.ref);
    if (!customer.found) {
        tell.failure(kMsgCustomerMissing, "", "Kunde " + e.ref + " zu Beleg " + e.number + " nicht gefunden");
        return false;
    }
    // No direct debit without the customer's mandate.
    if (customer.ls != "J") {
        tell.failure(kMsgNoDirectDebit, customer.name,
                     "Kunde " + customer.name + " zahlt nicht per Lastschrift, Beleg " + e.number + " nicht übernommen");
        return false;
    }
    showDetail(progress, customer.name);
    e.account = ZvMaGetKonto(Value(kDirectDebit));
    const Outcome o = collect(e, tell);
    if (o == Outcome::Duplicate)
        tell.notice(kMsgDuplicate, e.number, "Beleg " + e.number + " bereits in einem Zahlungsset");
    // The bank file leaves such a debit out: the clerk hears of it now, while the address can be mended.
    if (o == Outcome::Added)
        if (const std::string why = connectionFault(e.ref); !why.empty())
            tell.failure(kMsgNoConnection, xb::trimBlanks(customer.kunr + " " + customer.name) + " (" + why + ")",
                         "Lastschrift zu Beleg " + e.number + ": Kunde " + customer.kunr + " " + customer.name +
                             " ohne gültige Bankverbindung (" + why + ")");
    return o != Outcome::Failed;
}

bool ZvSetAuskred(const Value& payableAlias, const Value& supplierRef, const Value& progress, const Value& amount)
{
    OXA_PROC("ZVSETAUSKRED");
    Tell tell(false);
    dbe::WorkArea* payable = dbe::areaByAlias(payableAlias.isString() ? xb::trimBlanks(payableAlias.asStr()) : "");
    if (!payable || payable->eof())
        return false;
    showDetail(progress, opText(payable, "TEXT"));
    const std::string number = opText(payable, "RECHNUNG");
    Entry e{.kind = kCreditTransfer,
            .account = ZvMaGetKonto(Value(kCreditTransfer)),
            .ref = supplierRef.isString() ? xb::trimBlanks(supplierRef.asStr()) : std::string(),
            .date = opDate(payable, "DATUM"),
            .number = number,
            .purpose = "RG : " + number,
            .amount = cents(amount.isNumeric() ? amount.asNum() : 0.0),
            .textKey = "51000"};
    const Outcome o = collect(e, tell);
    if (o == Outcome::Duplicate)
        tell.notice(kMsgDuplicate, number, "Beleg " + number + " bereits in einem Zahlungsset");
    return o != Outcome::Failed;
}

std::string ZvGetSet(const Value& account, const Value& kind, const Value& fileFlag)
{
    OXA_PROC("ZVGETSET");
    const std::string k = given(kind, kDirectDebit);
    const std::string acct = account.isString() ? xb::trimBlanks(account.asStr()) : ZvMaGetKonto(Value(k));
    Tell tell(false);
    SetTables own;
    SetTables* tables = setTables(own, tell, true);
    if (!tables)
        return {};
    SetTables& t = *tables;
    if (!lockOpenSet(t, acct, k, given(fileFlag, "J"))) {
        tell.failure(kMsgSetLocked, "", "Zahlungsset gesperrt");
        return {};
    }
    const std::string set = opText(t.area(t.ctl), "ZSNR");
    zem::NeUnlock(Value(t.ctl));
    return set;
}

std::string ZvDebitWaiting(const std::string& ref, const std::string& number)
{
    OXA_PROC("ZVDEBITWAITING");
    if (ref.empty() || number.empty())
        return {};
    OwnArea details("ZvDetAuf"), headers("ZvExpCtl");
    dbe::WorkArea* det = details.area();
    dbe::WorkArea* ctl = headers.area();
    if (!det || !ctl || !focusOn(*det, "ZEDKUBEL") || !inAnySet(*det, ref, number))
        return {};
    for (; !det->eof() && opText(det, "DATAREFNRK") == ref && opText(det, "BELNR") == number; det->skip(1)) {
        const std::string set = opText(det, "ZSNR");
        if (!det->deleted() && seekIn(*ctl, "ZECZSNR", set, false, true) && opText(ctl, "ZSTYP") == kDirectDebit &&
            opDate(ctl, "ZSVERARB").empty())
            return set;
    }
    return {};
}

void ZvSetSet(const Value& setNumber, const Value& amount, const Value& count)
{
    OXA_PROC("ZVSETSET");
    Tell tell(false);
    SetTables own;
    SetTables* tables = setTables(own, tell, true);
    if (!tables)
        return;
    SetTables& t = *tables;
    dbe::WorkArea& ctl = *t.area(t.ctl);
    if (!seekIn(ctl, "ZECZSNR", xb::trimBlanks(setNumber.toStr()), false, true) || !zem::NeRLock(Value(t.ctl)))
        return;
    if (addTo(ctl, {{"ZSBETRAG", amount.isNumeric() ? amount.asNum() : 0.0},
                    {"ZAANZAHL", count.isNumeric() ? count.asNum() : 1.0}}))
        zem::NeCommitOrLog(Value(t.ctl), "Zahlungsset nicht gespeichert");
    zem::NeUnlock(Value(t.ctl));
}

std::string ZvMaGetKonto(const Value& kind)
{
    OXA_PROC("ZVMAGETKONTO");
    const std::string k = given(kind, kDirectDebit);
    if (const std::string* known = CollectionRun::account(k))
        return *known;
    return ownAccount(k);
}

std::string ZvExpMaBank(const Value& browse)
{
    OXA_PROC("ZVEXPMABANK");
    dbe::WorkArea* banks = dbe::areaByAlias(aliasIn(browse, zem::slot::MaBank));
    dbe::WorkArea* ctl = dbe::areaByAlias(aliasIn(browse, zem::slot::ZvExpCtl));
    std::string name = kNotFound;
    if (banks && ctl && !ctl->eof() &&
        seekIn(*banks, "MABANK", xb::padR(clientNumber(), 5) + xb::padR(opText(ctl, "ZSKONTO"), 10), false, true))
        name = opText(banks, "BANK");
    return xb::padR(name, 30);
}

std::string ZvExpDTAFName(const Value& setNumber)
{
    const std::string set = xb::trimBlanks(setNumber.toStr());
    const std::string name = set.substr(0, 8) + "." + (set.size() > 8 ? set.substr(8, 2) : std::string());
    return zem::GenFname(name, Value("M"), Value(" "));
}

void ZvSetRun(bool begin)
{
    static thread_local std::vector<std::unique_ptr<CollectionRun>> runs;
    if (begin)
        runs.push_back(std::make_unique<CollectionRun>());
    else if (!runs.empty())
        runs.pop_back();
}

void registerSets()
{
    using xb::arg;
    xb::registerFunction("ZvSetAusOp", [](xb::Args a) {
        return Value(ZvSetAusOp(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6)));
    });
    xb::registerFunction("ZvSetAuskred",
                         [](xb::Args a) { return Value(ZvSetAuskred(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3))); });
    xb::registerFunction("ZvGetSet", [](xb::Args a) { return Value(ZvGetSet(arg(a, 0), arg(a, 1), arg(a, 2))); });
    xb::registerFunction("ZvSetRun", [](xb::Args a) {
        ZvSetRun(arg(a, 0).isLogical() && arg(a, 0).asBool());
        return Value();
    });
    xb::registerFunction("ZvSetSet", [](xb::Args a) {
        ZvSetSet(arg(a, 0), arg(a, 1), arg(a, 2));
        return Value();
    });
    xb::registerFunction("ZvMaGetKonto", [](xb::Args a) { return Value(ZvMaGetKonto(arg(a, 0))); });
    xb::registerFunction("ZvDebitWaiting", [](xb::Args a) {
        return Value(ZvDebitWaiting(xb::trimBlanks(arg(a, 0).toStr()), xb::trimBlanks(arg(a, 1).toStr())));
    });
    xb::registerFunction("ZvExpMaBank", [](xb::Args a) { return Value(ZvExpMaBank(arg(a, 0))); });
    xb::registerFunction("ZvSetChangeDetail", [](xb::Args a) {
        return Value(changeDetail(xb::trimBlanks(arg(a, 0).toStr()), xb::trimBlanks(arg(a, 1).toStr()), arg(a, 2).toNum()));
    });
    xb::registerFunction("ZvExpDTAFName", [](xb::Args a) { return Value(ZvExpDTAFName(arg(a, 0))); });
}

}  // namespace w32::transfers
