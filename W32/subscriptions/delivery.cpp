/*
 * Builds the delivery list for one article. A run walks the subscriptions one subscriber at a
 * time, finds the subscriber's address and hands each subscription due on the run's day to
 * AboLPosAdd, which either makes a list row or adds to the one already there, then carries the
 * same quantity into the history. Counts, day and the history rows made travel through a
 * thread-local state that exists only while a run works, so AboLPosAdd can also be called on its
 * own. The window and the registered functions at the end only prepare a run and pass on its
 * result.
 */
#include "W32/subscriptions/delivery.h"

#include "W32/subscriptions/protocol.h"
#include "W32/subscriptions/runwindow.h"
#include "W32/subscriptions/tables.h"
#include "WFUNX/shell/alternate.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

#include <map>

namespace w32::subscriptions {

namespace dbe = xb::dbe;
using zem::WAlternate;

namespace {

// The run's counts and the history rows it made, which AboLPosAdd reaches while a run works.
struct DeliveryState {
    // Borrowed from runDelivery's local counts, so it is valid only until that function returns.
    DeliveryCounts* counts = nullptr;
    xb::Date day;
    // The history row this run made for a key: a further subscription of the key adds to it, never to a
    // row an earlier run left.
    std::map<std::string, uint32_t> historyRows;
};
// Null outside a run: then nothing is counted, history rows carry today's date, and an existing
// history row is found by key instead of through historyRows.
thread_local DeliveryState* t_state = nullptr;

// "1" for a salutation beginning with Herr, "2" for Frau, in any case; else empty.
std::string salutationCode(const std::string& anrede)
{
    // Four characters decide: "Herrn" gives HERR and so "1", "Frau Dr." gives "2", "Familie" gives
    // an empty code.
    const std::string head = xb::upperUtf8(anrede.substr(0, 4));
    return head == "HERR" ? "1" : head == "FRAU" ? "2" : "";
}

// Follows what happened in the list: created means a new list row was made, so a new history row
// is appended even if an earlier run left one with the same key. Otherwise the quantity is added
// to an existing row. Failures never reach the caller, because the delivery row is already written
// by then.
void addToHistory(dbe::WorkArea& abo, const std::string& historyAlias, const std::string& key, bool created)
{
    dbe::WorkArea* h = areaOf(historyAlias);
    if (!h)
        return;
    const double menge = number(abo, "MENGE");
    if (created) {
        if (!zem::NeAppend(Value(historyAlias)))
            return;  // the append reports itself; the delivery row stands
        std::string why;
        if (!putAll(*h, {{"KUNR", Value(text(abo, "KUNR"))},
                         {"VERSART", Value(text(abo, "VERSART"))},
                         {"ARTNR", Value(text(abo, "ARTNR"))},
                         {"MENGE", Value(menge)},
                         {"DATUM", Value(t_state ? t_state->day : xb::Date::today())}},
                    &why)) {
            // A history row without its values names no delivery: it goes.
            h->rollback();
            // Taken back while the append still holds the row; the unlock comes last.
            zem::takeBackRow(*h);
            zem::NeUnlock(Value(historyAlias));
            WAlternate(" Lieferhistorie " + text(abo, "KUNR") + " nicht geschrieben: " + why);
            return;
        }
        zem::NeCommitOrLog(Value(historyAlias), "Abo-Lieferung nicht vermerkt");
        // Remembered by record number, as a key lookup could land on an earlier run's row.
        if (t_state)
            t_state->historyRows[key] = h->recNo();
        zem::NeUnlock(Value(historyAlias));
        return;
    }
    // Outside a run (a stored text calling this alone) the first row of the key serves.
    uint32_t row = 0;
    // Within a run, a key without an entry (its append failed) leaves row at 0, and the quantity
    // goes unrecorded rather than onto an older row.
    if (t_state) {
        auto it = t_state->historyRows.find(key);
        row = it == t_state->historyRows.end() ? 0 : it->second;
    } else if (seekKey(*h, key)) {
        row = h->recNo();
    }
    if (row == 0 || !h->goTo(row) || !zem::NeRLock(Value(historyAlias)))
        return;
    std::string why;
    // The stored quantity is read only once the row is locked, and the new one added to it: 2
    // stored and 3 more give 5.
    if (putAll(*h, {{"MENGE", Value(number(*h, "MENGE") + menge)}}, &why))
        zem::NeCommitOrLog(Value(historyAlias), "Abo-Lieferung nicht vermerkt");
    else
        WAlternate(" Lieferhistorie " + text(abo, "KUNR") + " nicht fortgeschrieben: " + why);
    zem::NeUnlock(Value(historyAlias));
}

}  // namespace

bool AboLPosAdd(const std::string& aboAlias, const std::string& listAlias, const std::string& historyAlias,
                const std::string& adrAlias)
{
    // The history alias is not checked here: without that table the delivery row is still written
    // and addToHistory does nothing.
    dbe::WorkArea *abo = areaOf(aboAlias), *list = areaOf(listAlias), *adr = areaOf(adrAlias);
    if (!abo || !list || !adr)
        return false;
    const double menge = number(*abo, "MENGE");
    const std::string failed = " Abonnent " + text(*abo, "KUNR") + " Artikel " + text(*abo, "ARTNR") +
                               " konnte nicht angelegt werden";
    // Each key is built from the values its own row stores: the list takes the customer number
    // from the address, the history takes it from the subscription.
    const std::string key = xb::upperUtf8(text(*adr, "KUNR") + text(*abo, "ARTNR") + text(*abo, "VERSART"));
    const std::string historyKey = xb::upperUtf8(text(*abo, "KUNR") + text(*abo, "ARTNR") + text(*abo, "VERSART"));
    // The seek also positions the list on the row to be raised. Two subscriptions of 2 and 3
    // copies with the same key make one row: the first appends it with 2, the second raises it to
    // 5, so rows grows by 1 and delivered by 5.
    if (!seekKey(*list, key)) {
        if (!zem::NeAppend(Value(listAlias))) {
            WAlternate(failed);
            return false;
        }
        FieldList row{{"KUNR", Value(text(*adr, "KUNR"))},
                      {"VERSART", Value(text(*abo, "VERSART"))},
                      {"ARTNR", Value(text(*abo, "ARTNR"))},
                      {"MENGE", Value(menge)},
                      {"ANREDE", Value(salutationCode(text(*adr, "ANREDE")))},
                      {"PLZ", Value(text(*adr, "PLZ"))},
                      {"LAND", Value(text(*adr, "LCODE"))}};
        // These fields have the same name in both tables; those above are renamed, converted or
        // come from the subscription.
        for (const char* f : {"TITEL", "NAME", "VORNAME", "ZUSATZ", "ZUSATZII", "STRASSE", "ORT", "AUSLAND"})
            row.emplace_back(f, Value(text(*adr, f)));
        std::string why;
        if (!putAll(*list, row, &why)) {
            // A row without its values would deliver to nobody: it goes.
            list->rollback();
            zem::takeBackRow(*list);
            zem::NeUnlock(Value(listAlias));
            WAlternate(failed + ": " + why);
            return false;
        }
        // Counted only after the values were accepted; a refused row has already returned and
        // shows up as an error of the run instead.
        if (t_state) {
            t_state->counts->delivered += menge;
            ++t_state->counts->rows;
        }
        zem::NeCommitOrLog(Value(listAlias), "Abo-Lieferung nicht vermerkt");
        // Released before the history is touched, so the list row is not held while the history
        // row is being locked.
        zem::NeUnlock(Value(listAlias));
        addToHistory(*abo, historyAlias, historyKey, true);
        return true;
    }
    if (!zem::NeRLock(Value(listAlias))) {
        WAlternate(failed);
        return false;
    }
    if (std::string why; !putAll(*list, {{"MENGE", Value(number(*list, "MENGE") + menge)}}, &why)) {
        zem::NeUnlock(Value(listAlias));
        WAlternate(failed + ": " + why);
        return false;
    }
    // Only the quantity grows: rows counts list rows made, not subscriptions delivered.
    if (t_state)
        t_state->counts->delivered += menge;
    zem::NeCommitOrLog(Value(listAlias), "Abo-Lieferung nicht vermerkt");
    zem::NeUnlock(Value(listAlias));
    addToHistory(*abo, historyAlias, historyKey, false);
    return true;
}

DeliveryCounts runDelivery(const DeliveryRun& run)
{
    DeliveryCounts counts;
    DeliveryState state{&counts, run.day, {}};
    // Points at a local, so it must be cleared before the function returns.
    t_state = &state;
    {
        // The inner block ends the protocol and the tables before the counts are returned, so the
        // caller can show the protocol afterwards.
        RunProtocol protocol(kDeliveryProtocol, "Abo Lieferdiskette vom ", run.day, run.user);
        RunTable list, abo, adr, art, history;
        if (!list.open("Dravnika", nullptr, true)) {
            protocol.line(" Datei ABO-Rechnungen kannn nicht geöffnet werden");
        } else {
            // Emptied before the other tables and the article are checked: a run that aborts there
            // does not leave the previous list standing as its own.
            if (!list->zap())
                zem::ZemWriteEp(-1, "Abo-Lieferliste nicht geleert", zem::art::Process);
            bool aborted = false;
            std::string failed;
            // Opening stops at the first table that fails, and the protocol names just that one.
            if (!abo.open("Abo", "G", false, "ABO"))
                failed = "Abo";
            else if (!adr.open("Adressen", nullptr, false, "AdrDref"))
                failed = "Adressen";
            else if (!art.open("WArtikel", "G", false, "Waan"))
                failed = "WArtikel";
            if (!failed.empty()) {
                protocol.line(" Datei " + failed + " kann nicht geöffnet werden");
                aborted = true;
            } else if (run.article.empty() || !seekKey(*art, xb::upperAscii(run.article))) {
                protocol.line(" Artikel " + run.article + " nicht gefunden");
                aborted = true;
            }
            if (!aborted && !history.open("AboHak", nullptr, false)) {
                protocol.line(" Datei AboHak kann nicht geöffnet werden");
                aborted = true;
            }
            // The loop header does not advance: either the branch for a missing address skips a
            // row, or the inner loop does, whose first row always matches. The order must keep a
            // subscriber's rows together, or the subscriber would be counted again as a further
            // customer.
            for (abo->goTop(); !aborted && !abo->eof();) {
                const std::string subscriber = text(*abo, "DATAREFNRK");
                ++counts.customers;
                if (run.step)
                    run.step(counts);
                if (!seekKey(*adr, subscriber)) {
                    protocol.line(" Kunde " + subscriber + " nicht gefunden");
                    ++counts.errors;
                    abo->skip(1);
                    continue;
                }
                for (; !abo->eof() && text(*abo, "DATAREFNRK") == subscriber; abo->skip(1)) {
                    // Counts each subscription read for the subscriber, of whatever article and
                    // whether due or not.
                    ++counts.articles;
                    const xb::Date from = dateOf(*abo, "ABDATUM"), until = dateOf(*abo, "BISDATUM");
                    // Both dates are inclusive and an empty one leaves that side open: on 15 March
                    // a subscription ending 15 March is delivered, one ending 14 March is not.
                    // Only "N" in BELIEF excludes, so a blank delivers. AboLPosAdd stands last in
                    // the chain, so a subscription that is filtered out is no error.
                    if ((from.empty() || !(from > run.day)) && (until.empty() || !(until < run.day)) &&
                        text(*abo, "BELIEF") != "N" && trimmed(*abo, "ARTNR") == run.article &&
                        !AboLPosAdd(abo.alias(), list.alias(), history.alias(), adr.alias()))
                        ++counts.errors;
                }
            }
        }
        // Written for an aborted run too, with the counts reached by then.
        protocol.line(std::string(30, '*'));
        protocol.line("Ende des Abo-Laufes (Lieferdiskette) vom " + xb::dtoc(run.day));
        protocol.line("Fehler   :" + counterText(counts.errors, 12));
        protocol.line("Artikel  :" + counterText(counts.articles, 12));
        protocol.line("Geliefert:" + counterText(counts.delivered, 12));
        protocol.line("Kunden   :" + counterText(counts.customers, 12));
        protocol.line("Beliefert:" + counterText(counts.rows, 12));
        protocol.line(std::string(30, '*'));
    }
    t_state = nullptr;
    return counts;
}

namespace {

using namespace zem::pagerow;

const RunWindowDef& deliveryWindow()
{
    // The labels double as the names by which WAboLaufL reads and sets the rows, so they must
    // agree to the last blank.
    static const RunWindowDef def{.mask = "058_LIEFABO",
                                  .title = "Abo Lieferdiskette",
                                  .rows = {zem::pagerow::text("Status : ", 30), zem::pagerow::text("Fehler : ", 6),
                                           pickField("für Artikel. : ", 15, "Wartikel")}};
    return def;
}

}  // namespace

void WAboLaufL()
{
    RunWindow::open(deliveryWindow(), [](RunWindow& w) {
        if (!zem::Mess_Jn(Value(kAskDelivery), false, Value(), true))
            return;
        DeliveryRun run;
        run.article = w.fieldText("für Artikel. : ");
        run.day = xb::Date::today();
        run.user = zem::ZemDef().getStr(zem::ZD::User);
        w.setText("Status : ", "Initialisierung ....");
        // Holds the window by reference, which works because runDelivery calls it only before
        // returning to this handler.
        run.step = [&w](const DeliveryCounts& c) {
            w.setText("Status : ", "Generiere Adresse " + counterText(c.customers, 5));
            w.setText("Fehler : ", counterText(c.errors, 6));
        };
        // The counts as the run ends, as its protocol has them (each step shows those before it).
        run.step(runDelivery(run));
        showProtocol(kDeliveryProtocol);
    });
}

void registerDeliveryFunctions()
{
    xb::registerFunction("WAboLaufL", [](xb::Args) {
        WAboLaufL();
        return Value();
    });
    // The list without its window, as a stored text starts it (oxatool eval): article, day as yyyymmdd.
    xb::registerFunction("WAboLaufLRun", [](xb::Args a) {
        DeliveryRun run;
        run.article = xb::trimBlanks(xb::arg(a, 0).toStr());
        run.day = xb::Date::fromDtos(xb::arg(a, 1).toStr());
        // A missing day means today.
        if (run.day.empty())
            run.day = xb::Date::today();
        run.user = zem::ZemDef().getStr(zem::ZD::User);
        const DeliveryCounts n = runDelivery(run);
        // The number of list rows made, not the quantity; an aborted run gives 0 as well, with its
        // reason in the protocol.
        return Value(double(n.rows));
    });
    xb::registerFunction("AboLPosAdd", [](xb::Args a) {
        return Value(AboLPosAdd(xb::arg(a, 0).toStr(), xb::arg(a, 1).toStr(), xb::arg(a, 2).toStr(),
                                xb::arg(a, 3).toStr()));
    });
}

}  // namespace w32::subscriptions
