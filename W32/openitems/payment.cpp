#include "W32/openitems/payment.h"

#include "W32/documents/docfields.h"
#include "W32/documents/journal.h"
#include "W32/openitems/debtoraccount.h"
#include "W32/openitems/differences.h"
#include "W32/openitems/footer.h"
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

std::string money(long long c) { return xb::trimBlanks(xb::xbStr(fromCents(c), 15, 2)); }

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

    void run(long long paid, const xb::Date& date, const std::string& accountName);
    void finish();

private:
    void detail(const char* text);
    void showProgress();
    bool post(long long paid, const xb::Date& date, double bank, bool settle);
    void book(const std::vector<Line>& lines, const xb::Date& date, double debtor);
    void clearDunningFlag();
    void noteLatestPayment(const xb::Date& date);
    std::string addressName() const { return address_ && !address_->eof() ? opText(address_, "NAME") : ""; }

    std::shared_ptr<zem::XbpZemBrowse> browse_;
    Value maskWindow_, maskName_, bankNames_, nr_, progress_;
    std::string listMask_, itemAlias_, customer_, title_, detail_;
    std::chrono::steady_clock::time_point started_;
    dbe::WorkArea* item_ = nullptr;
    dbe::WorkArea* address_ = nullptr;
    dbe::WorkArea* params_ = nullptr;
    uint32_t rec_ = 0;
    bool modal_ = false, refresh_ = false, deleted_ = false;
};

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

void PaymentPosting::run(long long paid, const xb::Date& date, const std::string& accountName)
{
    if (!item_ || item_->eof())
        return;
    rec_ = item_->recNo();
    customer_ = opText(item_, "DATAREFNRK");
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
    const auto splitOf = [&](long long amount) {
        return discountLines(amount, withoutVat, opNum(item_, "VERMWST_1"), opNum(item_, "VERMWST_2"),
                             opNum(item_, "VERMWST_0"), int(opNum(params_, "PRIMMWST")));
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
    // The archive and the journal stay open until the batch has flushed them (closing one inside it
    // would flush it at once); the archive row's identity comes from a block kept over the payments.
    zem::DataRefHold hold(kIdentityBlock, true);
    // From its first step on, a wait or a box shows the progress window first.
    zem::BeforeWaiting notice([this] {
        if (progress_.isNil())
            showProgress();
    });
    // The posting's rows reach the disk together at its end, not commit by commit.
    dbe::SyncBatch batch;
    item_->goTo(rec_);
    if (!post(paid, date, bank, settle))
        return;
    item_->goTo(rec_);
    const long long rest = gross - toCents(opNum(item_, "BEZAHLT"));
    if (bookings) {
        std::vector<Line> lines{{bank, paid}};
        // The discount is what the payment left open.
        if (const auto split = discount ? splitOf(rest) : std::nullopt)
            for (const DiscountLine& d : *split)
                lines.push_back({xb::xbVal(opText(params_, d.accountField)).toNum(), d.cents});
        lines.insert(lines.end(), rows.begin(), rows.end());
        book(lines, date, debtor);
    }
    if (settle || rest == 0) {
        item_->goTo(rec_);
        deleted_ = zem::NeDelete(Value(itemAlias_), Value(false));
        if (!deleted_)
            zem::ErrMess(Value(kDeleteRefused));
        clearDunningFlag();
    }
    noteLatestPayment(date);
}

// The archive row and the item's paid amount: the item stays locked while the row is appended. False
// when nothing was posted.
bool PaymentPosting::post(long long paid, const xb::Date& date, double bank, bool settle)
{
    const int selected = dbe::Select();
    const PostingTable table = openPostingTable("WZlgEin");
    if (table.alias.empty()) {
        // A table another workstation holds fails without a word of its own.
        zem::NeUseError();
        dbe::DbSelectArea(selected);
        refresh_ = true;
        return false;
    }
    const std::string& archiveAlias = table.alias;
    dbe::WorkArea* archive = dbe::areaByAlias(archiveAlias);
    bool posted = false;
    detail("Initialisierung");
    item_->goTo(rec_);
    if (zem::NeRLock(Value(itemAlias_))) {
        detail("Zahlungsarchiv");
        if (zem::NeAppend(Value(archiveAlias))) {
            const long long paidBefore = toCents(opNum(item_, "BEZAHLT"));
            const long long gross = toCents(opNum(item_, "SUMMEB"));
            const bool settles = settle || gross - (paidBefore + paid) == 0;
            const std::vector<zem::FieldValue> row{{"SUMMEB", Value(fromCents(paid)), true},
                                                   {"DATUM", Value(date), true},
                                                   {"RECHNUNG", Value(opText(item_, "RECHNUNG")), true},
                                                   {"BEZAHLT", Value(settles ? "J" : ""), true},
                                                   {"KONTO", Value(xb::xbStr(bank, 7, 0)), true},
                                                   {"NAME", Value(addressName()), true},
                                                   {"KUNR", Value(opText(item_, "KUNR")), true},
                                                   {"RDATUM", Value(opDate(item_, "DATUM")), true},
                                                   {"TEXT", Value(opText(item_, "TEXT")), true},
                                                   {"DATAREFNRK", Value(customer_), true},
                                                   {"DATAREFNR2", Value(opText(item_, "DATAREFNR2")), true},
                                                   {"DATAREFNRR", Value(opText(item_, "DATAREFNRR")), true}};
            const std::vector<zem::FieldValue> paidNow{{"BEZAHLT", Value(fromCents(paidBefore + paid))}};
            // Both records are tried before either is written: a payment is booked whole or not at all.
            if (zem::writeFields(*archive, row, "Zahlung nicht gebucht") &&
                zem::writeFields(*item_, paidNow, "Zahlung nicht gebucht")) {
                zem::NeCommit(Value(itemAlias_));
                zem::NeUnlock(Value(itemAlias_));
                zem::NeCommit(Value(archiveAlias));
                // The archive row reaches the disk before the item's new amount, also when a run of
                // payments keeps the table open and flushes at its end.
                archive->commitAhead();
                zem::NeUnlock(Value(archiveAlias));
                posted = true;
            } else {
                // The archive row appended for it goes again.
                archive->rollback();
                if (archive->deleteRecord())
                    zem::NeCommit(Value(archiveAlias));
                zem::NeUnlock(Value(archiveAlias));
                zem::NeUnlock(Value(itemAlias_));
            }
        } else {
            zem::NeUnlock(Value(itemAlias_));
            zem::ErrMess(Value(kArchiveHeld));
        }
    }
    closePostingTable(table);
    dbe::DbSelectArea(selected);
    refresh_ = true;
    return posted;
}

// The journal lines in one work area of the journal. A line that cannot be written stops the rest (each
// would wait out its own lock budget); the clerk and the event log learn which lines are missing.
void PaymentPosting::book(const std::vector<Line>& lines, const xb::Date& date, double debtor)
{
    if (!doc::journalOn())
        return;
    detail("Datev");
    const std::string document = opText(item_, "RECHNUNG");
    const std::string text = addressName();
    const int selected = dbe::Select();
    const PostingTable table = openPostingTable("DtvBuch");
    dbe::WorkArea* journal = table.alias.empty() ? nullptr : dbe::areaByAlias(table.alias);
    std::vector<Line> missing;
    for (const Line& l : lines) {
        if (l.cents == 0)
            continue;
        const doc::Booking b{.account = l.account,
                             .counterAccount = debtor,
                             .amount = fromCents(l.cents),
                             .date = date,
                             .document = document,
                             .text = text,
                             .costCentre = "",
                             .vatId = "",
                             .vatCode = ""};
        if (!missing.empty() || !journal || !doc::appendJournalRow(*journal, b, kPaymentWidth, ""))
            missing.push_back(l);
    }
    // The journal's lines reach the disk before the item goes, also over a run of payments.
    if (journal)
        journal->commitAhead();
    closePostingTable(table);
    dbe::DbSelectArea(selected);
    if (missing.empty())
        return;
    std::string list;
    for (const Line& l : missing) {
        zem::ZemWriteEp(-1, "Zahlung zu Beleg " + document + ": Buchung " + lineText(l, debtor) +
                                " nicht in das Buchungsjournal geschrieben", kLogKind);
        list += (list.empty() ? "" : "; ") + lineText(l, debtor);
    }
    zem::Mess(Value(paymsg::JournalFailed), Value(list));
}

void PaymentPosting::clearDunningFlag()
{
    if (!address_ || !address_->fieldPos("MAHNFLAG"))
        return;
    // The customer list's address area stands on its customer; the overall list's is sought.
    const bool sought = nr_.toNum() != kCustomerItemList;
    if (sought)
        doc::seekUnderTag(*address_, "ADRDREF", Value(xb::padR(customer_, 10)));
    if (address_->eof() || opText(address_, "DATAREFNR") != customer_)
        return;
    // A flag just read as cleared is not written again (nor flushed); the customer list's record may be
    // older than another station's change, and its lock reads it anew.
    if (sought && opText(address_, "MAHNFLAG") == "N")
        return;
    const Value alias(address_->alias());
    if (!zem::NeRLock(alias))
        return;
    if (zem::writeFields(*address_, {{"MAHNFLAG", Value("N")}}, "Mahnsperre des Kunden nicht aufgehoben"))
        zem::NeCommit(alias);
    zem::NeUnlock(alias);
}

void PaymentPosting::noteLatestPayment(const xb::Date& date)
{
    if (!params_ || !params_->fieldPos("WOPDEBLDAT") || date.empty())
        return;
    const Value alias(params_->alias());
    if (!zem::NeRLock(alias, Value(false)))
        return;
    const xb::Date latest = opDate(params_, "WOPDEBLDAT");
    if ((latest.empty() || latest < date) &&
        zem::writeFields(*params_, {{"WOPDEBLDAT", Value(date)}}, "Datum der letzten Zahlung nicht vermerkt"))
        zem::NeCommit(alias);
    zem::NeUnlock(alias);
}

void PaymentPosting::finish()
{
    if (browse_ && refresh_) {
        if (deleted_)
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
}

PaymentRun::~PaymentRun()
{
    if (--t_runDepth > 0)
        return;
    batch_.reset();
    hold_.reset();
    if (!t_runWindow.isNil())
        zem::ZemDispMessClose(std::exchange(t_runWindow, Value()));
}

void WOpdBuchen(const Value& amountField, const Value& dateField, const Value& accountField, const Value& alias,
                const Value& browse, const Value& maskWindow, const Value& maskName, const Value& bankNames)
{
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
    p.run(paid, day.asDate(), account);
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
    xb::registerFunction("WOpdBuchen", [](Args a) {
        WOpdBuchen(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6), arg(a, 7));
        return Value();
    });
    xb::registerFunction("WOpdZeDtvBuch", [](Args a) {
        return Value(WOpdZeDtvBuch(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5)));
    });
}

}  // namespace w32::openitems
