/*
 * Turns a booking into one stored row of the DtvBuch table. WuQuvelDtvBuch and WuDtvBuch build a
 * Booking from loosely typed arguments and pass it with their account width to writeOwnRow, which
 * opens the table, hands it to appendJournalRow and selects the former work area again.
 * appendJournalRow formats the values through journalFields before it lets appendFilledRow append,
 * fill and commit the row, so a booking that does not fit is refused before a row exists.
 */
#include "W32/documents/journal.h"

#include "W32/documents/docfields.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/guarded.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

#include <cmath>
#include <cstdio>

namespace w32::documents {

namespace dbe = xb::dbe;
using xb::arg;
using xb::Args;

namespace {

constexpr const char* kLogKind = zem::art::Program;
// The width also tells the kinds apart: appendJournalRow fills the VAT fields only when it equals
// kInvoiceWidth, so the two values must differ.
constexpr int kInvoiceWidth = 7, kPaymentWidth = 9;

std::string textOr(const Value& v) { return v.isString() ? v.asStr() : std::string(); }

}  // namespace

bool accountFits(double account, int accountWidth)
{
    // With width 7 the limit is 10000000: 9999999 fits, 10000000 does not, and 1200.5 fails the
    // comparison with its floor.
    return account >= 0 && account == std::floor(account) && account < std::pow(10.0, accountWidth);
}

std::optional<JournalFields> journalFields(const Booking& b, int accountWidth)
{
    if (!accountFits(b.account, accountWidth) || !accountFits(b.counterAccount, accountWidth))
        return std::nullopt;
    JournalFields f;
    f.rechNr = b.document;
    if (!b.date.empty()) {
        // Six digits and the terminator fit: 5 March 2024 becomes "050324".
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02d%02d%02d", b.date.day(), b.date.month(), b.date.year() % 100);
        f.rechDat = buf;
    } else {
        // Without a date the text keeps its width of six blanks, while rDate takes the empty date
        // as it is.
        f.rechDat = std::string(6, ' ');
    }
    f.konto = xb::xbStr(b.account, accountWidth, 0);
    f.rDate = b.date;
    f.beText = b.text;
    f.gKonto = xb::xbStr(b.counterAccount, accountWidth, 0);
    char cents[24];
    // Rounding is needed because a product such as 1.15 * 100 lies just below 115 and would lose a
    // cent if cut. 12.34 is stored as eight blanks and "1234"; a minus sign takes up one of the
    // blanks.
    std::snprintf(cents, sizeof cents, "%12lld", std::llround(b.amount * 100));
    f.erloes0 = cents;
    f.kost1 = b.costCentre;
    // "DE123456789" is split into egls "DE" and ustIdNr "123456789". The size is tested first
    // because substr(2) throws on a text shorter than two characters.
    f.ustIdNr = b.vatId.size() > 2 ? xb::trimBlanks(b.vatId.substr(2)) : std::string();
    f.egls = b.vatId.substr(0, std::min<size_t>(2, b.vatId.size()));
    f.mwst = b.vatCode;
    return f;
}

bool journalOn()
{
    // A missing parameter record or DATEVAN field counts as switched off.
    dbe::WorkArea* params = parameterRecord();
    return params && xb::trimBlanks(docfield::getOr(*params, "DATEVAN", Value("")).toStr()) == "J";
}

bool appendFilledRow(dbe::WorkArea& wa, const std::function<bool()>& fill, std::string& why, bool commitNow)
{
    const Value alias(wa.alias());
    if (!zem::NeAppend(alias, Value(false), Value(), Value(false), Value(false))) {
        why = "kein neuer Satz in " + wa.alias();
        return false;
    }
    // fill runs guarded so that a raised error also arrives below as false and the new row is
    // taken back.
    const bool ok = xb::runGuarded(
        [&] {
            if (!fill())
                return false;
            if (commitNow)
                docfield::commit(wa);
            else if (!wa.unlock())
                xb::raiseError(wa.lastError());  // the row stays deleted on disk, as its append left it
            return true;
        },
        &why);
    if (!ok) {
        // A row without its values would be read as one with empty ones.
        wa.rollback();
        // The buffered values are dropped first, then the row is taken back in the mode that
        // matches commitNow, so that a run of rows keeps its single commit.
        zem::takeBackRow(wa, commitNow ? zem::TakeBack::Commit : zem::TakeBack::Write);
        // A fill that merely returns false leaves no text, and the caller still needs a reason to
        // log.
        if (why.empty())
            why = "Satz nicht vollständig geschrieben";
    }
    zem::NeUnlock(alias);
    return ok;
}

bool appendJournalRow(dbe::WorkArea& journal, const Booking& b, int accountWidth, const std::string& stamp)
{
    const std::optional<JournalFields> f = journalFields(b, accountWidth);
    // Logs the reason with the document number and returns false, so that each refusal can be
    // returned directly.
    const auto refuse = [&](const std::string& why) {
        zem::ZemWriteEp(-1, "Buchung zu Beleg " + b.document + " nicht geschrieben: " + why, kLogKind);
        return false;
    };
    if (!f)
        return refuse("Konto " + xb::xbStr(b.account, -1, 0) + " oder Gegenkonto " + xb::xbStr(b.counterAccount, -1, 0) +
                      " hat mehr als " + std::to_string(accountWidth) + " Stellen");
    std::string why;
    const bool written = appendFilledRow(
        journal,
        [&] {
            // Only the first entry spells out std::pair: the element type of the list is deduced
            // from it.
            for (const auto& [name, v] :
                 {std::pair{"RECHNR", Value(f->rechNr)}, {"RECHDAT", Value(f->rechDat)}, {"KONTO", Value(f->konto)},
                  {"RDATE", Value(f->rDate)}, {"BETEXT", Value(f->beText)}, {"GKONTO", Value(f->gKonto)},
                  {"ERLOES0", Value(f->erloes0)}, {"KOST1", Value(f->kost1)}})
                docfield::put(journal, name, v);
            // Payments' rows have no VAT fields to fill.
            if (accountWidth == kInvoiceWidth)
                for (const auto& [name, v] :
                     {std::pair{"USTIDNR", Value(f->ustIdNr)}, {"EGLS", Value(f->egls)}, {"MWST", Value(f->mwst)}})
                    docfield::put(journal, name, v);
            if (journal.fieldPos("VERBREF"))
                docfield::put(journal, "VERBREF", Value(stamp));
            return true;
        },
        why);
    return written ? true : refuse(why);
}

namespace {

bool writeOwnRow(const Booking& b, int width)
{
    // The amount is tested in whole cents, as it would be stored: 0.004 rounds to 0 and gives no
    // row. Both cases return without a log line, before the table is opened.
    if (!journalOn() || std::llround(b.amount * 100) == 0)
        return false;
    // Opening the table changes the selected work area, so the caller's is remembered and selected
    // again on both ways out.
    const int selected = dbe::Select();
    if (!zem::NeUse(Value("DtvBuch"))) {
        dbe::DbSelectArea(selected);
        zem::ZemWriteEp(-1, "Buchung zu Beleg " + b.document + " nicht geschrieben: DtvBuch nicht geöffnet", kLogKind);
        return false;
    }
    // The alias is read while the table just opened is still the current area.
    const std::string alias = dbe::Alias();
    const bool ok = appendJournalRow(*dbe::areaByAlias(alias), b, width, "");
    zem::NeUse(Value(), Value(alias));
    dbe::DbSelectArea(selected);
    return ok;
}

// A value that is no date becomes the empty date and one that is no string an empty text. The VAT
// members stay empty for payments; WuQuvelDtvBuch sets them afterwards.
Booking bookingOf(const Value& account, const Value& counterAccount, const Value& amount, const Value& date,
                  const Value& document, const Value& text, const Value& costCentre)
{
    return Booking{.account = account.toNum(),
                   .counterAccount = counterAccount.toNum(),
                   .amount = amount.toNum(),
                   .date = date.isDate() ? date.asDate() : xb::Date(),
                   .document = textOr(document),
                   .text = textOr(text),
                   .costCentre = textOr(costCentre),
                   .vatId = "",
                   .vatCode = ""};
}

}  // namespace

bool WuQuvelDtvBuch(const Value& account, const Value& counterAccount, const Value& amount, const Value& date,
                    const Value& document, const Value& text, const Value& costCentre, const Value& vatId,
                    const Value& vatCode)
{
    Booking b = bookingOf(account, counterAccount, amount, date, document, text, costCentre);
    b.vatId = textOr(vatId);
    b.vatCode = textOr(vatCode);
    return writeOwnRow(b, kInvoiceWidth);
}

bool WuDtvBuch(const Value& account, const Value& counterAccount, const Value& amount, const Value& date,
               const Value& document, const Value& text, const Value& costCentre)
{
    return writeOwnRow(bookingOf(account, counterAccount, amount, date, document, text, costCentre), kPaymentWidth);
}

void registerJournal()
{
    xb::registerFunction("WuQuvelDtvBuch", [](Args a) {
        return Value(WuQuvelDtvBuch(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6),
                                    arg(a, 7), arg(a, 8)));
    });
    xb::registerFunction("WuDtvBuch", [](Args a) {
        return Value(WuDtvBuch(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6)));
    });
}

}  // namespace w32::documents
