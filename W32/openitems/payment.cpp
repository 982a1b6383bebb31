#include "W32/openitems/payment.h"

#include "W32/documents/docfields.h"
#include "W32/documents/journal.h"
#include "W32/documents/posting.h"
#include "W32/documents/upcalls.h"
#include "W32/openitems/debtoraccount.h"
#include "W32/openitems/differences.h"
#include "W32/openitems/footer.h"
#include "W32/openitems/paymentmask.h"
#include "W32/openitems/rules.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/modality.h"
#include "WFUNX/shell/datarefhold.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/xbp/dialog.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <utility>

namespace w32::openitems {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace doc = w32::documents;

namespace {

constexpr const char* kLogKind = zem::art::Program;
constexpr int kPaymentWidth = 9;
constexpr int kArchiveHeld = 99;     // error: the file cannot be locked (the archive row was refused)
constexpr int kDeleteRefused = 105;  // error: the records to delete cannot be locked
// Identities drawn at once for the archive rows of payments posted one at a time.
constexpr int kIdentityBlock = 16;
// How long a payment posted alone goes on before its progress window shows.
constexpr std::chrono::milliseconds kQuietPosting{300};

long long toCents(double amount) { return std::llround(amount * 100); }
double fromCents(long long c) { return double(c) / 100; }

std::string money(long long c) { return xb::moneyText(fromCents(c)); }

std::string trimmed(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }

// The value a field of the payment mask holds now; a plain value stands for itself.
Value current(const Value& v)
{
    if (auto g = zem::XbpGet::of(v))
        return g->GetData();
    if (auto c = std::dynamic_pointer_cast<zem::XbpGetCombobox>(xbp::partFromValue(v)))
        return c->GetData();
    return v;
}

// Scans the bank accounts of the Wkonten area in index order from the first "B".
template <typename Visit>
void eachBank(const std::string& alias, Visit visit)
{
    dbe::WorkArea* wa = doc::areaOf(Value(alias));
    if (!wa)
        return;
    const uint32_t here = wa->recNo();
    for (wa->seek(Value("B"), true); !wa->eof() && opText(wa, "KENNUNG") == "B"; wa->skip())
        visit(*wa);
    wa->goTo(here);
}

// The parameter page's name of a discount account field.
std::string discountAccountName(const char* field)
{
    static const std::pair<const char*, const char*> names[] = {{"SKONTOWA1", "Konto Skonto MwSt-Satz 1 (SKontoWa1)"},
                                                                {"SKONTOWA2", "Konto Skonto MwSt-Satz 2 (SKontoWa2)"},
                                                                {"SKONTOWAF", "Konto Skonto MwSt-Frei (SKontoWaf)"},
                                                                {"SKONTOWAA", "Konto Skonto Ausland (SKontoWaA)"}};
    for (const auto& [f, name] : names)
        if (std::string_view(f) == field)
            return name;
    return field;
}

// The table a run of payments keeps open (a DataRefHold of the thread), else opened here; alias empty
// when it cannot be opened. own: this posting opened it and closes it again.
struct PostingTable {
    std::string alias;
    bool own = false;
};
PostingTable openPostingTable(const char* table)
{
    bool tried = false;
    const std::string kept = zem::DataRefHold::keptOpen(table, [&] {
        tried = true;
        return zem::NeUse(Value(table));
    });
    if (!kept.empty() || tried)
        return {kept, false};
    return zem::NeUse(Value(table)) ? PostingTable{dbe::Alias(), true} : PostingTable{};
}

void closePostingTable(const PostingTable& t)
{
    if (t.own)
        zem::NeUse(Value(), Value(t.alias));
}

// The progress window of the thread's payment run (NIL before its first payment), and how deep runs nest.
thread_local Value t_runWindow;
thread_local int t_runDepth = 0;

// The run's progress window while it is open.
std::shared_ptr<zem::XbpZemDialog> runWindow()
{
    const auto line = t_runDepth > 0 ? zem::XbpZemStatic::of(t_runWindow) : nullptr;
    auto window = line ? zem::XbpZemDialog::of(line->RootObject) : nullptr;
    return window && window->isCreated() ? window : nullptr;
}

// One journal line of the posting.
struct Line {
    double account = 0;
    long long cents = 0;
};

std::string lineText(const Line& l, double debtor)
{
    return "Konto " + xb::xbStr(l.account, -1, 0) + " an " + xb::xbStr(debtor, -1, 0) + " über " + money(l.cents) +
           " EUR";
}

// --- The plan: everything a payment writes, decided before its first write --------------------------

// The kind of a payment's row in the posting log.
constexpr char kLogRowKind = 'Z';

struct Plan {
    std::string invoice, itemRef, archiveRef, customer, kunr, text, name, ref2, refR;
    xb::Date itemDate, date;
    long long paid = 0, before = 0;
    double bank = 0, debtor = 0;
    bool settles = false;  // the archive row's flag: the item deleted, the customer's dunning flag cleared
    bool journal = false;
    std::vector<Line> lines;  // the journal lines, none of 0 cents
};

// A text of the plan: tabs and line ends would break its line.
std::string clean(std::string s)
{
    std::replace_if(s.begin(), s.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return s;
}

std::string wholeText(double x) { return std::to_string(std::llround(x)); }

// The plan as the log row keeps it: one "name<tab>value" a line, amounts in cents, dates as DTOS; a
// journal line as "account cents".
std::string planText(const Plan& p)
{
    std::string out;
    const auto put = [&out](const char* name, const std::string& value) {
        out += name;
        out += '\t' + clean(value) + '\n';
    };
    put("invoice", p.invoice);
    put("itemdate", p.itemDate.toDtos());
    put("item", p.itemRef);
    put("archive", p.archiveRef);
    put("customer", p.customer);
    put("kunr", p.kunr);
    put("text", p.text);
    put("name", p.name);
    put("ref2", p.ref2);
    put("refr", p.refR);
    put("date", p.date.toDtos());
    put("paid", std::to_string(p.paid));
    put("before", std::to_string(p.before));
    put("bank", wholeText(p.bank));
    put("debtor", wholeText(p.debtor));
    put("settles", p.settles ? "J" : "N");
    put("journal", p.journal ? "J" : "N");
    for (const Line& l : p.lines)
        put("line", wholeText(l.account) + ' ' + std::to_string(l.cents));
    return out;
}

bool readPlan(const std::string& text, Plan& p)
{
    std::map<std::string, std::string> v;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string row = text.substr(start, end - start);
        start = end + 1;
        const size_t tab = row.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::string name = row.substr(0, tab), value = row.substr(tab + 1);
        if (name != "line") {
            v[name] = value;
            continue;
        }
        const size_t second = value.find(' ');
        if (second == std::string::npos)
            return false;
        p.lines.push_back({std::atof(value.substr(0, second).c_str()), std::atoll(value.c_str() + second + 1)});
    }
    for (const char* required : {"invoice", "itemdate", "item", "archive", "date", "paid", "before", "settles"})
        if (!v.count(required))
            return false;
    p.invoice = v["invoice"];
    p.itemDate = xb::Date::fromDtos(v["itemdate"]);
    p.itemRef = v["item"];
    p.archiveRef = v["archive"];
    p.customer = v["customer"];
    p.kunr = v["kunr"];
    p.text = v["text"];
    p.name = v["name"];
    p.ref2 = v["ref2"];
    p.refR = v["refr"];
    p.date = xb::Date::fromDtos(v["date"]);
    p.paid = std::atoll(v["paid"].c_str());
    p.before = std::atoll(v["before"].c_str());
    p.bank = std::atof(v["bank"].c_str());
    p.debtor = std::atof(v["debtor"].c_str());
    p.settles = v["settles"] == "J";
    p.journal = v["journal"] == "J";
    return !p.archiveRef.empty();
}

doc::Booking booking(const Plan& p, const Line& l)
{
    return {.account = l.account,
            .counterAccount = p.debtor,
            .amount = fromCents(l.cents),
            .date = p.date,
            .document = p.invoice,
            .text = p.name,
            .costCentre = "",
            .vatId = "",
            .vatCode = ""};
}

// --- The steps: each recognises what it wrote before, so that a posting completed after a kill writes
// nothing twice: the archive row by its identity, the journal lines by the log row's stamp, the item by
// its paid amount, the delete by the item gone; the dunning flag and the latest date are written alike.

// Whether the archive holds the plan's row (sought by invoice and invoice date, told by its identity).
bool archiveRowThere(dbe::WorkArea& archive, const Plan& p)
{
    doc::OrderFocus order(archive, "WZERE");
    if (!order.ok())
        return false;
    const int width = archive.fieldPos("RECHNUNG") ? archive.field(archive.fieldPos("RECHNUNG")).len : 10;
    archive.seek(Value(xb::padR(p.invoice, size_t(width)) + p.itemDate.toDtos()));
    for (; !archive.eof() && opText(&archive, "RECHNUNG") == p.invoice; archive.skip(1))
        if (!archive.deleted() && opText(&archive, "DATAREFNR") == p.archiveRef)
            return true;
    return false;
}

std::vector<zem::FieldValue> archiveRow(const Plan& p)
{
    return {{"DATAREFNR", Value(p.archiveRef)},
            {"SUMMEB", Value(fromCents(p.paid)), true},
            {"DATUM", Value(p.date), true},
            {"RECHNUNG", Value(p.invoice), true},
            {"BEZAHLT", Value(p.settles ? "J" : ""), true},
            {"KONTO", Value(xb::xbStr(p.bank, 7, 0)), true},
            {"NAME", Value(p.name), true},
            {"KUNR", Value(p.kunr), true},
            {"RDATUM", Value(p.itemDate), true},
            {"TEXT", Value(p.text), true},
            {"DATAREFNRK", Value(p.customer), true},
            {"DATAREFNR2", Value(p.ref2), true},
            {"DATAREFNRR", Value(p.refR), true}};
}

// Appends the archive row without filling it (the caller does, then commits ahead): false when refused.
[[nodiscard]] bool appendArchiveRow(dbe::WorkArea& archive)
{
    // The row takes the identity the plan drew, not a new one.
    return zem::NeAppend(Value(archive.alias()), Value(false), Value(), Value(false), Value(false));
}

// An archive row appended and not written goes again.
void dropArchiveRow(dbe::WorkArea& archive)
{
    archive.rollback();
    zem::takeBackRow(archive);
    zem::NeUnlock(Value(archive.alias()));
}

// The journal lines not written yet (the stamped rows count as the first lines; a payment's first run
// finds none under its new stamp). A line that cannot be written stops the rest (each would wait out its own
// lock budget): missing names them.
bool writeJournal(dbe::WorkArea* journal, const Plan& p, const std::string& stamp, bool firstRun,
                  std::vector<Line>& missing)
{
    const size_t written = journal && !firstRun ? doc::stampedRows(*journal, "DTVVERB", stamp) : 0;
    for (size_t i = written; i < p.lines.size(); ++i)
        if (!missing.empty() || !journal || !doc::appendJournalRow(*journal, booking(p, p.lines[i]), kPaymentWidth, stamp))
            missing.push_back(p.lines[i]);
    // The journal's lines reach the disk before the item goes, also over a run of payments.
    if (journal && !journal->commitAhead() && missing.empty())
        missing.push_back({0, 0});
    return missing.empty();
}

// The item's new paid amount, unless it holds it already (the item area stands on it, locked).
[[nodiscard]] bool writePaidAmount(dbe::WorkArea& item, const Plan& p)
{
    const long long now = toCents(opNum(&item, "BEZAHLT"));
    if (now == p.before + p.paid)
        return true;
    if (now != p.before) {
        zem::ZemWriteEp(-1, "Zahlung zu Beleg " + p.invoice + ": bezahlter Betrag des Postens inzwischen " + money(now) +
                                ", nicht geändert", kLogKind);
        return true;
    }
    return zem::writeFields(item, {{"BEZAHLT", Value(fromCents(p.before + p.paid))}}, "Zahlung nicht gebucht") &&
           zem::NeCommit(Value(item.alias()));
}

// The customer's dunning flag cleared; sought: the address area is sought (else it stands on the
// customer). False when the flag could not be written.
bool clearDunningFlag(dbe::WorkArea* address, const std::string& customer, bool sought)
{
    if (!address || !address->fieldPos("MAHNFLAG"))
        return true;
    if (sought)
        doc::seekUnderTag(*address, "ADRDREF", Value(xb::padR(customer, 10)));
    if (address->eof() || opText(address, "DATAREFNR") != customer)
        return true;
    // A flag just read as cleared is not written again (nor flushed); the customer list's record may be
    // older than another station's change, and its lock reads it anew.
    if (sought && opText(address, "MAHNFLAG") == "N")
        return true;
    const Value alias(address->alias());
    if (!zem::NeRLock(alias, Value(false)))
        return false;
    const bool ok = opText(address, "MAHNFLAG") == "N" ||
                    (zem::writeFields(*address, {{"MAHNFLAG", Value("N")}}, "Mahnsperre des Kunden nicht aufgehoben") &&
                     zem::NeCommit(alias));
    zem::NeUnlock(alias);
    return ok;
}

// The latest payment date of the parameter record raised to the payment's. False when it could not be.
bool noteLatestPayment(dbe::WorkArea* params, const xb::Date& date)
{
    if (!params || !params->fieldPos("WOPDEBLDAT") || date.empty())
        return true;
    const Value alias(params->alias());
    if (!zem::NeRLock(alias, Value(false)))
        return false;
    const xb::Date latest = opDate(params, "WOPDEBLDAT");
    const bool ok = (!latest.empty() && !(latest < date)) ||
                    (zem::writeFields(*params, {{"WOPDEBLDAT", Value(date)}}, "Datum der letzten Zahlung nicht vermerkt") &&
                     zem::NeCommit(alias));
    zem::NeUnlock(alias);
    return ok;
}

// The payment's steps after the archive row and the item's amount: the journal lines, the settled item
// deleted, the dunning flag, the latest date. The item area stands on the item (gone: deleted before).
// step names the first that stopped (empty when all were done); missing the journal lines not written.
struct LaterSteps {
    std::string step, why;
    std::vector<Line> missing;
    bool deleted = false;
};
// tell: the payment's first run, whose clerk learns of the journal lines missing and of the refused delete
// as they happen.
LaterSteps laterSteps(const Plan& p, const std::string& stamp, dbe::WorkArea* journal, dbe::WorkArea* item,
                      bool itemThere, dbe::WorkArea* address, bool soughtAddress, dbe::WorkArea* params, bool tell)
{
    LaterSteps r;
    const auto stop = [&r](const char* step, const char* why) {
        if (r.step.empty()) {
            r.step = step;
            r.why = why;
        }
    };
    if (p.journal && !writeJournal(journal, p, stamp, tell, r.missing))
        stop("journal", "Buchungen nicht in das Buchungsjournal geschrieben");
    if (tell && !r.missing.empty()) {
        std::string list;
        for (const Line& l : r.missing) {
            zem::ZemWriteEp(-1, "Zahlung zu Beleg " + p.invoice + ": Buchung " + lineText(l, p.debtor) +
                                    " nicht in das Buchungsjournal geschrieben", kLogKind);
            list += (list.empty() ? "" : "; ") + lineText(l, p.debtor);
        }
        zem::Mess(Value(paymsg::JournalFailed), Value(list));
    }
    dbe::crashPoint("payment-journal");
    if (p.settles && itemThere) {
        r.deleted = zem::NeDelete(Value(item->alias()), Value(false));
        if (!r.deleted)
            stop("delete", "der ausgeglichene Posten wurde nicht gelöscht");
        if (!r.deleted && tell)
            zem::ErrMess(Value(kDeleteRefused));
    }
    dbe::crashPoint("payment-delete");
    if (p.settles && !clearDunningFlag(address, p.customer, soughtAddress))
        stop("dunning", "die Mahnsperre des Kunden wurde nicht aufgehoben");
    dbe::crashPoint("payment-dunning");
    if (!noteLatestPayment(params, p.date))
        stop("latest", "das Datum der letzten Zahlung wurde nicht vermerkt");
    dbe::crashPoint("payment-latest");
    return r;
}

class PaymentPosting {
public:
    PaymentPosting(const Value& browse, const Value& alias, const Value& maskWindow, const Value& maskName,
                   const Value& bankNames)
        : browse_(zem::XbpZemBrowse::of(browse)), maskWindow_(maskWindow), maskName_(maskName), bankNames_(bankNames)
    {
        nr_ = browse_ ? Value(browse_->proNr()) : (browse.isNumeric() ? browse : Value(kOpenItemList));
        listMask_ = std::to_string(int(nr_.toNum()));
        itemAlias_ = trimmed(alias).empty() ? zem::MskAliasget(nr_, Value(zem::slot::Wopdeb)).toStr() : trimmed(alias);
        item_ = doc::areaOf(Value(itemAlias_));
        address_ = doc::slotArea(nr_, zem::slot::Adressen);
        params_ = doc::parameterRecord();
    }

    void run(long long paid, const xb::Date& date, const std::string& accountName,
             const std::optional<ChosenItem>& chosen);
    void finish();

private:
    // The item area on the chosen item; false (told) when it is gone or changed meanwhile.
    bool onChosen();
    void detail(const char* text);
    void showProgress();
    void post(long long paid, const xb::Date& date, double bank, double debtor, bool settle, bool bookings,
              const std::function<std::vector<Line>(long long rest)>& linesFor);
    std::string addressName() const { return address_ && !address_->eof() ? opText(address_, "NAME") : ""; }

    std::shared_ptr<zem::XbpZemBrowse> browse_;
    Value maskWindow_, maskName_, bankNames_, nr_, progress_;
    std::string listMask_, itemAlias_, customer_, title_, detail_;
    std::chrono::steady_clock::time_point started_;
    dbe::WorkArea* item_ = nullptr;
    dbe::WorkArea* address_ = nullptr;
    dbe::WorkArea* params_ = nullptr;
    ChosenItem chosen_;
    uint32_t rec_ = 0, listRec_ = 0;
    bool modal_ = false, refresh_ = false, deleted_ = false;
};

bool PaymentPosting::onChosen()
{
    item_->goTo(rec_);
    const ItemNow now = itemNow(*item_, chosen_);
    if (now == ItemNow::Same)
        return true;
    // The list shows what became of it.
    refresh_ = true;
    zem::Mess(Value(now == ItemNow::Gone ? paymsg::ItemGone : paymsg::ItemChanged), Value(chosen_.invoice));
    return false;
}

void PaymentPosting::detail(const char* text)
{
    detail_ = text;
    if (title_.empty()) {
        title_ = "Verbuchen Zahlungseingang " + opText(item_, "RECHNUNG");
        started_ = std::chrono::steady_clock::now();
    }
    // A payment alone takes milliseconds: its window appears only once the clerk would notice the wait (a
    // slow step, a lock or table waited for, a box). A run's payments share one from the first.
    if (progress_.isNil() && t_runDepth == 0 && std::chrono::steady_clock::now() - started_ < kQuietPosting)
        return;
    showProgress();
}

void PaymentPosting::showProgress()
{
    if (title_.empty())
        return;
    if (progress_.isNil()) {
        if (auto window = runWindow()) {
            window->setTitle(title_);
            progress_ = t_runWindow;
        } else {
            const Value owner = zem::XbpZemDialog::of(maskWindow_) ? maskWindow_ : zem::MskGet(Value(listMask_));
            progress_ = zem::ZemDispMess(Value(title_), owner);
            if (t_runDepth > 0)
                t_runWindow = progress_;
        }
    }
    zem::ZemDispDetails(Value(detail_), progress_);
}

void PaymentPosting::run(long long paid, const xb::Date& date, const std::string& accountName,
                         const std::optional<ChosenItem>& chosen)
{
    if (!item_ || (!chosen && item_->eof()))
        return;
    // The payment is for the item the clerk chose, wherever the list stands now.
    listRec_ = item_->recNo();
    chosen_ = chosen ? *chosen : chosenItem(*item_);
    rec_ = chosen_.rec;
    if (!onChosen())
        return;
    customer_ = opText(item_, "DATAREFNRK");
    // A debit of the item still to be written would take what this payment pays: the clerk knows before.
    if (const std::string set = doc::upcalls::debitWaiting(customer_, chosen_.invoice);
        !set.empty() && !zem::Mess_Jn(Value(paymsg::DebitWaiting), true, Value(chosen_.invoice + " (Zahlungsset " + set + ")")))
        return;
    if (zem::ZemMasken::GetPointer(Value(listMask_)) != 0) {
        zem::MskModal(Value(listMask_));
        modal_ = true;
    }
    const bool bookings = opText(params_, "ZEDATEV") == "J";
    const double debtor = WuKunKonto(Value(xb::padR(customer_, 10)), nr_, Value(), Value(), Value(itemAlias_));
    if (debtor == 0 && bookings) {
        zem::Mess(Value(paymsg::NoDebtor));
        return;
    }
    const std::string wkonten = zem::MskAliasget(nr_, Value(zem::slot::Wkonten)).toStr();
    const double bank = bankAccount(wkonten, accountName);
    if (bank == 0 && bookings) {
        zem::Mess(Value(paymsg::NoBank));
        return;
    }
    item_->goTo(rec_);
    const long long gross = toCents(opNum(item_, "SUMMEB"));
    const long long difference = gross - (toCents(opNum(item_, "BEZAHLT")) + paid);
    bool settle = false, discount = false, bookDifference = false;
    if (difference != 0) {
        settle = zem::Mess_Jn(Value(paymsg::Settle), true, Value(money(difference)));
        if (settle)
            discount = zem::Mess_Jn(Value(paymsg::AsDiscount), true);
        else
            bookDifference = zem::Mess_Jn(Value(paymsg::BookDifference), true);
    }
    item_->goTo(rec_);
    const bool withoutVat = opText(item_, "MITMWST") == "N";
    const double share1 = opNum(item_, "VERMWST_1"), share2 = opNum(item_, "VERMWST_2"),
                 share0 = opNum(item_, "VERMWST_0");
    const auto splitOf = [&](long long amount) {
        return discountLines(amount, withoutVat, share1, share2, share0, int(opNum(params_, "PRIMMWST")));
    };
    // A discount no account takes would leave the journal short of it.
    if (discount && bookings && !splitOf(difference)) {
        zem::Mess(Value(paymsg::NoDiscountAccount));
        return;
    }
    // Nor may a share go to account 0, which the accounting program takes for no account.
    if (const auto split = discount && bookings ? splitOf(difference) : std::nullopt)
        for (const DiscountLine& d : *split)
            if (d.cents != 0 && xb::xbVal(opText(params_, d.accountField)).toNum() == 0) {
                zem::Mess(Value(paymsg::EmptyDiscountAccount), Value(discountAccountName(d.accountField)));
                return;
            }
    std::vector<Line> rows;
    if (bookings && (bookDifference || (settle && !discount))) {
        const Value chosen = WOpdEnterDivBuch(Value(itemAlias_), maskName_, bankNames_, Value(fromCents(difference)),
                                              nr_);
        if (!chosen.isArray())
            return;
        for (const Value& r : chosen.asArray().items)
            rows.push_back({r[1].toNum(), toCents(r[0].toNum())});
    }
    // The journal lines of the amount the payment leaves open: the bank's, the discount (what the payment
    // left open) split by the VAT shares, the rows of the difference dialog.
    const auto linesFor = [&](long long rest) {
        std::vector<Line> lines{{bank, paid}};
        if (const auto split = discount ? splitOf(rest) : std::nullopt)
            for (const DiscountLine& d : *split)
                lines.push_back({xb::xbVal(opText(params_, d.accountField)).toNum(), d.cents});
        lines.insert(lines.end(), rows.begin(), rows.end());
        return lines;
    };
    post(paid, date, bank, debtor, settle, bookings, linesFor);
}

// Posts the payment under the posting lock: everything it writes decided first and logged, then the
// archive row with the item's new paid amount, the journal lines, the settled item deleted, the dunning
// flag and the latest payment date; the log row marked done. Killed or stopped after its log row, the
// payment is completed by the next holder of the posting lock (the next posting, the next start).
void PaymentPosting::post(long long paid, const xb::Date& date, double bank, double debtor, bool settle,
                          bool bookings, const std::function<std::vector<Line>(long long rest)>& linesFor)
{
    refresh_ = true;
    // The archive and the journal stay open until the batch has flushed them (closing one inside it
    // would flush it at once); the archive row's identity comes from a block kept over the payments.
    // Payments posted alone one after the other keep them open while the posting lock is kept for their
    // flushes (the outer hold given to the lock), and leave them lingering when the lock goes back.
    const bool alone = t_runDepth == 0;
    std::shared_ptr<void> kept = alone ? doc::WVerbKept() : nullptr;
    if (alone && !kept)
        kept = std::make_shared<zem::DataRefHold>(kIdentityBlock, true);
    zem::DataRefHold hold(kIdentityBlock, true);
    // The clerk's next payment takes them up again rather than opening them anew.
    if (alone)
        zem::DataRefHold::lingerTables();
    // From its first step on, a wait or a box shows the progress window first.
    zem::BeforeWaiting notice([this] {
        if (progress_.isNil())
            showProgress();
    });
    const int selected = dbe::Select();
    struct Restore {
        int selected;
        ~Restore() { dbe::DbSelectArea(selected); }
    } restore{selected};
    // Made before the lock and gone after it: the payment's boxes wait until the lock is given back.
    zem::BoxesLater boxesAfterTheLock;
    if (!doc::WVerbLock())
        return;
    struct Unlock {
        ~Unlock() { doc::WVerbUnlock(); }
    } unlock;
    // The posting's rows reach the disk together at its end, not commit by commit (the log row first).
    dbe::SyncBatch batch;
    const PostingTable archiveTable = openPostingTable("WZlgEin");
    if (archiveTable.alias.empty()) {
        // A table another workstation holds fails without a word of its own.
        zem::NeUseError();
        return;
    }
    struct Close {
        const PostingTable& t;
        ~Close() { closePostingTable(t); }
    } closeArchive{archiveTable};
    dbe::WorkArea* archive = dbe::areaByAlias(archiveTable.alias);
    detail("Initialisierung");
    item_->goTo(rec_);
    if (!zem::NeRLock(Value(itemAlias_)))
        return;
    // Read under the lock: a change by another station since the clerk chose the item refuses it.
    if (itemNow(*item_, chosen_) != ItemNow::Same) {
        zem::NeUnlock(Value(itemAlias_));
        onChosen();
        return;
    }
    Plan p;
    p.invoice = opText(item_, "RECHNUNG");
    p.itemDate = opDate(item_, "DATUM");
    p.itemRef = opText(item_, "DATAREFNR");
    p.customer = customer_;
    p.kunr = opText(item_, "KUNR");
    p.text = opText(item_, "TEXT");
    p.name = addressName();
    p.ref2 = opText(item_, "DATAREFNR2");
    p.refR = opText(item_, "DATAREFNRR");
    p.date = date;
    p.paid = paid;
    p.before = toCents(opNum(item_, "BEZAHLT"));
    p.bank = bank;
    p.debtor = debtor;
    const long long rest = toCents(opNum(item_, "SUMMEB")) - (p.before + paid);
    p.settles = settle || rest == 0;
    p.journal = bookings && doc::journalOn();
    if (p.journal)
        for (const Line& l : linesFor(rest))
            if (l.cents != 0)
                p.lines.push_back(l);
    // A line the journal cannot take would never be written: nothing is posted.
    std::string unfit;
    for (const Line& l : p.lines)
        if (!doc::journalFields(booking(p, l), kPaymentWidth))
            unfit += (unfit.empty() ? "" : "; ") + lineText(l, debtor);
    const std::optional<long long> identity = unfit.empty() ? zem::DataRefHold::take() : std::nullopt;
    if (!unfit.empty() || !identity) {
        zem::NeUnlock(Value(itemAlias_));
        if (unfit.empty())
            zem::Mess(Value(2059));
        else
            zem::Mess(Value(paymsg::JournalFailed), Value(unfit));
        return;
    }
    p.archiveRef = zem::DataRefCounter::text(*identity);
    const doc::LogRow row = doc::WVerbLogBegin(kLogRowKind, p.invoice, p.itemRef, planText(p));
    // A payment alone has its log row on disk before its first step writes: a power cut may leave steps on
    // disk only with the row that completes them. (A run's batch flushes its rows ahead of its steps.) The
    // log's index follows with the steps: one that lacks the row's key is rebuilt when the log is opened.
    if (!row.stamp.empty() && alone && !dbe::SyncBatch::flushRecords()) {
        doc::WVerbLogEnd(row, doc::LogEnd::Released, "protokoll");
        zem::NeUnlock(Value(itemAlias_));
        zem::ErrMess(Value(kArchiveHeld));
        return;
    }
    if (row.stamp.empty()) {
        zem::NeUnlock(Value(itemAlias_));
        zem::ErrMess(Value(kArchiveHeld));
        return;
    }
    dbe::crashPoint("payment-log");
    // The steps' index pages are written once, when their files go to the disk, not at each row (three
    // journal lines write the journal's pages once); a kill in between leaves those indexes marked, and
    // the next open rebuilds them.
    dbe::IndexHold indexHold;
    detail("Zahlungsarchiv");
    // The archive row and the item's amount are both tried before either is written: until then the
    // payment can still go whole (its log row set aside).
    item_->goTo(rec_);
    if (!appendArchiveRow(*archive)) {
        zem::NeUnlock(Value(itemAlias_));
        doc::WVerbLogEnd(row, doc::LogEnd::Released, "archiv");
        zem::ErrMess(Value(kArchiveHeld));
        return;
    }
    if (!zem::writeFields(*archive, archiveRow(p), "Zahlung nicht gebucht") ||
        !zem::writeFields(*item_, {{"BEZAHLT", Value(fromCents(p.before + paid))}}, "Zahlung nicht gebucht") ||
        !archive->commitAhead()) {
        item_->rollback();
        dropArchiveRow(*archive);
        zem::NeUnlock(Value(itemAlias_));
        doc::WVerbLogEnd(row, doc::LogEnd::Released, "archiv");
        return;
    }
    zem::NeUnlock(Value(archiveTable.alias));
    dbe::crashPoint("payment-archive");
    const bool paidNow = zem::NeCommit(Value(itemAlias_));
    zem::NeUnlock(Value(itemAlias_));
    dbe::crashPoint("payment-item");
    LaterSteps later;
    if (paidNow) {
        detail("Datev");
        const PostingTable journalTable = p.journal ? openPostingTable("DtvBuch") : PostingTable{};
        item_->goTo(rec_);
        later = laterSteps(p, row.stamp, journalTable.alias.empty() ? nullptr : dbe::areaByAlias(journalTable.alias),
                           item_, true, address_, nr_.toNum() != kCustomerItemList, params_, true);
        closePostingTable(journalTable);
        deleted_ = later.deleted;
    } else {
        later.step = "item";
        later.why = "der bezahlte Betrag des Postens wurde nicht geschrieben";
    }
    // Alone, the steps' files go to the disk beside what the clerk does next; the row is marked done once
    // they are there. (A run's batch flushes them ahead of its rows' marks.)
    if (later.step.empty() && alone) {
        doc::WVerbLogEndOnDisk(row, "payment-done", kept);
        return;
    }
    if (later.step.empty())
        doc::WVerbLogEnd(row, doc::LogEnd::Done);
    else
        doc::WVerbLogEnd(row, doc::LogEnd::Stopped, later.step, later.why);
    dbe::crashPoint("payment-done");
}

// Completes a payment whose station died after its log row (or whose steps stopped): the tables opened
// here, the item sought by invoice and date, each step written unless it was. True when it is done now.
bool completePayment(const std::string& stamp, const std::string& text)
{
    Plan p;
    if (!readPlan(text, p)) {
        zem::ZemWriteEp(-1, "Verbuchungsprotokoll " + stamp + ": Zahlungsplan nicht lesbar", kLogKind);
        return false;
    }
    const int selected = dbe::Select();
    std::vector<std::string> opened;
    struct Close {
        std::vector<std::string>& aliases;
        int selected;
        ~Close()
        {
            for (const std::string& a : aliases)
                zem::NeUse(Value(), Value(a));
            dbe::DbSelectArea(selected);
        }
    } close{opened, selected};
    const auto open = [&](const char* table) -> dbe::WorkArea* {
        const std::string alias = std::string("ZREC") + table;
        if (!zem::NeUse(Value(table), Value(alias)))
            return nullptr;
        opened.push_back(alias);
        return dbe::areaByAlias(alias);
    };
    dbe::WorkArea* item = open("Wopdeb");
    dbe::WorkArea* archive = open("WZlgEin");
    dbe::WorkArea* journal = p.journal ? open("DtvBuch") : nullptr;
    dbe::WorkArea* address = open("Adressen");
    const auto stop = [&](const std::string& why) {
        zem::ZemWriteEp(-1, "Zahlung zu Beleg " + p.invoice + " (Protokoll " + stamp + ") nicht abgeschlossen: " + why,
                        kLogKind);
        return false;
    };
    if (!item || !archive || (p.journal && !journal))
        return stop("Tabellen nicht geöffnet");
    // The item: gone when the posting deleted it (or a clerk did since).
    bool itemThere = false;
    uint32_t itemRec = 0;
    {
        doc::OrderFocus order(*item, "WODRE");
        const int width = item->fieldPos("RECHNUNG") ? item->field(item->fieldPos("RECHNUNG")).len : 10;
        item->seek(Value(xb::padR(p.invoice, size_t(width)) + p.itemDate.toDtos()));
        for (; order.ok() && !item->eof() && opText(item, "RECHNUNG") == p.invoice; item->skip(1))
            if (!item->deleted() && opText(item, "DATAREFNR") == p.itemRef) {
                itemThere = true;
                itemRec = item->recNo();
                break;
            }
    }
    if (itemThere && !zem::NeRLock(Value(item->alias()), Value(false)))
        return stop("Posten gesperrt");
    if (!archiveRowThere(*archive, p)) {
        if (!appendArchiveRow(*archive)) {
            if (itemThere)
                zem::NeUnlock(Value(item->alias()));
            return stop("kein neuer Satz im Zahlungsarchiv");
        }
        if (!zem::writeFields(*archive, archiveRow(p), "Zahlung nicht gebucht") || !archive->commitAhead()) {
            dropArchiveRow(*archive);
            if (itemThere)
                zem::NeUnlock(Value(item->alias()));
            return stop("Zeile des Zahlungsarchivs nicht geschrieben");
        }
        zem::NeUnlock(Value(archive->alias()));
    }
    bool paid = true;
    if (itemThere) {
        item->goTo(itemRec);
        paid = writePaidAmount(*item, p);
        zem::NeUnlock(Value(item->alias()));
    }
    if (!paid)
        return stop("der bezahlte Betrag des Postens wurde nicht geschrieben");
    if (itemThere)
        item->goTo(itemRec);
    dbe::WorkArea* params = doc::parameterRecord();
    const LaterSteps later = laterSteps(p, stamp, journal, item, itemThere, address, true, params, false);
    if (!later.step.empty())
        return stop(later.why);
    // Steps the dead station wrote may lie in the system's cache still: on disk before its row says done.
    if (std::string why; !doc::forceToDisk({item, archive, journal, address, params}, why))
        return stop(why);
    return true;
}

void PaymentPosting::finish()
{
    // The list's area back on the record it stood on (the payment's item may be another).
    const bool elsewhere = item_ && rec_ != listRec_;
    if (elsewhere && listRec_ != 0)
        item_->goTo(listRec_);
    if (browse_ && refresh_) {
        if (deleted_ || elsewhere)
            browse_->refreshAll();
        else
            browse_->refreshCurrent();
    }
    if (!progress_.isNil() && t_runDepth == 0)
        zem::ZemDispMessClose(progress_);
    if (modal_)
        zem::MskModal(Value(listMask_), false);
    if (auto mask = zem::XbpZemDialog::of(maskWindow_))
        mask->hide();
    if (browse_) {
        xbp::setAppFocus(browse_);
        browse_->show();
        browse_->forceStable();
    }
    // The footer shows the item's new figures, or those of the item the list now stands on.
    if (auto list = zem::XbpZemDialog::of(zem::MskGet(Value(listMask_))))
        WOpdebFooter(Value(list), Value(itemAlias_), nr_, Value(listMask_), Value(true));
}

}  // namespace

ChosenItem chosenItem(dbe::WorkArea& item)
{
    return {.rec = item.eof() ? 0 : item.recNo(),
            .ref = opText(&item, "DATAREFNR"),
            .invoice = opText(&item, "RECHNUNG"),
            .date = opDate(&item, "DATUM"),
            .gross = toCents(opNum(&item, "SUMMEB")),
            .paid = toCents(opNum(&item, "BEZAHLT"))};
}

ItemNow itemNow(dbe::WorkArea& item, const ChosenItem& chosen)
{
    // An item without an identity of its own is told by its number and date.
    if (item.eof() || item.deleted() || item.recNo() != chosen.rec || opText(&item, "DATAREFNR") != chosen.ref ||
        opText(&item, "RECHNUNG") != chosen.invoice || opDate(&item, "DATUM") != chosen.date)
        return ItemNow::Gone;
    return toCents(opNum(&item, "SUMMEB")) == chosen.gross && toCents(opNum(&item, "BEZAHLT")) == chosen.paid
               ? ItemNow::Same
               : ItemNow::Changed;
}

std::optional<std::vector<DiscountLine>> discountLines(long long discountCents, bool withoutVat, double share1,
                                                       double share2, double share0, int primaryRate)
{
    if (withoutVat)
        return std::vector<DiscountLine>{{"SKONTOWAA", discountCents}};
    int primary = 0;
    if (share1 == 0 && share2 == 0 && share0 == 0)
        primary = primaryRate == 0 ? 2 : primaryRate;
    if (primary != 0 && primary != 1 && primary != 2)
        return std::nullopt;
    auto share = [discountCents](double pct) { return std::llround(double(discountCents) * pct / 100); };
    std::vector<DiscountLine> lines;
    if (share1 != 0 || primary == 1)
        lines.push_back({"SKONTOWA1", primary == 1 ? discountCents : share(share1)});
    if (share2 != 0 || primary == 2)
        lines.push_back({"SKONTOWA2", primary == 2 ? discountCents : share(share2)});
    if (share0 != 0)
        lines.push_back({"SKONTOWAF", share(share0)});
    long long others = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        others += lines[i].cents;
    lines.back().cents = discountCents - others;
    return lines;
}

double bankAccount(const std::string& wkontenAlias, const std::string& name, bool exact)
{
    const std::string wanted = exact ? xb::trimBlanks(name) : xb::upperAscii(xb::trimBlanks(name));
    double account = 0;
    eachBank(wkontenAlias, [&](dbe::WorkArea& wa) {
        const std::string bez = opText(&wa, "KONTOBEZ");
        if ((exact ? bez : xb::upperAscii(bez)) == wanted && !wanted.empty())
            account = opNum(&wa, "KONTO");
    });
    return account;
}

std::vector<std::string> bankAccountNames(const std::string& wkontenAlias)
{
    std::vector<std::string> names;
    eachBank(wkontenAlias, [&](dbe::WorkArea& wa) { names.push_back(opText(&wa, "KONTOBEZ")); });
    return names;
}

PaymentRun::PaymentRun(int payments)
{
    if (t_runDepth++ > 0)
        return;
    hold_ = std::make_unique<zem::DataRefHold>(std::max(payments, 1));
    batch_ = std::make_unique<dbe::SyncBatch>();
    log_ = std::make_unique<doc::PostingRun>();
}

PaymentRun::~PaymentRun()
{
    if (--t_runDepth > 0)
        return;
    log_.reset();
    batch_.reset();
    hold_.reset();
    if (!t_runWindow.isNil())
        zem::ZemDispMessClose(std::exchange(t_runWindow, Value()));
}

void WOpdBuchen(const Value& amountField, const Value& dateField, const Value& accountField, const Value& alias,
                const Value& browse, const Value& maskWindow, const Value& maskName, const Value& bankNames)
{
    // An amount the field refused or cannot hold as typed (a date typed into it, decimals it drops) is the
    // clerk's to mend: nothing is posted (the message was shown when it was refused).
    if (auto amountGet = zem::XbpGet::of(amountField); amountGet && (amountGet->refused() || !amountGet->holdsAsTyped())) {
        xbp::setAppFocus(amountGet);
        return;
    }
    const long long paid = toCents(current(amountField).toNum());
    const Value day = current(dateField);
    const std::string account = current(accountField).toStr();
    // A payment without its day never reaches the accounting transfer, whose ranges go by date.
    auto dateGet = zem::XbpGet::of(dateField);
    if (!day.isDate() || day.asDate().empty() || (dateGet && dateGet->badDate())) {
        zem::Mess(Value(paymsg::NoPaymentDate));
        if (dateGet)
            xbp::setAppFocus(dateGet);
        return;
    }
    PaymentPosting p(browse, alias, maskWindow, maskName, bankNames);
    p.run(paid, day.asDate(), account, paymentMaskItem(maskWindow));
    p.finish();
}

bool WOpdZeDtvBuch(const Value& account, const Value& counterAccount, const Value& amount, const Value& date,
                   const Value& document, const Value& browse)
{
    dbe::WorkArea* address = doc::slotArea(browse.isNumeric() ? browse : Value(kOpenItemList), zem::slot::Adressen);
    const std::string name = address && !address->eof() ? opText(address, "NAME") : std::string();
    return doc::WuDtvBuch(account, counterAccount, amount, date, document, Value(name));
}

void registerPayment()
{
    doc::setLogCompleter(kLogRowKind, "Zahlung zu Beleg", completePayment);
    xb::registerFunction("WOpdBuchen", [](Args a) {
        WOpdBuchen(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6), arg(a, 7));
        return Value();
    });
    xb::registerFunction("WOpdZeDtvBuch", [](Args a) {
        return Value(WOpdZeDtvBuch(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5)));
    });
}

}  // namespace w32::openitems
