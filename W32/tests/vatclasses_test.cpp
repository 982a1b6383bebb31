// VAT classes, revenue accounts and the line pass: documents with totals worked out by hand (both rates,
// gross- and net-priced, freight, donations, adverts, discounts, merged rows, half cents), the nets of
// the lines at other rates, the footer text stored under the header's lock, and the line fields printed
// into a PDF through the report layer and read back.
#include "W32/documents/doctotals.h"
#include "W32/documents/linepass.h"
#include "W32/documents/linetotals.h"
#include "W32/documents/vatclasses.h"
#include "W32/tests/docfixture.h"
#include "WFUNX/output/llbinding.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/dbe/order.h"
#include "platform/macro/guarded.h"
#include "platform/macro/registry.h"
#include "platform/report/job.h"
#include "platform/report/project.h"
#include "platform/report/textlayout.h"
#include "platform/report/tests/pdftext.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

namespace w32test {
namespace {

namespace dbe = xb::dbe;
namespace rp = xb::report;
namespace slot = zem::slot;
using namespace w32::documents;
using zem::NeUse;

// Rounds an amount to whole cents so that doubles can be compared exactly: 23.80 * 100 may miss
// 2380 by a tiny fraction, and llround takes that away. Halves go away from zero, so an amount
// must already be rounded to two places before it comes here, or a half cent could tip either way.
long long cents(double x) { return std::llround(x * 100); }

// Header table of the cases: every field the pass reads or writes, under the slots of invoices, credit
// notes, delivery notes and orders.
const dbe::Structure kHeaderFields{
    {"RECHNUNG", 'C', 6, 0},  {"GUTSCHRIFT", 'C', 6, 0}, {"NUMMER", 'C', 6, 0},   {"MITMWST", 'C', 1, 0},
    {"ANZEIGE", 'C', 1, 0},   {"AERLKTO", 'C', 1, 0},    {"VERSANDDM", 'N', 12, 2}, {"SKTO1PCT", 'N', 7, 2},
    {"SKTO2PCT", 'N', 7, 2},  {"ZLGTAGE", 'N', 3, 0},    {"R_TEXTE", 'M', 10, 0}, {"B_TEXTE", 'M', 10, 0},
};
// The list numbers handed to WpfRech. SetUp registers the same three areas under each of them, and
// only the slot of the header differs, so the number decides as which kind of document the one
// header record is read.
constexpr int kInvoices = 551, kCredits = 554, kDeliveries = 520, kOrders = 524;
// Six characters, the full width of the three number fields of the header. With the kind letter in
// front it is the key of the lines, as in R000042.
constexpr const char* kNumber = "000042";

// The parameter record of every case: rates 19 and 7, class accounts, freight accounts and cost centres.
const Fields kParams{
    {"MWST_1", Value(19.0)},       {"MWST_2", Value(7.0)},       {"PRIMMWST", Value(1.0)},
    {"KONTOWA1", Value("8400")},   {"KONTOWA2", Value("8300")},  {"KONTOWAF", Value("8200")},
    {"KONTOWAA", Value("8100")},   {"QUVELKTO0", Value("")},     {"QUVELKTO3", Value("4300")},
    {"FRACHTKTO", Value("8401")},  {"FRACHTKTO2", Value("8301")}, {"FRACHTKTO0", Value("8201")},
    {"FRKST1", Value("1")},        {"FRKST2", Value("2")},       {"FRKST0", Value("0")},
    {"R_TEXTE", Value("Zahlbar in &NETTOTAGE& Tagen.")},        {"B_TEXTE", Value("Lieferung ab Lager.")},
};

// Fixture with one header record and one line table that every case reuses. A case sets the
// parameters, frees the lines, sets the header, adds its lines and scopes them, then resets the
// totals and calls WpfRech. Freeing has to come before adding, because freeLines renames every
// line it finds, and scoping comes last, because freeLines lifts the scope again.
class VatClassesTest : public DocSession {
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base SetUp returns only from that function, so its outcome has to
        // be asked for before the tables are used.
        DocSession::SetUp();
        if (HasFatalFailure())
            return;
        const std::string path = zem::GenFname("MwstKopf");
        ASSERT_TRUE(dbe::DbCreate(path, kHeaderFields));
        ASSERT_TRUE(NeUse(Value("MwstKopf")));
        // The alias is read straight after opening, while the new area is still the current one;
        // the next NeUse moves on to another area.
        header = dbe::Alias();
        ASSERT_TRUE(zem::NeAppend(Value(header)));
        EXPECT_TRUE(zem::NeCommit(Value(header)));
        // The lock must be given back here, since the footer test later expects a header without
        // any locked record.
        zem::NeUnlock(Value(header));
        ASSERT_TRUE(NeUse(Value("WArtikel")));
        articles = dbe::Alias();
        // Puts the area on article 1005, the one that gets the account 8900. The donation rows of
        // the cases expect exactly this account, so a failed seek has to end the setup rather than
        // write into another article.
        ASSERT_TRUE(dbe::DbSeek(Value("1005")));
        set(articles, {{"ERLKTOAEG", Value("8900")}});
        ASSERT_TRUE(NeUse(Value("WPosten")));
        lines = dbe::Alias();
        // One pass for each list number: header, lines and articles are the same areas each time,
        // with the header under the slot that belongs to the number.
        for (const auto& [nr, headerSlot] :
             {std::pair{kInvoices, slot::Wrech}, {kCredits, slot::Wgut}, {kDeliveries, slot::WLSCH},
              {kOrders, slot::WAuftrag}}) {
            zem::MskAliasAdd(Value(nr), Value(header), Value(headerSlot));
            zem::MskAliasAdd(Value(nr), Value(lines), Value(slot::WPosten));
            zem::MskAliasAdd(Value(nr), Value(articles), Value(slot::WArtikel));
        }
    }

    static int browseOf(char kind)
    {
        // Each letter other than G, L and B falls through to the invoices, which is how R gets
        // there.
        return kind == 'G' ? kCredits : kind == 'L' ? kDeliveries : kind == 'B' ? kOrders : kInvoices;
    }
    // The header as the case wants it (number fields, flags, amounts), current.
    void setHeader(const Fields& fields)
    {
        // Makes the header area current and goes to its only record. All fields get their defaults
        // first and the fields of the case after them, so nothing is left over from the document
        // before, such as its freight or the footer text a pass has stored.
        dbe::DbSelectArea(header);
        area(header).goTop();
        set(header, {{"RECHNUNG", Value(kNumber)}, {"GUTSCHRIFT", Value(kNumber)}, {"NUMMER", Value(kNumber)},
                     {"MITMWST", Value("J")}, {"ANZEIGE", Value("N")}, {"AERLKTO", Value("0")},
                     {"VERSANDDM", Value(0.0)}, {"SKTO1PCT", Value(0.0)}, {"SKTO2PCT", Value(0.0)},
                     {"ZLGTAGE", Value(30.0)}, {"R_TEXTE", Value("")}, {"B_TEXTE", Value("")}});
        set(header, fields);
    }
    void setParams(const Fields& more)
    {
        // The base values are written first and the overrides second, so the later value counts.
        // An account emptied for one document, as QUVELKTO3 is, is therefore back at 4300 for the
        // next.
        area(values).goTop();
        set(values, kParams);
        set(values, more);
    }
    // A new line of the document; with a price its totals come from the line totals. Its record number.
    uint32_t addLine(const std::string& key, double position, const Fields& fields)
    {
        // Appends to the table and does not reuse freed lines, so the table grows with each
        // document and the returned record number stays the way to find a line again.
        EXPECT_TRUE(zem::NeAppend(Value(lines)));
        dbe::WorkArea& wa = area(lines);
        put(lines, {{"NUMMER", Value(key)}, {"LPOSITION", Value(position)}});
        put(lines, fields);
        // Lines without VK skip the line totals. That concerns text lines and adverts, which carry
        // their prices in GRUNDP1 and GRUNDP2; their GESAMT stays 0, as the documents expect.
        if (wa.fieldGet(wa.fieldPos("VK")).toNum() != 0)
            computeLineTotals(wa);
        const uint32_t rec = wa.recNo();
        EXPECT_TRUE(zem::NeCommit(Value(lines)));
        zem::NeUnlock(Value(lines));
        return rec;
    }
    // The line area bounded to the document, as the driver hands it over.
    void scopeLines(const std::string& key)
    {
        // Both ends of the scope get the same key, which leaves just the lines whose key is that
        // of the document. An ASSERT in a helper returns only from the helper, so the test itself
        // would go on.
        dbe::OrderLayer* orders = dbe::OrderLayer::of(area(lines));
        ASSERT_NE(orders, nullptr);
        orders->setScope(dbe::ScopeEnd::Top, Value(key));
        orders->setScope(dbe::ScopeEnd::Bottom, Value(key));
    }
    // Frees every line of the table, so that each case starts without lines; the scope is lifted.
    void freeLines()
    {
        // Lines are not deleted but given the number XXXXXX, which no document key matches. The
        // scope has to be lifted first, or lines outside it could be missed.
        dbe::WorkArea& wa = area(lines);
        dbe::OrderLayer* orders = dbe::OrderLayer::of(wa);
        orders->setScope(dbe::ScopeEnd::Top, Value());
        orders->setScope(dbe::ScopeEnd::Bottom, Value());
        // Walks by record number and not in key order, because the loop changes the very field
        // that forms the key, and a line would move within the order while the walk is on it.
        for (uint32_t r = 1; r <= wa.lastRec(); ++r) {
            wa.goTo(r);
            // Lines freed earlier are passed over, which saves locking and writing them again. The
            // comparison has a trailing blank because the field is one character wider than the
            // mark: a key such as R000042 has seven.
            if (text(lines, "NUMMER") == "XXXXXX ")
                continue;
            ASSERT_TRUE(zem::NeRLock(Value(lines)));
            put(lines, {{"NUMMER", Value("XXXXXX")}});
            EXPECT_TRUE(zem::NeCommit(Value(lines)));
            zem::NeUnlock(Value(lines));
        }
    }
    std::string articleOrder()
    {
        // Name of the order that has the focus, or an empty string when the area has no order
        // layer. The tests use it to see that a pass puts the order of the article table back.
        dbe::OrderLayer* orders = dbe::OrderLayer::of(area(articles));
        return orders ? orders->orderName(orders->focus()) : std::string();
    }

    // Aliases, not areas: each use looks the area up anew through area().
    std::string header, articles, lines;
};

// --- Documents with totals worked out by hand --------------------------------------------------------------

struct Line {
    // The fields as addLine stores them, on top of the number and the position it sets itself.
    Fields fields;
    double gesamt;  // GESAMT as the line totals store it, worked out by hand
    double net;     // the line's net for posting
};
// One expected entry of V_KOntoArr, in the order of its three elements: account, gross amount,
// cost centre.
struct Row {
    const char* account;
    double amount;
    double costCentre;
};
// One document with all it should give. The members after the rows have defaults that suit an
// ordinary invoice at rate 19, so an entry names them only where it differs. They are filled by
// position, so an entry that needs a late one, such as the parameters, has to write out those
// before it.
struct Doc {
    const char* name;
    char kind;
    Fields head;
    std::vector<Line> lines;
    std::map<std::string, double> totals;  // every amount not named here is 0
    std::vector<Row> rows;
    // Expected V_FrMwst and V_DMwSt. In the documents below the first equals the code of the first
    // line, 0 if there are no lines and 2 for adverts; the second is the rate in per cent.
    double frMwst = 0, dMwSt = 19;
    bool first = false;  // V_first still true
    Fields params{};
    // Tells the test to read the lines back as adverts, and to leave out the checks that need a
    // gross amount for each line.
    bool advert = false;
};

// Builds the fields of an article line. The extra fields go to the end of the list and are stored
// last, so a TEXT given there replaces the default title.
Fields art(const char* nr, double menge, double vk, double code, Fields more = {})
{
    Fields f{{"ARTNR", Value(nr)}, {"MENGE", Value(menge)}, {"VK", Value(vk)}, {"MWST", Value(code)},
             {"TEXT", Value(std::string("Titel ") + nr)}};
    f.insert(f.end(), more.begin(), more.end());
    return f;
}
// Has neither price nor article number, so it adds nothing to any total; in print it shows the
// subtotal reached so far.
const Fields kTextLine{{"PTEXT", Value(true)}, {"TEXT", Value("Zwischensumme")}};

// The amounts of the totals set the documents check.
constexpr const char* kAmounts[] = {
    "V_Summ0", "V_Summ1", "V_Summ2", "V_Sumw1", "V_Sumw2", "V_sumwp1", "V_sumwp2", "V_Summe", "V_summeB",
    "V_Spende", "V_Warenwert", "V_SkontoBetrag", "V_BetragOSkonto", "V_2SkontoBetrag", "V_2BetragOSkonto",
    "V_SkontoMwst", "V_SkontoMwst_1", "V_SkontoMwst_2", "V_Skontobetrag_1", "V_SkontoBetrag_2",
    "V_skontobetrag_0", "V_porto"};

// Built once, at the first call. The first document shows how the figures hang together: class 1
// is 23.80 + 5.00 = 28.80 gross, 28.80 / 1.19 = 24.20 net and 4.60 VAT. Class 2 is 32.10 gross,
// 30.00 net and 2.10 VAT. The net is 54.20 and the gross 60.90, and the two account rows carry the
// gross amounts 28.80 and 32.10.
const std::vector<Doc>& documents()
{
    static const std::vector<Doc> docs = {
        {"rates 19 and 7 on one gross-priced invoice, a text line between",
         'R',
         {},
         {{art("1001", 2, 11.90, 1), 23.80, 20.00},
          {art("1002", 3, 10.70, 2), 32.10, 30.00},
          {kTextLine, 0, 0},
          {art("1003", 1, 5.00, 1), 5.00, 4.20}},
         {{"V_Summ1", 24.20}, {"V_Sumw1", 4.60}, {"V_Summ2", 30.00}, {"V_Sumw2", 2.10}, {"V_Summe", 54.20},
          {"V_summeB", 60.90}, {"V_Warenwert", 54.20}, {"V_BetragOSkonto", 60.90}, {"V_2BetragOSkonto", 60.90},
          {"V_Skontobetrag_1", 28.80}, {"V_SkontoBetrag_2", 32.10}},
         {{"8400", 28.80, 0}, {"8300", 32.10, 0}},
         1},
        {"net-priced (no VAT): Colli, fractional quantity, discounts, a half-cent discount price, code 5",
         'R',
         {{"MITMWST", Value("N")}},
         {{art("1001", 2.5, 10.00, 1), 25.00, 25.00},
          {art("1002", 3, 25.00, 2, {{"COLLI", Value(10.0)}, {"RABATT", Value(10.0)}}), 6.75, 6.75},
          {art("1003", 1, 100.00, 0), 100.00, 100.00},
          {art("1005", 2, 9.99, 5, {{"RABATT", Value(10.0)}}), 17.98, 17.98},
          {art("1008", 1, 2.01, 1, {{"RABATT", Value(50.0)}}), 1.01, 1.01}},
         // The classes take the amounts as they are: 100.00 shows 100.00, not 84.03.
         {{"V_Summ1", 26.01}, {"V_Summ2", 6.75}, {"V_Summ0", 100.00}, {"V_Summe", 150.74}, {"V_summeB", 150.74},
          {"V_Warenwert", 150.74}, {"V_BetragOSkonto", 150.74}, {"V_2BetragOSkonto", 150.74}},
         {{"8100", 150.74, 0}},
         1},
        {"freight on a mixed-rate invoice whose first line is VAT-free, a donation, both discount stages",
         'R',
         {{"VERSANDDM", Value(10.0)}, {"SKTO1PCT", Value(2.0)}, {"SKTO2PCT", Value(3.0)}},
         {{art("1003", 1, 20.00, 0), 20.00, 20.00},
          {art("1001", 1, 119.00, 1), 119.00, 100.00},
          {art("1002", 2, 21.40, 2), 42.80, 40.00},
          {art("1005", 1, 50.00, 0, {{"SPENDE", Value("J")}}), 50.00, 50.00}},
         // Freight 10.00 by the nets 20 : 100 : 40: 1.25 free, 6.25 at 19 % (VAT 1.1875 -> 1.19), 2.50 at 7 %
         // (VAT 0.175 -> 0.18). Discount 2 % of 243.17 = 4.8634; per class 2.38 (VAT 0.38), 0.856 -> 0.86
         // (VAT 0.05626 -> 0.06), 0.40; second stage 3 % = 7.2951.
         {{"V_Summ0", 20.00}, {"V_Summ1", 100.00}, {"V_Summ2", 40.00}, {"V_Sumw1", 20.19}, {"V_Sumw2", 2.98},
          {"V_sumwp1", 1.19}, {"V_sumwp2", 0.18}, {"V_Summe", 170.00}, {"V_summeB", 243.17}, {"V_Spende", 50.00},
          {"V_Warenwert", 210.00}, {"V_SkontoBetrag", 4.86}, {"V_BetragOSkonto", 238.31},
          {"V_2SkontoBetrag", 7.30}, {"V_2BetragOSkonto", 235.87}, {"V_Skontobetrag_1", 2.38},
          {"V_SkontoBetrag_2", 0.86}, {"V_skontobetrag_0", 0.40}, {"V_SkontoMwst_1", 0.38},
          {"V_SkontoMwst_2", 0.06}, {"V_SkontoMwst", 0.44}},
         {{"8200", 20.00, 0}, {"8400", 119.00, 0}, {"8300", 42.80, 0}, {"8900", 50.00, 0}, {"8401", 7.44, 1},
          {"8301", 2.68, 2}, {"8201", 1.25, 0}},
         0,
         0},
        {"credit note with freight, codes 1 and 8, the cent rest of the nets on the largest line",
         'G',
         {{"VERSANDDM", Value(4.95)}},
         {{art("1001", 1, 19.99, 1), 19.99, 16.79}, {art("1002", 3, 0.99, 8), 2.97, 2.50}},
         // 22.96 / 1.19 = 19.294 -> 19.29; the lines 16.798 -> 16.80 and 2.496 -> 2.50 make 19.30.
         {{"V_Summ1", 19.29}, {"V_Sumw1", 4.61}, {"V_sumwp1", 0.94}, {"V_Summe", 24.24}, {"V_summeB", 28.85},
          {"V_Warenwert", 19.29}, {"V_BetragOSkonto", 28.85}, {"V_2BetragOSkonto", 28.85},
          {"V_Skontobetrag_1", 22.96}},
         {{"8400", 22.96, 0}, {"8401", 5.89, 1}},
         1},
        {"delivery note: no freight",
         'L',
         {{"VERSANDDM", Value(10.0)}},
         {{art("1001", 1, 11.90, 1), 11.90, 10.00}},
         {{"V_Summ1", 10.00}, {"V_Sumw1", 1.90}, {"V_Summe", 10.00}, {"V_summeB", 11.90}, {"V_Warenwert", 10.00},
          {"V_BetragOSkonto", 11.90}, {"V_2BetragOSkonto", 11.90}, {"V_Skontobetrag_1", 11.90}},
         {{"8400", 11.90, 0}},
         1},
        {"code 5 on a VAT document adds nothing; a line without article number counts for no total",
         'R',
         {},
         {{art("1001", 1, 11.90, 1), 11.90, 10.00},
          {art("1002", 1, 10.00, 5), 10.00, 0},
          {art("", 1, 5.00, 1), 5.00, 0}},
         {{"V_Summ1", 10.00}, {"V_Sumw1", 1.90}, {"V_Summe", 10.00}, {"V_summeB", 11.90}, {"V_Warenwert", 10.00},
          {"V_BetragOSkonto", 11.90}, {"V_2BetragOSkonto", 11.90}, {"V_Skontobetrag_1", 11.90}},
         {{"8400", 11.90, 0}, {"", 0, 0}},
         1},
        {"revenue code 3 with QUVELKTO3 4300: merged up to cost centre 9, class 2 on its own account",
         'R',
         {{"AERLKTO", Value("3")}},
         {{art("1001", 1, 11.90, 1, {{"AKOST", Value(3.0)}}), 11.90, 10.00},
          {art("1002", 1, 23.80, 1, {{"AKOST", Value(3.0)}}), 23.80, 20.00},
          {art("1003", 1, 11.90, 1, {{"AKOST", Value(12.0)}}), 11.90, 10.00},
          {art("1001", 1, 11.90, 1, {{"AKOST", Value(12.0)}}), 11.90, 10.00},
          {art("1002", 1, 10.70, 2, {{"AKOST", Value(3.0)}}), 10.70, 10.00},
          {art("1003", 1, 5.00, 0, {{"AKOST", Value(3.0)}}), 5.00, 5.00}},
         {{"V_Summ1", 50.00}, {"V_Sumw1", 9.50}, {"V_Summ2", 10.00}, {"V_Sumw2", 0.70}, {"V_Summ0", 5.00},
          {"V_Summe", 65.00}, {"V_summeB", 75.20}, {"V_Warenwert", 65.00}, {"V_BetragOSkonto", 75.20},
          {"V_2BetragOSkonto", 75.20}, {"V_Skontobetrag_1", 59.50}, {"V_SkontoBetrag_2", 10.70},
          {"V_skontobetrag_0", 5.00}},
         {{"4300", 40.70, 3}, {"4300", 11.90, 12}, {"4300", 11.90, 12}, {"8300", 10.70, 3}},
         1},
        {"revenue code 3 with QUVELKTO3 empty: the class accounts",
         'R',
         {{"AERLKTO", Value("3")}},
         {{art("1001", 1, 11.90, 1), 11.90, 10.00}, {art("1003", 1, 5.00, 0), 5.00, 5.00}},
         {{"V_Summ1", 10.00}, {"V_Sumw1", 1.90}, {"V_Summ0", 5.00}, {"V_Summe", 15.00}, {"V_summeB", 16.90},
          {"V_Warenwert", 15.00}, {"V_BetragOSkonto", 16.90}, {"V_2BetragOSkonto", 16.90},
          {"V_Skontobetrag_1", 11.90}, {"V_skontobetrag_0", 5.00}},
         {{"8400", 11.90, 0}, {"8200", 5.00, 0}},
         1,
         19,
         false,
         {{"QUVELKTO3", Value("")}}},
        {"two advert lines add up; a row each",
         'R',
         {{"ANZEIGE", Value("J")}},
         // 1000 less 10 % = 900, + 50 = 950, commission 15 % of 900 = 135: net 815.00, VAT 57.05.
         // 300 less 5 % = 285, + 20 = 305.00, commission 28.50, exchange 2 % of 276.50 = 5.53, + 7.50:
         // net 278.47, VAT 19.4929 -> 19.49.
         {{{{"ARTNR", Value("ANZ-1")}, {"GRUNDP1", Value(1000.0)}, {"WRABATT", Value(10.0)},
            {"FZUSCHLAG", Value(50.0)}, {"APROVISION", Value(15.0)}, {"AKOST", Value(1.0)}},
           0,
           815.00},
          {{{"ARTNR", Value("ANZ-2")}, {"GRUNDP1", Value(200.0)}, {"GRUNDP2", Value(100.0)}, {"SRABATT", Value(5.0)},
            {"SONSTIGE", Value(20.0)}, {"APROVISION", Value(10.0)}, {"ATAUSCH", Value(2.0)}, {"SONDER", Value(7.5)},
            {"AKOST", Value(1.0)}},
           0,
           278.47}},
         {{"V_Summ2", 1093.47}, {"V_Sumw2", 76.54}, {"V_Summe", 1093.47}, {"V_summeB", 1170.01},
          {"V_BetragOSkonto", 1170.01}, {"V_2BetragOSkonto", 1170.01}, {"V_SkontoBetrag_2", 1170.01}},
         {{"8300", 872.05, 1}, {"8300", 297.96, 1}},
         // Billed at rate 2, so that is the document's rate (the posting's VAT code follows it).
         2,
         7,
         false,
         {},
         true},
        {"half cents: the class net once, the line nets' rest on the first largest line, a discount of 2.145",
         'R',
         {{"SKTO1PCT", Value(2.0)}},
         {{art("1001", 1, 0.05, 1), 0.05, 0.05},
          {art("1002", 1, 0.05, 1), 0.05, 0.04},
          {art("1003", 1, 0.05, 1), 0.05, 0.04},
          {art("1005", 1, 107.10, 2), 107.10, 100.09}},
         // 0.15 / 1.19 = 0.126 -> 0.13; 107.10 / 1.07 = 100.093 -> 100.09. Discount 2 % of 107.25 = 2.145 ->
         // 2.15; per class 0.003 -> 0.00 and 2.142 -> 2.14 (VAT 0.14).
         {{"V_Summ1", 0.13}, {"V_Sumw1", 0.02}, {"V_Summ2", 100.09}, {"V_Sumw2", 7.01}, {"V_Summe", 100.22},
          {"V_summeB", 107.25}, {"V_Warenwert", 100.22}, {"V_SkontoBetrag", 2.15}, {"V_BetragOSkonto", 105.10},
          {"V_2BetragOSkonto", 107.25}, {"V_SkontoBetrag_2", 2.14}, {"V_SkontoMwst_2", 0.14},
          {"V_SkontoMwst", 0.14}},
         {{"8400", 0.15, 0}, {"8300", 107.10, 0}},
         1},
        {"a VAT invoice without lines: the freight at the primary rate",
         'R',
         {{"VERSANDDM", Value(5.0)}},
         {},
         {{"V_Sumw1", 0.95}, {"V_sumwp1", 0.95}, {"V_Summe", 5.00}, {"V_summeB", 5.95}, {"V_BetragOSkonto", 5.95},
          {"V_2BetragOSkonto", 5.95}},
         {{"8401", 5.95, 1}},
         0,
         19,
         true},
        {"freight of an invoice without VAT: its own account, no VAT",
         'R',
         {{"MITMWST", Value("N")}, {"VERSANDDM", Value(10.0)}},
         {{art("1001", 1, 100.00, 1), 100.00, 100.00}},
         {{"V_Summ1", 100.00}, {"V_Summe", 110.00}, {"V_summeB", 110.00}, {"V_Warenwert", 100.00},
          {"V_BetragOSkonto", 110.00}, {"V_2BetragOSkonto", 110.00}},
         {{"8100", 100.00, 0}, {"8201", 10.00, 0}},
         1},
    };
    // In the document with revenue code 3 the row of 40.70 is 11.90 + 23.80 + 5.00, the lines at
    // cost centre 3 on account 4300, although the last of them has another VAT code. The two lines
    // at cost centre 12 keep a row each.
    return docs;
}

TEST_F(VatClassesTest, DocumentsWithTotalsWorkedOutByHand)
{
    // One totals run serves all documents, so this test also shows that resetForDocument clears
    // what the document before has left.
    TotalsRun run;
    DocTotals& t = run.totals();
    for (const Doc& d : documents()) {
        // Puts the name of the document into each failure message, since the checks below are the
        // same lines for all of them.
        SCOPED_TRACE(d.name);
        setParams(d.params);
        freeLines();
        setHeader(d.head);
        const std::string key = std::string(1, d.kind) + kNumber;
        std::vector<uint32_t> recs;
        double position = 1;
        // Positions count from 1, and the record numbers are kept so that each line can be visited
        // again without going through the order.
        for (const Line& l : d.lines)
            recs.push_back(addLine(key, position++, l.fields));
        for (size_t i = 0; i < d.lines.size(); ++i) {
            area(lines).goTo(recs[i]);
            // Checked before the pass, so a wrong line total shows up as such and not as a wrong
            // sum. Example with COLLI 10 and RABATT 10: 3 * 25.00 / 10 = 7.50, less 10 % = 6.75.
            // In the half-cent case 2.01 less 50 % is 1.005, stored as 1.01.
            EXPECT_EQ(cents(get(lines, "GESAMT").toNum()), cents(d.lines[i].gesamt)) << "line " << i + 1;
        }
        scopeLines(key);
        // Has to come before each pass, because the sums would otherwise start from those of the
        // document before.
        t.resetForDocument();
        // Adding and scoping the lines worked in other areas, so the header is made current again
        // before the pass.
        dbe::DbSelectArea(header);
        // The empty fourth argument is the print job: without one the pass only reckons, while the
        // print tests below hand a job number in the same place.
        EXPECT_EQ(WpfRech(Value(std::string(1, d.kind)), Value(lines), Value(header), Value(), Value(browseOf(d.kind))),
                  0);

        for (const char* name : kAmounts) {
            const auto it = d.totals.find(name);
            // An amount the document does not name must be 0. That way an amount booked to the
            // wrong class is noticed twice, where it is absent and where it turns up.
            EXPECT_EQ(cents(t.num(name)), cents(it == d.totals.end() ? 0 : it->second)) << name;
        }
        EXPECT_EQ(t.num("V_FrMwst"), d.frMwst);
        EXPECT_EQ(t.num("V_DMwSt"), d.dMwSt);
        // Stays true only for the invoice without lines, whose freight then goes to the primary
        // rate.
        EXPECT_EQ(t.get("V_first").toBool(), d.first);
        const Value rows = t.get("V_KOntoArr");
        // The number of rows is asserted, as the loop below reads both lists by the same index.
        ASSERT_EQ(rows.arrayLen(), d.rows.size());
        // Summed in whole cents, so no rounding error of doubles can build up over the rows.
        long long rowSum = 0;
        for (size_t i = 0; i < d.rows.size(); ++i) {
            SCOPED_TRACE("row " + std::to_string(i + 1));
            ASSERT_EQ(rows[i].arrayLen(), 3u) << "account, amount, cost centre";
            EXPECT_EQ(xb::trimBlanks(rows[i][0].toStr()), d.rows[i].account);
            EXPECT_EQ(cents(rows[i][1].toNum()), cents(d.rows[i].amount));
            EXPECT_EQ(rows[i][2].toNum(), d.rows[i].costCentre);
            rowSum += cents(rows[i][1].toNum());
        }

        // The invariants.
        const auto c = [&](const char* name) { return cents(t.num(name)); };
        // For the freight document: 20.00 + 119.00 + 42.80 + 50.00 for the goods and the donation,
        // and 7.44 + 2.68 + 1.25 for the freight with its VAT, make 243.17.
        EXPECT_EQ(rowSum, c("V_summeB")) << "the rows add up to the gross";
        // V_Summe includes the net freight but not the donation, which is why the donation is
        // added here: 170.00 + 20.19 + 2.98 + 50.00 = 243.17.
        EXPECT_EQ(c("V_Summe") + c("V_Sumw1") + c("V_Sumw2") + c("V_Spende"), c("V_summeB"))
            << "net + VAT = gross for the document";
        // Both stages are taken from the full gross and not one from the other: 4.86 + 238.31 and
        // 7.30 + 235.87 each give 243.17.
        EXPECT_EQ(c("V_SkontoBetrag") + c("V_BetragOSkonto"), c("V_summeB"));
        EXPECT_EQ(c("V_2SkontoBetrag") + c("V_2BetragOSkonto"), c("V_summeB"));
        // From here on the lines are split a second time by lineNets, apart from the pass, and the
        // sums of the two ways are compared class by class.
        std::vector<NetLine> netLines;
        long long classGross[3] = {}, classNets[3] = {}, freeNets = 0;
        for (size_t i = 0; i < d.lines.size(); ++i) {
            area(lines).goTo(recs[i]);
            // netLineOf reads the record its area stands on, so goTo has to come first. Going by
            // record number keeps the lines in the order of the document's list.
            netLines.push_back(netLineOf(area(lines), d.advert));
        }
        // The rates are given as plain numbers and must match MWST_1 and MWST_2 of kParams, which
        // the pass read.
        const std::vector<double> nets = lineNets(netLines, get(header, "MITMWST"), 19, 7);
        ASSERT_EQ(nets.size(), d.lines.size());
        for (size_t i = 0; i < nets.size(); ++i) {
            // Rounding each line alone need not give the class net. In the half-cent document 0.05
            // / 1.19 gives 0.04 three times, 0.12 in all, but the class net is 0.13; the missing
            // cent goes to the first line, which becomes 0.05.
            EXPECT_EQ(cents(nets[i]), cents(d.lines[i].net)) << "net of line " << i + 1;
            const NetLine& l = netLines[i];
            // Adverts count as class 2 whatever their code, while other lines go by the code. A
            // negative class means that the code belongs to none.
            const int cls = l.advert ? 2 : vatClassOf(l.code);
            // Lines not booked and donations stay out of the class sums, as they do in the pass.
            if (l.booked && !l.donation && cls >= 0) {
                classGross[cls] += cents(l.amount);
                classNets[cls] += cents(nets[i]);
            } else if (l.booked && !l.donation) {
                // Collects the nets of lines whose code has no class. In the net-priced document
                // that is the code 5 line with 17.98: 26.01 + 6.75 + 100.00 + 17.98 = 150.74.
                freeNets += cents(nets[i]);
            }
        }
        const bool vat = get(header, "MITMWST").toStr() == "J";
        // An advert's net comes from its prices, surcharges and commission, so there is no gross
        // line amount to compare. Only the nets are checked, 815.00 + 278.47 = 1093.47, and the
        // rest is skipped.
        if (d.advert) {
            EXPECT_EQ(classNets[2], c("V_Summ2")) << "the advert nets add up to the class";
            EXPECT_EQ(classNets[2], c("V_Summe"));
            continue;
        }
        EXPECT_EQ(classGross[0], c("V_Summ0"));
        // V_Sumw1 also holds the VAT on the freight, kept apart in V_sumwp1, and that part has no
        // goods line behind it. With freight: 100.00 + (20.19 - 1.19) = 119.00, the gross of the
        // line. Without VAT the gross is the net itself.
        EXPECT_EQ(classGross[1], c("V_Summ1") + (vat ? c("V_Sumw1") - c("V_sumwp1") : 0)) << "class 1 net + VAT";
        EXPECT_EQ(classGross[2], c("V_Summ2") + (vat ? c("V_Sumw2") - c("V_sumwp2") : 0)) << "class 2 net + VAT";
        for (int cls : {0, 1, 2})
            EXPECT_EQ(classNets[cls], c(cls == 0 ? "V_Summ0" : cls == 1 ? "V_Summ1" : "V_Summ2")) << "class " << cls;
        // Takes the net freight off V_Summe, since no line stands for it: 170.00 - 10.00 = 160.00
        // = 20.00 + 100.00 + 40.00. A delivery note books no freight, so there nothing is taken
        // off even though its header has an amount.
        EXPECT_EQ(classNets[0] + classNets[1] + classNets[2] + freeNets,
                  c("V_Summe") - cents(get(header, "VERSANDDM").toNum()) * (d.kind == 'L' ? 0 : 1))
            << "the line nets add up to the net of the goods";
    }
    EXPECT_EQ(articleOrder(), "WADREF") << "the article table is left in its reference order";
}

// The nets of a document archived with other rates: those the document was reckoned with, as a totals
// run at those rates books them.
TEST_F(VatClassesTest, LineNetsAtArchivedRates)
{
    // Each entry is amount, code and whether the line is booked. The third stands for a text line
    // and must come back as 0 in its own place, so that the nets still match the lines by index.
    // Code 9 counts to class 2 like code 2.
    const std::vector<NetLine> archived{{23.80, 1}, {32.10, 2}, {0, 0, false}, {5.00, 1}, {10.00, 9}};
    // At 16 and 5: 23.80 / 1.16 = 20.517, 5.00 / 1.16 = 4.310, class 28.80 / 1.16 = 24.828 -> 24.83;
    // 32.10 / 1.05 = 30.571, 10.00 / 1.05 = 9.524, class 42.10 / 1.05 = 40.095 -> 40.10, rest on 32.10.
    const std::vector<double> nets = lineNets(archived, Value("J"), 16, 5);
    // The nets of class 2 round to 30.57 and 9.52, together 40.09, one cent short of 40.10; the
    // larger line takes it and becomes 30.58. In class 1 20.52 + 4.31 is already 24.83, so nothing
    // is moved.
    const std::vector<long long> expected{2052, 3058, 0, 431, 952};
    ASSERT_EQ(nets.size(), expected.size());
    for (size_t i = 0; i < nets.size(); ++i)
        EXPECT_EQ(cents(nets[i]), expected[i]) << "line " << i + 1;

    // The second half sets the same rates in the parameter record and runs the real pass, to show
    // that both ways reach the same class nets.
    setParams({{"MWST_1", Value(16.0)}, {"MWST_2", Value(5.0)}});
    setHeader({});
    freeLines();
    const std::string key = std::string("R") + kNumber;
    // With quantity 1 the price is the line amount. It also serves as position, which does no harm
    // because the class sums do not depend on the order of the lines.
    for (const auto& [code, amount] : {std::pair{1.0, 23.80}, {2.0, 32.10}, {1.0, 5.00}, {9.0, 10.00}})
        addLine(key, amount, art("1001", 1, amount, code));
    scopeLines(key);
    TotalsRun run;
    run.totals().resetForDocument();
    WpfRech(Value("R"), Value(lines), Value(header), Value(), Value(kInvoices));
    // Written as the sum of the two line nets above: 20.52 + 4.31 = 24.83.
    EXPECT_EQ(cents(run.totals().num("V_Summ1")), 2052 + 431);
    EXPECT_EQ(cents(run.totals().num("V_Summ2")), 3058 + 952);
    EXPECT_EQ(run.totals().num("V_DMwSt"), 16);

    // Without VAT the nets are the amounts, whatever the rates.
    EXPECT_EQ(lineNets(archived, Value("N"), 16, 5), (std::vector<double>{23.80, 32.10, 0, 5.00, 10.00}));
}

TEST_F(VatClassesTest, RevenueAccountOfTheCodeAndClasses)
{
    // Fills the account for code 0, which is empty in kParams, and adds one for code 9, so that
    // each code asked for below has an account of its own.
    setParams({{"QUVELKTO0", Value("8400")}, {"QUVELKTO9", Value("4900")}});
    const struct {
        Value code;
        const char* account;
    } cases[] = {
        {Value("3"), "4300"}, {Value("9"), "4900"}, {Value("0"), "8400"}, {Value(), "8400"},  // no code: "0"
        {Value("35"), "4300"},                                                              // the first digit
        {Value(""), "0"},     {Value(" 3"), "0"},  {Value("X"), "0"},   {Value(3.0), "0"},  // no digit text
    };
    // A code that is a text starting with a digit picks the account by that digit, and an empty
    // value counts as 0. An empty text, a leading blank, a letter or a number instead of a text
    // gives the answer 0 and no account.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.toStr());
        EXPECT_EQ(xb::trimBlanks(GetQuvelKto(c.code)), c.account);
        // The same question once more by name through the registry, as macro code calls it; both
        // ways have to agree.
        std::vector<Value> args{c.code};
        EXPECT_EQ(xb::trimBlanks(xb::callFunction("GetQuvelKto", xb::Args(args)).toStr()), c.account);
    }
    // Codes 1 and 8 share class 1, 2 and 9 share class 2, and 0 is the class without VAT. Codes 3
    // and 5 stand for those without a class, answered with -1.
    for (const auto& [code, cls] : {std::pair{1.0, 1}, {8.0, 1}, {2.0, 2}, {9.0, 2}, {0.0, 0}, {5.0, -1}, {3.0, -1}})
        EXPECT_EQ(vatClassOf(code), cls) << code;
    // Leading blanks are skipped, reading stops at the first character that does not belong to the
    // number, and a text that does not start with a number gives 0.
    for (const auto& [text, n] : {std::pair{"8400", 8400.0}, {"  4300 x", 4300.0}, {"", 0.0}, {"Konto", 0.0},
                                  {"0", 0.0}, {"12.5", 12.5}})
        EXPECT_EQ(accountNumber(text), n) << text;
}

// A goods row never merges into a donation row of the same account, nor the other way round.
TEST_F(VatClassesTest, DonationRowsStayApart)
{
    // Gives class 1 the account 8900, the one that article 1005 has for its donations. The rows
    // then have the same account, and only the donation mark can keep them apart.
    setParams({{"KONTOWA1", Value("8900")}});
    setHeader({});
    freeLines();
    const std::string key = std::string("R") + kNumber;
    // A donation before and one after the two goods lines, so that merging would be tried in both
    // directions.
    addLine(key, 1, art("1005", 1, 10.00, 1, {{"SPENDE", Value("J")}}));
    addLine(key, 2, art("1001", 1, 11.90, 1));
    addLine(key, 3, art("1001", 1, 11.90, 1));
    addLine(key, 4, art("1005", 1, 10.00, 1, {{"SPENDE", Value("J")}}));
    scopeLines(key);
    TotalsRun run;
    run.totals().resetForDocument();
    WpfRech(Value("R"), Value(lines), Value(header), Value(), Value(kInvoices));
    const Value rows = run.totals().get("V_KOntoArr");
    // Three rows: donation 10.00, goods 11.90 + 11.90 = 23.80, donation 10.00. The last donation
    // does not join the first either, although the account is the same.
    ASSERT_EQ(rows.arrayLen(), 3u);
    EXPECT_EQ(cents(rows[0][1].toNum()), 1000);
    EXPECT_EQ(cents(rows[1][1].toNum()), 2380) << "the two goods lines in one row of their own";
    EXPECT_EQ(cents(rows[2][1].toNum()), 1000);
    EXPECT_EQ(cents(run.totals().num("V_summeB")), 4380);
}

// A list number that names no document list walks no lines, not even the freed ones it would scope.
TEST_F(VatClassesTest, AnotherListsNumberBooksNoLine)
{
    setParams({});
    setHeader({});
    freeLines();
    // A priced line under the mark of freed lines, with the scope set on it: if the pass walked
    // the lines after all, 11.90 would show up in the totals.
    addLine("XXXXXX", 1, art("1001", 1, 11.90, 1));
    scopeLines("XXXXXX");
    TotalsRun run;
    run.totals().resetForDocument();
    // Nothing was registered under 9999, so the pass has no header or line slot to go by. It still
    // answers 0, and both the gross and the account rows stay empty.
    EXPECT_EQ(WpfRech(Value("R"), Value(lines), Value(header), Value(), Value(9999)), 0);
    EXPECT_EQ(run.totals().num("V_summeB"), 0);
    EXPECT_EQ(run.totals().get("V_KOntoArr").arrayLen(), 0u);
}

// --- The footer text ---------------------------------------------------------------------------------------

TEST_F(VatClassesTest, FooterTextStoredResolvedUnderTheHeadersLock)
{
    // The text comes from the header if it has one there, otherwise from the parameter record, and
    // &NETTOTAGE& is replaced by ZLGTAGE, which setHeader puts at 30. The last case shows that a
    // delivery note's text is left as it is, placeholder included.
    const struct {
        const char* name;
        char kind;
        Fields head;
        const char* field;
        const char* stored;
    } cases[] = {
        {"invoice: the header's own text", 'R', {{"R_TEXTE", Value("Netto &NETTOTAGE& Tage")}}, "R_TEXTE",
         "Netto 30 Tage"},
        {"credit note: the parameter record's", 'G', {}, "R_TEXTE", "Zahlbar in 30 Tagen."},
        {"order: B_TEXTE", 'B', {}, "B_TEXTE", "Lieferung ab Lager."},
        {"delivery note: none", 'L', {{"R_TEXTE", Value("&NETTOTAGE&")}}, "R_TEXTE", "&NETTOTAGE&"},
    };
    setParams({});
    // The footer needs no lines, so the documents here are scoped to a key that has none.
    freeLines();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setHeader(c.head);
        const std::string key = std::string(1, c.kind) + kNumber;
        scopeLines(key);
        TotalsRun run;
        run.totals().resetForDocument();
        WpfRech(Value(std::string(1, c.kind)), Value(lines), Value(header), Value(), Value(browseOf(c.kind)));
        // Reads the record again, so that the check sees what was stored in the table.
        area(header).refresh();
        EXPECT_EQ(text(header, c.field), c.stored);
        EXPECT_TRUE(area(header).lockedRecords().empty()) << "the lock is given back";
    }

    // Held by the posting run: stored, and still held afterwards.
    setHeader({{"R_TEXTE", Value("&NETTOTAGE& Tage")}});
    scopeLines(std::string("R") + kNumber);
    // The lock is taken after setHeader has written the fields and before the pass, as a caller
    // would that stores several things under one lock. The pass must notice that the lock is not
    // its own and leave it.
    ASSERT_TRUE(zem::NeRLock(Value(header)));
    {
        // The inner block ends the totals run before the checks, so the lock is shown to outlast
        // the run as well as the pass.
        TotalsRun run;
        run.totals().resetForDocument();
        WpfRech(Value("R"), Value(lines), Value(header), Value(), Value(kInvoices));
    }
    EXPECT_EQ(text(header, "R_TEXTE"), "30 Tage");
    EXPECT_FALSE(area(header).lockedRecords().empty()) << "the run's lock stays";
    // Given back here, because the next part lets someone else hold the same record.
    zem::NeUnlock(Value(header));

    // Held by another workstation: the totals are complete, the text is not stored.
    setHeader({{"R_TEXTE", Value("&NETTOTAGE& Tage")}, {"VERSANDDM", Value(10.0)}});
    addLine(std::string("R") + kNumber, 1, art("1001", 1, 11.90, 1));
    shown.clear();
    {
        // Holds the header record from outside for as long as this block lasts. Table and record
        // number are taken from the open area, so it is the very record the pass wants to lock.
        oxa::test::HeldElsewhere held(area(header).path(), area(header).recNo());
        ASSERT_TRUE(held.held());
        TotalsRun run;
        run.totals().resetForDocument();
        dbe::DbSelectArea(header);
        WpfRech(Value("R"), Value(lines), Value(header), Value(), Value(kInvoices));
        // The goods are 11.90 gross, and the freight of 10.00 with 19 % VAT is 11.90 too. Goods
        // and freight each have an account, hence two rows.
        EXPECT_EQ(cents(run.totals().num("V_summeB")), 1190 + 1190);
        EXPECT_EQ(run.totals().get("V_KOntoArr").arrayLen(), 2u);
    }
    area(header).refresh();
    // The placeholder is still there, so nothing of the resolved text was written. The one message
    // 102 tells the user, and the pass went on without asking again.
    EXPECT_EQ(text(header, "R_TEXTE"), "&NETTOTAGE& Tage");
    EXPECT_EQ(shown, std::vector<int>{102});
}

// --- Print mode into a PDF -----------------------------------------------------------------------------

// A list form of the line fields: a table of `rows` one-line rows a page below its heading; text lines
// show their text and the subtotal, article lines position, number, the four description lines joined
// and the subtotal. The row of the article "FEHLER" names no field of the job and fails.
std::string lineForm(const std::filesystem::path& dir, int rows)
{
    // Must name the same fonts and sizes as the JSON below, since the height of the table is
    // worked out from them.
    const rp::FontSpec font{"DejaVu Sans", 7, false, false}, heading{"DejaVu Sans", 7, true, false};
    // Starts at the top of the table, 20 mm, and adds the heading and `rows` rows, each with its
    // padding above and below. The page thus breaks after exactly that many one-line rows,
    // whatever the height of the font.
    const double bottom =
        20 + rp::lineHeightMm(heading) + 2 * rp::kCellPadY + rows * (rp::lineHeightMm(font) + 2 * rp::kCellPadY);
    // The quotes keep their backslashes because the expression is put inside a JSON string. The Z
    // in front marks a subtotal in the text read back from the PDF, as P marks a position.
    const std::string subtotal = R"(Z{=LTRIM(TRANSFORM(Artikel_Zw_Summe, \"999,999.99\"))})";
    std::ofstream out(dir / "ZEILEN.LST");
    // The row without a condition takes the lines that the two before it do not, so it has to stay
    // last.
    out << R"({"format": "oxa-report", "version": 2, "kind": "list",
  "page": {"width": 210, "height": 297, "landscape": false, "margins": [15, 15, 15, 15]},
  "objects": [],
  "table": {"top": 20, "bottom": )"
        << bottom << R"(, "firstTop": 20, "firstBottom": )" << bottom << R"(,
    "font": {"family": "DejaVu Sans", "size": 7, "bold": false, "italic": false},
    "headingFont": {"family": "DejaVu Sans", "size": 7, "bold": true, "italic": false},
    "columns": [
      {"heading": "Pos", "text": "", "width": 15, "align": "left"},
      {"heading": "Artikel", "text": "", "width": 20, "align": "left"},
      {"heading": "Text", "text": "", "width": 120, "align": "left"},
      {"heading": "Summe", "text": "", "width": 25, "align": "right"}
    ],
    "rows": [
      {"condition": "Artikel_Nur_Text", "cells": ["T", "", "{Artikel_Bezeichnung}", ")"
        << subtotal << R"("]},
      {"condition": "TRIM(Artikel) == \"FEHLER\"", "cells": ["{=Unbekannt}"]},
      {"cells": ["P{=LTRIM(STR(Artikel_Position, 5, 0))}", "{Artikel}",
                 "{=TRIM(Artikel_Bez_Zeile_1 + \" \" + Artikel_Bez_Zeile_2 + \" \" + Artikel_Bez_Zeile_3 + \" \" + Artikel_Bez_Zeile_4)}", ")"
        << subtotal << R"("]}
    ]
  }
})";
    // The stream is closed when the function returns, so the form is complete on disk before
    // printStart opens it by this path.
    return (dir / "ZEILEN.LST").string();
}

// Adds a print job to the fixture. A test calls start, print and finish in this order, and may do
// so again with the same job.
class LinePrintTest : public VatClassesTest {
protected:
    void SetUp() override
    {
        VatClassesTest::SetUp();
        if (HasFatalFailure())
            return;
        // The module has to be set up before a job can be opened through its call table, and
        // TearDown goes the other way round: the job first, then the module, then the session.
        zem::ll13ModuleInit();
        std::vector<Value> none;
        job = int(zem::llCall(zem::llRowOf("LlJobOpen"), xb::Args(none)).toNum());
        // A number of 0 or less is no job, and without one nothing below can work.
        ASSERT_GT(job, 0);
        setParams({});
        freeLines();
        setHeader({});
    }
    void TearDown() override
    {
        rp::jobClose(job);
        zem::ll13ModuleExit();
        VatClassesTest::TearDown();
    }
    // Starts the form with `rows` rows a page into out.pdf beside it; the first page is open.
    void start(int rows)
    {
        ASSERT_EQ(rp::printStart(job, int(rp::ProjectKind::List), lineForm(temp.path(), rows)), rp::kOk)
            << rp::exprError(job);
        // Medium, folder and file name have to be set between printStart and print, since print
        // opens the first page with them.
        rp::printSetOptionString(job, rp::kOptMedium, "PDF");
        rp::setExportParameter(job, "Export.Path", temp.path().string());
        rp::setExportParameter(job, "Export.File", "out.pdf");
        rp::setExportParameter(job, "Export.Quiet", "1");
        ASSERT_EQ(rp::print(job), rp::kOk);
    }
    std::vector<std::string> finish()
    {
        // The end of the table may need further pages; each call that answers page full has begun
        // another one, so the call is repeated until it answers something else.
        while (rp::printFieldsEnd(job) == rp::kPageFull) {
        }
        EXPECT_EQ(rp::printEnd(job), rp::kOk) << rp::exprError(job);
        // Read only after printEnd, which completes the file. The result has one text for each
        // page.
        return rp::test::pdfPages((temp.path() / "out.pdf").string());
    }
    double print(const std::string& key)
    {
        // The job in the fourth argument turns the same pass into the print walk, and its answer
        // is the result of the last print call, 0 when all went well.
        scopeLines(key);
        return WpfRech(Value("R"), Value(lines), Value(header), Value(double(job)), Value(kInvoices));
    }

    int job = 0;
};

// The text and article lines of an invoice: positions count article lines only (also one without number),
// subtotals run over them, text lines show the sum before them; the description wraps at 79 characters.
TEST_F(LinePrintTest, PositionsSubtotalsAndWrappedDescriptions)
{
    const std::string key = std::string("R") + kNumber;
    const std::string longText = "Erster Band der Reihe mit einem sehr langen Untertitel, der auf dem Beleg nicht "
                                 "in eine Zeile passt und darum umbrochen wird";
    addLine(key, 1, kTextLine);
    addLine(key, 2, art("1001", 2, 11.90, 1, {{"TEXT", Value(longText)}}));
    addLine(key, 3, art("1002", 1, 10.70, 2));
    // Without an article number this line counts for no total of the document, but in print it
    // gets a position and adds to the subtotal.
    addLine(key, 4, art("", 1, 5.00, 1));
    addLine(key, 5, {{"PTEXT", Value(true)}, {"TEXT", Value("Übertrag ì\nder Lieferung")}});
    // Forty rows a page, so that all lines stay on one page and the checks can search a single
    // text.
    start(40);
    EXPECT_EQ(print(key), 0) << rp::exprError(job);
    // The fields of the last line (a text line) and those it does not define.
    EXPECT_EQ(rp::fieldValue(job, "Artikel_Nur_Text").toBool(), true);
    // 23.80 + 10.70 + 5.00; the text lines add nothing.
    EXPECT_EQ(rp::fieldValue(job, "Artikel_Zw_Summe").toNum(), 39.5);
    EXPECT_EQ(rp::fieldValue(job, "Artikel_Bezeichnung").toStr(), "Übertrag \r\nder Lieferung")
        << "the soft line break made hard";
    EXPECT_EQ(xb::trimBlanks(rp::fieldValue(job, "Artikel_Einheit").toStr()), "") << "kept from the article line";
    EXPECT_EQ(articleOrder(), "WADREF");
    const auto pages = finish();
    ASSERT_EQ(pages.size(), 1u);
    const std::string& page = pages[0];
    // Returns the whole text line around the first place where s is found. On the first line rfind
    // finds no line end and npos + 1 becomes 0, the start of the page; on the last one the length
    // is too large and substr cuts it at the end.
    const auto lineWith = [&](const std::string& s) {
        const size_t at = page.find(s);
        EXPECT_NE(at, std::string::npos) << s << "\n" << page;
        if (at == std::string::npos)
            return std::string();
        const size_t from = page.rfind('\n', at) + 1;
        return page.substr(from, page.find('\n', at) - from);
    };
    EXPECT_NE(lineWith("Zwischensumme").find("Z0,00"), std::string::npos);
    EXPECT_NE(lineWith("P1").find("Z23,80"), std::string::npos);
    EXPECT_NE(lineWith("P2").find("Z34,50"), std::string::npos);
    EXPECT_NE(lineWith("P3").find("Z39,50"), std::string::npos) << "a line without number counts";
    EXPECT_NE(lineWith("Übertrag").find("Z39,50"), std::string::npos);
    EXPECT_NE(lineWith("P1").find("Erster Band der Reihe"), std::string::npos);
    // Looked for in the whole page and not in the line of P1, because the end of the description
    // has wrapped onto a later line.
    EXPECT_NE(page.find("umbrochen wird"), std::string::npos);

    // Lines 1 to 4 of a description: wrapped at 79 characters with tab width 4, trimmed, empty beyond the
    // last; a soft line break ends a line, a real "ì" before a line end stays.
    const std::string a70(70, 'a'), b20(20, 'b');
    // In the first case 2 + 70 + 1 + 20 characters are more than 79, so the text breaks at the
    // blank between the words, and the leading blanks go. In the second the tab after x runs to
    // column 4 and leaves three blanks. The fifth line of the third is dropped. In the last two
    // the blank before the "ì" makes the difference between a soft break and a letter.
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } wraps[] = {
        {"  " + a70 + " " + b20, {a70, b20, "", ""}},
        {"x\ty  ", {"x   y", "", "", ""}},
        {"1\n2\r\n3\n4\n5", {"1", "2", "3", "4"}},
        {"ab ì\ncd", {"ab", "cd", "", ""}},
        {"così\nbene", {"così", "bene", "", ""}},
    };
    for (const auto& w : wraps) {
        SCOPED_TRACE(w.text);
        // Each text is printed as a document of its own, so the line of the one before has to go
        // first.
        freeLines();
        addLine(key, 1, art("1001", 1, 1.00, 1, {{"TEXT", Value(w.text)}}));
        start(40);
        EXPECT_EQ(print(key), 0);
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(rp::fieldValue(job, "Artikel_Bez_Zeile_" + std::to_string(n)).toStr(), w.lines[size_t(n - 1)]);
        EXPECT_EQ(rp::fieldValue(job, "Artikel_Bezeichnung").toStr(), w.text) << "as stored";
        // Ends this print, so that the next round can start the form again on the same job; the
        // pages are not looked at.
        finish();
    }
}

// A line that does not fit on the page comes whole on the next one; a document without VAT prints its net
// price as gross price and VAT 0; a failing print call ends the walk with its result.
TEST_F(LinePrintTest, PageBreaksNoVatOverridesAndAFailingPrint)
{
    const std::string key = std::string("R") + kNumber;
    setHeader({{"MITMWST", Value("N")}});
    // The third line's description takes four lines of its cell, where two are left on the first page.
    const std::string longText = "Anfang der langen Beschreibung " + std::string(60, 'x') + " " +
                                 std::string(70, 'y') + " " + std::string(70, 'z') + " Ende der Beschreibung";
    // The index is position and quantity at once, so the subtotals run 10, 30, 60, 100, 150. The
    // long text wraps before the x, the y and the z; "Ende der" still fits behind the z, 70 + 9 =
    // 79 characters, and the last word would be a fifth line.
    for (int i = 1; i <= 5; ++i)
        addLine(key, i, art("1001", i, 10.00, 1, {{"TEXT", Value(i == 3 ? longText : "kurz")}}));
    start(4);
    EXPECT_EQ(print(key), 0);
    // The lines have VAT code 1, so these values can only come from the header saying that the
    // document has no VAT.
    EXPECT_EQ(rp::fieldValue(job, "Artikel_VK_BRUTTO").toNum(), 10) << "VK without VAT";
    EXPECT_EQ(rp::fieldValue(job, "Artikel_MWST").toNum(), 0);
    EXPECT_EQ(rp::fieldValue(job, "Artikel_Position").toNum(), 5);
    const auto pages = finish();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_NE(pages[0].find("P2"), std::string::npos);
    EXPECT_EQ(pages[0].find("P3"), std::string::npos);
    EXPECT_EQ(pages[0].find("Anfang"), std::string::npos) << "nothing of the third line on the first page";
    EXPECT_NE(pages[1].find("Anfang der langen"), std::string::npos) << "the third line whole on the second page";
    EXPECT_NE(pages[1].find("zzzzz"), std::string::npos) << pages[1];
    EXPECT_NE(pages[1].find("Ende der"), std::string::npos) << pages[1];
    // Searches from "Ende der" on, because the same word also stands in the first line of the
    // description. The check before makes sure that this starting place exists.
    EXPECT_EQ(pages[1].find("Beschreibung", pages[1].find("Ende der")), std::string::npos)
        << "four lines of the description, the fifth left out";
    EXPECT_EQ(pages[1].find("P4"), std::string::npos) << "the four-line row fills the second page";
    EXPECT_NE(pages[2].find("P4"), std::string::npos);
    EXPECT_NE(pages[2].find("P5"), std::string::npos);
    EXPECT_NE(pages[2].find("Z150,00"), std::string::npos);

    // The third line fails: the walk ends there with the print's result.
    freeLines();
    addLine(key, 1, art("1001", 1, 10.00, 1));
    addLine(key, 2, art("1002", 1, 10.00, 1));
    // The form has a row for this article with a field the job does not know, so the print call
    // for the third line fails and the fourth is there to show that the walk stops.
    addLine(key, 3, art("FEHLER", 1, 10.00, 1));
    addLine(key, 4, art("1003", 1, 10.00, 1));
    start(40);
    EXPECT_EQ(print(key), rp::kErrExpression);
    // The fields are defined before the line is printed, so the position is that of the failing
    // line and not of the last one that came out.
    EXPECT_EQ(rp::fieldValue(job, "Artikel_Position").toNum(), 3) << "the fourth line was not defined";
    // The order of the articles is put back on the way out after a failure too.
    EXPECT_EQ(articleOrder(), "WADREF");
}

// A document without lines defines no field and answers 0.
TEST_F(LinePrintTest, NoLinesNoFields)
{
    start(40);
    EXPECT_EQ(print(std::string("R") + kNumber), 0);
    // The fixture freed all lines, so the walk never reached the place where fields are defined,
    // and the job does not know this one at all, which is different from a value of 0.
    EXPECT_TRUE(rp::fieldValue(job, "Artikel_Position").isNil());
    finish();
}

}  // namespace
}  // namespace w32test
