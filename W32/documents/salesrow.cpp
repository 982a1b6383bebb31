/*
 * Turns document lines into signed net amounts and quantities and adds such figures to the rows of
 * a sales statistics table. A row belongs to one owner, kind and period, which salesKey joins into
 * a fixed-width text; seeking under kSalesTag and filling a new row both rely on that layout.
 * addToSalesRow finds or appends the row under a lock, adds to it and unlocks. Where the table has
 * the field VERBREF and the caller passes a stamp, the row remembers it, so that a repeated
 * posting is skipped. WRechUmVerb takes the same path without a stamp, for callers that pass loose
 * values.
 */
#include "W32/documents/salesrow.h"

#include "W32/documents/docfields.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/guarded.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

#include <algorithm>
#include <cstdio>

namespace w32::documents {

namespace dbe = xb::dbe;
using xb::arg;
using xb::Args;

// Gives exactly n characters, cut or filled with blanks on the right. The fixed offsets in
// salesKey and addToSalesRow depend on this.
std::string padCut(std::string_view s, size_t n)
{
    std::string r(s.substr(0, std::min(s.size(), n)));
    r.resize(n, ' ');
    return r;
}

// A line without an article counts only in the overall rows. With an article it has two owners,
// which with the three kinds makes 2 x 3 = 6 rows.
std::vector<std::string> LineSale::owners() const
{
    if (articleRef.empty())
        return {kOverallLines};
    return {articleRef, kOverallLines};
}

// Month, year and total, in this order. The month kind is the bare prefix ("" or "AF"), so
// salesPeriod recognises it only by the absence of "JAHR" and "GESAMT".
std::array<const char*, 3> LineSale::kinds() const
{
    if (free)
        return {"AF", "AFJAHR", "AFGESAMT"};
    return {"", "JAHR", "GESAMT"};
}

std::vector<LineSale> lineSales(std::span<const SalesLine> lines, const Value& mitMwSt, double rate1, double rate2,
                                bool credit)
{
    // The nets are worked out over all lines, booked or not, so that nets[i] still belongs to
    // lines[i] when the loop below skips unbooked ones.
    std::vector<NetLine> netLines;
    netLines.reserve(lines.size());
    for (const SalesLine& l : lines)
        netLines.push_back(l.net);
    const std::vector<double> nets = lineNets(netLines, mitMwSt, rate1, rate2);
    const double sign = credit ? -1 : 1;
    std::vector<LineSale> sales;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].net.booked)
            continue;
        const double net = xb::xbRound(nets[i], 2);
        // A line is free when its rounded net is zero: 0.004 becomes 0.00 and goes to the "AF"
        // kinds. For a credit note both figures change sign, so 2 pieces for 100.00 become -2 and
        // -100.00 and lower the row they are added to.
        sales.push_back({lines[i].articleRef, net == 0, sign * net, sign * lines[i].quantity});
    }
    return sales;
}

// Always six characters for four-digit years: two for the month, four for the year. March 2024
// gives " 32024" for a month row, "  2024" for a year row and six blanks for a total. An empty
// date gives blanks for every kind, even a year row.
std::string salesPeriod(const xb::Date& d, std::string_view kind)
{
    // "JAHR" is tested first: a kind holding both is a year row.
    const bool year = kind.find("JAHR") != std::string_view::npos;
    if (d.empty() || (!year && kind.find("GESAMT") != std::string_view::npos))
        return std::string(6, ' ');
    char buf[16];
    if (year)
        std::snprintf(buf, sizeof buf, "  %04d", d.year());
    else
        std::snprintf(buf, sizeof buf, "%2d%04d", d.month(), d.year());
    return buf;
}

// 10 characters owner, 10 kind, 6 period. Owner "A1" with "JAHR" in 2024 gives "A1", 8 blanks,
// "JAHR", 6 blanks, then "  2024".
std::string salesKey(std::string_view owner, std::string_view kind, const xb::Date& d)
{
    return padCut(owner, 10) + padCut(kind, 10) + salesPeriod(d, kind);
}

bool seekSalesRow(dbe::WorkArea& sales, const std::string& key) { return seekUnderTag(sales, kSalesTag, Value(key)); }

namespace {

// Logs the row's key with the reason, shows the user the reason alone, and returns false so that a
// caller can return the refusal directly.
bool refused(const std::string& key, const std::string& why)
{
    zem::ZemWriteEp(-1, "Umsatzstatistik, Zeile \"" + key + "\" nicht fortgeschrieben: " + why, zem::art::Program);
    zem::Mess(Value(kSalesRowRefused), Value(why));
    return false;
}

}  // namespace

// Tells whether the current row already contains the posting. VERBREF keeps only the last stamp
// written, so a row bearing one of the stamps in later counts as holding this one too. Without a
// stamp or without the field the answer is false, and the amounts are added on each call.
bool salesRowHolds(dbe::WorkArea& sales, const std::string& stamp, const std::vector<std::string>& later)
{
    if (stamp.empty() || !sales.fieldPos("VERBREF"))
        return false;
    const std::string row = docfield::getOr(sales, "VERBREF", Value("")).toStr();
    return row == stamp || std::find(later.begin(), later.end(), row) != later.end();
}

// True means the row contains the posting, whether added now or found there already; on false, why
// holds the reason. An existing row needs only its record lock, a missing one the file lock. Every
// exit after a lock is obtained must release it.
bool addToSalesRow(dbe::WorkArea& sales, const std::string& key, double amount, double quantity,
                   const std::string& stamp, std::string& why, const std::vector<std::string>& later)
{
    const Value alias(sales.alias());
    const bool stamped = !stamp.empty() && sales.fieldPos("VERBREF");
    if (seekSalesRow(sales, key)) {
        if (salesRowHolds(sales, stamp, later))
            return true;
        if (!zem::NeRLock(alias, Value(false))) {
            why = "die Zeile ist an einem anderen Arbeitsplatz gesperrt";
            return false;
        }
    } else {
        // The second seek under the file lock sees a row another station appended meanwhile.
        if (!zem::NeFLock(alias, Value(false))) {
            why = "die Tabelle ist an einem anderen Arbeitsplatz gesperrt";
            return false;
        }
        if (!seekSalesRow(sales, key)) {
            if (!zem::NeAppend(alias, Value(false))) {
                zem::NeUnlock(alias);
                why = "keine neue Zeile anzufügen";
                return false;
            }
            // Needs a key in the layout of salesKey: the period starts at 20, so " 32024" fills
            // MONAT with " 3" and JAHR with "2024".
            const std::string period = key.substr(20);
            const bool filled = xb::runGuarded([&] {
                docfield::put(sales, "DATAREFNRD", Value(key.substr(0, 10)));
                docfield::put(sales, "ZUSATZ", Value(xb::trimBlanks(key.substr(10, 10))));
                docfield::put(sales, "MONAT", Value(period.substr(0, 2)));
                docfield::put(sales, "JAHR", Value(period.substr(2)));
                return true;
            });
            if (!filled) {
                // A row without its key would never be found again: it is taken back.
                zem::takeBackRow(sales, zem::TakeBack::Write);
                zem::NeUnlock(alias);
                why = "die neue Zeile konnte nicht beschriftet werden";
                return false;
            }
        } else if (salesRowHolds(sales, stamp, later)) {
            // Another station appended the row and it already holds this posting. If it does not,
            // control falls through and adds to that row, still under the file lock.
            zem::NeUnlock(alias);
            return true;
        }
    }
    // Amounts and the stamp go to the file in one write: a row has both or neither.
    const bool added = xb::runGuarded(
        [&] {
            docfield::put(sales, "UMSATZ", Value(docfield::num(sales, "UMSATZ") + amount));
            docfield::put(sales, "MENGE", Value(docfield::num(sales, "MENGE") + quantity));
            if (stamped)
                docfield::put(sales, "VERBREF", Value(stamp));
            docfield::commit(sales);
            return true;
        },
        &why);
    // After a failed write the row is read again, so that half-set fields do not stay in the work
    // area.
    if (!added)
        sales.refresh();
    // Releases the record lock or the file lock, whichever was taken above, after success and
    // failure alike.
    zem::NeUnlock(alias);
    return added;
}

// Adds one amount to one row. The owner is ownerKey if that is a non-empty string, otherwise
// DATAREFNR of the row current in ownerAlias, which must therefore be positioned beforehand. The
// empty stamp means that two equal calls add twice.
bool WRechUmVerb(const Value& date, const Value& amount, const Value& quantity, const Value& ownerAlias,
                 const Value& kind, const Value& browseNr, const Value& /*display*/, const Value& ownerKey)
{
    const Value slotAlias = zem::MskAliasget(browseNr, Value(zem::slot::WkUmsatz));
    // Without an alias for the slot, the current work area is taken as the statistics table.
    dbe::WorkArea* sales = slotAlias.isString() ? areaOf(slotAlias) : dbe::current();
    const std::string k = kind.toStr();
    std::string owner;
    if (ownerKey.isString() && !ownerKey.asStr().empty()) {
        owner = padCut(ownerKey.asStr(), 10);
    } else {
        dbe::WorkArea* o = ownerAlias.isNil() ? nullptr : areaOf(ownerAlias);
        // No key can be built without an owner, so the log entry names only the kind.
        if (!o || o->eof())
            return refused(k, "kein Inhaber (Adresse oder Artikel) gewählt");
        owner = docfield::getOr(*o, "DATAREFNR", Value()).toStr();
    }
    const std::string key = salesKey(owner, k, date.toDate());
    if (!sales)
        return refused(key, "die Umsatzstatistik ist nicht geöffnet");
    std::string why;
    return addToSalesRow(*sales, key, amount.toNum(), quantity.toNum(), "", why) ? true : refused(key, why);
}

void registerSalesRowWriter()
{
    xb::registerFunction("WRechUmVerb", [](Args a) {
        return Value(WRechUmVerb(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6),
                                 arg(a, 7)));
    });
}

}  // namespace w32::documents
