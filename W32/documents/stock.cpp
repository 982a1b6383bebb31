/*
 * Moves an article's stock when a line of an invoice, delivery note or credit note is entered,
 * changed or taken back. WPosUpdateBestand resolves the tables from the list's browse number,
 * finds the article, locks header, article and line, works out the new stock and checks that it
 * fits. Only then does it write stock, line and totals in one guarded step and redraw what shows
 * them. The article must be the current record before it is locked, and nothing is written until
 * the locks are held. giveStockBack does the bare stock arithmetic for callers that hold the locks
 * themselves.
 */
#include "W32/documents/stock.h"

#include "W32/documents/dockinds.h"
#include "W32/documents/docfields.h"
#include "W32/documents/doclocks.h"
#include "W32/documents/linetotals.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/windowhelpers.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/fieldcodec.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/guarded.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/eventqueue.h"

namespace w32::documents {

namespace dbe = xb::dbe;

namespace {

// The alias comes back trimmed; a slot that yields no string gives "", which areaOf turns into a
// null area.
std::string slotAlias(int browseNr, int slot)
{
    const Value a = zem::MskAliasget(Value(browseNr), Value(slot));
    return a.isString() ? xb::trimBlanks(a.asStr()) : std::string();
}

dbe::WorkArea* areaOf(const std::string& alias) { return alias.empty() ? nullptr : dbe::areaByAlias(alias); }

// The edit field shows the stored value again and counts as unchanged, so that its data link writes
// nothing the movement did not.
void showStored(const Value& field)
{
    if (auto get = zem::XbpGet::of(field)) {
        get->ChgData(false);
        get->SetData();
    }
}

void redrawDocumentList(int browseNr)
{
    if (auto list = zem::XbpZemBrowse::of(zem::Tbget(Value(browseNr)))) {
        list->refreshAll();
        list->forceStable();
    }
}

// Whether the stock field can hold the number (its width and decimals).
bool stockFits(dbe::WorkArea& articles, const char* field, double value)
{
    // Position 0 means that the table has no such field: that passes here, since only the width is
    // judged. An empty text from formatNumber is the sign that the number does not fit.
    const int pos = articles.fieldPos(field);
    return !pos || !dbe::formatNumber(value, articles.field(pos).len, articles.field(pos).dec).empty();
}

}  // namespace

const char* stockField(double warehouse)
{
    // The comparison is exact, so 0, 1 and a fraction such as 2.5 all end at BESTAND.
    if (warehouse == 2)
        return "BESTAND2";
    if (warehouse == 3)
        return "BESTAND3";
    if (warehouse == 4)
        return "BESTAND4";
    return "BESTAND";
}

int stockDirection(int headerBrowseNr)
{
    // A 0 also keeps WPosUpdateBestand from looking up the header at all, so for other lists it
    // only redraws the document list.
    switch (headerBrowseNr) {
    case 551:
    case 520: return -1;
    case 554: return 1;
    default: return 0;
    }
}

// The identity must come in trimmed, because it is compared with the trimmed DATAREFNR; that
// comparison rejects a seek that stopped on a key merely beginning with it. Without the order or
// an identity the table is not moved. The former order is set again whether or not the article was
// found.
bool seekArticle(dbe::WorkArea& articles, const std::string& identity)
{
    dbe::OrderLayer* orders = dbe::OrderLayer::of(articles);
    const int byIdentity = orders ? orders->orderByName("WADREF") : 0;
    if (!byIdentity || identity.empty())
        return false;
    const int before = orders->focus();
    orders->setFocus(articles, byIdentity);
    const bool found = articles.seek(Value(identity)) &&
                       xb::trimBlanks(docfield::getOr(articles, "DATAREFNR", Value("")).toStr()) == identity;
    orders->setFocus(articles, before);
    return found;
}

// Subtracting the direction undoes the movement: for an invoice (-1) with 5 pieces and a stock of
// 10 the field becomes 10 - (-1 * 5) = 15. The stock moves by the quantity rounded to the stock
// field, while the weight uses the line's quantity unrounded: at 0.2 per piece the result is -1.
double giveStockBack(dbe::WorkArea& lines, dbe::WorkArea& articles, const char* field, int direction)
{
    const double quantity = docfield::num(lines, "MENGE");
    const double units = docfield::rounded(articles, field, quantity);
    docfield::put(articles, field, Value(docfield::num(articles, field) - direction * units));
    docfield::commit(articles);
    return -(quantity * docfield::num(articles, "GEWICHT"));
}

void reportFailedStep(const std::string& what, const std::string& why)
{
    zem::ZemWriteEp(-1, what + ": " + why, zem::art::Program);
    zem::Mess(Value(zem::getmsg::WriteFailed));
}

void refreshArticleList()
{
    // The list is looked up anew on each call, so a closed list ends the call here.
    auto list = zem::XbpZemBrowse::of(zem::Tbget(Value(kArticleListBrowse)));
    if (!list)
        return;
    const Value size = xb::xbp::sizeValue(list->currentSize());
    xb::xbp::postAppEvent(xb::xbe::P_Resize, size, size, list);
    list->TBMSKDISP();
    // A resize to the same size redraws no row: the rows are read again here.
    list->refreshAll();
    list->forceStable();
}

bool WPosUpdateBestand(const Value& headerBrowseNrArg, const Value& oldQuantity, const Value& takeBackArg,
                       const Value& articleRef, const Value& editField, const Value& footer)
{
    OXA_PROC("WPOSUPDATEBESTAND");
    const int nr = intArg(headerBrowseNrArg, 0);
    // The caller's quantity serves only the test for an unchanged entry below; the movement is
    // reckoned from the locked line.
    const double old = oldQuantity.isNumeric() ? oldQuantity.asNum() : 0;
    const bool takeBack = takeBackArg.toBool();
    const int direction = stockDirection(nr);
    const DocKind* kind = kindOfBrowse(nr);
    const std::string lineAlias = slotAlias(nr, zem::slot::WPosten);
    // The header alias stays empty for a list that moves no stock or has no known kind; head is
    // then null and the whole movement is skipped.
    const std::string header = direction && kind ? headerAlias(*kind, nr) : std::string();
    dbe::WorkArea* lines = areaOf(lineAlias);
    dbe::WorkArea* head = areaOf(header);
    bool result = true;
    auto refreshFooter = [&] {
        if (footer.isBlock())
            xb::evalBlockWith(footer, Value(true));
    };

    if (lines && head && !lines->eof() && !head->eof()) {
        // A missing LAGER or PTEXT counts as false, so a table without LAGER moves no stock.
        const bool moves = docfield::getOr(*lines, "LAGER", Value(false)).toBool() &&
                           !docfield::getOr(*lines, "PTEXT", Value(false)).toBool();
        DocumentLocks locks;
        if (!moves) {
            // When the locks are refused the totals are left as they are; the footer and the list
            // are still redrawn and the result stays true.
            if (locks.acquire(header, {}, lineAlias)) {
                GuardedStep step({lines, head});
                step.run([&] { WposUpDateGesamt(Value(lineAlias), Value(nr)); }, "Positionssumme nicht berechnet");
            }
        } else {
            const std::string articleAlias = slotAlias(nr, zem::slot::WArtikel);
            dbe::WorkArea* articles = areaOf(articleAlias);
            // An identity passed by the caller goes before the one stored in the line; a blank one
            // counts as not passed.
            const std::string ref = articleRef.isString() && !xb::trimBlanks(articleRef.asStr()).empty()
                                        ? xb::trimBlanks(articleRef.asStr())
                                        : xb::trimBlanks(docfield::getOr(*lines, "DATAREFNRA", Value("")).toStr());
            const bool typed = !editField.isNil();
            // Rounding the entry to the decimals of MENGE makes it comparable with a quantity read
            // from the table.
            const double entered = typed ? docfield::rounded(*lines, "MENGE",
                                                             zem::ZemGetEdit_N_buffer(editField).toNum())
                                         : 0;
            // A call with neither take-back nor edit field has entered = 0, so it ends here too
            // when the old quantity is 0 or was not given.
            if (!takeBack && entered == old) {
                // The same quantity again: nothing moves, the footer stays as it is.
                redrawDocumentList(nr);
                return true;
            }
            // The seek has to come first, because the lock applies to the record the article table
            // stands on. A failure at this stage makes the result false; a line refused in the
            // next branch leaves it true.
            if (!articles || !seekArticle(*articles, ref) || !locks.acquire(header, articleAlias)) {
                result = false;
                showStored(editField);
            } else if (!locks.acquire({}, {}, lineAlias)) {
                showStored(editField);
            } else {
                const double warehouse = docfield::getOr(*head, "DLAGER", Value(0)).toNum();
                const char* field = stockField(warehouse);
                // Quantities move the stock as the stock field holds them, so that a quantity taken back
                // moves exactly what it moved when it was entered.
                auto units = [&](double q) { return docfield::rounded(*articles, field, q); };
                // The quantity as the locked line holds it: another station may have changed it since the
                // caller read it, and its stock has moved by that already.
                const double stored = docfield::getOr(*lines, "MENGE", Value(0)).toNum();
                const double former = docfield::getOr(*articles, field, Value(0)).toNum();
                // With a stock of 20 on an invoice (-1) and a stored quantity of 5, typing 8 gives
                // 20 - (8 - 5) = 17 and taking the line back gives 20 + 5 = 25. On a credit note
                // (+1) the same entry gives 23.
                const double moved = takeBack ? former - direction * units(stored)
                                              : former + direction * (units(entered) - units(stored));
                // Checked before the guarded step, so a refusal has nothing to undo. Without
                // take-back or typed quantity the stock is not written and moved has no meaning.
                if ((takeBack || typed) && !stockFits(*articles, field, moved)) {
                    const std::string number = xb::trimBlanks(docfield::getOr(*articles, "ARTNR", Value("")).toStr());
                    // In the message field[7] is the digit at the end of BESTAND2 to BESTAND4;
                    // plain BESTAND has none and is named warehouse 1.
                    zem::Mess(Value(kStockTooWide),
                              Value("der Bestand von Artikel " + number + " in Lager " +
                                    (std::string_view(field) == "BESTAND" ? std::string("1") : std::string(1, field[7])) +
                                    " betrüge " + xb::xbStr(moved, -1, 0) + ", mehr als das Feld " + field + " fassen kann."));
                    showStored(editField);
                    locks.release();
                    refreshFooter();
                    redrawDocumentList(nr);
                    return false;
                }
                // Every table written below has to be listed here, as the step restores these when
                // one of the writes raises an error.
                GuardedStep step({lines, articles, head});
                const bool done = step.run(
                    [&] {
                        const double unitWeight = docfield::num(*articles, "GEWICHT");
                        double weight = 0;
                        if (takeBack) {
                            docfield::put(*articles, field, Value(moved));
                            weight = -(stored * unitWeight);
                        } else if (typed) {
                            // Stock and line change together, and the edit field then takes the
                            // entered value as unchanged, so that its data link does not write it
                            // a second time.
                            docfield::put(*articles, field, Value(moved));
                            docfield::put(*lines, "MENGE", Value(entered));
                            docfield::commit(*lines);
                            weight = entered * unitWeight - stored * unitWeight;
                            if (auto get = zem::XbpGet::of(editField)) {
                                get->ChgData(false, Value(entered));
                                get->SetData();
                            }
                        }
                        docfield::commit(*articles);
                        // The header gets only the change in weight: from 5 to 8 pieces at 0.5
                        // each that is 1.5, for a line of 5 taken back -2.5, and 0 when nothing
                        // was typed.
                        WposUpDateGesamt(Value(lineAlias), Value(nr), Value(weight));
                    },
                    "Bestand nicht gebucht");
                if (!done)
                    showStored(editField);
                // The line is committed while its lock is still held; a failure here is only
                // logged and does not change the result.
                if (!lines->commit())
                    zem::ZemWriteEp(-1, "Bestandsbuchung der Position nicht gespeichert", zem::art::Process);
                locks.release();
                refreshArticleList();
            }
            refreshFooter();
        }
    }
    redrawDocumentList(nr);
    return result;
}

}  // namespace w32::documents
