/*
 * Recomputes the amounts of one line and carries them into the document header. The line is
 * computed and committed first; the header follows only when there is something to carry over and
 * its lock is granted, so a refused lock still leaves the line's amounts stored. The header's sum
 * is added up again from the document's lines, while its weight is only adjusted by a difference.
 */
#include "W32/documents/linetotals.h"

#include "W32/documents/dockinds.h"
#include "W32/documents/docfields.h"
#include "W32/documents/doclocks.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/error.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

#include <optional>

namespace w32::documents {

namespace dbe = xb::dbe;

namespace {

// The VAT rate of a line's code from the client's parameter record: code 1 MWST_1, code 2 MWST_2; no
// rate (nullopt) for any other code.
std::optional<double> vatRate(double code)
{
    // No rate is not the same as a rate of 0: without one the caller skips the rounding to 3
    // decimals and takes the net unit price as the gross one.
    if (code != 1 && code != 2)
        return std::nullopt;
    const std::string alias = xb::trimBlanks(zem::ZemDef().getStr(zem::ZD::ValAlias));
    dbe::WorkArea* values = alias.empty() ? nullptr : dbe::areaByAlias(alias);
    if (!values) {
        xb::raiseError(xb::makeError(xb::eg::NOALIAS, 1002, "WposUpDateGesamt", "parameter record not open"));
        return 0.0;
    }
    return docfield::num(*values, code == 1 ? "MWST_1" : "MWST_2");
}

}  // namespace

double computeLineTotals(dbe::WorkArea& lines)
{
    // Has to be read before GESAMT is overwritten below; the caller detects a changed total by it.
    const double former = docfield::num(lines, "GESAMT");
    const double quantity = docfield::num(lines, "MENGE");
    const double colli = docfield::num(lines, "COLLI");
    const double price = docfield::num(lines, "VK");
    const double discount = docfield::num(lines, "RABATT");
    const double unit = colli != 0 ? price / colli : price;
    double gross = unit;
    if (const auto rate = vatRate(docfield::num(lines, "MWST")))
        gross = xb::xbRound(unit + unit / 100 * *rate, 3);
    // The unrounded unit price is multiplied: VK 10, COLLI 3 and MENGE 3 give 10, not 3 x 3.33 =
    // 9.99.
    double net = quantity * unit, grossTotal = quantity * gross;
    if (discount != 0) {
        // The discount works on the gross unit price as stored.
        const double stored = docfield::rounded(lines, "VK_BRUTTO", gross);
        // Example with MENGE 3, VK 100, COLLI 10, a rate of 19 and RABATT 10: unit 10, gross 11.9,
        // net 3 x 9 = 27, gross total 3 x 10.71 = 32.13.
        net = quantity * xb::xbRound(unit - unit / 100 * discount, 2);
        grossTotal = quantity * xb::xbRound(stored - stored / 100 * discount, 2);
    }
    docfield::put(lines, "GESAMT", Value(net));
    docfield::put(lines, "VK_BRUTTO", Value(gross));
    docfield::put(lines, "GESAMTB", Value(grossTotal));
    return former;
}

bool updateHeaderTotals(dbe::WorkArea& header, dbe::WorkArea& lines, const std::string& key, double weight)
{
    bool changed = false;
    // Rounded to the decimals of SUMME before the comparison; otherwise a sum of 30.004 would
    // never equal a stored 30.00 and each call would write the header.
    const double sum = docfield::rounded(header, "SUMME", documentLineSum(lines, key, "GESAMT"));
    if (sum != docfield::num(header, "SUMME")) {
        docfield::put(header, "SUMME", Value(sum));
        changed = true;
    }
    if (weight != 0) {
        // A difference is added, so one change must not be passed twice: 12.5 with -2.5 gives 10.
        docfield::put(header, "GEWICHT", Value(docfield::num(header, "GEWICHT") + weight));
        changed = true;
    }
    if (changed)
        docfield::commit(header);
    return changed;
}

bool WposUpDateGesamt(const Value& lineAliasArg, const Value& headerBrowseNr, const Value& weightChange)
{
    OXA_PROC("WPOSUPDATEGESAMT");
    const std::string lineAlias = xb::trimBlanks(lineAliasArg.toStr());
    dbe::WorkArea* lines = lineAlias.empty() ? nullptr : dbe::areaByAlias(lineAlias);
    if (!lines || lines->eof())
        return false;
    const double former = computeLineTotals(*lines);
    docfield::commit(*lines);

    const int nr = intArg(headerBrowseNr, 0);
    const DocKind* kind = kindOfBrowse(nr);
    const std::string header = kind ? headerAlias(*kind, nr) : std::string();
    dbe::WorkArea* head = header.empty() ? nullptr : dbe::areaByAlias(header);
    if (!head || head->eof())
        return false;
    const double weight = weightChange.isNumeric() ? weightChange.asNum() : 0;
    const bool held = head->isLocked(head->recNo()) || head->fileLocked();
    // GESAMT is read back from the field, so both sides carry the field's rounding.
    if (docfield::num(*lines, "GESAMT") == former && weight == 0 && !held)
        return false;
    DocumentLocks locks;
    if (!locks.acquire(header))
        return false;
    return updateHeaderTotals(*head, *lines, documentKey(*kind, header), weight);
}

}  // namespace w32::documents
