#include "W32/subscriptions/importframe.h"

#include "W32/addresses/customernumbers.h"
#include "W32/subscriptions/protocol.h"
#include "W32/subscriptions/tables.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/dictionary/reorg.h"
#include "WFUNX/dictionary/tablerun.h"
#include "WFUNX/dictionary/workfiles.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/helpinfo.h"
#include "WFUNX/shell/datarefhold.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/tableopen.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/fileswap.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"
#include "platform/value/collation.h"
#include "platform/value/object.h"
#include "platform/xbp/modal.h"
#include "platform/xbp/part.h"
#include "platform/value/text.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <set>

#include <unistd.h>

namespace w32::subscriptions {

namespace dbe = xb::dbe;
using xb::Value;

namespace {

constexpr const char* kTempOrder = "temp";
constexpr int kIdentityBlock = 64;   // identities drawn at once for the rows' appends
constexpr int kRowsPerFlush = 500;   // rows whose writes reach the disk together

std::string upperTrim(const std::string& s) { return xb::upperUtf8(xb::trimBlanks(s)); }

// The numeric value of a text as its digits without leading zeros: its leading number after blanks, "0"
// when it has none («00123» and «123» agree, texts without a number all agree).
std::string numericValue(const std::string& s)
{
    size_t i = s.find_first_not_of(' ');
    std::string digits;
    for (; i != std::string::npos && i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        if (!digits.empty() || s[i] != '0')
            digits += s[i];
    return digits.empty() ? "0" : digits;
}

long customerNumber(const std::string& kunr)
{
    const std::string v = numericValue(kunr);
    return v.size() > 9 ? -1 : std::stol(v);
}

// A per-user, per-run name for the temporary index: two imports at once never share it.
std::string tempIndexName()
{
    static int runs = 0;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return "VT" + xb::trimBlanks(zem::ZemDef().getStr(zem::ZD::UserNr)) + "_" + std::to_string(getpid()) + "_" +
           std::to_string(++runs) + "_" + std::to_string(now % 100000);
}

// A customer group's range as the run uses it.
struct Range {
    uint32_t record = 0;
    std::string group;  // Gruppe of the record, as stored (trimmed)
    long from = 0, to = 0;
    std::deque<long> free;
};

class ImportRunner {
public:
    ImportRunner(const ImportDef& def, const ImportSettings& s, ImportCounts& counts)
        : def_(def), s_(s), counts_(counts)
    {
    }
    bool run();

private:
    const ImportDef& def_;
    const ImportSettings& s_;
    ImportCounts& counts_;
    RunTable kdgrp_, adr_, abo_, action_;
    std::vector<Range> ranges_;
    std::vector<size_t> rangeOf_;  // per list
    std::unique_ptr<RunProtocol> protocol_;
    std::string articleRef_;
    uint32_t actionRecord_ = 0;
    std::vector<std::string> keysRead_;
    std::map<std::string, int> linesOfKey_;  // of the list being read: each key's first line
    // Records appended after the temporary order was built: by this run (in the order) or by another
    // workstation (not in it), whose list numbers are read under the group lock before a number is drawn.
    uint32_t builtUpTo_ = 0, scannedUpTo_ = 0;
    // Records of other workstations without a customer number yet: their writer has appended them and
    // not yet written the fields.
    std::vector<uint32_t> unsettled_;
    std::set<uint32_t> own_;
    std::multimap<std::string, uint32_t> foreignKeys_;
    // Addresses by the numeric value of a list number of digits only: «00300» is the holder «300» of a
    // list that lost its leading zeros, not a new one.
    std::multimap<std::string, uint32_t> byNumber_;
    void noteNumber(const std::string& listNumber, uint32_t rec)
    {
        const std::string t = xb::trimBlanks(listNumber);
        if (!t.empty() && t.find_first_not_of("0123456789") == std::string::npos)
            byNumber_.emplace(numericValue(t), rec);
    }
    // The first of the records that is the row's (moved to it), 0 when none.
    uint32_t firstOwn(const std::multimap<std::string, uint32_t>& records, const std::string& key, const Range& range)
    {
        for (auto [it, end] = records.equal_range(key); it != end; ++it)
            if (adr_->goTo(it->second) && !adr_->deleted() && belongs(range))
                return it->second;
        return 0;
    }
    uint32_t sameNumber(const std::string& key, const Range& range)
    {
        if (key.find_first_not_of("0123456789") != std::string::npos)
            return 0;
        return firstOwn(byNumber_, numericValue(key), range);
    }
    // Whether the address may be the row's: with withinGroup only in the list's range or group.
    bool belongs(const Range& range)
    {
        if (!def_.withinGroup)
            return true;
        const long kunr = customerNumber(text(*adr_, "KUNR"));
        return (kunr >= range.from && kunr <= range.to) || upperTrim(text(*adr_, "KGRUPPE")) == upperTrim(range.group);
    }
    // A new address of the run, for the duplicate pass.
    struct NewAddress {
        uint32_t record;
        std::string ref, kunr;
    };
    std::vector<NewAddress> newAddresses_;
    int tempOrder_ = 0;
    std::unique_ptr<addresses::CustomerNumbers> numbers_;
    int addresses_ = 0;
    // The test build stops here at the step OXA_CRASH_AT names ("import-address-2", "import-appended-1").
    static void crashAt(const char* step, int n) { dbe::crashPoint((std::string(step) + "-" + std::to_string(n)).c_str()); }

    void status(const std::string& text)
    {
        if (s_.progress.isObject())
            zem::ZemDispDetails(Value(text), s_.progress);
    }
    void line(const std::string& text) { protocol_->line(text); }
    void refuse(const ImportList& list, int lineNo, const std::string& why)
    {
        ++counts_.refused;
        line("Zeile " + std::to_string(lineNo) + " " + list.name + " nicht übernommen: " + why);
    }
    bool findGroups();
    void findFreeNumbers();
    void appendAction();
    bool buildKeyOrder();
    void importList(size_t index);
    void importRow(const ImportList& list, Range& range, const ImportRow& row);
    bool lookup(const std::string& key, const Range& range, bool& sameHolder);
    long drawNumber(Range& range);
    uint32_t foreignRecord(const std::string& key, const Range& range);
    // Reads another writer's record: false when it is gone; one still being created goes to unsettled_.
    bool settled(uint32_t rec);
    FieldList addressFields(const ImportList& list, const ImportRow& row, int lineNo, bool isNew);
    void checkSubscription();
    void listMissing(std::vector<std::string>& missing);
    void writeAction(const std::vector<std::string>& missing);
    void deleteOrphans();
    void findDuplicates(std::vector<std::string>& duplicates);
    void appendDuplicates(const std::vector<std::string>& duplicates);
    void reorganise();
    void focus(int order)
    {
        if (auto* l = dbe::OrderLayer::of(*adr_))
            l->setFocus(*adr_, order);
    }
};

bool ImportRunner::findGroups()
{
    // Step 8: the last record whose name matches wins; lists naming one group share its range.
    for (const ImportList& list : s_.lists) {
        uint32_t found = 0;
        for (kdgrp_->goTop(); !kdgrp_->eof(); kdgrp_->skip(1))
            if (upperTrim(text(*kdgrp_, "GRUPPE")) == upperTrim(list.group))
                found = kdgrp_->recNo();
        if (!found) {
            zem::Mess(Value(kNoImportGroup), Value(xb::trimBlanks(list.group)));
            return false;
        }
        size_t at = 0;
        while (at < ranges_.size() && ranges_[at].record != found)
            ++at;
        if (at == ranges_.size()) {
            kdgrp_->goTo(found);
            ranges_.push_back({found, trimmed(*kdgrp_, "GRUPPE"), long(number(*kdgrp_, "VON")),
                               long(number(*kdgrp_, "BIS")), {}});
        }
        rangeOf_.push_back(at);
    }
    return true;
}

void ImportRunner::findFreeNumbers()
{
    status("Suchen freier Nrn: ....");
    for (Range& r : ranges_)
        for (long n = std::max(r.from, 1L); (n = numbers_->firstFree(n, r.to)) != 0; ++n)
            r.free.push_back(n);
}

void ImportRunner::appendAction()
{
    if (!action_.isOpen() || !zem::NeAppend(Value(action_.alias())))
        return;
    if (!putAll(*action_, {{"BEZEICH", Value(def_.actionText + xb::dtoc(s_.day))},
                           {"DATUM", Value(s_.day)},
                           {"ZEIT", Value(xb::timeString())}})) {
        // An action without its name would be listed blank: it goes, the import runs without one.
        action_->rollback();
        zem::takeBackRow(*action_);
        zem::NeUnlock(Value(action_.alias()));
        return;
    }
    zem::NeCommitOrLog(Value(action_.alias()), "Abo-Import nicht gespeichert");
    actionRecord_ = action_->recNo();
    zem::NeUnlock(Value(action_.alias()));
}

// A list of address references as the address actions keep them.
Value referenceMemo(const std::vector<std::string>& refs)
{
    Value list = Value::array(refs.size());
    for (size_t i = 0; i < refs.size(); ++i)
        list.asArray().items[i] = Value(refs[i]);
    return Value(zem::AtoMemo(list));
}

bool ImportRunner::buildKeyOrder()
{
    status("Generiere Index für Stamm Nr.......");
    // Read before the order is built: a record another workstation is creating meanwhile (appended, its
    // fields not written yet) stands in the order under an empty number, so it is read again under the
    // group lock before this run creates a holder itself; later records are read there anyway.
    builtUpTo_ = scannedUpTo_ = adr_->lastRec();
    for (uint32_t r = 1; r <= builtUpTo_; ++r)
        if (settled(r))
            noteNumber(text(*adr_, "STIPNR"), r);
    auto& layer = dbe::OrderLayer::ensure(*adr_);
    dbe::OrderCreateSpec request;
    request.bag = zem::GenFname(tempIndexName(), Value("M"), Value("I"));
    request.tag = kTempOrder;
    request.keyText = "Upper(StipNr)";
    request.temporary = true;
    if (!layer.create(*adr_, request)) {
        line("Der Index über die Stipendiatennummer kann nicht angelegt werden: " +
             (layer.error() ? layer.error()->description : std::string()));
        return false;
    }
    tempOrder_ = layer.orderByName(kTempOrder);
    numbers_ = std::make_unique<addresses::CustomerNumbers>(adr_->path());
    return tempOrder_ > 0 && numbers_->ok();
}

bool ImportRunner::settled(uint32_t rec)
{
    if (!adr_->goTo(rec))
        return false;
    // An append not written yet stands deleted and blank on disk: it is read again, not passed as deleted.
    if (adr_->unfilled() || (!adr_->deleted() && trimmed(*adr_, "KUNR").empty())) {
        unsettled_.push_back(rec);
        return false;
    }
    return !adr_->deleted();
}

// The record another workstation appended since the order was built whose list number is the key.
uint32_t ImportRunner::foreignRecord(const std::string& key, const Range& range)
{
    std::vector<uint32_t> look;
    look.swap(unsettled_);
    for (uint32_t last = adr_->lastRec(); scannedUpTo_ < last;)
        look.push_back(++scannedUpTo_);
    for (const uint32_t rec : look) {
        if (own_.count(rec) || !settled(rec))
            continue;
        const std::string stored = upperTrim(text(*adr_, "STIPNR"));
        if (!stored.empty())
            foreignKeys_.emplace(stored, rec);
        noteNumber(stored, rec);
    }
    if (const uint32_t rec = firstOwn(foreignKeys_, key, range))
        return rec;
    return sameNumber(key, range);
}

// Moves to the row's address: the first the seek hits (a longer number than the key too, which the
// import's rule then does not confirm), else the first with exactly the key that belongs to the list,
// else the holder of the same number; false when the row has none.
bool ImportRunner::lookup(const std::string& key, const Range& range, bool& sameHolder)
{
    sameHolder = false;
    if (seekKey(*adr_, def_.seekText ? def_.seekText(key) : key)) {
        if (belongs(range))
            return true;
        // Within a group: every address with exactly this number, not just the next one, so that an
        // address of the group behind others of that number is found again on every run.
        for (adr_->skip(1); !adr_->eof() && upperTrim(text(*adr_, "STIPNR")) == key; adr_->skip(1))
            if (!adr_->deleted() && belongs(range))
                return true;
    }
    if (sameNumber(key, range)) {
        sameHolder = true;
        return true;
    }
    return false;
}

// The next number of the range, under the group record's lock and the drawing lock: the lowest free one
// still free, else the first free after Letzte (also beyond the range), written back. 0 when none is left
// below 100,000.
long ImportRunner::drawNumber(Range& range)
{
    long n = 0;
    while (!range.free.empty() && !n) {
        const long candidate = range.free.front();
        range.free.pop_front();
        if (!numbers_->held(candidate))
            n = candidate;
    }
    if (!n) {
        kdgrp_->goTo(range.record);
        n = numbers_->firstFree(long(number(*kdgrp_, "LETZTE")) + 1, kLastCustomerNumber);
        // A group that cannot note its last number gives none: the next would be drawn twice.
        if (n && !putAll(*kdgrp_, {{"LETZTE", Value(double(n))}}))
            n = 0;
        if (n) {
            zem::NeCommitOrLog(Value(kdgrp_.alias()), "Abo-Import nicht gespeichert");
        }
    }
    return n;
}

// The address's values of the row (texts cut to their fields, each cut named in the protocol), written
// by the caller in one write with the number.
FieldList ImportRunner::addressFields(const ImportList& list, const ImportRow& row, int lineNo, bool isNew)
{
    FieldList fields;
    auto putChecked = [&](const char* field, const std::string& value) {
        const int pos = adr_->fieldPos(field);
        if (!pos)
            return;
        const size_t width = size_t(adr_->structure()[size_t(pos - 1)].len);
        if (xb::utf8Length(value) > width)
            line("Zeile " + std::to_string(lineNo) + " " + list.name + ": " + field + " auf " +
                 std::to_string(width) + " Zeichen gekürzt: " + value);
        fields.emplace_back(adr_->structure()[size_t(pos - 1)].name.c_str(),
                            Value(value.substr(0, xb::utf8Offset(value, width))));
    };
    def_.columns(row, putChecked);
    for (const auto& [field, value] : list.flags)
        putChecked(field.c_str(), value);
    const auto [group, group2] =
        isNew && def_.newGroups ? def_.newGroups(s_.day) : std::make_pair(s_.groupII, s_.groupIII);
    putChecked("GRUPPE", group);
    putChecked("GRUPPE2", group2);
    return fields;
}

void ImportRunner::importRow(const ImportList& list, Range& range, const ImportRow& row)
{
    if (row.continued)
        return;  // refused with its line's first part
    const std::string key = def_.key(row);
    int faultColumn = 0;
    const std::string fault = rowFault(row, adr_->codePage(), &faultColumn);
    // In the file, even when the row is refused: not missing (unless the number itself is unreadable).
    if (!key.empty() && faultColumn != 2)
        keysRead_.push_back(key);
    if (row.overlong)
        return refuse(list, row.line, "länger als " + std::to_string(kRowLineLimit) + " Zeichen");
    if (!fault.empty())
        return refuse(list, row.line, fault);
    if (key.empty())
        return refuse(list, row.line, "keine Nummer");
    if (row.fields < def_.columnsRead)
        return refuse(list, row.line,
                      std::to_string(row.fields) + " statt " + std::to_string(def_.columnsRead) + " Felder");
    const int keyPos = adr_->fieldPos("STIPNR");
    size_t keyWidth = keyPos ? size_t(adr_->structure()[size_t(keyPos - 1)].len) : 0;
    if (def_.keyLimit)
        keyWidth = std::min(keyWidth, def_.keyLimit);
    if (xb::utf8Length(key) > keyWidth)
        return refuse(list, row.line, "Nummer " + key + " länger als " + std::to_string(keyWidth) + " Zeichen");

    // A number the file holds more than once: each repetition is named, and its row is taken as well.
    if (const auto [first, added] = linesOfKey_.emplace(key, row.line); !added) {
        ++counts_.repeated;
        line("Zeile " + std::to_string(row.line) + " " + list.name + ": Nummer " + key + " wie in Zeile " +
             std::to_string(first->second));
    }
    bool sameHolder = false;
    bool found = lookup(key, range, sameHolder);
    bool created = false;
    if (!found) {
        // Creation, under the group record's lock (no holder twice) and the drawing lock of every customer
        // number (no number twice), both held until the number is written.
        kdgrp_->goTo(range.record);
        if (!zem::NeRLock(Value(kdgrp_.alias())))
            return refuse(list, row.line, "die Kundengruppe " + range.group + " ist gesperrt");
        addresses::CustomerNumberDraw drawing;
        if (!drawing.lock()) {
            zem::NeUnlock(Value(kdgrp_.alias()));
            return refuse(list, row.line, "die Kundennummern werden an einem anderen Arbeitsplatz vergeben");
        }
        if (const uint32_t other = foreignRecord(key, range)) {
            zem::NeUnlock(Value(kdgrp_.alias()));
            adr_->goTo(other);
            found = sameHolder = true;
        } else {
            const long n = drawNumber(range);
            if (!n) {
                zem::NeUnlock(Value(kdgrp_.alias()));
                return refuse(list, row.line, "keine freie Kundennummer in der Gruppe " + range.group);
            }
            if (!zem::NeAppend(Value(adr_.alias()))) {
                zem::NeUnlock(Value(kdgrp_.alias()));
                return refuse(list, row.line, "die Adresse kann nicht angelegt werden");
            }
            own_.insert(adr_->recNo());
            noteNumber(key, adr_->recNo());
            crashAt("import-appended", addresses_ + 1);
            // Number, group and list number in one write with the fields.
            FieldList fields{{"KUNR", Value(zem::BtoNull(std::to_string(n), 5))},
                             {"KGRUPPE", Value(range.group)},
                             {"STIPNR", Value(key)}};
            const FieldList columns = addressFields(list, row, row.line, true);
            fields.insert(fields.end(), columns.begin(), columns.end());
            if (std::string why; !putAll(*adr_, fields, &why)) {
                // An address without its number would be nobody's: it goes, the number stays free.
                adr_->rollback();
                zem::takeBackRow(*adr_);
                zem::NeUnlock(Value(adr_.alias()));
                zem::NeUnlock(Value(kdgrp_.alias()));
                return refuse(list, row.line, why);
            }
            zem::NeCommitOrLog(Value(adr_.alias()), "Abo-Import nicht gespeichert");
            newAddresses_.push_back({adr_->recNo(), trimmed(*adr_, "DATAREFNR"), text(*adr_, "KUNR")});
            crashAt("import-address", ++addresses_);
            zem::NeUnlock(Value(kdgrp_.alias()));
            ++counts_.created;
            created = true;
            line(list.newEntry + text(*adr_, "KUNR") + " " + trimmed(*adr_, "NAME"));
        }
    }
    if (!created) {
        if (!sameHolder && !def_.confirmed(text(*adr_, "STIPNR"), key)) {
            zem::Mess(Value(kOtherListNumber), Value(key));
            refuse(list, row.line,
                   "die Nummer " + key + " fand die Adresse " + trimmed(*adr_, "KUNR") + " mit der Nummer " +
                       trimmed(*adr_, "STIPNR"));
            if (!zem::NeRLock(Value(adr_.alias())))
                return;
        } else if (!zem::NeRLock(Value(adr_.alias()))) {
            return refuse(list, row.line, "die Adresse " + trimmed(*adr_, "KUNR") + " ist gesperrt");
        } else {
            if (std::string why; !putAll(*adr_, addressFields(list, row, row.line, false), &why)) {
                adr_->rollback();
                zem::NeUnlock(Value(adr_.alias()));
                return refuse(list, row.line, why);
            }
            zem::NeCommitOrLog(Value(adr_.alias()), "Abo-Import nicht gespeichert");
            ++counts_.updated;
        }
    }
    checkSubscription();
    zem::NeUnlock(Value(adr_.alias()));
}

// Step 15d, the address locked: a subscription unless it has one of any article.
void ImportRunner::checkSubscription()
{
    const std::string ref = trimmed(*adr_, "DATAREFNR");
    if (ref.empty() || (seekKey(*abo_, ref) && trimmed(*abo_, "DATAREFNRK") == ref))
        return;
    if (!zem::NeAppend(Value(abo_.alias()), Value(false))) {
        line("Kein Abo für : " + text(*adr_, "KUNR") + " " + trimmed(*adr_, "NAME"));
        zem::Mess(Value(kNoSubscription), Value(trimmed(*adr_, "KUNR")));
        return;
    }
    crashAt("import-subscription", counts_.subscriptions + 1);
    FieldList values{{"DATAREFNRK", Value(ref)},         {"KUNR", Value(text(*adr_, "KUNR"))},
                     {"ARTNR", Value(s_.article)},       {"PGRUPPE", Value("F")},
                     {"MENGE", Value(1.0)},              {"BELIEF", Value("J")},
                     {"VERSART", Value("3")},            {"DATAREFNRA", Value(articleRef_)}};
    if (def_.subscriptionStart)
        values.emplace_back("ABDATUM", Value(s_.day));
    if (!putAll(*abo_, values)) {
        abo_->rollback();
        zem::takeBackRow(*abo_);
        zem::NeUnlock(Value(abo_.alias()));
        line("Kein Abo für : " + text(*adr_, "KUNR") + " " + trimmed(*adr_, "NAME"));
        zem::Mess(Value(kNoSubscription), Value(trimmed(*adr_, "KUNR")));
        return;
    }
    zem::NeCommitOrLog(Value(abo_.alias()), "Abo-Import nicht gespeichert");
    zem::NeUnlock(Value(abo_.alias()));
    ++counts_.subscriptions;
}

void ImportRunner::importList(size_t index)
{
    const ImportList& list = s_.lists[index];
    Range& range = ranges_[rangeOf_[index]];
    status(list.reading);
    std::string bytes;
    const bool read = readImportFile(list.file, bytes);
    std::vector<ImportRow> rows;
    if (read)
        rows = parseRows(bytes, false, [&](int n) { status("Einlesen " + xb::padL(std::to_string(n), 4) + " ...."); });
    if (def_.lateAction && index == 0)
        appendAction();
    if (!read) {
        line("Die Datei " + list.file + " kann nicht gelesen werden.");
        return;
    }
    if (!list.checking.empty())
        status(list.checking);
    focus(tempOrder_);
    linesOfKey_.clear();
    // The identities come from the counter kept open, a block at a time; the rows' writes reach the disk
    // together every few hundred rows rather than one commit at a time (a restart finds what a crash
    // left by the list numbers, as after any interruption).
    zem::DataRefHold identities(kIdentityBlock);
    dbe::SyncBatch batch;
    int n = 0;
    for (const ImportRow& row : rows) {
        ++n;
        counts_.rows += row.continued ? 0 : 1;
        status(list.rowStatus(n, def_.key(row)));
        importRow(list, range, row);
        if (n % kRowsPerFlush == 0 && !dbe::SyncBatch::flush()) {
            line("Zeile " + std::to_string(row.line) + " " + list.name +
                 ": Daten konnten nicht auf die Platte geschrieben werden, die Liste wird nicht weiter gelesen");
            return;
        }
    }
    if (!dbe::SyncBatch::flush())
        line(list.name + ": Daten konnten nicht auf die Platte geschrieben werden");
}

void ImportRunner::listMissing(std::vector<std::string>& missing)
{
    status(def_.missingStatus);
    std::set<std::string> present;
    for (const std::string& k : keysRead_)
        present.insert(numericValue(k));
    focus(tempOrder_);
    for (adr_->goTop(); !adr_->eof(); adr_->skip(1)) {
        const std::string stip = trimmed(*adr_, "STIPNR");
        if (stip.empty() || adr_->deleted())
            continue;
        const long kunr = customerNumber(text(*adr_, "KUNR"));
        bool inRange = false;
        for (const Range& r : ranges_)
            inRange = inRange || (kunr >= r.from && kunr <= r.to) || (def_.withinGroup && belongs(r));
        if (!inRange || present.count(numericValue(stip)))
            continue;
        line("Eintrag löschen : " + text(*adr_, "KUNR") + " " + trimmed(*adr_, "NAME") + " " + stip);
        missing.push_back(trimmed(*adr_, "DATAREFNR"));
    }
    counts_.missing = int(missing.size());
}

void ImportRunner::writeAction(const std::vector<std::string>& missing)
{
    if (!actionRecord_ || !action_->goTo(actionRecord_) || !zem::NeRLock(Value(action_.alias())))
        return;
    if (!putAll(*action_, {{"ERGEBNIS", referenceMemo(missing)}, {"ANZAHL", Value(double(missing.size()))}})) {
        action_->rollback();
        zem::NeUnlock(Value(action_.alias()));
        line("Adress-Aktion : " + trimmed(*action_, "BEZEICH") + " nicht fortgeschrieben");
        return;
    }
    zem::NeCommitOrLog(Value(action_.alias()), "Abo-Import nicht gespeichert");
    line("Adress-Aktion : " + trimmed(*action_, "BEZEICH") + ", " + std::to_string(missing.size()) + " Adressen");
    zem::NeUnlock(Value(action_.alias()));
}

// The new addresses against every address through an order on first name, name and postcode: each
// other address with the same text is listed (an older one resembling two new ones twice).
void ImportRunner::findDuplicates(std::vector<std::string>& duplicates)
{
    status("Erkennung möglicher Dupletten......");
    auto& layer = dbe::OrderLayer::ensure(*adr_);
    dbe::OrderCreateSpec request;
    request.bag = zem::GenFname(tempIndexName(), Value("M"), Value("I"));
    request.tag = "tempN";
    request.keyText = "Upper(vorname+name)+upper(plz)";
    request.temporary = true;
    if (!layer.create(*adr_, request)) {
        line("Der Index für die Dupletten kann nicht angelegt werden: " +
             (layer.error() ? layer.error()->description : std::string()));
        return;
    }
    focus(layer.orderByName("tempN"));
    for (const NewAddress& entry : newAddresses_) {
        if (!adr_->goTo(entry.record))
            continue;
        const Value key = layer.currentKey(*adr_);
        if (!key.isString())
            continue;
        const std::string sought = key.asStr();
        adr_->seek(key);
        for (bool found = adr_->found(); found && !adr_->eof(); adr_->skip(1)) {
            const Value here = layer.currentKey(*adr_);
            if (!here.isString() || here.asStr() != sought)
                break;
            if (adr_->deleted() || trimmed(*adr_, "DATAREFNR") == entry.ref)
                continue;
            duplicates.push_back(trimmed(*adr_, "DATAREFNR"));
            line("Mögliche Duplette : " + trimmed(*adr_, "VORNAME") + " " + trimmed(*adr_, "NAME") + " " +
                 text(*adr_, "KUNR") + " / bzw. " + entry.kunr);
        }
    }
    counts_.duplicates = int(duplicates.size());
    const int previous = dbe::Select();
    dbe::DbSelectArea(adr_.alias());
    zem::NeSetindex(Value("Adressen"));
    dbe::DbSelectArea(previous);
}

void ImportRunner::appendDuplicates(const std::vector<std::string>& duplicates)
{
    if (duplicates.empty() || !action_.isOpen() || !zem::NeAppend(Value(action_.alias())))
        return;
    if (!putAll(*action_, {{"BEZEICH", Value(def_.duplicateText + xb::dtoc(s_.day))},
                           {"DATUM", Value(s_.day)},
                           {"ZEIT", Value(xb::timeString())},
                           {"ERGEBNIS", referenceMemo(duplicates)},
                           {"ANZAHL", Value(double(duplicates.size()))}})) {
        action_->rollback();
        zem::takeBackRow(*action_);
        zem::NeUnlock(Value(action_.alias()));
        line("Adress-Aktion der Dubletten nicht angelegt");
        return;
    }
    zem::NeCommitOrLog(Value(action_.alias()), "Abo-Import nicht gespeichert");
    line("Adress-Aktion : " + trimmed(*action_, "BEZEICH") + ", " + std::to_string(duplicates.size()) + " Adressen");
    zem::NeUnlock(Value(action_.alias()));
}

// The addresses of the other clients of the client group, which share Abo: a subscription is only loose
// when none of them has its address either.
class GroupAddresses {
public:
    explicit GroupAddresses(const std::string& ownPath) : own_(ownPath) {}
    // False when an address of another client has the reference, or a client's addresses cannot be read
    // (then nothing is deleted); unreadable tells which client.
    bool noneHas(const std::string& ref, std::string& unreadable)
    {
        open();
        for (auto& [client, table] : tables_) {
            if (!table->isOpen()) {
                unreadable = client;
                return false;
            }
            if (seekKey(**table, ref) && trimmed(**table, "DATAREFNR") == ref)
                return false;
        }
        return true;
    }

private:
    std::string own_;
    bool opened_ = false;
    std::vector<std::pair<std::string, std::unique_ptr<RunTable>>> tables_;
    void open()
    {
        if (opened_)
            return;
        opened_ = true;
        const std::string group = xb::upperAscii(xb::trimBlanks(zem::ZemDef().getStr(zem::ZD::Gruppe)));
        const std::string client = xb::upperAscii(xb::trimBlanks(zem::ZemDef().getStr(zem::ZD::MAndNr)));
        RunTable clients;
        if (group.empty() || !clients.open("Mandant", "C", false, nullptr, "C"))
            return;
        const std::filesystem::path own(own_);
        for (clients->goTop(); !clients->eof(); clients->skip(1)) {
            const std::string nr = xb::upperAscii(trimmed(*clients, "MANDNR"));
            std::string grp = xb::upperAscii(trimmed(*clients, "GROUPNR"));
            if (nr.empty() || nr == client || (grp.empty() ? nr : grp) != group)
                continue;
            const std::filesystem::path path = own.parent_path().parent_path() / nr / own.filename();
            auto table = std::make_unique<RunTable>();
            if (std::filesystem::exists(path))
                table->open(path.string().c_str(), nullptr, false, "AdrDref");
            else
                continue;  // a client without addresses has none of them
            tables_.emplace_back(nr, std::move(table));
        }
    }
};

// Step 18: subscriptions whose address is gone (in no client of the group; a delivery-address row
// without owner counts by its delivery address) are deleted.
void ImportRunner::deleteOrphans()
{
    status("Lose Abo´s werden geprüft......");
    const int previous = dbe::Select();
    dbe::DbSelectArea(adr_.alias());
    zem::NeSetindex(Value("Adressen"));
    dbe::DbSelectArea(previous);
    adr_.order("AdrDref");
    GroupAddresses others(adr_->path());
    auto exists = [&](const std::string& ref) { return seekKey(*adr_, ref) && trimmed(*adr_, "DATAREFNR") == ref; };
    std::vector<uint32_t> loose;
    std::string unreadable;
    for (abo_->goTop(); !abo_->eof(); abo_->skip(1)) {
        std::string ref = trimmed(*abo_, "DATAREFNRK");
        if (ref.empty())
            ref = trimmed(*abo_, "DATAREFNRR");
        if (!ref.empty() && exists(ref))
            continue;
        if (!ref.empty() && !others.noneHas(ref, unreadable)) {
            if (!unreadable.empty())
                break;
            continue;
        }
        loose.push_back(abo_->recNo());
    }
    if (!unreadable.empty()) {
        line("Lose Abo´s nicht gelöscht: die Adressen des Mandanten " + unreadable + " können nicht gelesen werden");
        return;
    }
    for (uint32_t rec : loose) {
        if (!abo_->goTo(rec))
            continue;
        const std::string kunr = text(*abo_, "KUNR");
        if (zem::NeDelete(Value(abo_.alias()), Value(false), Value(), Value(), Value("ABO"))) {
            line("Loses Abo gelöscht : " + kunr);
            ++counts_.orphans;
        } else {
            line("Loses Abo nicht gelöscht (gesperrt) : " + kunr);
        }
    }
}

// Whether a work area of this station (a window's list) has the table of path open.
bool openHere(const std::string& path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    for (int n = 1; n <= 0xFFFF; ++n)
        if (dbe::WorkArea* wa = dbe::areaAt(n); wa && std::filesystem::equivalent(wa->path(), path, ec))
            return true;
    return false;
}

// Step 19: Abo packed and reindexed only when nobody else holds it; otherwise the protocol says who holds
// it: a window of this station, which the clerk can close, or another station.
void ImportRunner::reorganise()
{
    status("Reorganisation ....");
    std::string result;
    zem::PdDatareorg(Value(), Value::array({Value("ABO")}), &result);
    counts_.packed = result.find(zem::runresult::InUse) == std::string::npos && result.find("Fehler") == std::string::npos;
    if (!counts_.packed)
        line(std::string("Abo nicht reorganisiert (") +
             (openHere(zem::existingFile(zem::GenFname("Abo", Value("G"))))
                  ? "an diesem Arbeitsplatz in einem Fenster geöffnet"
                  : "an einem anderen Arbeitsplatz geöffnet") +
             "), die gelöschten Abo´s bleiben bis zur nächsten Reorganisation in der Datei");
}

bool ImportRunner::run()
{
    if (!kdgrp_.open("Kdgrp", nullptr, false))
        return false;
    if (!findGroups())
        return false;
    status("Einlesen ....");
    protocol_ = std::make_unique<RunProtocol>(def_.protocolFile, def_.heading, s_.day, s_.user);
    {
        RunTable art;
        if (art.open("WArtikel", "G", false, "WaAn") && seekKey(*art, xb::upperAscii(s_.article)))
            articleRef_ = trimmed(*art, "DATAREFNR");
    }
    if (!adr_.open("Adressen", nullptr, false, "Adrkunr")) {
        line("Die Adressen können nicht geöffnet werden.");
        return false;
    }
    // The address actions come with their own screen; without the table the run lists the missing ones
    // in the protocol only.
    if (zem::existingFile(zem::GenFname("Adaktion", Value("D"))).empty() || !action_.open("Adaktion", "D", false))
        line("Keine Adress-Aktion: die Tabelle Adaktion fehlt.");
    if (!abo_.open("Abo", nullptr, false, "Abo")) {
        line("Die Abonnements können nicht geöffnet werden.");
        return false;
    }
    if (!buildKeyOrder())
        return false;
    dbe::crashPoint("import-order-built");
    findFreeNumbers();
    if (!def_.lateAction)
        appendAction();
    for (size_t i = 0; i < s_.lists.size(); ++i)
        importList(i);
    std::vector<std::string> missing;
    listMissing(missing);
    if (!def_.lateAction)
        writeAction(missing);
    deleteOrphans();
    std::vector<std::string> duplicates;
    if (!def_.duplicateText.empty())
        findDuplicates(duplicates);
    if (def_.lateAction)
        writeAction(missing);
    appendDuplicates(duplicates);
    // The counts at the end, as the billing runs end theirs.
    line(std::string(30, '*'));
    line("Zeilen            :" + counterText(counts_.rows, 7));
    line("neue Adressen     :" + counterText(counts_.created, 7));
    line("geänderte Adressen:" + counterText(counts_.updated, 7));
    line("nicht übernommen  :" + counterText(counts_.refused, 7));
    line("neue Abo´s        :" + counterText(counts_.subscriptions, 7));
    line("fehlende Adressen :" + counterText(counts_.missing, 7));
    line("lose Abo´s        :" + counterText(counts_.orphans, 7));
    if (!def_.duplicateText.empty())
        line("mögliche Dupletten:" + counterText(counts_.duplicates, 7));
    if (counts_.repeated)
        line("doppelte Nummern  :" + counterText(counts_.repeated, 7));
    abo_.close();
    adr_.close();
    action_.close();
    kdgrp_.close();
    reorganise();
    protocol_->close();
    return true;
}

}  // namespace

bool runImport(const ImportDef& def, const ImportSettings& settings, ImportCounts* counts)
{
    ImportCounts local;
    ImportRunner runner(def, settings, counts ? *counts : local);
    return runner.run();
}

std::vector<std::string> importGroups()
{
    std::vector<std::string> out;
    RunTable kdgrp;
    if (kdgrp.open("Kdgrp", nullptr, false))
        for (kdgrp->goTo(1); !kdgrp->eof(); kdgrp->skip(1))
            out.push_back(trimmed(*kdgrp, "GRUPPE"));
    return out;
}

bool importCanStart(const ImportSettings& settings)
{
    bool ok = true;
    for (const ImportList& list : settings.lists)
        if (list.file.empty() || !std::filesystem::is_regular_file(list.file)) {
            zem::Mess(Value(kNoImportFile), Value(list.file));
            ok = false;
        }
    RunTable art;
    if (!art.open("WArtikel", "G", false, "WaAn") || settings.article.empty() ||
        !seekKey(*art, xb::upperAscii(settings.article)) || trimmed(*art, "ARTNR") != settings.article) {
        zem::Mess(Value(kNoImportArticle), Value(settings.article));
        ok = false;
    }
    return ok;
}

void importAddressColumns(const ImportRow& r, const std::function<void(const char*, const std::string&)>& put,
                          bool nameFirst)
{
    put("VORNAME", r.at(nameFirst ? 3 : 2));
    put("NAME", r.at(nameFirst ? 2 : 3));
    put("ANREDE", r.at(4));
    put("TITEL", r.at(5) + " " + r.at(6));
    put("ZUSATZ", r.at(10));
    put("ZUSATZII", r.at(11));
    put("STRASSE", r.at(12));
    put("LCODE", r.at(13));
    put("PLZ", r.at(14));
    put("ORT", r.at(15));
}

bool importConfirmed(const ImportSettings& settings)
{
    if (!importCanStart(settings))
        return false;
    std::string files;
    for (const ImportList& list : settings.lists)
        files += (files.empty() ? "" : ",") + list.file;
    return zem::Mess_Jn(Value(kAskImport), false, Value(files), true);
}

void showImportProtocol(const std::string& file, bool overAddressList)
{
    // The text window opens over the innermost modal window: the address list stands in as that while
    // the protocol is shown over it (the protocol's own modality blocks every other window meanwhile).
    QWidget* owner = nullptr;
    const Value list = overAddressList ? zem::MskGet(Value("2000")) : Value();
    if (list.isObject())
        if (auto part = std::dynamic_pointer_cast<xb::xbp::XbpPart>(list.asObject()))
            owner = part->widget();
    if (owner)
        xb::xbp::registerModal(owner);
    showProtocol(file);
    if (owner)
        xb::xbp::unregisterModal(owner);
    if (auto b = zem::XbpZemBrowse::of(zem::Tbget(Value(2000))))
        b->refreshAll();
}

Value lookupImportFile(xb::Args a)
{
    // F1 in a file field and its button: the file dialog, starting at the name the field held.
    const Value get = xb::arg(a, 0);
    const Value root = xb::arg(a, 3);
    const Value start = xb::readMember(get, "originalBevorHelp");
    return zem::ZemReadFileName(root.isObject() ? root : Value(),
                                Value(start.isString() ? xb::trimBlanks(start.asStr()) : std::string()), get);
}

zem::PageRow importGroupRow(const char* label, const char* field, const std::vector<std::string>& groups)
{
    zem::PageRow r = zem::pagerow::combo(label, field, 15, groups);
    r.wholeText = true;
    return r;
}

zem::PageRow importFileRow(const char* label, const char* field)
{
    // A path chosen in the file dialog may be long: 50 characters shown, the field's width kept.
    zem::PageRow r = zem::pagerow::lookup(label, field, kImportFileLookup, 50);
    r.len = 120;
    return r;
}

void registerImportFunctions()
{
    xb::registerFunction("AkGenAdrArr", [](xb::Args a) { return AkGenAdrArr(xb::arg(a, 1), xb::arg(a, 2)); });
    xb::registerFunction(kImportFileLookup, lookupImportFile);
}

}  // namespace w32::subscriptions
