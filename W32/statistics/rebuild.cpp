#include "W32/statistics/rebuild.h"

#include "W32/statistics/salesrows.h"
#include "WFUNX/dictionary/workfiles.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messages.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/fileswap.h"
#include "platform/dbe/order.h"
#include "platform/dbe/tablecreate.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/guarded.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

namespace w32::statistics {

namespace dbe = xb::dbe;
using xb::Args;

namespace {

using Cents = long long;  // hundredths: amounts and quantities add up exactly

Cents cents(double v) { return std::llround(xb::xbRound(v, 2) * 100); }

constexpr const char* kPaid[3] = {"", "JAHR", "GESAMT"};
constexpr const char* kFree[3] = {"AF", "AFJAHR", "AFGESAMT"};
constexpr int kProgressEvery = 256;  // records between two updates of the progress line

struct Sums {
    Cents umsatz = 0, menge = 0;
};

// The rows of the new table by key, summed in memory: a run adds to the same rows many times, and the
// table is written once, in key order.
class Rows {
public:
    // The month, year and total rows of one family for owner.
    void add(const std::string& owner, bool free, const xb::Date& d, Cents umsatz, Cents menge)
    {
        for (const char* kind : free ? kFree : kPaid) {
            Sums& s = rows_[salesKey(owner, kind, d)];
            s.umsatz += umsatz;
            s.menge += menge;
        }
    }
    const std::map<std::string, Sums>& all() const { return rows_; }

private:
    std::map<std::string, Sums> rows_;
};

// A table of the installation opened shared and read-only in a work area of its own for the run.
class Source {
public:
    Source(const std::string& name, const char* alias) : alias_(alias), path_(zem::existingFile(zem::GenFname(name)))
    {
    }
    ~Source()
    {
        if (wa_) {
            const int previous = dbe::Select();
            dbe::DbSelectArea(alias_);
            dbe::DbCloseArea();
            dbe::DbSelectArea(previous);
        }
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    bool exists() const { return !path_.empty(); }
    bool open(std::string& why)
    {
        const int previous = dbe::Select();
        std::string raised;
        const bool ok = xb::runGuarded([&] { return dbe::DbUseArea(true, "", path_, alias_, true, true); }, &raised);
        wa_ = ok ? dbe::areaByAlias(alias_) : nullptr;
        dbe::DbSelectArea(previous);
        if (!wa_)
            why = "Tabelle " + path_ + " kann nicht geöffnet werden" + (raised.empty() ? "" : ": " + raised);
        return wa_ != nullptr;
    }
    dbe::WorkArea& area() const { return *wa_; }
    int pos(const char* field) const { return wa_->fieldPos(field); }

    // Every record that is not marked deleted, in record order.
    template <class Fn>
    void each(const Value& progressLine, const char* label, long& counter, Fn fn)
    {
        const uint32_t last = wa_->lastRec();
        for (uint32_t r = 1; r <= last; ++r) {
            if (!wa_->goTo(r) || wa_->deleted())
                continue;
            if (++counter % kProgressEvery == 0)
                zem::ZemDispDetails(Value(label + xb::xbStr(double(counter), 8, 0)), progressLine);
            fn(*wa_);
        }
    }

private:
    std::string alias_, path_;
    dbe::WorkArea* wa_ = nullptr;
};

std::string text(dbe::WorkArea& wa, int pos) { return pos > 0 ? wa.fieldGet(pos).toStr() : std::string(); }
double number(dbe::WorkArea& wa, int pos) { return pos > 0 ? wa.fieldGet(pos).toNum() : 0.0; }
bool logical(dbe::WorkArea& wa, int pos) { return pos > 0 && wa.fieldGet(pos).toBool(); }
xb::Date date(dbe::WorkArea& wa, int pos) { return pos > 0 ? wa.fieldGet(pos).toDate() : xb::Date(); }
std::string ref(dbe::WorkArea& wa, int pos) { return padCut(xb::trimBlanks(text(wa, pos)), 10); }

// The document date of an archived line: Rverweis holds the number (6) and then year, month and day; a
// text that is no valid date gives the empty date.
xb::Date verweisDate(const std::string& v)
{
    if (v.size() < 14)
        return {};
    int parts[3] = {0, 0, 0};
    const size_t at[3] = {6, 10, 12}, len[3] = {4, 2, 2};
    for (int i = 0; i < 3; ++i)
        for (size_t c = at[i]; c < at[i] + len[i]; ++c) {
            if (v[c] < '0' || v[c] > '9')
                return {};
            parts[i] = parts[i] * 10 + (v[c] - '0');
        }
    return xb::Date::fromYmd(parts[0], parts[1], parts[2]);
}

// What an archived document's lines are netted with: its VAT flag and the rates it was posted with.
struct Header {
    Value mitMwSt;
    bool advert = false;
    double rate1 = 0, rate2 = 0;
};

struct Line {
    xb::Date date;
    bool credit = false;
    w32::documents::SalesLine sale;
};

// The run: reads the sources into rows, then writes the new table beside the old one.
class Rebuild {
public:
    explicit Rebuild(Value progress) : progress_(std::move(progress)) {}

    bool read(std::string& why)
    {
        std::set<std::string> customers;
        if (Source adr("Adressen", "UMSRB_ADR"); adr.exists()) {
            if (!adr.open(why))
                return false;
            const int dref = adr.pos("DATAREFNR");
            adr.each(progress_, "Adressen ", counter_, [&](dbe::WorkArea& wa) { customers.insert(ref(wa, dref)); });
        }
        Source heads("WhRech", "UMSRB_WHRECH"), lines("WhRePos", "UMSRB_WHREPOS");
        if (!heads.exists() || !lines.exists()) {
            why = "das Rechnungsarchiv (WhRech, WhRePos) fehlt";
            return false;
        }
        if (!heads.open(why) || !lines.open(why))
            return false;
        std::unordered_map<std::string, Header> headers;
        readHeaders(heads, customers, headers);
        readLines(lines, headers);
        return readDeliveryNotes(why);
    }

    // The old rows no writer of this system produces, kept as they are.
    static bool keptAsIs(dbe::WorkArea& old, int owner, int kind)
    {
        const std::string k = text(old, kind);
        return k.starts_with("MP") || k.starts_with("L") || xb::trimBlanks(text(old, owner)) == kOverallCoupon;
    }

    [[nodiscard]] bool write(dbe::WorkArea& old, zem::WorkFiles& work, std::string& why)
    {
        xb::ErrorRef err;
        if (!work.prepare(why))
            return false;
        if (!dbe::createTable(work.table(), old.structure(), err, old.codePage())) {
            why = err ? err->message() : "cannot create " + work.table();
            return false;
        }
        zem::ExclusiveArea guard(work.table());
        if (!guard.open(why))
            return false;
        dbe::WorkArea& neu = *guard.area();
        zem::ZemDispDetails(Value("Schreiben"), progress_);
        const int owner = old.fieldPos("DATAREFNRD"), kind = old.fieldPos("ZUSATZ");
        const int fields = old.fieldCount();
        const uint32_t last = old.lastRec();
        for (uint32_t r = 1; r <= last; ++r) {
            if (!old.goTo(r) || old.deleted() || !keptAsIs(old, owner, kind))
                continue;
            if (!neu.append())
                return failed(neu, why);
            for (int f = 1; f <= fields; ++f)
                if (!neu.fieldPut(f, old.fieldGet(f)))
                    return failed(neu, why);
        }
        for (const auto& [key, sums] : rows_.all()) {
            if (!neu.append())
                return failed(neu, why);
            // A sum the row cannot hold stops the rebuild: the statistics stay as they were.
            if (!zem::putFields(neu, {{"DATAREFNRD", Value(key.substr(0, 10))},
                                      {"ZUSATZ", Value(key.substr(10, 10))},
                                      {"MONAT", Value(key.substr(20, 2))},
                                      {"JAHR", Value(key.substr(22, 4))},
                                      {"UMSATZ", Value(double(sums.umsatz) / 100)},
                                      {"MENGE", Value(double(sums.menge) / 100)}},
                                &why)) {
                why = "Zeile \"" + key + "\": " + why;
                return false;
            }
        }
        if (!neu.commit())
            return failed(neu, why);
        dbe::crashPoint("umsatz-rows");
        return copyTags(old, neu, why) && neu.commit();
    }

private:
    static bool failed(dbe::WorkArea& wa, std::string& why)
    {
        why = wa.lastError() ? wa.lastError()->message() : "Schreibfehler";
        return false;
    }

    // The new table gets the old one's tags (the first, WkuKMoJa, controlling), built once it is full.
    static bool copyTags(dbe::WorkArea& old, dbe::WorkArea& neu, std::string& why)
    {
        dbe::OrderLayer* from = dbe::OrderLayer::of(old);
        dbe::OrderLayer& to = dbe::OrderLayer::ensure(neu);
        const int n = from ? from->orderCount() : 0;
        for (int i = 1; i <= std::max(n, 1); ++i) {
            dbe::OrderCreateSpec order;
            order.restricted = true;
            if (n == 0) {
                order.tag = kSalesTag;
                order.keyText = "DATAREFNRD+ZUSATZ+MONAT+JAHR";
            } else {
                order.tag = from->orderName(i);
                order.keyText = from->keyText(i);
                order.forText = from->forText(i);
                order.unique = from->unique(i);
                order.descending = from->descending(i);
            }
            std::string raised;
            if (!xb::runGuarded([&] { return to.create(neu, order); }, &raised)) {
                why = "tag " + order.tag + ": " + (!raised.empty() ? raised : to.error() ? to.error()->message() : "");
                return false;
            }
        }
        return true;
    }

    void readHeaders(Source& heads, const std::set<std::string>& customers,
                     std::unordered_map<std::string, Header>& headers)
    {
        const int pTyp = heads.pos("TYP"), pSumme = heads.pos("SUMME"), pDatum = heads.pos("DATUM"),
                  pKunde = heads.pos("DATAREFNRK"), pRef = heads.pos("DATAREFNR"), pMit = heads.pos("MITMWST"),
                  pRate1 = heads.pos("MWST_1"), pRate2 = heads.pos("MWST_2"), pAdvert = heads.pos("ANZEIGE");
        const std::string ums = padCut(kOverallSales, 10);
        heads.each(progress_, "Satz ", counter_, [&](dbe::WorkArea& wa) {
            const bool credit = text(wa, pTyp) == "G";
            const Cents amount = cents(number(wa, pSumme)) * (credit ? -1 : 1);
            const Cents count = credit ? -100 : 100;
            const xb::Date d = date(wa, pDatum);
            const std::string customer = ref(wa, pKunde);
            if (customers.count(customer))
                rows_.add(customer, false, d, amount, count);
            rows_.add(ums, false, d, amount, count);
            headers[ref(wa, pRef)] = {Value(text(wa, pMit)), w32::documents::flagJ(Value(text(wa, pAdvert))),
                                      number(wa, pRate1), number(wa, pRate2)};
        });
    }

    void readLines(Source& lines, const std::unordered_map<std::string, Header>& headers)
    {
        const int pText = lines.pos("PTEXT"), pCredit = lines.pos("GUTSCHRIFT"), pMenge = lines.pos("MENGE"),
                  pArt = lines.pos("DATAREFNRA"), pVerweis = lines.pos("RVERWEIS"), pDoc = lines.pos("DATAREFNRR");
        const w32::documents::NetLineReader reader(lines.area());
        // Lines of one document share their VAT classes' nets, so they are netted together.
        std::unordered_map<std::string, std::vector<Line>> documents;
        std::vector<std::string> order;
        counter_ = 0;
        lines.each(progress_, "Historie Satz ", counter_, [&](dbe::WorkArea& wa) {
            if (logical(wa, pText))
                return;
            auto [it, fresh] = documents.try_emplace(ref(wa, pDoc));
            if (fresh)
                order.push_back(it->first);
            const auto h = headers.find(it->first);
            Line l;
            l.date = verweisDate(text(wa, pVerweis));
            l.credit = logical(wa, pCredit);
            l.sale = {reader.read(h != headers.end() && h->second.advert), number(wa, pMenge),
                      xb::trimBlanks(text(wa, pArt))};
            // The archive keeps a credit note's amounts negated: netted as the document held them.
            if (l.credit && !l.sale.net.advert)
                l.sale.net.amount = -l.sale.net.amount;
            it->second.push_back(std::move(l));
        });
        for (const std::string& doc : order) {
            const std::vector<Line>& ls = documents[doc];
            auto h = headers.find(doc);
            const Header head = h == headers.end() ? Header{} : h->second;
            std::vector<w32::documents::SalesLine> in;
            for (const Line& l : ls)
                in.push_back(l.sale);
            // A document's lines are all of one kind; the first line's flag tells it.
            const bool credit = !ls.empty() && ls.front().credit;
            const auto sales = w32::documents::lineSales(in, head.mitMwSt, head.rate1, head.rate2, credit);
            // The sales follow the lines that add anything, in their order.
            size_t at = 0;
            for (const Line& l : ls) {
                if (!l.sale.net.booked)
                    continue;
                const w32::documents::LineSale& sale = sales[at++];
                for (const std::string& owner : sale.owners())
                    rows_.add(owner, sale.free, l.date, cents(sale.amount), cents(sale.quantity));
            }
        }
    }

    // Posted delivery notes add their lines' quantities to the free copies, as their posting did.
    bool readDeliveryNotes(std::string& why)
    {
        Source heads("WLSH", "UMSRB_WLSH"), lines("WPosten", "UMSRB_WPOSTEN");
        if (!heads.exists() || !lines.exists())
            return true;  // nothing of the kind was ever posted here
        if (!heads.open(why) || !lines.open(why))
            return false;
        std::unordered_map<std::string, xb::Date> posted;
        const int pNr = heads.pos("NUMMER"), pDatum = heads.pos("DATUM");
        counter_ = 0;
        heads.each(progress_, "Lieferschein ", counter_,
                   [&](dbe::WorkArea& wa) { posted["L" + xb::trimBlanks(text(wa, pNr))] = date(wa, pDatum); });
        const int pKey = lines.pos("NUMMER"), pText = lines.pos("PTEXT"), pMenge = lines.pos("MENGE"),
                  pArt = lines.pos("DATAREFNRA");
        const std::string mums = padCut(kOverallLines, 10);
        counter_ = 0;
        lines.each(progress_, "Lieferschein Satz ", counter_, [&](dbe::WorkArea& wa) {
            auto it = posted.find(xb::trimBlanks(text(wa, pKey)));
            if (it == posted.end() || logical(wa, pText))
                return;
            const Cents qty = cents(number(wa, pMenge));
            const std::string article = xb::trimBlanks(text(wa, pArt));
            if (!article.empty())
                rows_.add(article, true, it->second, 0, qty);
            rows_.add(mums, true, it->second, 0, qty);
        });
        return true;
    }

    Value progress_;
    long counter_ = 0;
    Rows rows_;
};

// The posting lock of the documents, held for the whole rebuild so that no posting adds to the old table
// meanwhile; where no posting is built there is nothing to hold.
class PostingLock {
public:
    // Empty when held, else why not.
    std::string take()
    {
        // The lock is the posting log's file lock: without the log the lock cannot be had, and saying a
        // posting runs would send the clerk waiting for nothing.
        if (xb::isFunctionRegistered("WVerbLock") && zem::existingFile(zem::GenFname("WVerbLog")).empty())
            return "die Tabelle WVerbLog (Verbuchungsprotokoll) fehlt in der Installation.";
        const Value r = xb::callIfRegistered("WVerbLock");
        held_ = r.isLogical() && r.asBool();
        if (r.isLogical() && !held_)
            return "es wird gerade gebucht.";
        xb::callIfRegistered("WVerbRecover");  // postings a crash left unfinished are completed first
        return {};
    }
    ~PostingLock()
    {
        if (held_)
            xb::callIfRegistered("WVerbUnlock");
    }

private:
    bool held_ = false;
};

bool refuse(const std::string& reason)
{
    zem::Mess(Value(kNotRebuilt), Value(reason));
    return false;
}

}  // namespace

bool TrvDebReorgRun()
{
    PostingLock posting;
    if (const std::string why = posting.take(); !why.empty())
        return refuse(why);
    const std::string table = zem::existingFile(zem::GenFname(kSalesTable));
    if (table.empty())
        return refuse("die Tabelle WkUmsatz fehlt.");
    const Value progress = zem::ZemDispMess(Value("Umsatz Debitoren  "));
    struct Close {
        Value line;
        ~Close() { zem::ZemDispMessClose(line); }
    } close{progress};
    zem::ZemDispDetails(Value("Dateiöffnung"), progress);

    // Held exclusively from here to the swap: no posting, list or other station uses the old table.
    zem::ExclusiveArea old(table, "UMSRB_OLD");
    std::string why;
    if (!old.open(why))
        return refuse("die Umsatzstatistik ist geöffnet, an einem anderen Arbeitsplatz oder hier in einer "
                      "Liste (Adressen, Artikel). Bitte die Listen schließen.");
    Rebuild run(progress);
    zem::WorkFiles work(table);
    if (!run.read(why) || !run.write(*old.area(), work, why))
        return refuse(why + ".");
    dbe::crashPoint("umsatz-built");
    work.keepModes();
    if (!zem::WorkFiles::replaceAll({&work}, why))
        return refuse(why + ".");
    dbe::crashPoint("umsatz-replaced");
    return true;
}

void TrvDebReorg()
{
    if (!zem::Mess_Jn(Value(kAskRebuild), false, Value(), true))
        return;
    TrvDebReorgRun();
}

void registerRebuildFunctions()
{
    xb::registerFunction("TrvDebReorg", [](Args) {
        TrvDebReorg();
        return Value();
    });
    xb::registerFunction("TrvDebReorgRun", [](Args) { return Value(TrvDebReorgRun()); });
}

}  // namespace w32::statistics
