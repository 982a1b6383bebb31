#include "W32/documents/printdriver.h"

#include "W32/addresses/references.h"
#include "W32/documents/addressarrays.h"
#include "W32/documents/chosendoc.h"
#include "W32/documents/creditnotes.h"
#include "W32/documents/docfields.h"
#include "W32/documents/dockinds.h"
#include "W32/documents/doclocks.h"
#include "W32/documents/doctexts.h"
#include "W32/documents/doctotals.h"
#include "W32/documents/linepass.h"
#include "W32/documents/linescope.h"
#include "W32/documents/posting.h"
#include "W32/documents/profit.h"
#include "W32/documents/upcalls.h"
#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/output/formchoice.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/output/outinit.h"
#include "WFUNX/output/outputdef.h"
#include "WFUNX/output/printdialog.h"
#include "WFUNX/output/printjob.h"
#include "WFUNX/output/reportrun.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/modality.h"
#include "WFUNX/shell/codetables.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/report/job.h"
#include "platform/value/block.h"
#include "platform/value/date.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/part.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

namespace w32::documents {

namespace dbe = xb::dbe;
namespace slot = zem::slot;
using xb::arg;
using xb::Args;
using zem::OD;

namespace {

constexpr int kInvoices = 551, kCredits = 554;
// Messages of the driver.
constexpr int kPostPrinted = 1517;    // post the documents just printed?
constexpr int kPostInvoices = 2500;   // post the invoices?
constexpr int kPostCredits = 2501;    // post the credit notes?
constexpr int kNoCustomer = 2503;     // the document's customer is not in the addresses
constexpr int kPassedOver = 2812;     // the marked documents a posting passed over (each named)
constexpr const char* kFormChoice = "200";
// The numbers a posting's question names at most.
constexpr size_t kNamedInQuestion = 20;
constexpr const char* kPostingText = "Verbuchen ...";

// The kinds the driver prints, by their list's browse number.
struct DriverKind {
    int browse;
    char letter;
    int headerSlot;
    int lineBrowse;
    const char* lineMask;
    const char* listMask;
    bool marks;          // delivery notes print only the current one
    const char* footer;  // the footer text field, "" where none is printed
    const char* number;  // the field of "Beleg_Nummer", "" where it stays empty
};
constexpr DriverKind kDriverKinds[] = {
    {kInvoices, 'R', slot::Wrech, 552, "551_POSTEN", "551", true, "R_TEXTE", "RECHNUNG"},
    {520, 'L', slot::WLSCH, 521, "520_POSTEN", "520", false, "", ""},
    {524, 'B', slot::WAuftrag, 525, "524_POSTEN", "524", true, "B_TEXTE", "NUMMER"},
    {522, 'A', slot::WAngebot, 523, "522_POSTEN", "522", true, "", ""},
    {kCredits, 'G', slot::Wgut, 555, "554_POSTEN", "554", true, "R_TEXTE", "GUTSCHRIFT"},
};

const DriverKind* driverKind(int browse)
{
    for (const DriverKind& k : kDriverKinds)
        if (k.browse == browse)
            return &k;
    return nullptr;
}

bool g_preview = false;
std::function<void(int)> g_printHook;

std::string trimmed(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }

Value field(dbe::WorkArea& wa, const char* name) { return docfield::getOr(wa, name, Value("")); }

// The record lock of a header, taken unless held already; given back only when taken here.
class HeaderLock {
public:
    HeaderLock(dbe::WorkArea& wa, bool quiet = false) : wa_(wa)
    {
        held_ = wa.isLocked(wa.recNo()) || wa.fileLocked();
        taken_ = !held_ && zem::NeRLock(Value(wa.alias()), Value(!quiet));
    }
    ~HeaderLock()
    {
        if (taken_)
            zem::NeUnlock(Value(wa_.alias()));
        else if (held_)
            zem::NeCommitOrLog(Value(wa_.alias()), "Druckvermerk nicht gespeichert");
    }
    HeaderLock(const HeaderLock&) = delete;
    HeaderLock& operator=(const HeaderLock&) = delete;
    bool ok() const { return held_ || taken_; }

private:
    dbe::WorkArea& wa_;
    bool held_ = false, taken_ = false;
};

// The locks a posting holds from before its totals to its end: the posting's own lock (when the posting
// offers one) and the header's, so that nothing changes the document between its totals and its posting.
class PostingLocks {
public:
    explicit PostingLocks(dbe::WorkArea& header)
    {
        posting_ = !xb::isFunctionRegistered("WVerbLock") || xb::callFunction("WVerbLock", {}).toBool();
        if (posting_)
            header_.emplace(header);
    }
    ~PostingLocks()
    {
        header_.reset();
        if (posting_ && xb::isFunctionRegistered("WVerbUnlock"))
            xb::callFunction("WVerbUnlock", {});
    }
    PostingLocks(const PostingLocks&) = delete;
    PostingLocks& operator=(const PostingLocks&) = delete;
    bool ok() const { return posting_ && header_ && header_->ok(); }

private:
    // First made and last gone: the document's boxes wait until the posting lock is given back (no station
    // waits for this clerk's answer).
    zem::BoxesLater later_;
    bool posting_ = false;
    std::optional<HeaderLock> header_;
};

// The record of the conditions table under the key ("KZ" and the code in capitals), or false.
bool seekCondition(dbe::WorkArea* conditions, const char* prefix, const Value& code)
{
    const std::string c = xb::upperUtf8(xb::trimBlanks(code.toStr()));
    if (!conditions || c.empty())
        return false;
    return seekUnderTag(*conditions, "KENNUNG", Value(prefix + c)) && !conditions->eof();
}

// The line area of the run in its line order, bounded to one document at a time; the order and bounds
// it had come back at the end.
class LineBounds {
public:
    explicit LineBounds(dbe::WorkArea* lines) : lines_(lines)
    {
        orders_ = lines ? dbe::OrderLayer::of(*lines) : nullptr;
        if (!orders_)
            return;
        focus_ = orders_->focus();
        top_ = orders_->scope(dbe::ScopeEnd::Top);
        bottom_ = orders_->scope(dbe::ScopeEnd::Bottom);
        const int n = orders_->orderByName(kLineOrder);
        if (n > 0 && n != focus_)
            orders_->setFocus(*lines, n);
    }
    void bound(const std::string& key)
    {
        if (!orders_)
            return;
        orders_->setScope(dbe::ScopeEnd::Top, Value(key));
        orders_->setScope(dbe::ScopeEnd::Bottom, Value(key));
    }
    ~LineBounds()
    {
        if (!orders_)
            return;
        if (orders_->focus() != focus_)
            orders_->setFocus(*lines_, focus_);
        orders_->setScope(dbe::ScopeEnd::Top, top_);
        orders_->setScope(dbe::ScopeEnd::Bottom, bottom_);
    }
    LineBounds(const LineBounds&) = delete;
    LineBounds& operator=(const LineBounds&) = delete;

private:
    dbe::WorkArea* lines_;
    dbe::OrderLayer* orders_ = nullptr;
    int focus_ = 0;
    Value top_, bottom_;
};

// The structure of the header table as the print object keeps it: names, types, lengths, decimals.
void setStructure(zem::ZemOutputDef& def, dbe::WorkArea& header)
{
    std::vector<Value> names, types, lens, decs;
    for (const auto& f : header.structure()) {
        names.emplace_back(f.name);
        types.emplace_back(std::string(1, f.type));
        lens.emplace_back(double(f.len));
        decs.emplace_back(double(f.dec));
    }
    def.set(OD::Fields, Value::array(std::move(names)));
    def.set(OD::Type, Value::array(std::move(types)));
    def.set(OD::Len, Value::array(std::move(lens)));
    def.set(OD::Dec, Value::array(std::move(decs)));
}

Value element(const Value& array, size_t n) { return array.isArray() && array.arrayLen() >= n ? array[n - 1] : Value(""); }

xb::Date plusDays(const Value& date, double days)
{
    if (!date.isDate() || date.asDate().empty())
        return xb::Date();
    return xb::Date(date.asDate().jd + int32_t(days));
}

// One run of the driver.
class Run {
public:
    Run(const DriverKind& kind, bool posting) : kind_(kind), posting_(posting) {}

    // The arguments of WpRechControll; only: the documents a posting after a print takes (their record
    // numbers), in place of the list's marks.
    void run(const Value& profile, bool designer, const Value& projectFile, const Value& text, const Value& window,
             const std::vector<double>* only);

    // The records printed in this run (a label form counts none: it is no document).
    const std::vector<double>& printed() const { return printed_; }
    // The marked (or printed) documents a posting run passed over without a box: they left the list
    // (posted or deleted at another station), each named.
    const std::vector<std::string>& passedOver() const { return passedOver_; }

private:
    bool startDocument(dbe::WorkArea& header);
    bool printDocument(dbe::WorkArea& header, const Value& profile, bool designer, const Value& projectFile,
                       const Value& text);
    void postDocument(dbe::WorkArea& header);
    void declareVariables(int job, dbe::WorkArea& header);
    void declareLineFields(int job);
    bool escPressed();
    dbe::WorkArea* bankArea();

    const DriverKind& kind_;
    bool posting_;
    TotalsRun totals_;
    std::string headerAlias_, lineAlias_, addressAlias_, conditionsAlias_;
    dbe::WorkArea* lines_ = nullptr;
    dbe::WorkArea* addresses_ = nullptr;
    dbe::WorkArea* conditions_ = nullptr;
    Value listBrowse_, lineBrowse_, lineWindow_, listWindow_;
    std::vector<double> marks_;
    bool marked_ = false;
    bool firstDocument_ = true;
    // Where the first document of the run went as a PDF: the next ones are written there unasked.
    std::string pdfFolder_;
    std::string shipping_, delivery_;
    Value savedFooter_;
    std::vector<double> printed_;
    std::vector<std::string> passedOver_;
    void passOver(dbe::WorkArea& header);
    // Read for every document printed, opened once a run.
    std::string banksAlias_;
    bool banksTried_ = false;
    zem::CountryNames countries_;
};

dbe::WorkArea* Run::bankArea()
{
    if (!banksTried_) {
        banksTried_ = true;
        const int selected = dbe::Select();
        if (zem::NeUse(Value("Abanken")))
            banksAlias_ = dbe::Alias();
        dbe::DbSelectArea(selected);
    }
    return banksAlias_.empty() ? nullptr : dbe::areaByAlias(banksAlias_);
}

bool Run::escPressed()
{
    // Every event waiting now is handled, so that an Esc behind repaints or timers stops the run at the
    // next document, not some documents later; bounded, so that a flood of events cannot hold the run.
    constexpr int kMostAtOnce = 64;
    for (int i = 0; i < kMostAtOnce; ++i) {
        Value mp1, mp2;
        xb::ObjectRef obj;
        const int event = xb::xbp::appEvent(mp1, mp2, obj, 0.0001);
        if (event == 0)
            break;
        if (event == xb::xbe::P_Keyboard && mp1.isNumeric() && mp1.asNum() == xb::xbe::K_ESC)
            return true;
        zem::ZemDispatchEvent(xb::xbp::AppEventRec{event, mp1, mp2, obj});
    }
    return false;
}

void Run::run(const Value& profile, bool designer, const Value& projectFile, const Value& text, const Value& window,
              const std::vector<double>* only)
{
    zem::MskModal(Value(kFormChoice), true);
    const int selected = dbe::Select();
    const bool opened = zem::NeUse(Value("AKondVor"), Value(), Value("D"));
    if (opened)
        conditionsAlias_ = dbe::Alias();
    dbe::DbSelectArea(selected);
    const Value nr(double(kind_.browse));
    headerAlias_ = trimmed(zem::MskAliasget(nr, Value(kind_.headerSlot)));
    lineAlias_ = trimmed(zem::MskAliasget(nr, Value(slot::WPosten)));
    addressAlias_ = trimmed(zem::MskAliasget(nr, Value(slot::Adressen)));
    listBrowse_ = zem::Tbget(nr);
    lineBrowse_ = zem::Tbget(Value(double(kind_.lineBrowse)));
    lineWindow_ = zem::MskGet(Value(kind_.lineMask));
    listWindow_ = zem::MskGet(Value(kind_.listMask));
    if (only) {
        marks_ = *only;
    } else if (auto b = zem::XbpZemBrowse::of(listBrowse_); b && kind_.marks) {
        const Value& list = b->m(zem::TB::MArkArrTb);
        if (list.isArray())
            for (const Value& v : list.asArray().items)
                marks_.push_back(v.toNum());
    }
    dbe::WorkArea* header = headerAlias_.empty() ? nullptr : dbe::areaByAlias(headerAlias_);
    lines_ = lineAlias_.empty() ? nullptr : dbe::areaByAlias(lineAlias_);
    addresses_ = addressAlias_.empty() ? nullptr : dbe::areaByAlias(addressAlias_);
    conditions_ = conditionsAlias_.empty() ? nullptr : dbe::areaByAlias(conditionsAlias_);
    uint32_t returnRecord = header ? header->recNo() : 0;
    const uint32_t lineRecord = lines_ ? lines_->recNo() : 0;

    marked_ = !marks_.empty() || only;
    if (!opened) {
        zem::NeUseError();
    } else if (header && lines_ && addresses_ && (marked_ || onChosenDocument(kind_.browse, *header))) {
        // Unmarked, the run is for the document the clerk chose, which the header stands on now.
        LineBounds bounds(lines_);
        if (marked_)
            header->goTop();
        else
            returnRecord = header->recNo();
        // The posting's tables stay open from one document to the next. Each posting flushes where its
        // order needs (after its mark, before its header goes); what it writes after that (the header's
        // deletion, its log row done) reaches the disk with the next document's mark or at the run's end:
        // lost at a power failure, the header comes back marked and recovery completes its posting.
        std::optional<PostingRun> postingRun;
        std::optional<dbe::SyncBatch> batch;
        if (posting_) {
            postingRun.emplace();
            batch.emplace();
        }
        // A marked run is over once every mark was met.
        while (!header->eof() && !(marked_ && marks_.empty())) {
            totals_.totals().resetForDocument();
            if (escPressed())
                break;
            if (marked_) {
                const double rec = header->recNo();
                auto at = std::find(marks_.begin(), marks_.end(), rec);
                if (at == marks_.end()) {
                    header->skip(1);
                    continue;
                }
                marks_.erase(at);
            }
            std::optional<PostingLocks> locks;
            if (posting_)
                locks.emplace(*header);
            // Posted or deleted at another station since it was chosen: nothing else takes its place.
            const bool gone = header->deleted();
            if (gone && !marked_)
                zem::Mess(Value(zem::msg::ChosenGone), Value(documentNaming(*kindOfBrowse(kind_.browse), *header)));
            if (gone || (locks && !locks->ok()) || !startDocument(*header)) {
                if (!marked_)
                    break;
                if (posting_ && gone)
                    passOver(*header);
                header->skip(1);
                continue;
            }
            bounds.bound(WposAcess(nr));
            WposCheckAcess(lineWindow_, lineBrowse_, nr, Value(lineAlias_), Value(false));
            WpfRech(Value(std::string(1, kind_.letter)), Value(lineAlias_), Value(headerAlias_), Value(), nr);
            bool stop = false;
            if (posting_) {
                const uint32_t rec = header->recNo();
                postDocument(*header);
                header->goTo(rec);
                stop = !marked_;
            } else {
                const uint32_t rec = header->recNo();
                stop = !printDocument(*header, profile, designer, projectFile, text) || designer || !marked_;
                header->goTo(rec);
                returnRecord = rec;
                lines_->goTo(lineRecord);
            }
            zem::GenFSprache(Value(""));
            if (stop)
                break;
            header->skip(1);
        }
        // Marks the walk never met because their documents left the list (posted or deleted elsewhere);
        // those Esc left behind are still there.
        if (posting_)
            for (double rec : marks_)
                if (header->goTo(uint32_t(rec)) && !listShows(kind_.browse, uint32_t(rec)))
                    passOver(*header);
    }

    // The end of the run.
    zem::MskModal(Value(kFormChoice), false);
    if (!posting_ && marked_ && !only)
        if (auto w = xb::xbp::partFromValue(window))
            w->callSlot("close", Value(), Value());
    if (header) {
        header->goTo(returnRecord);
        if (header->eof())
            header->goTop();
        WposCheckAcess(lineWindow_, lineBrowse_, nr, Value(lineAlias_), Value(true));
    }
    if (auto b = zem::XbpZemBrowse::of(listBrowse_))
        b->refreshAll();
    if (!conditionsAlias_.empty())
        zem::NeUse(Value(), Value(conditionsAlias_));
    if (!banksAlias_.empty())
        zem::NeUse(Value(), Value(banksAlias_));
    zem::GenFSprache(Value(""));
}

// Steps of every document before its totals: customer, terms, condition texts, discount dates and
// addresses. False when the document is passed over.
bool Run::startDocument(dbe::WorkArea& header)
{
    // Posted meanwhile (at another station, or by the completion of a posting that died): passed over.
    if (header.deleted())
        return false;
    if (isBeingPosted(headerAlias_)) {
        zem::Mess(Value(kBeingPosted));
        return false;
    }
    const std::string customer = refs::fieldText(header, "DATAREFNRK");
    if (xb::trimBlanks(customer).empty() || !seekUnderTag(*addresses_, "ADRDREF", Value(customer)) ||
        addresses_->eof()) {
        zem::Mess(Value(kNoCustomer));
        return false;
    }
    DocTotals& t = totals_.totals();
    savedFooter_ = *kind_.footer ? field(header, kind_.footer) : Value();
    {
        HeaderLock lock(header);
        if (lock.ok() && seekCondition(conditions_, "KZ", field(header, "ZKONDITION"))) {
            for (const auto& [to, from] : {std::pair{"VALTAGE", "VALTAGE"}, {"SKTO1PCT", "SKTO1PCT"},
                                           {"SKTO1TAGE", "SKTO1TAGE"}, {"SKTO2PCT", "SKTO2PCT"},
                                           {"SKTO2TAGE", "SKTO2TAGE"}, {"ZLGTAGE", "ZLGTAGE"}})
                if (header.fieldPos(to) && conditions_->fieldPos(from))
                    docfield::put(header, to, docfield::get(*conditions_, from));
            WuKondTxt(Value(headerAlias_), Value(conditionsAlias_), Value(std::string(1, kind_.letter)));
        }
        // A credit note whose terms stay would print a cash discount: it is passed over.
        if (lock.ok() && kind_.letter == 'G' && !dropCashDiscountTerms(header))
            return false;
    }
    // A document whose condition is empty or unknown prints no text of an earlier one.
    delivery_.clear();
    shipping_.clear();
    if (seekCondition(conditions_, "KL", field(header, "LKONDITION")))
        delivery_ = refs::fieldText(*conditions_, "BEZEICH");
    if (seekCondition(conditions_, "KV", field(header, "VKONDITION")))
        shipping_ = refs::fieldText(*conditions_, "BEZEICH");

    const Value date = field(header, "DATUM");
    const double monthDay = field(header, "SKTO1FMON").toNum();
    t.set("V_skontoDatum",
          Value(monthDay != 0 ? plusDays(date, GetFMonTage(date, Value(monthDay)))
                              : plusDays(date, field(header, "SKTO1TAGE").toNum())));
    t.set("V_2skontoDatum", Value(plusDays(date, field(header, "SKTO2TAGE").toNum())));
    const Value nr(double(kind_.browse));
    if (kind_.letter == 'L') {
        t.set("V_Adr", WuDivAdrArr(Value(addressAlias_)));
        t.set("V_Ladr", WRechSKun(Value(headerAlias_), Value("L"), nr));
    } else {
        t.set("V_Adr", WRechSKun(Value(headerAlias_), Value("R"), nr));
        t.set("V_Ladr", WRechSKun(Value(headerAlias_), Value("L"), nr));
    }
    // The address tables stand on the customer again for what the print reads of him.
    seekUnderTag(*addresses_, "ADRDREF", Value(customer));
    return true;
}

void Run::passOver(dbe::WorkArea& header)
{
    if (const DocKind* kind = kindOfBrowse(kind_.browse))
        passedOver_.push_back(documentNaming(*kind, header));
}

void Run::postDocument(dbe::WorkArea& header)
{
    {
        HeaderLock lock(header);
        if (lock.ok()) {
            const Value adr = totals_.totals().get("V_Adr");
            for (const auto& [name, n] : {std::pair{"ANREDE", 1}, {"TITEL", 12}, {"NAME", 3}, {"VORNAME", 2},
                                          {"ZUSATZ", 4}, {"ZUSATZII", 5}, {"ZUSATZIII", 10}, {"ZUSATZIV", 11},
                                          {"STRASSE", 6}, {"PLZ", 7}, {"ORT", 8}, {"LAND", 9}})
                if (header.fieldPos(name))
                    docfield::put(header, name, element(adr, size_t(n)));
        }
    }
    Value args[] = {Value(double(kind_.browse)), listWindow_};
    xb::callIfRegistered("WRechVerb", Args(args));
}

void Run::declareVariables(int job, dbe::WorkArea& header)
{
    using zem::DefLLVar;
    DocTotals& t = totals_.totals();
    for (const auto& [name, total] :
         {std::pair{"Summe_MwSt_1", "V_Sumw1"}, {"Summe_MwSt_2", "V_Sumw2"}, {"Summe_Porto_MwSt_1", "V_sumwp1"},
          {"Summe_Porto_MwSt_2", "V_sumwp2"}, {"Summe_Netto_MwSt_0", "V_Summ0"}, {"Summe_Netto_MwSt_1", "V_Summ1"},
          {"Summe_Netto_MwSt_2", "V_Summ2"}, {"Summe_Netto", "V_Summe"}, {"Summe_Brutto", "V_summeB"},
          {"RechnungsMwSt", "V_DMwSt"}, {"Skontobetrag", "V_SkontoBetrag"}, {"SkontoMwst", "V_SkontoMwst"},
          {"SkontoDatum", "V_skontoDatum"}, {"Summe_Brutto_ohne_skonto", "V_BetragOSkonto"},
          {"Skontobetrag_2", "V_2SkontoBetrag"}, {"SkontoDatum_2", "V_2skontoDatum"},
          {"Summe_Brutto_ohne_skonto_2", "V_2BetragOSkonto"}})
        DefLLVar(job, name, t.get(total));
    // The address variables: element numbers of the invoice and the delivery address.
    const Value adr = t.get("V_Adr"), ladr = t.get("V_Ladr");
    for (const auto& [name, n] : {std::pair{"Anrede", 1}, {"Vorname", 2}, {"Name", 3}, {"Zusatz", 4},
                                  {"ZusatzII", 5}, {"ZusatzIII", 10}, {"ZusatzIV", 11}, {"Titel", 12},
                                  {"Strasse", 6}, {"plz", 7}, {"Ort", 8}, {"Land", 9}})
        DefLLVar(job, name, element(adr, size_t(n)));
    zem::DefLLCountry(job, "Land_Bezeichnung", element(adr, 9).toStr(), &countries_);
    for (const auto& [name, n] : {std::pair{"Lief_Anrede", 1}, {"Lief_Vorname", 2}, {"Lief_Name", 3},
                                  {"Lief_Zusatz", 4}, {"Lief_ZusatzII", 5}, {"Lief_Strasse", 6}, {"Lief_plz", 7},
                                  {"Lief_Ort", 8}, {"Lief_ZusatzIII", 10}, {"Lief_ZusatzIV", 11},
                                  {"Lief_Titel", 12}, {"Lief_Land", 9}})
        DefLLVar(job, name, element(ladr, size_t(n)));
    zem::DefLLCountry(job, "Lief_Land_Bezeichnung", element(ladr, 9).toStr(), &countries_);
    DefLLVar(job, "Versandart_Text", Value(shipping_));
    DefLLVar(job, "Lieferkondition_Text", Value(delivery_));
    DefLLVar(job, "USTDIDNR", Value(refs::fieldText(*addresses_, "USTIDNR")));
    DefLLVar(job, "RGZusatz", field(*addresses_, "RGZUSATZ"));
    DefLLVar(job, "RGLager", field(header, "DLAGER"));
    DefLLVar(job, "Beleg_Nummer", Value(""));
    DefLLVar(job, "Kundenkonto", field(*addresses_, "DEBKONTO"));

    // The customer's first bank account, from the client's table the run opened.
    Value konto(""), blz(""), bank("");
    if (dbe::WorkArea* banks = bankArea();
        banks && seekUnderTag(*banks, "ABANKREF", field(header, "DATAREFNRK")) && !banks->eof()) {
        konto = field(*banks, "KONTO");
        blz = field(*banks, "BLZ");
        bank = field(*banks, "BANK");
    }
    DefLLVar(job, "Kunden_konto", konto);
    DefLLVar(job, "Kunden_blz", blz);
    DefLLVar(job, "Kunden_bank", bank);

    if (*kind_.footer)
        DefLLVar(job, "FussText", field(header, kind_.footer));
    if (kind_.letter == 'G')
        DefLLVar(job, "Zur_Rechnung", field(header, "ZUR_RECH"));
    if (*kind_.number)
        DefLLVar(job, "Beleg_Nummer", field(header, kind_.number));
    // The rates of the two VAT rows; RechnungsMwSt is the first line's rate, which on a document of both
    // rates is not that of rate 1.
    dbe::WorkArea* params = parameterRecord();
    DefLLVar(job, "MwSt_Satz_1", params ? docfield::getOr(*params, "MWST_1", Value(0.0)) : Value(0.0));
    DefLLVar(job, "MwSt_Satz_2", params ? docfield::getOr(*params, "MWST_2", Value(0.0)) : Value(0.0));
}

// The line fields for the designer: from the document's first line, the rest with sample values; the
// lines' own values come with the line pass.
void Run::declareLineFields(int job)
{
    using zem::DefLLField;
    lines_->goTop();
    const bool any = !lines_->eof();
    const auto line = [&](const char* name, const Value& empty) {
        return any ? docfield::getOr(*lines_, name, empty) : empty;
    };
    DefLLField(job, "Artikel", line("ARTNR", Value("")));
    DefLLField(job, "Artikel_Bezeichnung", line("TEXT", Value("")));
    for (int n = 1; n <= 4; ++n)
        DefLLField(job, "Artikel_Bez_Zeile_" + std::to_string(n), Value(std::to_string(n)));
    DefLLField(job, "Artikel_Menge", line("MENGE", Value(0.0)));
    DefLLField(job, "Artikel_Einheit", line("EINHEIT", Value("")));
    DefLLField(job, "Artikel_VK", line("VK", Value(0.0)));
    DefLLField(job, "Artikel_Rabatt", line("RABATT", Value(0.0)));
    DefLLField(job, "Artikel_Gesamt", line("GESAMT", Value(0.0)));
    DefLLField(job, "Artikel_Position", Value(1.0));
    DefLLField(job, "Artikel_Rohgewinn", Value(1234.0));
    DefLLField(job, "Artikel_VK_BRUTTO", line("VK", Value(0.0)));
    DefLLField(job, "Artikel_MWST", line("MWST", Value(0.0)));
    DefLLField(job, "Artikel_ISBN", Value("123456789"));
    DefLLField(job, "Artikel_Zw_Summe", Value(0.0));
    DefLLField(job, "Artikel_Nur_Text", Value(true));
    DefLLField(job, "Porto", totals_.totals().get("V_porto"));
    DefLLField(job, "Warenwert", totals_.totals().get("V_Warenwert"));
}

// Prints the document the header stands on; false when the run is to stop (the print dialog of the first
// document was left without a print).
bool Run::printDocument(dbe::WorkArea& header, const Value& profile, bool designer, const Value& projectFile,
                        const Value& text)
{
    const uint32_t rec = header.recNo();
    auto def = zem::ZemOutputDef::create();
    def->set(OD::Designer, Value(designer));
    def->set(OD::text, text);
    def->set(OD::JobFile, projectFile);
    def->set(OD::Profil, profile);
    def->set(OD::Alias, Value(headerAlias_));
    def->set(OD::Vorschau, Value(g_preview));
    def->set(OD::Einzel, Value(true));
    def->set(OD::Gotop, Value(false));
    def->set(OD::Dialog, Value(false));
    def->set(OD::MainTbnr, Value(double(kind_.browse)));
    def->set(OD::NoDisp, Value(true));
    def->set(OD::SprachCode, field(*addresses_, "SPRACHE"));
    def->set(OD::ViaEmailAdr, field(*addresses_, "EMAIL"));
    def->set(OD::ViaEmailBetreff, Value(trimmed(field(header, "IBESTELL"))));
    setStructure(*def, header);

    const Value job = zem::PrLLOutinit(def);
    const int j = int(job.toNum());
    {
        zem::InAlias in(headerAlias_);
        zem::DefLLData(j, false, def->get(OD::Fields), def->get(OD::Type));
    }
    declareVariables(j, header);
    declareLineFields(j);
    const bool dialog = firstDocument_;
    def->set(OD::Dialog, Value(dialog));
    def->set(OD::DbHistorie, Value(true));
    const bool label = trimmed(def->get(OD::JobArt)) == "E";
    if (label) {
        // A label a parcel, on paper and in a file alike (copies would multiply only a printer's sheets).
        def->set(OD::EtikettCount, Value(std::max(1.0, field(header, "PAKETE").toNum())));
    } else {
        const char letter = kind_.letter;
        const std::string lines = lineAlias_, headerAlias = headerAlias_;
        const int browse = kind_.browse;
        def->set(OD::IBlock, Value(xb::makeBlock(
                                 [letter, lines, headerAlias, browse](Args a) {
                                     return Value(WpfRech(Value(std::string(1, letter)), Value(lines),
                                                          Value(headerAlias), arg(a, 0), Value(double(browse))));
                                 },
                                 "{|nJob| WpfRech(cArt, cPAlias, cAlias, nJob, nTbnr)}")));
    }
    def->set(OD::Block, Value(xb::makeBlock([](Args) { return Value(true); }, "{|| L_rec := RecNo(), .T.}")));
    header.goTo(rec);
    if (!dialog && !pdfFolder_.empty()) {
        // One file a document, named by its number, beside the first: a marked run of a hundred invoices
        // asks for one file name, not a hundred.
        const DocKind* k = kindOfBrowse(kind_.browse);
        std::string name = k ? k->name : "Beleg";
        if (k && *k->numberField)
            name += "_" + trimmed(field(header, k->numberField));
        def->set(OD::Viapdfpfad, Value(pdfFolder_));
        xb::report::setExportParameter(j, "Export.Path", pdfFolder_);
        xb::report::setExportParameter(j, "Export.File", zem::PrPlainExportName(name) + ".pdf");
        xb::report::setExportParameter(j, "Export.Quiet", "1");
    }
    if (g_printHook)
        g_printHook(j);
    const int status = zem::PrLLOutStd(def);
    if (dialog) {
        const std::string written = xb::report::exportParameter(j, "Export.Written");
        if (!written.empty())
            pdfFolder_ = std::filesystem::path(written).parent_path().string();
    }
    zem::PrLLClose(job);
    g_preview = def->get(OD::Vorschau).toBool();
    firstDocument_ = false;
    const bool printed = def->get(OD::printed).toBool();
    if (printed && !label)
        printed_.push_back(double(rec));

    header.goTo(rec);
    HeaderLock lock(header);
    if (lock.ok()) {
        if (*kind_.footer)
            docfield::put(header, kind_.footer, savedFooter_);
        // Only a document that was printed gets a print date.
        if (printed && header.fieldPos("DRUCKDATUM"))
            docfield::put(header, "DRUCKDATUM", Value(xb::Date::today()));
    }
    return !(dialog && status != 0 && !printed && !designer);
}

// The documents a posting is for as its question names them: "die Rechnung 540002" (the one the clerk
// chose, the header on it), "die markierte Rechnung 540002", "jede der 3 markierten Rechnungen 540002,
// 540005 und 540007" (only: "gedruckten" in place of "markierten"); those of them still in the list.
// Nothing when there is none (the clerk told why).
std::optional<std::string> postingNaming(int browse, const std::vector<double>* only)
{
    const DriverKind& kind = *driverKind(browse);
    const std::string kindName = kindOfBrowse(browse)->name;
    const Value nr{double(browse)};
    dbe::WorkArea* header = dbe::areaByAlias(trimmed(zem::MskAliasget(nr, Value(kind.headerSlot))));
    if (!header)
        return std::nullopt;
    std::vector<double> marks;
    if (only) {
        marks = *only;
    } else if (auto b = zem::XbpZemBrowse::of(zem::Tbget(nr))) {
        const Value& list = b->m(zem::TB::MArkArrTb);
        if (list.isArray())
            for (const Value& v : list.asArray().items)
                marks.push_back(v.toNum());
    }
    if (marks.empty()) {
        if (!onChosenDocument(browse, *header))
            return std::nullopt;
        return "die " + kindName + " " + trimmed(field(*header, kind.number));
    }
    const uint32_t here = header->recNo();
    std::vector<std::string> numbers, gone;
    for (double rec : marks) {
        header->goTo(uint32_t(rec));
        if (listShows(browse, uint32_t(rec)))
            numbers.push_back(trimmed(field(*header, kind.number)));
        else
            gone.push_back(documentNaming(*kindOfBrowse(browse), *header));
    }
    header->goTo(here);
    if (numbers.empty()) {
        zem::Mess(Value(kPassedOver), Value(zem::boxLines(gone, kNamedInQuestion)));
        return std::nullopt;
    }
    const std::string which = only ? "gedruckte" : "markierte";
    if (numbers.size() == 1)
        return "die " + which + " " + kindName + " " + numbers[0];
    std::sort(numbers.begin(), numbers.end());
    std::string list;
    const size_t shown = std::min(numbers.size(), kNamedInQuestion);
    for (size_t i = 0; i < shown; ++i)
        list += (i == 0 ? "" : i + 1 == numbers.size() ? " und " : ", ") + numbers[i];
    if (shown < numbers.size())
        list += " … (" + std::to_string(numbers.size() - shown) + " weitere)";
    return "jede der " + std::to_string(numbers.size()) + " " + which + "n " + kindName + "en " + list;
}

// Asks the question of a posting and posts the marked or current documents (only: those printed); the
// marked ones it passed over are named at the end.
void postingRun(int browse, const std::vector<double>* only)
{
    const std::optional<std::string> naming = postingNaming(browse, only);
    if (!naming || !zem::Mess_Jn(Value(browse == kCredits ? kPostCredits : kPostInvoices), false, Value(*naming)))
        return;
    // The direct debits of the run go into the payment sets with their tables opened once.
    upcalls::directDebitRun(true);
    Run run(*driverKind(browse), true);
    run.run(Value(), false, Value(""), Value(kPostingText), Value(), only);
    upcalls::directDebitRun(false);
    if (!run.passedOver().empty())
        zem::Mess(Value(kPassedOver), Value(zem::boxLines(run.passedOver(), kNamedInQuestion)));
}

}  // namespace

bool documentPreview() { return g_preview; }
void setDocumentPreview(bool on) { g_preview = on; }
void setDocumentPrintHook(std::function<void(int job)> hook) { g_printHook = std::move(hook); }

void WpRechControll(const Value& profile, const Value& designer, const Value& projectFile, const Value& text,
                    const Value& window, const Value& browseNr, const Value& postingOnly)
{
    OXA_PROC("WPRECHCONTROLL");
    const bool posting = postingOnly.isLogical() && postingOnly.toBool();
    if (designer.isNumeric() && !posting)
        return;
    const DriverKind* kind = driverKind(intArg(browseNr, 0));
    if (!kind)
        return;
    Run run(*kind, posting);
    run.run(profile, !posting && designer.isLogical() && designer.toBool(), projectFile, text, window, nullptr);
    if (!posting && (kind->browse == kInvoices || kind->browse == kCredits) && !run.printed().empty() &&
        xb::isFunctionRegistered("WRechVerb") && zem::Mess_Jn(Value(kPostPrinted)))
        postingRun(kind->browse, &run.printed());
}

void WRechVerbM()
{
    OXA_PROC("WRECHVERBM");
    postingRun(kInvoices, nullptr);
}

void WGutVerbM()
{
    OXA_PROC("WGUTVERBM");
    postingRun(kCredits, nullptr);
}

namespace {

// The form choice of a list's profile, whose chosen form runs the driver over the list.
void chooseForm(int browse)
{
    const std::string key = std::to_string(browse);
    const Value block(xb::makeBlock(
        [browse](Args a) {
            WpRechControll(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), Value(double(browse)));
            return Value();
        },
        "{|p, d, f, t, o| WpRechControll(p, d, f, t, o, " + key + ")}"));
    zem::PrChooseFormular(Value(key), block, Value(key));
}

}  // namespace

void WpRech()
{
    OXA_PROC("WPRECH");
    chooseForm(kInvoices);
}

void Wpgut()
{
    OXA_PROC("WPGUT");
    chooseForm(kCredits);
}

void registerPrintDriver()
{
    xb::registerFunction("WpRech", [](Args) {
        WpRech();
        return Value();
    });
    xb::registerFunction("Wpgut", [](Args) {
        Wpgut();
        return Value();
    });
    // The delivery-note lists pass an eighth argument, which means nothing here.
    xb::registerFunction("WpRechControll", [](Args a) {
        WpRechControll(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6));
        return Value();
    });
    xb::registerFunction("WRechVerbM", [](Args) {
        WRechVerbM();
        return Value();
    });
    xb::registerFunction("WGutVerbM", [](Args) {
        WGutVerbM();
        return Value();
    });
}

}  // namespace w32::documents
