/*
 * Walks the lines of one document in one of two modes, chosen by the job handle. With a positive
 * handle each line is defined as report fields and printed as a table row; otherwise the article
 * lines are summed into the run's DocTotals, after which freight, donation and cash discount are
 * booked and the footer text is stored in the header. The totals steps build on each other:
 * freight needs the class sums of the goods, and the discount needs the gross including freight.
 * The article area is switched to the number order for the walk and to the reference order
 * afterwards.
 */
#include "W32/documents/linepass.h"

#include "W32/documents/docfields.h"
#include "W32/documents/dockinds.h"
#include "W32/documents/doctotals.h"
#include "W32/documents/linescope.h"
#include "W32/documents/placeholders.h"
#include "W32/documents/vatclasses.h"
#include "WFUNX/output/llbinding.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/report/job.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

#include <cctype>
#include <cmath>
#include <vector>

namespace w32::documents {

namespace dbe = xb::dbe;
using xb::arg;
using xb::Args;

namespace {

// The article orders: by number for the walk, by reference afterwards.
constexpr const char* kWalkOrder = "WAAN";
constexpr const char* kRestOrder = "WADREF";
// The description lines of an article line: so many, wrapped at this width with this tab width.
constexpr int kDescriptionLines = 4;
constexpr int kDescriptionWidth = 79;
constexpr int kTabWidth = 4;

// Applied after nearly every step of a sum, so that binary remainders do not pile up over many
// lines: 0.1 + 0.2 becomes 0.3.
double cents(double x) { return xb::xbRound(x, 2); }

}  // namespace

void setAreaOrder(dbe::WorkArea* wa, const char* tag)
{
    // Nothing happens for a null area, an area without orders, an unknown tag or an order that
    // already has the focus.
    if (dbe::OrderLayer* orders = wa ? dbe::OrderLayer::of(*wa) : nullptr)
        if (const int n = orders->orderByName(tag); n > 0 && n != orders->focus())
            orders->setFocus(*wa, n);
}

// A CHR(141) counts as one only after a blank or at a line's start, where the editor put it: in our text
// it is the letter "ì", which may end a word before a line end.
std::string hardLineBreaks(const std::string& text)
{
    static const std::string soft = "\xC3\xAC\n";  // "ì" and LF
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // The test looks at the output built so far, which ends in a line feed after a replaced
        // break, so two breaks in a row are both replaced. In "Così" before a line end the
        // preceding "s" keeps the letter.
        if (text.compare(i, soft.size(), soft) == 0 && (out.empty() || out.back() == ' ' || out.back() == '\n')) {
            out += "\r\n";
            i += soft.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Returns line n, counted from 1, of the word-wrapped text without its padding; past the last line
// the result is empty.
std::string descriptionLine(const std::string& text, int n)
{
    std::vector<Value> args{Value(text), Value(kDescriptionWidth), Value(n), Value(kTabWidth), Value(true)};
    const Value line = xb::callFunction("MEMOLINE", Args(args));
    return xb::trimBlanks(line.toStr());
}

namespace {

int llStatus(const char* name, int job)
{
    std::vector<Value> args{Value(double(job))};
    return int(zem::llCall(zem::llRowOf(name), Args(args)).toNum());
}

}  // namespace

int printTableRow(int job)
{
    // Zero means the row was printed. On a full page LlPrint moves the job on and the same row is
    // tried again, since its fields are still defined; without the repeat the row would be
    // missing. Any other status goes back to the caller, who stops the walk.
    int result = llStatus("LlPrintFields", job);
    while (result == xb::report::kPageFull) {
        if (const int page = llStatus("LlPrint", job); page != 0)
            return page;
        result = llStatus("LlPrintFields", job);
    }
    return result;
}

namespace {

void defineTextLine(int job, dbe::WorkArea& line, double subtotal)
{
    using zem::DefLLField;
    DefLLField(job, "Artikel", Value(""));
    DefLLField(job, "Artikel_Bezeichnung", Value(hardLineBreaks(docfield::get(line, "TEXT").toStr())));
    DefLLField(job, "Artikel_AB_Bezeichnung", Value(""));
    // The job keeps field values from row to row, so the numbers of the article line before would
    // show up here unless they were reset.
    for (const char* zero : {"Artikel_Menge", "Artikel_VK", "Artikel_Rabatt", "Artikel_Gesamt", "Artikel_Position"})
        DefLLField(job, zero, Value(0.0));
    DefLLField(job, "Artikel_Nur_Text", Value(true));
    DefLLField(job, "Artikel_Rohgewinn", Value(0.0));
    // A text line adds nothing but still carries the running subtotal, so a page break after it
    // can show the right amount.
    DefLLField(job, "Artikel_Zw_Summe", Value(subtotal));
    DefLLField(job, "Artikel_MWST", Value(0.0));
}

void defineArticleLine(int job, dbe::WorkArea& line, bool vat, int position, double subtotal)
{
    using zem::DefLLField;
    const std::string text = docfield::get(line, "TEXT").toStr();
    DefLLField(job, "Artikel_Nur_Text", Value(false));
    DefLLField(job, "Kunden_Artikel_Nr", Value(""));
    DefLLField(job, "Artikel", docfield::get(line, "ARTNR"));
    DefLLField(job, "Artikel_Bezeichnung", Value(text));
    const std::string hard = hardLineBreaks(text);
    // All four fields are set each time: a text of two lines leaves 3 and 4 empty instead of
    // showing the previous article's. Text beyond the fourth line appears only in
    // Artikel_Bezeichnung.
    for (int n = 1; n <= kDescriptionLines; ++n)
        DefLLField(job, "Artikel_Bez_Zeile_" + std::to_string(n), Value(descriptionLine(hard, n)));
    DefLLField(job, "Artikel_Menge", docfield::get(line, "MENGE"));
    DefLLField(job, "Artikel_VK", docfield::get(line, "VK"));
    DefLLField(job, "Artikel_Rabatt", docfield::get(line, "RABATT"));
    DefLLField(job, "Artikel_Gesamt", docfield::get(line, "GESAMT"));
    DefLLField(job, "Artikel_MWST", docfield::get(line, "MWST"));
    DefLLField(job, "Artikel_VK_BRUTTO", docfield::get(line, "VK_BRUTTO"));
    // These definitions replace the two made just above, so they must come after them. A document
    // without VAT then shows its net price as the gross price and no tax.
    if (!vat) {
        DefLLField(job, "Artikel_VK_BRUTTO", docfield::get(line, "VK"));
        DefLLField(job, "Artikel_MWST", Value(0.0));
    }
    DefLLField(job, "Artikel_Position", Value(double(position)));
    DefLLField(job, "Artikel_Zw_Summe", Value(subtotal));
    DefLLField(job, "Artikel_Einheit", docfield::get(line, "EINHEIT"));
}

// The freight of an invoice or credit note: its net split over the classes by their net goods amounts.
void bookFreight(DocTotals& t, dbe::WorkArea& header, dbe::WorkArea* params, bool vat)
{
    const double freight = cents(docfield::getOr(header, "VERSANDDM", Value()).toNum());
    if (freight == 0)
        return;
    const auto param = [&](const char* field) { return params ? docfield::getOr(*params, field, Value()) : Value(); };
    // Indexed by VAT class; class 0 bears no tax. A document without VAT puts the whole freight
    // there.
    double share[3] = {0, 0, 0};
    if (!vat) {
        share[0] = freight;
    } else {
        // Absolute amounts, so that negative class sums weigh like positive ones and cannot cancel
        // each other out.
        const double weight[3] = {std::fabs(t.num("V_Summ0")), std::fabs(t.num("V_Summ1")), std::fabs(t.num("V_Summ2"))};
        const double all = weight[0] + weight[1] + weight[2];
        // With no goods amounts there is nothing to split by, and the division below would be by
        // zero. The whole freight goes to class PRIMMWST if that is 1 or 2, else to the class in
        // V_FrMwst.
        if (all == 0) {
            const double primary = param("PRIMMWST").toNum();
            share[primary == 1 || primary == 2 ? int(primary) : int(t.num("V_FrMwst"))] = freight;
        } else {
            // The largest class (1 before 2 before 0 when equal) takes the cent rest.
            int largest = 1;
            for (int cls : {2, 0})
                if (weight[cls] > weight[largest])
                    largest = cls;
            double given = 0;
            for (int cls : {0, 1, 2}) {
                share[cls] = cents(freight * weight[cls] / all);
                given = cents(given + share[cls]);
            }
            // Makes the shares add up to the freight exactly. A freight of 10.00 over three equal
            // classes gives 3.33 each, 9.99 in all, so class 1 ends with 3.34.
            share[largest] = cents(share[largest] + freight - given);
        }
    }
    // These tables are indexed by class. The null entries of class 0 are never used, because its
    // tax is fixed at 0 and its VAT sums are skipped.
    static const char* const accounts[3] = {"FRACHTKTO0", "FRACHTKTO", "FRACHTKTO2"};
    static const char* const centres[3] = {"FRKST0", "FRKST1", "FRKST2"};
    static const char* const rates[3] = {nullptr, "MWST_1", "MWST_2"};
    static const char* const vatSums[3] = {nullptr, "V_Sumw1", "V_Sumw2"};
    static const char* const freightVat[3] = {nullptr, "V_sumwp1", "V_sumwp2"};
    static const char* const freightNet[3] = {"V_FrSumm0", "V_FrSumm1", "V_FrSumm2"};
    double gross = 0;
    for (int cls : {1, 2, 0}) {
        if (share[cls] == 0)
            continue;
        t.set(freightNet[cls], Value(share[cls]));
        // The revenue row takes the gross share: 10.00 at a rate of 19 gives 1.90 tax and a row of
        // 11.90.
        const double tax = cls == 0 ? 0 : cents(share[cls] / 100 * param(rates[cls]).toNum());
        bookRevenueRow(t, xb::trimBlanks(param(accounts[cls]).toStr()), share[cls] + tax,
                       accountNumber(param(centres[cls]).toStr()), false);
        if (cls != 0) {
            // The tax joins the class's VAT sum and is also kept on its own in freightVat, because
            // bookCashDiscount has to take it out again.
            t.set(vatSums[cls], Value(cents(t.num(vatSums[cls]) + tax)));
            t.set(freightVat[cls], Value(tax));
        }
        gross = cents(gross + share[cls] + tax);
    }
    // The net total grows by the plain freight, the gross total by the freight with its tax.
    t.set("V_Summe", Value(cents(t.num("V_Summe") + freight)));
    t.set("V_summeB", Value(cents(t.num("V_summeB") + gross)));
}

// Both cash-discount stages on the gross total, the first one also split by class over the goods.
void bookCashDiscount(DocTotals& t, dbe::WorkArea& header, dbe::WorkArea* params, bool vat)
{
    const double rate1 = params ? docfield::getOr(*params, "MWST_1", Value()).toNum() : 0;
    const double rate2 = params ? docfield::getOr(*params, "MWST_2", Value()).toNum() : 0;
    const double pct1 = docfield::getOr(header, "SKTO1PCT", Value()).toNum();
    const double pct2 = docfield::getOr(header, "SKTO2PCT", Value()).toNum();
    // The goods' gross per class, without the freight's VAT.
    const double base1 = vat ? cents(t.num("V_Summ1") + t.num("V_Sumw1") - t.num("V_sumwp1")) : 0;
    // With 100.00 net goods, 20.90 VAT in the class and 1.90 of that from freight, the base is
    // 119.00.
    const double base2 = vat ? cents(t.num("V_Summ2") + t.num("V_Sumw2") - t.num("V_sumwp2")) : 0;
    const double base0 = vat ? t.num("V_Summ0") : 0;
    // Starting values: without a first-stage percentage the three class fields keep the bases, not
    // discounts.
    t.set("V_Skontobetrag_1", Value(base1));
    t.set("V_SkontoBetrag_2", Value(base2));
    t.set("V_skontobetrag_0", Value(base0));
    t.set("V_SkontoMwst", Value(0.0));
    const double gross = t.num("V_summeB");
    t.set("V_BetragOSkonto", Value(gross));
    t.set("V_2BetragOSkonto", Value(gross));
    // A gross of 130.90 at 2 percent gives a discount of 2.62 and leaves 128.28. The class
    // discounts cover the goods only, so they need not add up to that amount when there is
    // freight.
    if (pct1 != 0) {
        const double discount = cents(gross / 100 * pct1);
        t.set("V_SkontoBetrag", Value(discount));
        t.set("V_BetragOSkonto", Value(cents(gross - discount)));
        const double d1 = cents(base1 / 100 * pct1), d2 = cents(base2 / 100 * pct1);
        // The bases are gross, so the tax is taken out of the discount rather than added: 2.38 at
        // a rate of 19 contains 2.38 / 119 * 19 = 0.38.
        const double vat1 = cents(d1 / (100 + rate1) * rate1), vat2 = cents(d2 / (100 + rate2) * rate2);
        t.set("V_Skontobetrag_1", Value(d1));
        t.set("V_SkontoBetrag_2", Value(d2));
        t.set("V_skontobetrag_0", Value(cents(base0 / 100 * pct1)));
        t.set("V_SkontoMwst_1", Value(vat1));
        t.set("V_SkontoMwst_2", Value(vat2));
        t.set("V_SkontoMwst", Value(cents(vat1 + vat2)));
    }
    // The second stage is an alternative to the first: it is taken from the full gross, not from
    // what the first one left, and has no split by class.
    if (pct2 != 0) {
        const double discount = cents(gross / 100 * pct2);
        t.set("V_2SkontoBetrag", Value(discount));
        t.set("V_2BetragOSkonto", Value(cents(gross - discount)));
    }
}

// The footer text resolved and stored in the header; the header's lock is given back only when this
// step took it (a posting run holds it from before the totals until the posting).
void storeFooter(char kind, const std::string& headerAlias, dbe::WorkArea& header, dbe::WorkArea* params)
{
    // Other document kinds have no footer field and leave the header untouched.
    const char* field = kind == 'R' || kind == 'G' ? "R_TEXTE" : kind == 'B' ? "B_TEXTE" : nullptr;
    if (!field)
        return;
    std::string text = docfield::getOr(header, field, Value("")).toStr();
    // The parameter record's text serves only while the header has none. Once the resolved text is
    // stored in the header, a later pass starts from that one.
    if (xb::trimBlanks(text).empty() && params)
        text = docfield::getOr(*params, field, Value("")).toStr();
    const std::string resolved = VarReplace(text, true, Value(headerAlias));
    const bool held = header.isLocked(header.recNo()) || header.fileLocked();
    // If the lock is refused, the header keeps its old text and the totals remain as computed.
    if (!held && !zem::NeRLock(Value(headerAlias)))
        return;
    docfield::put(header, field, Value(resolved));
    zem::NeCommitOrLog(Value(headerAlias), "Belegkopf nicht gespeichert");
    if (!held)
        zem::NeUnlock(Value(headerAlias));
}

}  // namespace

double WpfRech(const Value& kindArg, const Value& lineAlias, const Value& headerAliasArg, const Value& job,
               const Value& headerBrowseNr)
{
    OXA_PROC("WPFRECH");
    const char kind = kindArg.isString() && !kindArg.asStr().empty()
                          ? char(std::toupper(static_cast<unsigned char>(kindArg.asStr()[0])))
                          : ' ';
    // A missing, non-numeric or non-positive job selects the totals mode.
    const bool printing = job.isNumeric() && job.asNum() > 0;
    const int handle = printing ? int(job.asNum()) : 0;
    dbe::WorkArea* lines = areaOf(lineAlias);
    dbe::WorkArea* header = areaOf(headerAliasArg);
    if (!lines || !header) {
        xb::raiseError(xb::makeError(xb::eg::NOALIAS, 1002, "WpfRech", "line or header not open"));
        return 0;
    }
    const std::string headerAlias = header->alias();
    // Printing uses the totals that already exist and may find none, hence the null checks; the
    // totals mode gets its own from runTotals.
    DocTotals* totals = printing ? currentTotals() : &runTotals("WpfRech");
    if (totals)
        totals->set("V_porto", Value(0.0));
    const std::string key = WposAcess(headerBrowseNr);
    dbe::WorkArea* articles = slotArea(headerBrowseNr, zem::slot::WArtikel);
    const Value articleAlias = articles ? Value(articles->alias()) : Value();
    const bool vat = flagJ(docfield::getOr(*header, "MITMWST", Value("")));

    // The seek in the loop looks for an article number, so this order must be active before the
    // walk.
    setAreaOrder(articles, kWalkOrder);
    int result = 0, position = 0;
    double subtotal = 0;
    lines->goTop();
    // Another list's number gives the freed lines' key, which no document's lines carry.
    const bool document = !key.empty() && key != kFreedKey;
    while (document && !lines->eof() && docfield::get(*lines, "NUMMER").toStr().starts_with(key)) {
        if (docfield::get(*lines, "PTEXT").toBool()) {
            if (printing) {
                defineTextLine(handle, *lines, subtotal);
                result = printTableRow(handle);
            }
        } else {
            // Only article lines are numbered and summed; text lines between them leave no gap in
            // the positions.
            ++position;
            subtotal = cents(subtotal + docfield::num(*lines, "GESAMT"));
            const Value number = docfield::get(*lines, "ARTNR");
            if (articles)
                articles->seek(number);
            if (printing) {
                defineArticleLine(handle, *lines, vat, position, subtotal);
                result = printTableRow(handle);
            } else if (!xb::trimBlanks(number.toStr()).empty()) {
                // A line without an article number still counts in position and subtotal, but is
                // not handed to WRechSummen.
                WRechSummen(Value(lines->alias()), Value(headerAlias), articleAlias);
            }
        }
        // Only printing sets a result, so the totals mode always walks to the document's last
        // line.
        if (result != 0)
            break;
        lines->skip(1);
    }

    if (!printing && totals) {
        dbe::WorkArea* params = parameterRecord();
        if (kind == 'R' || kind == 'G')
            bookFreight(*totals, *header, params, vat);
        // The donation is added to the gross after the freight and before the discount, so the
        // cash discount is taken on it too. This applies to every document kind, unlike the
        // freight.
        totals->set("V_summeB", Value(cents(totals->num("V_summeB") + totals->num("V_Spende"))));
        bookCashDiscount(*totals, *header, params, vat);
        storeFooter(kind, headerAlias, *header, params);
    }
    // Also reached when printing broke off, so the article area does not stay in the walk's order.
    setAreaOrder(articles, kRestOrder);
    return result;
}

void registerLinePass()
{
    xb::registerFunction("WpfRech", [](Args a) {
        return Value(WpfRech(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4)));
    });
}

}  // namespace w32::documents
