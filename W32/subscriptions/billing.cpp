#include "W32/subscriptions/billing.h"

#include "W32/subscriptions/protocol.h"
#include "W32/subscriptions/runwindow.h"
#include "W32/subscriptions/tables.h"
#include "WFUNX/shell/alternate.h"
#include "WFUNX/shell/datarefhold.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/fileswap.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

namespace w32::subscriptions {

namespace dbe = xb::dbe;
using zem::WAlternate;

namespace {

constexpr double kLastWorkInvoice = 999999;  // work-invoice numbers have six digits
constexpr int kCounterExhausted = 2660;
// Identities the run takes from the counter at a time (a crash leaves at most this many unused).
constexpr int kIdentityBlock = 64;

// The day the writers stamp: the run's day while a run works, else today.
thread_local xb::Date t_runDay;
xb::Date runDay() { return t_runDay.empty() ? xb::Date::today() : t_runDay; }

// Numbers of the named crash points of a test build (the programs users run have none).
thread_local int t_invoiceAppends = 0, t_journalRows = 0, t_lineAppends = 0;
void crashAt(const char* step, int n) { dbe::crashPoint((std::string(step) + "-" + std::to_string(n)).c_str()); }

// What a work line is made of.
struct LineValues {
    std::string artnr, datarefnra, ibestell;
    double menge = 0, vk = 0;
    xb::Date idatum;
};
// The four lines of a work text.
struct TextValues {
    std::string ltext0, ltext, ltext3, ltext2;
};

std::string priceKey(double vk) { return xb::xbStr(vk, 12, 2); }

// The unit price of the subscription: the price list's price of the article, else its gross price, in
// cents (as the 12-character text with 2 decimals carries it).
double unitPrice(dbe::WorkArea& abo, dbe::WorkArea& art, dbe::WorkArea* prices)
{
    double price = number(art, "VK_BRUTTO");
    if (!trimmed(abo, "PGRUPPE").empty() && prices &&
        seekKey(*prices, text(abo, "DATAREFNRA") + xb::upperAscii(text(abo, "PGRUPPE"))))
        price = number(*prices, "VK");
    return std::stod(priceKey(price));
}

LineValues lineOf(dbe::WorkArea& abo, double vk)
{
    return {text(abo, "ARTNR"), text(abo, "DATAREFNRA"), text(abo, "IBESTELL"), number(abo, "MENGE"), vk,
            dateOf(abo, "IDATUM")};
}

TextValues textOf(dbe::WorkArea& abo, const std::string& kunr, const std::string& name, const std::string& vorname,
                  const std::string& ort)
{
    const std::string six(6, ' ');
    return {kunr + " " + vorname, six + name, six + ort,
            six + "Bestell:" + text(abo, "IBESTELL").substr(0, 15) + " Menge:" + xb::xbStr(number(abo, "MENGE"), 4, 0)};
}

// Adds the quantity to the invoice's line of that article and price, or makes the line; true on error.
bool addLine(const std::string& posAlias, const std::string& rechnung, const LineValues& l)
{
    dbe::WorkArea* pos = areaOf(posAlias);
    bool error = pos == nullptr;
    if (pos && seekKey(*pos, rechnung + l.artnr + priceKey(l.vk))) {
        if (zem::NeRLock(Value(posAlias))) {
            // A sum the line cannot hold is not added: the subscription is not billed on it.
            error = !putAll(*pos, {{"MENGE", Value(number(*pos, "MENGE") + l.menge)}});
            zem::NeUnlock(Value(posAlias));
        } else {
            error = true;
        }
    } else if (pos) {
        if (zem::NeAppend(Value(posAlias))) {
            crashAt("abo-line", ++t_lineAppends);
            if (!putAll(*pos, {{"RECHNUNG", Value(rechnung)},
                               {"ARTNR", Value(l.artnr)},
                               {"DATAREFNRA", Value(l.datarefnra)},
                               {"MENGE", Value(0 + l.menge)},
                               {"VK", Value(l.vk)},
                               {"IBESTELL", Value(l.ibestell)},
                               {"IDATUM", Value(l.idatum)}})) {
                pos->rollback();
                zem::takeBackRow(*pos, zem::TakeBack::Write);
                error = true;
            }
            zem::NeUnlock(Value(posAlias));
        } else {
            error = true;
        }
    }
    if (error)
        WAlternate(" Rechnung " + rechnung + " Artikel konnte nicht angelegt werden");
    return error;
}

// Appends a work text to the invoice; true on error.
bool addText(const std::string& textAlias, const std::string& rechnung, const TextValues& t)
{
    dbe::WorkArea* wa = areaOf(textAlias);
    if (!wa || !zem::NeAppend(Value(textAlias))) {
        WAlternate(" Rechnung " + rechnung + " Lieferempfänger konnte nicht angelegt werden");
        return true;
    }
    const bool written = putAll(*wa, {{"RECHNUNG", Value(rechnung)},
                                      {"LTEXT0", Value(t.ltext0)},
                                      {"LTEXT", Value(t.ltext)},
                                      {"LTEXT3", Value(t.ltext3)},
                                      {"LTEXT2", Value(t.ltext2)}});
    if (!written) {
        wa->rollback();
        zem::takeBackRow(*wa, zem::TakeBack::Write);
        WAlternate(" Rechnung " + rechnung + " Lieferempfänger konnte nicht angelegt werden");
    }
    zem::NeUnlock(Value(textAlias));
    return !written;
}

// The run record and the journal of the run in progress.
class Journal {
public:
    bool open(std::string& failed)
    {
        if (!record_.open("AboLauf", nullptr, true))
            failed = "AboLauf";
        else if (!rows_.open("AboJourn", nullptr, true, "ABOJOURN"))
            failed = "AboJourn";
        return failed.empty();
    }
    // The interrupted run's record for this article and filter; false when there is none.
    bool interrupted(const BillingRun& run, xb::Date& day, std::string& user)
    {
        for (record_->goTop(); !record_->eof(); record_->skip(1))
            if (trimmed(*record_, "ARTNR") == run.article && trimmed(*record_, "KUNDE") == run.customer) {
                day = dateOf(*record_, "DATUM");
                user = trimmed(*record_, "BENUTZER");
                return !day.empty();
            }
        return false;
    }
    void start(const BillingRun& run)
    {
        clear();
        // Without its record the run cannot be taken up again after an interruption; it runs all the same.
        if (record_->append() && putAll(*record_, {{"ARTNR", Value(run.article)},
                                                   {"KUNDE", Value(run.customer)},
                                                   {"DATUM", Value(run.day)},
                                                   {"STATUS", Value("läuft")},
                                                   {"BENUTZER", Value(run.user)}}))
            if (!record_->commit())
                zem::ZemWriteEp(-1, "Abo-Rechnungslauf: Laufsatz nicht gespeichert", zem::art::Process);
    }
    void clear()
    {
        if (!record_->zap())
            zem::ZemWriteEp(-1, "Abo-Rechnungslauf: Laufsatz nicht geleert", zem::art::Process);
        if (!rows_->zap())
            zem::ZemWriteEp(-1, "Abo-Rechnungslauf: Journal nicht geleert", zem::art::Process);
    }
    bool billed(const std::string& key) const { return billed_.count(key) != 0; }
    // Notes a billed subscription before its line is written.
    void add(const std::string& key, const std::string& rechnung, const LineValues& l, const TextValues* t)
    {
        billed_.insert(key);
        if (!rows_->append())
            return;
        FieldList row{{"ABOREF", Value(key)},          {"RECHNUNG", Value(rechnung)}, {"ARTNR", Value(l.artnr)},
                      {"DATAREFNRA", Value(l.datarefnra)}, {"MENGE", Value(l.menge)},     {"VK", Value(l.vk)},
                      {"IBESTELL", Value(l.ibestell)},     {"IDATUM", Value(l.idatum)},
                      {"MITTEXT", Value(t ? "J" : "N")}};
        if (t)
            row.insert(row.end(), {{"LTEXT0", Value(t->ltext0)},
                                   {"LTEXT", Value(t->ltext)},
                                   {"LTEXT3", Value(t->ltext3)},
                                   {"LTEXT2", Value(t->ltext2)}});
        // A journal row without its values would replay a wrong line: it goes.
        if (!putAll(*rows_, row)) {
            rows_->rollback();
            zem::takeBackRow(*rows_, zem::TakeBack::Write);
        }
        // Written before the line it notes (a kill after it leaves the row in the file, whose size counts);
        // the header follows once per subscriber (endGroup).
        if (!rows_->writeCurrent())
            zem::ZemWriteEp(-1, "Abo-Rechnungslauf: Journal nicht gespeichert", zem::art::Process);
        crashAt("abo-journal", ++t_journalRows);
    }
    // The rows of a subscriber's subscriptions committed at once.
    void endGroup()
    {
        if (!rows_->commit())
            zem::ZemWriteEp(-1, "Abo-Rechnungslauf: Journal nicht gespeichert", zem::art::Process);
    }
    // The work lines and texts again from the journal, in the order they were billed: whatever the
    // interruption left half-written is made whole. The run flushes its tables only at its start and end,
    // so after a power failure a journal row may name a work invoice the disk lost, and the parameter
    // record may have lost numbers kept invoices carry: such rows go (their subscriptions are billed
    // again) and the counter goes on above the kept numbers. False when the counter cannot be raised.
    bool replay(RunTable& invoices, RunTable& lines, RunTable& texts)
    {
        std::set<std::string> kept;
        double highest = 0;
        for (uint32_t r = 1, last = invoices->lastRec(); r <= last; ++r) {
            if (!invoices->goTo(r) || invoices->deleted())
                continue;
            const std::string rechnung = trimmed(*invoices, "RECHNUNG");
            // A work invoice whose append was interrupted before it was filled.
            if (trimmed(*invoices, "DATAREFNRK").empty() || rechnung.empty()) {
                if (!invoices->deleteRecord())
                    zem::ZemWriteEp(-1, "Abo-Rechnungslauf: unterbrochene Arbeitsrechnung nicht gelöscht",
                                    zem::art::Process);
                continue;
            }
            kept.insert(text(*invoices, "RECHNUNG"));
            highest = std::max(highest, std::strtod(rechnung.c_str(), nullptr));
        }
        if (!invoices->commit())
            zem::ZemWriteEp(-1, "Abo-Rechnungslauf: Arbeitsrechnungen nicht gespeichert", zem::art::Process);
        if (!lines->zap())
            zem::ZemWriteEp(-1, "Abo-Rechnungslauf: Arbeitspositionen nicht geleert", zem::art::Process);
        if (!texts->zap())
            zem::ZemWriteEp(-1, "Abo-Rechnungslauf: Arbeitstexte nicht geleert", zem::art::Process);
        for (uint32_t r = 1, last = rows_->lastRec(); r <= last; ++r) {
            if (!rows_->goTo(r) || rows_->deleted())
                continue;
            const std::string key = trimmed(*rows_, "ABOREF");
            if (key.empty())
                continue;  // the row's append was interrupted: its subscription is billed again
            const std::string rechnung = text(*rows_, "RECHNUNG");
            if (!kept.count(rechnung)) {
                if (!rows_->deleteRecord())
                    zem::ZemWriteEp(-1, "Abo-Rechnungslauf: Journalzeile ohne Rechnung nicht gelöscht",
                                    zem::art::Process);
                continue;
            }
            billed_.insert(key);
            addLine(lines.alias(), rechnung,
                    {text(*rows_, "ARTNR"), text(*rows_, "DATAREFNRA"), text(*rows_, "IBESTELL"),
                     number(*rows_, "MENGE"), number(*rows_, "VK"), dateOf(*rows_, "IDATUM")});
            if (trimmed(*rows_, "MITTEXT") == "J")
                addText(texts.alias(), rechnung,
                        {text(*rows_, "LTEXT0"), text(*rows_, "LTEXT"), text(*rows_, "LTEXT3"), text(*rows_, "LTEXT2")});
        }
        if (!rows_->commit())
            zem::ZemWriteEp(-1, "Abo-Rechnungslauf: Journal nicht gespeichert", zem::art::Process);
        return counterAbove(highest);
    }

private:
    // Raises the work-invoice counter to at least highest under the parameter record's lock.
    static bool counterAbove(double highest)
    {
        const std::string valAlias = xb::trimBlanks(zem::ZemDef().getStr(zem::ZD::ValAlias));
        dbe::WorkArea* values = areaOf(valAlias);
        if (!values)
            return false;
        if (values->eof())
            values->goTop();
        // The counter only ever grows: a stale buffer that is high enough is high enough.
        if (number(*values, "L_QUVELABO") >= highest)
            return true;
        const bool heldBefore = values->isLocked(values->recNo());
        if (!heldBefore && !zem::NeRLock(Value(valAlias)))
            return false;
        bool ok = true;
        if (number(*values, "L_QUVELABO") < highest)
            ok = putAll(*values, {{"L_QUVELABO", Value(highest)}}) && zem::NeCommit(Value(valAlias));
        if (!heldBefore)
            zem::NeUnlock(Value(valAlias));
        return ok;
    }

    RunTable record_, rows_;
    std::set<std::string> billed_;
};

// The run from the opening of its work tables to its totals (steps 6 to 11 of the window's run).
class Billing {
public:
    Billing(const BillingRun& run) : run_(run) {}

    void run(bool& completed)
    {
        completed = false;
        // The tables reach the disk at the start and at the end of the run, not once per row (the
        // continuation copes with what a crash in between leaves), and the identity counter stays open
        // for the run's thousands of appends, drawn from in blocks.
        dbe::SyncBatch batch;
        zem::DataRefHold identities(kIdentityBlock);
        // The work tables, exclusively: a second run or a review elsewhere keeps this one out.
        if (!invoices_.open("WAboRech", nullptr, true, "WAborech")) {
            // Held by a review or a run elsewhere: the protocol says why nothing was billed.
            WAlternate(" Datei WAboRech kann nicht geöffnet werden");
            return;
        }
        bool aborted = false;
        if (!lines_.open("WAboPos", nullptr, true, "WAboPos")) {
            WAlternate("Fehler Dateiöffnung");
            aborted = true;
        }
        if (!texts_.open("WAboTPos", nullptr, true, "WAbotPos")) {
            WAlternate("Fehler Dateiöffnung");
            aborted = true;
        }
        std::string failed;
        if (!aborted && !journal_.open(failed)) {
            WAlternate(" Datei " + failed + " kann nicht geöffnet werden");
            aborted = true;
        }
        if (aborted) {
            emptyWorkTables();
            return;
        }
        // The tables the run reads; one missing stops the run before anything is billed.
        if (!prices_.open("WArtPrGr", nullptr, false))
            failed = "WArtPrGr";
        else if (!abo_.open("Abo", "G", false, "ABO"))
            failed = "Abo";
        else if (!adr_.open("Adressen", nullptr, false, "AdrKunr"))
            failed = "Adressen";
        else if (!art_.open("WArtikel", "G", false, "Waan"))
            failed = "WArtikel";
        if (!failed.empty()) {
            WAlternate(" Datei " + failed + " kann nicht geöffnet werden");
            emptyWorkTables();
            journal_.clear();
            return;
        }
        if (run_.article.empty() || !seekKey(*art_, xb::upperAscii(run_.article))) {
            WAlternate(" Artikel " + run_.article + " nicht gefunden");
            emptyWorkTables();
            journal_.clear();
            return;
        }
        xb::Date day;
        std::string user;
        if (journal_.interrupted(run_, day, user) && askContinue(day, user)) {
            run_.day = day;
            if (!journal_.replay(invoices_, lines_, texts_)) {
                WAlternate(" Nummernkreis L_QuvelAbo kann nicht fortgeschrieben werden");
                return;
            }
            WAlternate(" Fortsetzung des unterbrochenen Laufes vom " + xb::dtoc(day));
        } else {
            emptyWorkTables();
            journal_.start(run_);
        }
        // The emptied or repaired tables and the run record are on disk before the first work invoice.
        if (!durable())
            return;
        t_runDay = run_.day;
        {
            // The index pages of the run's records are written when the hold lets their files go (at the
            // latest every few dozen milliseconds, or when another station waits), not at every record;
            // a kill in between leaves the indexes marked, and the next open rebuilds them.
            dbe::IndexHold hold;
            walk();
            // The run's day ends with its walk, also when what it wrote cannot be flushed.
            t_runDay = xb::Date();
            if (!dbe::IndexHold::release()) {
                WAlternate(" Daten konnten nicht auf die Platte geschrieben werden");
                return;
            }
        }
        // Everything billed is on disk before the journal that could rebuild it goes.
        if (!durable())
            return;
        totals();
        journal_.clear();
        completed = true;
    }

    const BillingCounts& counts() const { return counts_; }

private:
    // The run's writes so far flushed; a failure stops the run, which can then be continued.
    static bool durable()
    {
        if (dbe::SyncBatch::flush())
            return true;
        WAlternate(" Daten konnten nicht auf die Platte geschrieben werden");
        return false;
    }

    bool askContinue(xb::Date day, const std::string& user)
    {
        const std::string when = "(Lauf vom " + xb::dtoc(day) + (user.empty() ? "" : ", Benutzer " + user) + ")";
        if (run_.continueAsked)
            return run_.continueAsked(when);
        return zem::Mess_Jn(Value(kAskContinue), false, Value(when), true);
    }

    void emptyWorkTables()
    {
        for (RunTable* t : {&invoices_, &lines_, &texts_})
            if (t->isOpen() && !(*t)->zap())
                zem::ZemWriteEp(-1, "Abo-Rechnungslauf: Arbeitstabelle nicht geleert", zem::art::Process);
    }

    bool selected(dbe::WorkArea& abo) const
    {
        const xb::Date from = dateOf(abo, "ABDATUM"), until = dateOf(abo, "BISDATUM");
        return (from.empty() || !(from > run_.day)) && (until.empty() || !(until < run_.day)) &&
               text(abo, "BELIEF") != "N" && trimmed(abo, "ARTNR") == run_.article;
    }

    void walk()
    {
        dbe::WorkArea& abo = *abo_;
        dbe::WorkArea& adr = *adr_;
        for (abo.goTop(); !abo.eof();) {
            const std::string subscriber = text(abo, "DATAREFNRK");
            if (run_.step)
                run_.step(counts_);
            ++counts_.groups;
            adr_.order("AdrDref");
            const bool found = seekKey(adr, subscriber);
            adr_.order("AdrKunr");
            // Subscribers of the imported subscriber lists are never billed.
            if (found && !trimmed(adr, "STIPNR").empty()) {
                abo.skip(1);
                continue;
            }
            if (!run_.customer.empty() && !beginsWith(text(abo, "RKUNR"), run_.customer) &&
                !beginsWith(text(abo, "KUNR"), run_.customer)) {
                abo.skip(1);
                continue;
            }
            if (!found) {
                WAlternate(" Kunde " + subscriber + " nicht gefunden");
                ++counts_.errors;
                abo.skip(1);
                continue;
            }
            for (; !abo.eof() && text(abo, "DATAREFNRK") == subscriber; abo.skip(1)) {
                ++counts_.articles;
                const std::string key = subscriptionKey(abo);
                if (journal_.billed(key) || !selected(abo))
                    continue;
                if (trimmed(abo, "RKUNR").empty())
                    billSelfPayer(abo, adr, subscriber, key);
                else
                    billPayer(abo, adr, subscriber, key);
            }
            journal_.endGroup();
        }
    }

    void totals()
    {
        WAlternate("");
        WAlternate("Fehler     " + counterText(counts_.errors, 6));
        WAlternate("Artikel    " + counterText(counts_.articles, 6));
        WAlternate("Rechnungen " + counterText(counts_.invoices, 6));
        WAlternate("");
    }

    void billSelfPayer(dbe::WorkArea& abo, dbe::WorkArea& adr, const std::string& subscriber, const std::string& key)
    {
        if (text(adr, "RG") != "J" || trimmed(abo, "PGRUPPE") == "F")
            return;
        if (!AboAddRech(adr_.alias(), subscriber, invoices_.alias())) {
            ++counts_.errors;
            return;
        }
        ++counts_.invoices;
        const LineValues l = lineOf(abo, unitPrice(abo, *art_, &*prices_));
        const std::string rechnung = text(*invoices_, "RECHNUNG");
        journal_.add(key, rechnung, l, nullptr);
        if (!addLine(lines_.alias(), rechnung, l))
            ++counts_.articles;
    }

    // Another customer pays: his work invoice gets the line and a text naming the recipient. Every
    // failure here counts as an error, as it does for a subscriber who pays himself.
    void billPayer(dbe::WorkArea& abo, dbe::WorkArea& adr, const std::string& subscriber, const std::string& key)
    {
        const std::string kunr = text(adr, "KUNR"), name = text(adr, "NAME"), vorname = text(adr, "VORNAME");
        const std::string ort = trimmed(adr, "LCODE") + " " + trimmed(adr, "PLZ") + " " + trimmed(adr, "ORT");
        const uint32_t back = adr.recNo();
        const std::string payer = text(abo, "RKUNR");
        if (!seekKey(adr, payer)) {
            WAlternate(" Rechnungsempfänger " + payer + " nicht gefunden");
            ++counts_.errors;
        } else if (text(adr, "RG") == "J") {
            if (AboAddRech(adr_.alias(), subscriber, invoices_.alias())) {
                const LineValues l = lineOf(abo, unitPrice(abo, *art_, &*prices_));
                const TextValues t = textOf(abo, kunr, name, vorname, ort);
                const std::string rechnung = text(*invoices_, "RECHNUNG");
                journal_.add(key, rechnung, l, &t);
                counts_.errors += int(addLine(lines_.alias(), rechnung, l));
                counts_.errors += int(addText(texts_.alias(), rechnung, t));
            } else {
                ++counts_.errors;
            }
        }
        adr.goTo(back);
    }

    BillingRun run_;
    BillingCounts counts_;
    RunTable invoices_, lines_, texts_, prices_, abo_, adr_, art_;
    Journal journal_;
};

// The billing without its window, as a stored text starts it (oxatool eval, the data server).
Value runUnattended(xb::Args a)
{
    BillingRun run;
    run.article = xb::trimBlanks(xb::arg(a, 0).toStr());
    run.customer = xb::trimBlanks(xb::arg(a, 1).toStr());
    const Value day = xb::arg(a, 2);
    run.day = day.isDate() ? day.asDate() : day.isString() ? xb::Date::fromDtos(day.asStr()) : xb::Date::today();
    if (run.day.empty())
        run.day = xb::Date::today();
    run.user = zem::ZemDef().getStr(zem::ZD::User);
    return Value(withParameterRecord([&run] {
        bool completed = false;
        runBilling(run, &completed);
        return completed;
    }));
}

}  // namespace

BillingCounts runBilling(const BillingRun& run, bool* completed)
{
    RunProtocol protocol(kBillingProtocol, "Abo Lauf vom ", run.day, run.user);
    Billing billing(run);
    bool done = false;
    billing.run(done);
    if (!done) {
        // Stopped before the subscriptions: the totals of nothing.
        protocol.line("");
        protocol.line("Fehler     " + counterText(0, 6));
        protocol.line("Artikel    " + counterText(0, 6));
        protocol.line("Rechnungen " + counterText(0, 6));
        protocol.line("");
    }
    if (completed)
        *completed = done;
    return billing.counts();
}

bool AboAddRech(const std::string& adrAlias, const std::string& aboKunr, const std::string& wrAlias)
{
    dbe::WorkArea* adr = areaOf(adrAlias);
    dbe::WorkArea* wr = areaOf(wrAlias);
    if (adr && wr && seekKey(*wr, text(*adr, "DATAREFNR")))
        return true;
    const std::string valAlias = xb::trimBlanks(zem::ZemDef().getStr(zem::ZD::ValAlias));
    dbe::WorkArea* values = areaOf(valAlias);
    bool ok = false;
    if (adr && wr && values) {
        if (values->eof())
            values->goTop();
        const bool heldBefore = values->isLocked(values->recNo());
        if (heldBefore || zem::NeRLock(Value(valAlias))) {
            if (zem::NeAppend(Value(wrAlias))) {
                crashAt("abo-invoice", ++t_invoiceAppends);
                const double next = number(*values, "L_QUVELABO") + 1;
                if (next > kLastWorkInvoice) {
                    zem::Mess(Value(kCounterExhausted), Value("L_QuvelAbo"));
                    zem::takeBackRow(*wr, zem::TakeBack::Write);
                } else {
                    // The number is taken even when filling the work invoice fails.
                    const bool counted = putAll(*values, {{"L_QUVELABO", Value(next)}}) && zem::NeCommit(Value(valAlias));
                    std::string number = xb::xbStr(next, 6, 0);
                    for (char& c : number)
                        c = c == ' ' ? '0' : c;
                    const std::string vat = text(*adr, "MITMWST");
                    ok = counted && putAll(*wr, {{"RECHNUNG", Value(number)},
                                                 {"DATUM", Value(runDay())},
                                                 {"RG", Value(text(*adr, "RG"))},
                                                 {"KUNR", Value(text(*adr, "KUNR"))},
                                                 {"DATAREFNRK", Value(text(*adr, "DATAREFNR"))},
                                                 {"ERSTELLEN", Value("J")},
                                                 {"MITMWST", Value(vat == " " || vat.empty() ? std::string("N") : vat)}});
                    if (!ok) {
                        // A work invoice without its number would be billed under none.
                        values->rollback();
                        wr->rollback();
                        zem::takeBackRow(*wr, zem::TakeBack::Write);
                    }
                }
                zem::NeUnlock(Value(wrAlias));
            }
            if (!heldBefore)
                zem::NeUnlock(Value(valAlias));
        }
    }
    if (!ok)
        WAlternate(" Rechnung Kunde " + aboKunr + " kann nicht angelegt werden");
    return ok;
}

bool AboAddPos(const std::string& wrAlias, const std::string& aboAlias, const std::string& posAlias,
               const std::string& artAlias, const std::string& prAlias)
{
    dbe::WorkArea *wr = areaOf(wrAlias), *abo = areaOf(aboAlias), *art = areaOf(artAlias);
    if (!wr || !abo || !art)
        return true;
    return addLine(posAlias, text(*wr, "RECHNUNG"), lineOf(*abo, unitPrice(*abo, *art, areaOf(prAlias))));
}

bool AboAddTPos(const std::string& wrAlias, const std::string& kunr, const std::string& name,
                const std::string& vorname, const std::string& ort, const std::string& textAlias,
                const std::string& aboAlias)
{
    dbe::WorkArea *wr = areaOf(wrAlias), *abo = areaOf(aboAlias);
    if (!wr || !abo)
        return true;
    return addText(textAlias, text(*wr, "RECHNUNG"), textOf(*abo, kunr, name, vorname, ort));
}

namespace {

using namespace zem::pagerow;

const RunWindowDef& billingWindow()
{
    static const RunWindowDef def{
        .mask = "058_ABO",
        .title = "Abo Lauf",
        .rows = {zem::pagerow::text("Status : ", 30), zem::pagerow::text("Fehler : ", 6),
                 zem::pagerow::text("Artikel : ", 6), zem::pagerow::text("Abo´s gefunden : ", 6), pickField("für Artikel. : ", 15, "Wartikel"), field("Text Rechnung :", "ABOTXTRG", 50),
                 field("Zweck Lastschrift :", "ABOZWLS", 27), pickField("für Kunde :", 5, "Adressen")}};
    return def;
}

void showCounts(RunWindow& w, const BillingCounts& c)
{
    w.setText("Fehler : ", counterText(c.errors, 6));
    w.setText("Artikel : ", counterText(c.articles, 6));
    w.setText("Abo´s gefunden : ", counterText(c.groups, 6));
}

}  // namespace

void WAboLauf()
{
    const RunWindowDef& def = billingWindow();
    RunWindow::open(def, [](RunWindow& w) {
        if (!zem::Mess_Jn(Value(kAskBilling), false, Value(), true))
            return;
        BillingRun run;
        run.customer = w.fieldText("für Kunde :");
        run.article = w.fieldText("für Artikel. : ");
        run.day = xb::Date::today();
        run.user = zem::ZemDef().getStr(zem::ZD::User);
        w.setText("Status : ", "Initialisierung ....");
        bool started = false;
        run.step = [&w, &started](const BillingCounts& c) {
            if (!started)
                w.setText("Status : ", "Generierung der Rechnung ....");
            started = true;
            showCounts(w, c);
        };
        // The counts as the run ends, as its protocol has them (each step shows those before it).
        showCounts(w, runBilling(run));
        showProtocol(kBillingProtocol);
    });
}

void registerBillingFunctions()
{
    xb::registerFunction("WAboLauf", [](xb::Args) {
        WAboLauf();
        return Value();
    });
    xb::registerFunction("WAboLaufRun", &runUnattended);
    xb::registerFunction("AboAddRech", [](xb::Args a) {
        return Value(AboAddRech(xb::arg(a, 0).toStr(), xb::arg(a, 1).toStr(), xb::arg(a, 2).toStr()));
    });
    xb::registerFunction("AboAddPos", [](xb::Args a) {
        return Value(AboAddPos(xb::arg(a, 0).toStr(), xb::arg(a, 1).toStr(), xb::arg(a, 2).toStr(),
                               xb::arg(a, 3).toStr(), xb::arg(a, 4).toStr()));
    });
    xb::registerFunction("AboAddTPos", [](xb::Args a) {
        return Value(AboAddTPos(xb::arg(a, 0).toStr(), xb::arg(a, 1).toStr(), xb::arg(a, 2).toStr(),
                                xb::arg(a, 3).toStr(), xb::arg(a, 4).toStr(), xb::arg(a, 5).toStr(),
                                xb::arg(a, 6).toStr()));
    });
}

}  // namespace w32::subscriptions
