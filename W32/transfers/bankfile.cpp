#include "W32/transfers/bankfile.h"

#include "W32/openitems/rules.h"
#include "W32/transfers/dtaus.h"
#include "W32/transfers/itemcheck.h"
#include "W32/transfers/sets.h"
#include "W32/transfers/settables.h"
#include "W32/transfers/setwindows.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/modality.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

#include <QCoreApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <tuple>
#include <vector>


namespace w32::transfers {

namespace dbe = xb::dbe;
namespace fs = std::filesystem;
using openitems::opDate;
using openitems::opNum;
using openitems::opText;
using zem::XbpZemBrowse;

namespace {

constexpr const char* kProgressSuffix = "ZVGEN";
constexpr const char* kProgressTitle = "Erstellung DTA Datei";
constexpr const char* kLogKind = "Zahlungsverkehr";
constexpr size_t kShownNumbers = 10;  // order numbers named in message 2519
constexpr auto kRepaintGap = std::chrono::milliseconds(100);

BankRunHook& runHook()
{
    static BankRunHook hook;
    return hook;
}

std::string fieldText(dbe::WorkArea* wa, const char* field)
{
    const int pos = wa ? wa->fieldPos(field) : 0;
    return pos ? wa->fieldGet(pos).toStr() : std::string();
}


std::string amountText(int64_t cents)
{
    return xb::xbTransform(Value(double(cents) / 100.0, 12, 2), "999999999.99");
}

// The progress window of the run: the mask name of the set window + "ZVGEN", 350 x 400, one group of
// labels and the values the run shows.
class Progress {
public:
    static constexpr const char* kOrder = "Auftragsnummer : ";
    static constexpr const char* kSum = "Summe : ";
    static constexpr const char* kCount = "Lfd. Zahlungsauftrag : ";
    static constexpr const char* kFile = "DTA-Datei : ";
    static constexpr const char* kDate = "Auftragsdatum : ";
    static constexpr const char* kKind = "Auftragstyp : ";
    static constexpr const char* kAccount = "Konto-Nr. : ";
    static constexpr const char* kBankCode = "Bankleitzahl : ";
    static constexpr const char* kOrderer = "Auftraggeber : ";

    Progress(const std::string& mask, const Value& owner) : mask_(mask + kProgressSuffix)
    {
        using namespace zem::pagerow;
        page_ = zem::PageDef{.rows = {text(kOrder, 20), text(kSum, 20), text(kCount, 20), text(kFile, 20), empty(),
                                      text(kDate, 20), text(kKind, 20), text(kAccount, 20), text(kBankCode, 20),
                                      text(kOrderer, 27)},
                             .bottomOffset = false,
                             .labelX = 5,
                             .labelWidth = 125,
                             .fieldX = 135};
        if (zem::MskGet(Value(mask_)).isObject())
            zem::Mskdel(Value(mask_));
        zem::GuiOpen o;
        o.titel = Value(kProgressTitle);
        o.task = Value(false);
        o.disp = Value(false);
        o.profil = Value(mask_);
        o.pobj = owner.isObject() ? owner : zem::RootWindow();
        o.statASize = Value::array({Value(350), Value(400)});
        o.center = Value(true);
        o.gotoRecord = Value(false);
        dialog_ = zem::GuiStdOPen(o);
        auto grp = zem::listwin::maskGroup(*dialog_, Value(mask_), std::string(), page_.labelWidth);
        controls_ = zem::layPageRows(*grp, std::string(), page_);
        // Nothing to type: the window only shows how far the run has got.
        dialog_->setSlot("close", [](const Value&, const Value&, xb::xbp::XbpPart&) { return Value(); });
        zem::ZemMskNew(*dialog_, Value(), Value(), Value(), Value(), Value(), o.pobj);
        dialog_->show();
        show();
    }
    ~Progress() { zem::Mskdel(Value(mask_)); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void set(const char* label, const std::string& value)
    {
        for (size_t i = 0; i < page_.rows.size() && i < controls_.size(); ++i)
            if (page_.rows[i].label == label)
                if (auto t = zem::XbpGetText::of(controls_[i]))
                    t->setCaption(Value(value));
    }
    // Shows the values set, at most ten times a second unless now.
    void show(bool now = true)
    {
        const auto t = std::chrono::steady_clock::now();
        if (!now && t - shown_ < kRepaintGap)
            return;
        shown_ = t;
        if (QWidget* w = dialog_ ? dialog_->widget() : nullptr) {
            w->repaint();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }

private:
    std::string mask_;
    zem::PageDef page_;
    std::shared_ptr<zem::XbpZemDialog> dialog_;
    std::vector<Value> controls_;
    std::chrono::steady_clock::time_point shown_{};
};

// One document of an order: what was handed over, what the file takes of it.
struct Document {
    uint32_t recno = 0;
    std::string number;
    int64_t cents = 0;
    Collect take;
    bool renote = false;  // the detail's note (ZAGRUND, ZAEINZUG) is to be written anew
    // The words of the clerk's box, the history and the event log.
    std::string what() const
    {
        const std::string head = "Beleg " + number + " " + take.reason;
        if (take.cents == 0)
            return head + ", nicht eingezogen (" + xb::moneyText(double(cents) / 100.0) + " EUR)";
        return head + ", " + xb::moneyText(double(take.cents) / 100.0) + " statt " +
               xb::moneyText(double(cents) / 100.0) + " EUR eingezogen";
    }
};

// One order of the set as the run reads it.
struct Order {
    uint32_t recno = 0;
    std::string number;  // ZaNr
    std::string ref;     // the customer's DATAREFNR
    bool locked = false;
    bool hasBank = false;  // the customer has a bank account
    int64_t cents = 0;     // what the file takes: the sum of its documents' takes
    int64_t handed = 0;    // the sum of its documents as handed over
    std::string purpose;
    std::vector<Document> documents;
    dtaus::Payment payment;
    dtaus::Fault fault = dtaus::Fault::None;
    bool written() const { return locked && hasBank && fault == dtaus::Fault::None; }
    bool changed() const
    {
        return std::any_of(documents.begin(), documents.end(), [](const Document& d) { return !d.take.reason.empty(); });
    }
    // Left out for its documents alone: once they were worth a payment, their items now hold none.
    bool leftOutByItems() const { return locked && changed() && cents <= 0 && handed > 0; }
};

// The documents of the order: what the file takes of each (all of it without a check: credit transfers),
// their sum and the purposes of those it takes, each followed by "/".
void sumDocuments(dbe::WorkArea& details, dbe::WorkArea& orders, Order& o, OpenItemCheck* check)
{
    const std::string key = fieldText(&orders, "ZSNR") + fieldText(&orders, "DATAREFNRK");
    if (!seekIn(details, "ZEDZSNR", key))
        return;
    // A table that has not got the note's fields (not yet brought up to this version) keeps no note.
    const bool notes = details.fieldPos("ZAGRUND") && details.fieldPos("ZAEINZUG");
    for (; !details.eof(); details.skip(1)) {
        if (fieldText(&details, "ZSNR") + fieldText(&details, "DATAREFNRK") != key)
            break;
        Document d{.recno = details.recNo(), .number = opText(&details, "BELNR"),
                   .cents = centsOf(opNum(&details, "ZABETRAG")), .take = {}};
        d.take = check ? check->collect(o.ref, d.number, d.cents) : Collect{d.cents, ""};
        d.renote = notes && (collectedReason(details) != d.take.reason ||
                             (!d.take.reason.empty() && centsOf(collectedAmount(details)) != d.take.cents));
        o.handed += d.cents;
        o.cents += d.take.cents;
        if (d.take.reason.empty() || d.take.cents != 0)
            o.purpose += opText(&details, "ZAZWECK") + "/";
        o.documents.push_back(std::move(d));
    }
}

// The customer's first bank account (first index of Abanken).
void readBank(dbe::WorkArea& banks, Order& o) { o.hasBank = readConnection(banks, o.ref, o.payment); }

// The numbers of the orders left out, at most ten of them, for messages 2519 and 2524.
std::string numbersText(const std::vector<std::string>& numbers)
{
    std::string s;
    for (size_t i = 0; i < numbers.size() && i < kShownNumbers; ++i)
        s += (i ? ", " : "") + numbers[i];
    if (numbers.size() > kShownNumbers)
        s += " … (" + std::to_string(numbers.size()) + " Aufträge)";
    return s;
}

// The steps of one run that end the same way on every path: the tables of its own, the modal state, the
// header's lock, the wait pointer, the progress window.
class Run {
public:
    Run(const Value& browse) : browse_(browse) {}
    ~Run()
    {
        progress_.reset();
        if (modal_)
            zem::MskModal(Value(mask_), false);
        if (waiting_)
            zem::ZemDef().ZemEndWait(window_);
        if (headerLocked_)
            zem::NeUnlock(Value(ctlAlias_));
        if (auto b = XbpZemBrowse::find(browse_))
            b->refreshCurrent();
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    Value execute();

private:
    bool refuse(const std::string& why)
    {
        Tell(false).failure(kMsgFileNotWritten, why, "DTA-Datei nicht erstellt: " + why);
        return false;
    }
    bool readHeader();
    bool readOrders();
    void markOrders();
    void stampHeader();
    void showOrder(const Order& o);
    std::string customerOf(const Order& o) const;
    std::vector<std::string> leftOutNames(bool all) const;
    void tellEnd();

    Value browse_;
    Value window_;
    std::string mask_, ctlAlias_, bankAlias_;
    uint32_t headerRec_ = 0;
    bool modal_ = false, waiting_ = false, headerLocked_ = false;
    std::unique_ptr<Progress> progress_;
    std::unique_ptr<OwnArea> orderArea_, detailArea_, bankArea_;
    std::unique_ptr<OpenItemCheck> check_;  // a direct-debit set's: what the items still hold open
    dtaus::Header header_;
    std::vector<Order> orders_;
    dtaus::Totals totals_;
    std::string records_;
    std::vector<Value> leftOut_;
};

// The set, its own account and the progress window; false when the run cannot go on.
bool Run::readHeader()
{
    dbe::WorkArea* ctl = dbe::areaByAlias(ctlAlias_);
    header_.setNumber = xb::padR(fieldText(ctl, "ZSNR"), 10);
    header_.setDate = opDate(ctl, "ZSDATUM");
    header_.directDebit = xb::upperUtf8(opText(ctl, "ZSTYP")) == "L";
    header_.ownAccount = opText(ctl, "ZSKONTO");

    progress_ = std::make_unique<Progress>(mask_, window_);
    progress_->set(Progress::kFile, fs::path(ZvExpDTAFName(Value(header_.setNumber))).filename().string());
    progress_->set(Progress::kDate, xb::dtoc(xb::Date::today()));
    progress_->set(Progress::kKind, header_.directDebit ? "Lastschriften" : "Überweisungen");
    progress_->set(Progress::kAccount, xb::padL(header_.ownAccount, 10, "0"));

    ZvExpMaBank(browse_);
    dbe::WorkArea* bank = dbe::areaByAlias(bankAlias_);
    const bool found = bank && !bank->eof() && opText(bank, "KONTO") == header_.ownAccount &&
                       opText(bank, "MANDNR") == xb::trimBlanks(zem::ZemDef().getStr(zem::ZD::MAndNr));
    if (found) {
        header_.ownBankCode = opText(bank, "BLZ");
        header_.accountName = opText(bank, "KONTOBEZ");
        header_.orderer = opText(bank, "ZVKTOBEZ1");
        header_.ordererMore = opText(bank, "ZVKTOBEZ2");
        progress_->set(Progress::kBankCode, dtaus::convertText(header_.ownBankCode));
        progress_->set(Progress::kOrderer, dtaus::convertText(header_.orderer));
    }
    progress_->show();
    // Without a usable own account every record would name a wrong or blank payee's bank.
    if (!found || !dtaus::ownAccountFits(header_)) {
        Tell(false).failure(kMsgOwnAccount, "",
                            "DTA-Datei nicht erstellt: eigene Bankverbindung " + header_.ownAccount +
                                " fehlt oder ist unvollständig");
        return false;
    }
    if (header_.setDate.empty())
        return refuse("das Zahlungsset " + xb::trimBlanks(header_.setNumber) + " hat kein Datum");
    return true;
}

void Run::showOrder(const Order& o)
{
    progress_->set(Progress::kOrder, o.number);
    progress_->set(Progress::kSum, xb::trimBlanks(amountText(totals_.cents)));
    progress_->set(Progress::kCount, std::to_string(totals_.records));
    progress_->show(false);
}

// Every order of the set, locked, summed, its customer's account read and checked; the records of those
// that can be paid. False when the file total does not fit.
bool Run::readOrders()
{
    dbe::WorkArea& ord = *orderArea_->area();
    dbe::WorkArea& det = *detailArea_->area();
    dbe::WorkArea& bnk = *bankArea_->area();
    const std::string set = header_.setNumber;
    if (!seekIn(ord, "ZEAZSNR", set))
        return true;
    for (; !ord.eof() && fieldText(&ord, "ZSNR") == set; ord.skip(1)) {
        Order o;
        o.recno = ord.recNo();
        o.number = opText(&ord, "ZANR");
        o.ref = opText(&ord, "DATAREFNRK");
        // A lock that stays is kept to the end, so that the marks go only where the file says.
        o.locked = zem::NeRLock(Value(orderArea_->alias()), Value(false));
        if (o.locked) {
            sumDocuments(det, ord, o, check_.get());
            // A document whose note changes stays locked with its order until the marks are written; one
            // held elsewhere keeps the order out, as an order held elsewhere.
            for (const Document& d : o.documents)
                if (d.renote && (!det.goTo(d.recno) || !zem::NeRLock(Value(detailArea_->alias()), Value(false)))) {
                    o.locked = false;
                    break;
                }
        }
        if (o.locked) {
            o.payment.cents = o.cents;
            o.payment.purpose = o.purpose;
            o.payment.textKey = fieldText(&ord, "ZATXTSCHL");
            o.payment.document = opText(&ord, "BELNR");
            // An amount that cannot be paid needs no bank account.
            if (o.cents <= 0 || o.cents > dtaus::kMaxPaymentCents)
                o.fault = dtaus::checkPayment(o.payment);
            else
                readBank(bnk, o);
            if (o.hasBank)
                o.fault = dtaus::checkPayment(o.payment);
        }
        if (o.written()) {
            totals_.add(o.payment);
            if (totals_.cents > dtaus::kMaxFileCents || totals_.records > dtaus::kMaxRecords)
                return refuse("die Summe der Aufträge übersteigt die 13 Stellen der DTA-Datei");
            records_ += dtaus::recordC(header_, o.payment);
        } else {
            leftOut_.push_back(Value(o.number));
        }
        showOrder(o);
        orders_.push_back(std::move(o));
    }
    progress_->show();
    return true;
}

// The marks of the orders read: in the file or not; sums, purposes and accounts as the file has them.
void Run::markOrders()
{
    dbe::WorkArea& ord = *orderArea_->area();
    const xb::Date today = xb::Date::today();
    const int purposeWidth = ord.fieldPos("ZAZWECK") ? int(ord.field(ord.fieldPos("ZAZWECK")).len) : 0;
    for (const Order& o : orders_) {
        if (!o.locked || !ord.goTo(o.recno))
            continue;
        std::vector<zem::FieldValue> marks{{"ZAVERARB", Value(o.written()), true},
                                           {"ZADATUM", Value(o.written() ? today : xb::Date()), true}};
        const Value amount(double(o.cents) / 100.0), purpose(xb::padR(o.purpose, size_t(purposeWidth)));
        if (o.cents != 0) {
            marks.push_back({"ZABETRAG", amount, true});
            marks.push_back({"ZAZWECK", purpose, true});
        }
        if (o.hasBank && o.fault != dtaus::Fault::NoAccountDigits && o.fault != dtaus::Fault::AccountTooLong) {
            const Value account(dtaus::accountField(o.payment));
            marks.push_back({"ZAKONTO", account, true});
        }
        // An order whose marks are refused keeps the ones it had (reported); the others are marked.
        if (!zem::writeFields(ord, marks, "Auftrag " + o.number + " nicht als übertragen vermerkt"))
            continue;
        // What the file took of each document whose item changed, for the control lists and a reprint.
        dbe::WorkArea& det = *detailArea_->area();
        for (const Document& d : o.documents)
            // A note refused is in the event log (writeFields); the order stays marked, so that it is
            // not collected twice.
            if (d.renote && det.goTo(d.recno))
                (void)zem::writeFields(det,
                                       {{"ZAGRUND", Value(d.take.reason)},
                                        {"ZAEINZUG", Value(d.take.reason.empty() ? 0.0 : double(d.take.cents) / 100.0)}},
                                       "Vermerk zu Beleg " + d.number + " im Auftrag " + o.number);
    }
    // The documents' notes reach the disk before the orders' marks: a marked order never lacks them (a run
    // done again notes them anew).
    zem::NeCommitOrLog(Value(detailArea_->alias()), "Vermerke der Belege des Zahlungssets");
    zem::NeCommitOrLog(Value(orderArea_->alias()), "Zahlungsset nicht als verarbeitet vermerkt");
    zem::NeUnlock(Value(orderArea_->alias()));
    zem::NeUnlock(Value(detailArea_->alias()));
    // Why an order is not in the file, for whoever looks at the set's history.
    for (const Order& o : orders_) {
        if (!o.locked)
            continue;
        if (o.fault == dtaus::Fault::None && !o.hasBank)
            zem::MskDbHistorie(ctlAlias_, "A", "Fehler Kunden Bankkonto " + o.ref);
        else if (o.fault != dtaus::Fault::None && !o.leftOutByItems())
            zem::MskDbHistorie(ctlAlias_, "A",
                               "Fehler Auftrag " + o.number + " Kunde " + o.ref + ": " + dtaus::faultText(o.fault));
        // Each document the file takes less of, in the history and the event log.
        for (const Document& d : o.documents)
            if (!d.take.reason.empty()) {
                const std::string line = "Lastschrift Auftrag " + o.number + " Kunde " + o.ref + ": " + d.what();
                zem::MskDbHistorie(ctlAlias_, "A", line);
                zem::ZemWriteEp(-1, "Zahlungsset " + xb::trimBlanks(header_.setNumber) + ", " + line, kLogKind);
            }
    }
}

// The customer of the order as the clerk knows him: number and name, or his reference.
std::string Run::customerOf(const Order& o) const
{
    const CustomerLook c = lookUpCustomer(aliasIn(browse_, zem::slot::Adressen), o.ref);
    return c.found ? xb::trimBlanks(c.kunr + " " + c.name) : o.ref;
}

// The orders not in the file by their numbers; those left out for their documents alone only with all,
// then with the documents' reasons.
std::vector<std::string> Run::leftOutNames(bool all) const
{
    std::vector<std::string> out;
    for (const Order& o : orders_) {
        if (o.written())
            continue;
        if (!o.leftOutByItems()) {
            out.push_back(o.number);
            continue;
        }
        if (!all)
            continue;
        std::string why;
        for (const Document& d : o.documents)
            if (!d.take.reason.empty())
                why += (why.empty() ? "" : ", ") + ("Beleg " + d.number + " " + d.take.reason);
        out.push_back(o.number + " (" + why + ")");
    }
    return out;
}

// The end of a run that wrote its file: the orders left out for reasons of their own (2519), then the
// documents taken less or not at all because their items changed (2790, which says the file is written),
// or just that the file is written (2513).
void Run::tellEnd()
{
    if (const std::vector<std::string> names = leftOutNames(false); !names.empty())
        zem::Mess(Value(kMsgOrdersLeftOut), Value(numbersText(names)));
    std::vector<std::string> lines;
    for (const Order& o : orders_)
        if (o.locked)
            for (const Document& d : o.documents)
                if (!d.take.reason.empty())
                    lines.push_back("Auftrag " + o.number + " (" + customerOf(o) + "): " + d.what());
    if (lines.empty())
        zem::Mess(Value(kMsgFileWritten));
    else
        zem::Mess(Value(kMsgItemsChanged), Value(boxLines(lines)));
}

void Run::stampHeader()
{
    dbe::WorkArea* ctl = dbe::areaByAlias(ctlAlias_);
    if (!ctl || !ctl->goTo(headerRec_))
        return;
    if (zem::writeFields(*ctl,
                         {{"ZAANZAHL", Value(double(totals_.records)), true},
                          {"ZSBETRAG", Value(double(totals_.cents) / 100.0), true},
                          {"ZSVERARB", Value(xb::Date::today()), true},
                          {"CHECKKONTO", Value(xb::padL(std::to_string(totals_.accounts), 17, "0")), true},
                          {"CHECKBLZ", Value(xb::padL(std::to_string(totals_.bankCodes), 17, "0")), true}},
                         "Zahlungsset nicht als verarbeitet vermerkt"))
        zem::NeCommitOrLog(Value(ctlAlias_), "Zahlungsset nicht als verarbeitet vermerkt");
}

Value Run::execute()
{
    auto answer = [this](bool written) { return Value::array({Value(written), Value::array(leftOut_)}); };
    auto b = XbpZemBrowse::of(zem::Tbget(browse_));
    ctlAlias_ = aliasIn(browse_, zem::slot::ZvExpCtl);
    bankAlias_ = aliasIn(browse_, zem::slot::MaBank);
    dbe::WorkArea* ctl = dbe::areaByAlias(ctlAlias_);
    if (!b || !ctl || ctl->eof())
        return answer(true);
    window_ = b->m(zem::TB::DialogObj);
    // The mask of the browse's window (the list sets no mask name on its browse).
    mask_ = xb::trimBlanks(b->m(zem::TB::TbMAske).toStr());
    if (auto w = zem::XbpZemDialog::of(window_); mask_.empty() && w)
        mask_ = xb::trimBlanks(w->maske());
    // The header as stored now: another station may have run or reset the set since the list showed it.
    ctl->goTo(ctl->recNo());
    if (!opDate(ctl, "ZSVERARB").empty()) {
        zem::Mess(Value(kMsgProcessed));
        return answer(true);
    }
    // The header stays locked to the end: a collection waits, and then finds the set processed.
    headerRec_ = ctl->recNo();
    if (!zem::NeRLock(Value(ctlAlias_)))
        return answer(true);
    headerLocked_ = true;
    if (!opDate(ctl, "ZSVERARB").empty()) {
        zem::Mess(Value(kMsgProcessed));
        return answer(true);
    }
    zem::MskModal(Value(mask_));
    modal_ = true;
    zem::ZemDef().ZemStartWait(window_);
    waiting_ = true;

    orderArea_ = std::make_unique<OwnArea>("ZvExpAuf");
    detailArea_ = std::make_unique<OwnArea>("ZvDetAuf");
    bankArea_ = std::make_unique<OwnArea>("Abanken");
    for (const auto& [area, table, tag] : {std::tuple{orderArea_.get(), "ZvExpAuf", "ZEAZSNR"},
                                          std::tuple{detailArea_.get(), "ZvDetAuf", "ZEDZSNR"},
                                          std::tuple{bankArea_.get(), "Abanken", "ABANKREF"}})
        if (!area->area() || !focusOn(*area->area(), tag))
            return answer(refuse(std::string("die Tabelle ") + table + " kann nicht geöffnet werden"));

    if (!readHeader())
        return answer(false);
    // A direct debit takes only what its item still holds open.
    if (header_.directDebit) {
        check_ = std::make_unique<OpenItemCheck>();
        if (!check_->ready())
            return answer(refuse("die offenen Posten (Wopdeb) können nicht geöffnet werden"));
    }
    if (!readOrders())
        return answer(false);
    if (auto& hook = runHook())
        hook();
    // A file without a payment is nothing to hand to a bank: the set stays open for the orders once mended.
    if (totals_.records == 0) {
        markOrders();
        zem::ZemWriteEp(-1, "DTA-Datei des Zahlungssets " + xb::trimBlanks(header_.setNumber) +
                                " nicht erstellt: kein Auftrag kann übernommen werden",
                        kLogKind);
        zem::Mess(Value(kMsgNoPayment), Value(leftOut_.empty() ? std::string("keine") : numbersText(leftOutNames(true))));
        return answer(false);
    }

    const std::string path = ZvExpDTAFName(Value(header_.setNumber));
    const std::string bytes = dtaus::recordA(header_) + records_ + dtaus::recordE(totals_);
    if (const std::string why = writeFileChecked(path, bytes); !why.empty())
        return answer(refuse(why));
    markOrders();
    stampHeader();
    headerLocked_ = false;
    zem::NeUnlock(Value(ctlAlias_));
    zem::ZemWriteEp(-1, "DTA-Datei " + path + ": " + std::to_string(totals_.records) + " Aufträge, " +
                           xb::trimBlanks(amountText(totals_.cents)) + " EUR",
                    kLogKind);

    tellEnd();
    waiting_ = false;
    zem::ZemDef().ZemEndWait(window_);
    // The copy's save dialog belongs to the set window, which must take input again.
    progress_.reset();
    modal_ = false;
    zem::MskModal(Value(mask_), false);
    ZvExpDtaCopy(browse_);
    return answer(true);
}

}  // namespace

Value ZvExpDTACreate(const Value& browse)
{
    OXA_PROC("ZVEXPDTACREATE");
    Run run(browse);
    return run.execute();
}

std::string ZvExpDTAKonv(const Value& text) { return dtaus::convertText(text.isString() ? text.asStr() : ""); }

BankRunHook setBankRunHook(BankRunHook hook) { return std::exchange(runHook(), std::move(hook)); }

void registerBankFile()
{
    xb::registerFunction("ZvExpDTACreate", [](xb::Args a) { return ZvExpDTACreate(xb::arg(a, 0)); });
    xb::registerFunction("ZvExpDTAKonv", [](xb::Args a) { return Value(ZvExpDTAKonv(xb::arg(a, 0))); });
}

}  // namespace w32::transfers
