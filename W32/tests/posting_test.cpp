// The posting of invoices and credit notes over the lists of a new installation: a case table of documents
// posted from the list (archive, lines, special sales, statistics, journal byte for byte, open item, freed
// lines, deleted header, or nothing written), the journal writers, postings killed after each step and
// completed by the next holder of the posting lock, and two stations posting the same documents. The
// other stations are this test program run again (PostingChild), logged in on the same installation.
#include "W32/documents/dockinds.h"
#include "W32/documents/doclocks.h"
#include "W32/documents/doctotals.h"
#include "W32/documents/journal.h"
#include "W32/documents/posting.h"
#include "W32/documents/salesrow.h"
#include "W32/documents/upcalls.h"
#include "W32/statistics/rebuild.h"
#include "W32/openitems/totals.h"
#include "W32/tests/boxbykeys.h"
#include "W32/tests/boxtext.h"
#include "W32/tests/paymentkeys.h"
#include "W32/tests/postedfixture.h"
#include "W32/tests/powercut.h"
#include "W32/tests/stations.h"
#include "W32/tests/transfersfixture.h"
#include "W32/transfers/sets.h"
#include "app/tests/childrun.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/records.h"
#include "platform/dbe/fileswap.h"
#include "platform/tools/format.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/value/date.h"
#include "platform/value/text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <unistd.h>

namespace w32test {
namespace {

namespace dbe = xb::dbe;
namespace slot = zem::slot;
using namespace w32::documents;
using transfertest::Row;
using transfertest::rowsOf;
using xb::Date;

std::string rtrim(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

class PostingTest : public PaymentKeys<PostedDocs> {
protected:
    void SetUp() override
    {
        PostedDocs::SetUp();
        if (!HasFatalFailure())
            seedLorenzBank();
    }
    // The history entries of direct debits the payment sets refused.
    static size_t refusals()
    {
        size_t n = 0;
        for (const Row& r : rowsOf("Dbchange"))
            n += trim(r.at("CHANGES")) == std::string("Fehler Übernahme Kunde LS ") + kLorenz && trim(r.at("AKTION")) == "A";
        return n;
    }
    static double openTotal(const char* customer)
    {
        return w32::openitems::WOpdCalc(Value(customer), Value(kInvoices))->OpGesamt.toNum();
    }
};

// --- The journal writers -----------------------------------------------------------------------------------

TEST(PostingJournal, FieldsAreFixedWidthAsTheAccountingTransferReadsThem)
{
    struct Case {
        const char* what;
        Booking b;
        int width;
        const char* konto;
        const char* gkonto;
        const char* erloes0;
        const char* rechdat;
        const char* ustid;
        const char* egls;
    } cases[] = {
        {"12.34 on 5 March 2008", {8400, 8300, 12.34, Date::fromYmd(2008, 3, 5), "000101", "", "", "DE123456789", "2"},
         7, "   8400", "   8300", "        1234", "050308", "123456789", "DE"},
        {"minus 50, payment width", {8400, 1200, -50.0, Date::fromYmd(2026, 12, 31), "1", "", "", "", ""}, 9,
         "     8400", "     1200", "       -5000", "311226", "", ""},
        {"leading blanks stay in the country code", {1, 2, 0.005, Date(), "", "", "", " DE123", ""}, 7, "      1",
         "      2", "           1", "      ", "E123", " D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto f = journalFields(c.b, c.width);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->konto, c.konto);
        EXPECT_EQ(f->gKonto, c.gkonto);
        EXPECT_EQ(f->erloes0, c.erloes0);
        EXPECT_EQ(f->rechDat, c.rechdat);
        EXPECT_EQ(f->ustIdNr, c.ustid);
        EXPECT_EQ(f->egls, c.egls);
    }
    // No fixed-width form holds an eighth digit (or a ninth for payments), nor a negative account.
    EXPECT_FALSE(journalFields({12345678, 8400, 1, Date(), "", "", "", "", ""}, 7));
    EXPECT_TRUE(journalFields({12345678, 8400, 1, Date(), "", "", "", "", ""}, 9));
    EXPECT_FALSE(journalFields({10001, 1234567890, 1, Date(), "", "", "", "", ""}, 9));
    EXPECT_FALSE(journalFields({-1, 8400, 1, Date(), "", "", "", "", ""}, 7));
}

TEST_F(PostingTest, JournalWritersWriteOnlyWhatTheAccountingProgramCanTake)
{
    const auto call = [](const char* fn, std::vector<Value> args) { return xb::callFunction(fn, xb::Args(args)).toBool(); };
    EXPECT_TRUE(call("WuQuvelDtvBuch", {Value(10001), Value(8400), Value(-50.0), Value(kDay), Value("000201"),
                                        Value("Kempe"), Value("   3"), Value("DE123456789"), Value("3")}));
    EXPECT_TRUE(call("WuDtvBuch", {Value(123456789), Value(1200), Value(12.34), Value(kDay), Value("000101")}));
    EXPECT_FALSE(call("WuQuvelDtvBuch", {Value(10001), Value(8400), Value(0.0), Value(kDay)})) << "amount 0";
    EXPECT_FALSE(call("WuQuvelDtvBuch", {Value(12345678), Value(8400), Value(1.0), Value(kDay)})) << "eight digits";
    set(values, {{"DATEVAN", Value("N")}});
    EXPECT_FALSE(call("WuQuvelDtvBuch", {Value(10001), Value(8400), Value(1.0), Value(kDay)})) << "journal off";
    const std::vector<Row> rows = rowsOf("DtvBuch");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rtrim(rows[0].at("KONTO").toStr()), "  10001");
    EXPECT_EQ(rtrim(rows[0].at("GKONTO").toStr()), "   8400");
    EXPECT_EQ(rows[0].at("ERLOES0").toStr(), "       -5000");
    EXPECT_EQ(rows[0].at("RECHDAT").toStr(), "200326");
    EXPECT_EQ(rows[0].at("RDATE").toDate(), kDay);
    EXPECT_EQ(rtrim(rows[0].at("KOST1").toStr()), "   3");
    EXPECT_EQ(trim(rows[0].at("USTIDNR")), "123456789");
    EXPECT_EQ(rows[0].at("EGLS").toStr(), "DE");
    EXPECT_EQ(rows[0].at("MWST").toStr(), "3");
    EXPECT_EQ(trim(rows[0].at("BETEXT")), "Kempe");
    EXPECT_EQ(rows[1].at("KONTO").toStr(), "123456789");
    EXPECT_EQ(rtrim(rows[1].at("GKONTO").toStr()), "     1200");
    EXPECT_EQ(rows[1].at("ERLOES0").toStr(), "        1234");
    EXPECT_EQ(trim(rows[1].at("USTIDNR")), "") << "payments carry no VAT fields";
    EXPECT_TRUE(rows[1].at("UEBERGABE").toDate().empty()) << "pending for the transfer";
}

// --- Posting from the lists -------------------------------------------------------------------------------

TEST_F(PostingTest, EachDocumentIsPostedWholeOrNotAtAll)
{
    // Statistics expected: owner, kind ("" or "AF": its month, year and total rows), amount, quantity.
    struct Stat {
        const char* owner;
        const char* kind;
        double amount, quantity;
    };
    // Journal rows expected: counter account and cents as stored.
    struct Booked {
        const char* gkonto;
        const char* erloes0;
        const char* vatCode;
    };
    struct Case {
        const char* what;
        int list;
        const char* number;
        const char* customer;
        Fields header;
        std::vector<Line> lines;
        Fields params;             // the parameter record for this case only
        std::vector<int> messages;  // shown after the question
        double net, gross;         // 0, 0: nothing is posted
        std::vector<Stat> stats;
        std::vector<Booked> journal;
        size_t special;            // special-sale rows
        bool debit;                // handed to the payment set
        bool refuseDebit = false;  // the payment set refuses it
    } cases[] = {
        {"invoice with text line, both rates, a free copy, two revenue accounts", kInvoices, "000101", kKempe, {},
         {{"1001", 2, 21.40, 1}, {"", 0, 0, 0}, {"1002", 1, 11.90, 2}, {"1001", 1, 0, 1}}, {}, {}, 30.00, 33.30,
         {{kBook, "", 20.00, 2}, {kBook, "AF", 0, 1}, {kCalendar, "", 10.00, 1}, {"MUMS", "", 30.00, 3},
          {"MUMS", "AF", 0, 1}, {kKempe, "", 30.00, 1}, {"UMS", "", 30.00, 1}},
         {{"   8300", "        2140", "2"}, {"   8400", "        1190", "2"}}, 0, false},
        {"credit note: amounts negated in lines, statistics, journal and open item", kCredits, "000201", kKempe, {},
         {{"1001", 1, 10.70, 1}}, {}, {}, 10.00, 10.70,
         {{kBook, "", -10.00, -1}, {"MUMS", "", -10.00, -1}, {kKempe, "", -10.00, -1}, {"UMS", "", -10.00, -1}},
         {{"   8300", "       -1070", "2"}}, 0, false},
        {"VAT codes 8 and 9 netted like 1 and 2", kInvoices, "000102", kKempe, {},
         {{"1002", 1, 11.90, 9}, {"1001", 1, 10.70, 8}}, {}, {}, 20.00, 22.60,
         {{kCalendar, "", 10.00, 1}, {kBook, "", 10.00, 1}, {"MUMS", "", 20.00, 2}, {kKempe, "", 20.00, 1},
          {"UMS", "", 20.00, 1}},
         {{"   8400", "        1190", "3"}, {"   8300", "        1070", "3"}}, 0, false},
        {"special sale with a line of quantity 0; prices without VAT", kInvoices, "000103", kKempe,
         {{"SONDERVK", Value("J")}, {"MITMWST", Value("N")}}, {{"1001", 0, 5.00, 1}, {"1002", 4, 40.00, 2}}, {}, {},
         45.00, 45.00,
         {{kBook, "", 5.00, 0}, {kCalendar, "", 40.00, 4}, {"MUMS", "", 45.00, 4}, {kKempe, "", 45.00, 1},
          {"UMS", "", 45.00, 1}},
         {{"   8100", "        4500", "2"}}, 2, false},
        {"direct-debit customer's invoice", kInvoices, "000104", kLorenz, {{"KUNR", Value("20002")}},
         {{"1001", 1, 10.70, 1}}, {}, {}, 10.00, 10.70,
         {{kBook, "", 10.00, 1}, {"MUMS", "", 10.00, 1}, {kLorenz, "", 10.00, 1}, {"UMS", "", 10.00, 1}},
         {{"   8300", "        1070", "2"}}, 0, true},
        {"direct-debit customer's credit note: no payment order", kCredits, "000202", kLorenz,
         {{"KUNR", Value("20002")}}, {{"1001", 1, 10.70, 1}}, {}, {}, 10.00, 10.70,
         {{kBook, "", -10.00, -1}, {"MUMS", "", -10.00, -1}, {kLorenz, "", -10.00, -1}, {"UMS", "", -10.00, -1}},
         {{"   8300", "       -1070", "2"}}, 0, false},
        {"payment set refuses: history entry, the rest posted", kInvoices, "000105", kLorenz,
         {{"KUNR", Value("20002")}}, {{"1001", 1, 10.70, 1}}, {}, {}, 10.00, 10.70,
         {{kBook, "", 10.00, 1}, {"MUMS", "", 10.00, 1}, {kLorenz, "", 10.00, 1}, {"UMS", "", 10.00, 1}},
         {{"   8300", "        1070", "2"}}, 0, false, true},
        {"customer missing", kInvoices, "000106", kMissing, {}, {{"1001", 1, 10.70, 1}}, {}, {2503}, 0, 0, {}, {}, 0,
         false},
        {"debtor account 0", kInvoices, "000107", kNoAccount, {{"KUNR", Value("")}}, {{"1001", 1, 10.70, 1}}, {},
         {2663}, 0, 0, {}, {}, 0, false},
        {"revenue account of eight digits", kInvoices, "000108", kKempe, {}, {{"1002", 1, 11.90, 2}},
         {{"KONTOWA2", Value("84000000")}}, {2663}, 0, 0, {}, {}, 0, false},
        {"journal off: no debtor account needed", kInvoices, "000109", kNoAccount, {{"KUNR", Value("")}},
         {{"1001", 1, 10.70, 1}}, {{"DATEVAN", Value("N")}}, {}, 10.00, 10.70,
         {{kBook, "", 10.00, 1}, {"MUMS", "", 10.00, 1}, {kNoAccount, "", 10.00, 1}, {"UMS", "", 10.00, 1}}, {}, 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string ref = document(c.list, c.number, c.customer, c.header, c.lines);
        const std::string key = keyOf(c.list, c.number);
        const bool credit = c.list == kCredits;
        const double sign = credit ? -1 : 1;
        Fields former;
        for (const auto& [name, v] : c.params)
            former.emplace_back(name, get(values, name));
        set(values, c.params);
        decltype(w32::documents::upcalls::addDirectDebit)::Fn setAusOp = nullptr;
        if (c.refuseDebit)
            setAusOp = w32::documents::upcalls::addDirectDebit.set(
                [](const Value&, const Value&, const Value&, const Value&, const Value&, const Value&, const Value&) {
                    return false;
                });
        const Stats statsBefore = statistics();
        const size_t journalBefore = rowsOf("DtvBuch").size(), archiveBefore = rowsOf("WhRech").size(),
                     itemsBefore = rowsOf("WopDeb").size(), specialBefore = rowsOf("WaAuSv").size(),
                     freeBefore = linesKeyed(kFreedKey);
        const double openBefore = openTotal(c.customer);
        const size_t refusalsBefore = refusals();

        post(c.list, c.number);

        if (c.refuseDebit)
            w32::documents::upcalls::addDirectDebit.set(setAusOp);
        set(values, former);
        std::vector<int> expected{credit ? 2501 : 2500};
        expected.insert(expected.end(), c.messages.begin(), c.messages.end());
        EXPECT_EQ(shown, expected);
        const Stats stats = changes(statsBefore, statistics());
        const std::vector<Row> journal = rowsWhere("DtvBuch", "RECHNR", c.number);
        if (c.gross == 0) {
            EXPECT_TRUE(standOn(c.list, c.number)) << "the header stays";
            EXPECT_EQ(linesKeyed(key), c.lines.size()) << "the lines stay";
            EXPECT_TRUE(trim(get(headerOf(c.list), "VERBREF")).empty()) << "not marked";
            EXPECT_TRUE(stats.empty());
            EXPECT_EQ(rowsOf("DtvBuch").size(), journalBefore);
            EXPECT_EQ(rowsOf("WhRech").size(), archiveBefore);
            EXPECT_EQ(rowsOf("WopDeb").size(), itemsBefore);
            continue;
        }
        EXPECT_FALSE(standOn(c.list, c.number)) << "the header deleted";
        EXPECT_EQ(linesKeyed(key), 0u);
        EXPECT_EQ(linesKeyed(kFreedKey), freeBefore + c.lines.size()) << "the lines freed";

        // The archive: the header with the posting's totals, every line (text lines for the history).
        const std::vector<Row> archived = rowsWhere("WhRech", "RECHNUNG", c.number);
        ASSERT_EQ(archived.size(), 1u);
        EXPECT_EQ(archived[0].at("DATAREFNR").toStr(), ref);
        EXPECT_EQ(trim(archived[0].at("TYP")), credit ? "G" : "R");
        EXPECT_EQ(centsOf(archived[0].at("SUMME")), std::llround(c.net * 100));
        EXPECT_EQ(centsOf(archived[0].at("SUMMEB")), std::llround(c.gross * 100));
        EXPECT_EQ(archived[0].at("MWST_2").toNum(), 19);
        EXPECT_EQ(rowsOf("WhRech").size(), archiveBefore + 1);
        const std::vector<Row> posted = rowsWhere("WhRePos", "RVERWEIS", std::string(c.number) + "20260320");
        ASSERT_EQ(posted.size(), c.lines.size());
        for (size_t i = 0; i < posted.size(); ++i) {
            const Line& l = c.lines[i];
            EXPECT_EQ(centsOf(posted[i].at("GESAMT")), std::llround(sign * l.total * 100)) << i;
            EXPECT_EQ(posted[i].at("MENGE").toNum(), l.quantity) << "quantities stay positive";
            EXPECT_EQ(posted[i].at("GUTSCHRIFT").toBool(), credit);
            EXPECT_EQ(trim(posted[i].at("AHISTORIE")), *l.article ? "" : "J");
            EXPECT_EQ(posted[i].at("DATAREFNRR").toStr(), ref);
            EXPECT_EQ(trim(posted[i].at("DATAREFNRA")),
                      std::string(!*l.article ? "" : std::strcmp(l.article, "1001") == 0 ? kBook : kCalendar));
        }

        // The statistics as worked out by hand.
        Stats expectedStats;
        for (const Stat& s : c.stats)
            for (const std::string& kind : {std::string(s.kind), std::string(s.kind) + "JAHR", std::string(s.kind) + "GESAMT"})
                expectedStats[salesKey(s.owner, kind, kDay)] = {std::llround(s.amount * 100), std::llround(s.quantity * 100)};
        EXPECT_EQ(stats, expectedStats);

        // The journal byte for byte; its rows add up to the gross.
        ASSERT_EQ(journal.size(), c.journal.size());
        long long booked = 0;
        for (size_t i = 0; i < journal.size(); ++i) {
            const Row& r = journal[i];
            EXPECT_EQ(rtrim(r.at("KONTO").toStr()), std::string(c.customer == kLorenz ? "  10002" : "  10001")) << i;
            EXPECT_EQ(rtrim(r.at("GKONTO").toStr()), c.journal[i].gkonto) << i;
            EXPECT_EQ(r.at("ERLOES0").toStr(), c.journal[i].erloes0) << i;
            EXPECT_EQ(r.at("MWST").toStr(), c.journal[i].vatCode) << i;
            EXPECT_EQ(r.at("RECHDAT").toStr(), "200326");
            EXPECT_EQ(rtrim(r.at("KOST1").toStr()), "   0");
            EXPECT_EQ(r.at("EGLS").toStr(), c.customer == kKempe ? "DE" : "  ");
            EXPECT_EQ(trim(r.at("USTIDNR")), c.customer == kKempe ? "123456789" : "");
            booked += std::atoll(r.at("ERLOES0").toStr().c_str());
        }
        if (!c.journal.empty()) {
            EXPECT_EQ(booked, std::llround(sign * c.gross * 100));
        }

        // The open item holds the gross; the credit limit sees it.
        const std::vector<Row> items = rowsWhere("WopDeb", "RECHNUNG", c.number);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(centsOf(items[0].at("SUMMEB")), std::llround(sign * c.gross * 100));
        EXPECT_EQ(trim(items[0].at("TYP")), credit ? "G" : "R");
        EXPECT_EQ(items[0].at("DATAREFNRR").toStr(), ref);
        EXPECT_EQ(std::llround((openTotal(c.customer) - openBefore) * 100), std::llround(sign * c.gross * 100));

        EXPECT_EQ(rowsOf("WaAuSv").size(), specialBefore + c.special);
        EXPECT_EQ(rowsWhere("ZvDetAuf", "BELNR", c.number).size(), c.debit ? 1u : 0u);
        EXPECT_EQ(refusals(), refusalsBefore + (c.refuseDebit ? 1 : 0)) << "the history entry of a refused debit";
        EXPECT_TRUE(rowsWhere("WVerbLog", "STATUS", "L").empty()) << "the log row marked done";
    }
    // The special sales of 000103: the line of quantity 0 has price 0; net prices per copy.
    std::vector<Row> special = rowsWhere("WaAuSv", "KUNR", "20001");
    ASSERT_EQ(special.size(), 2u);
    EXPECT_EQ(special[0].at("DATAREFNRA").toStr(), kBook);
    EXPECT_EQ(special[0].at("MENGE").toNum(), 0);
    EXPECT_EQ(special[0].at("VK").toNum(), 0);
    EXPECT_EQ(special[1].at("VK").toNum(), 10);
    EXPECT_EQ(trim(special[1].at("BEMERKUNG")), "Buchhandlung Kempe Dresden");
}

// The statistics a rebuild makes from the archive are the rows the postings wrote, to the cent: documents of
// every kind posted into empty tables, then rebuilt.
TEST_F(PostingTest, TheRebuildGivesTheRowsThePostingsWrote)
{
    // The lists hold the statistics open (their customer panels): the tables are emptied, and later rebuilt,
    // with both lists closed as an administrator would close them.
    auto closeLists = [&] {
        for (const char* mask : {"551", "554"}) {
            awaitMaskJobs();
            press(zem::XbpZemBrowse::of(zem::MskGetTb(Value(mask))), Qt::Key_Escape);
            settle();
            ASSERT_FALSE(window(mask)) << mask << " still open";
        }
    };
    closeLists();
    for (const char* table : {"WKumsatz", "WhRech", "WhRePos", "WLSH"})
        emptyTable(table, nullptr);
    xb::macroEval("Wrechnung()");
    xb::macroEval("WGut()");
    settle();
    struct Doc {
        int list;
        const char* number;
        const char* customer;
        Fields header;
        std::vector<Line> lines;
    } docs[] = {
        {kInvoices, "000301", kKempe, {}, {{"1001", 2, 21.40, 1}, {"", 0, 0, 0}, {"1002", 1, 11.90, 2}, {"1001", 1, 0, 1}}},
        {kCredits, "000401", kKempe, {}, {{"1001", 1, 10.70, 1}}},
        {kInvoices, "000302", kKempe, {}, {{"1002", 1, 11.90, 9}, {"1001", 1, 10.70, 8}}},
        {kInvoices, "000303", kKempe, {{"SONDERVK", Value("J")}, {"MITMWST", Value("N")}},
         {{"1001", 0, 5.00, 1}, {"1002", 4, 40.00, 2}}},
        {kInvoices, "000304", kLorenz, {{"KUNR", Value("20002")}}, {{"1001", 3, 0.10, 2}, {"1001", 1, 0.10, 2}, {"1002", 1, 0.10, 2}}},
        {kCredits, "000402", kLorenz, {{"KUNR", Value("20002")}, {"MITMWST", Value("N")}}, {{"1002", 2, 20.00, 2}}},
        // A donation (its whole amount), a code of no VAT class (free copies), a priced line without article
        // number (nothing), beside a normal line.
        {kInvoices, "000305", kKempe, {},
         {{"1001", 1, 10.70, 1, {{"SPENDE", Value("J")}}},
          {"1002", 2, 23.80, 3},
          {"", 3, 0, 0, {{"PTEXT", Value(false)}, {"MENGE", Value(3.0)}, {"GESAMT", Value(9.50)}, {"MWST", Value(1.0)}}},
          {"1001", 1, 21.40, 1}}},
        {kCredits, "000403", kKempe, {}, {{"1001", 1, 5.00, 1, {{"SPENDE", Value("J")}}}, {"1002", 1, 11.90, 3}, {"1002", 1, 11.90, 2}}},
        {kInvoices, "000306", kLorenz, {{"KUNR", Value("20002")}, {"MITMWST", Value("N")}},
         {{"1001", 1, 10.00, 3}, {"1002", 1, 10.00, 1, {{"SPENDE", Value("J")}}}}},
    };
    for (const Doc& d : docs) {
        SCOPED_TRACE(d.number);
        document(d.list, d.number, d.customer, d.header, d.lines);
        post(d.list, d.number);
        ASSERT_FALSE(standOn(d.list, d.number)) << "posted";
    }
    const Stats posted = statistics();
    ASSERT_FALSE(posted.empty());
    closeLists();
    shown.clear();
    ASSERT_TRUE(w32::statistics::TrvDebReorgRun()) << ::testing::PrintToString(shown);
    EXPECT_EQ(statistics(), posted);
}

// The open item's VAT shares follow the classes of the document's totals, the freight in the classes it was
// split into: a cash discount taken on payment then lands on the discount accounts of the classes to the
// cent (rates 7 % for code 1, 19 % for code 2; 2 % discount paid off by the amount less discount).
TEST_F(PostingTest, TheOpenItemsVatSharesCarryTheFreightInItsClasses)
{
    seed("Wkonten", {{{"KENNUNG", Value("B")}, {"KONTO", Value(1210)}, {"KONTOBEZ", Value("Postbank")}}});
    set(values, {{"SKONTOWA1", Value("8736")}, {"SKONTOWA2", Value("8735")}, {"SKONTOWAF", Value("8730")},
                 {"SKONTOWAA", Value("8738")}, {"ZEDATEV", Value("J")}, {"PRIMMWST", Value(1)}});
    struct Discount {
        const char* account;
        long long cents;
    };
    struct Case {
        const char* what;
        const char* number;
        double freight;
        std::vector<Line> lines;
        double gross;
        std::array<double, 3> shares;  // rate 1, rate 2, without VAT
        std::vector<Discount> discount;
    } cases[] = {
        {"7 % and 19 %, freight 10.00 split 5.00 / 5.00", "000501", 10.00,
         {{"1001", 1, 107.00, 1}, {"1002", 1, 119.00, 2}}, 237.30, {47.35, 52.65, 0},
         {{"8736", 225}, {"8735", 250}}},
        {"7 % and 19 % without freight", "000502", 0, {{"1001", 1, 107.00, 1}, {"1002", 1, 119.00, 2}}, 226.00,
         {47.35, 52.65, 0}, {{"8736", 214}, {"8735", 238}}},
        {"19 % only, freight 10.00: all of it at 19 %", "000503", 10.00, {{"1002", 1, 119.00, 2}}, 130.90,
         {0, 100, 0}, {{"8735", 262}}},
        {"0 % and 7 %, freight 10.00 split 3.33 / 6.67", "000504", 10.00,
         {{"1001", 1, 50.00, 0}, {"1002", 1, 107.00, 1}}, 167.47, {68.16, 0, 31.84},
         {{"8736", 228}, {"8730", 107}}},
        {"0 % only, freight 10.00 without VAT", "000505", 10.00, {{"1001", 2, 40.00, 0}}, 50.00, {0, 0, 100},
         {{"8730", 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        document(kInvoices, c.number, kKempe, {{"VERSANDDM", Value(c.freight)}, {"SKTO1PCT", Value(2.0)}}, c.lines);
        post(kInvoices, c.number);
        ASSERT_FALSE(standOn(kInvoices, c.number)) << "posted";
        const std::vector<Row> items = rowsWhere("WopDeb", "RECHNUNG", c.number);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(centsOf(items[0].at("SUMMEB")), std::llround(c.gross * 100));
        EXPECT_EQ(centsOf(items[0].at("VERMWST_1")), std::llround(c.shares[0] * 100));
        EXPECT_EQ(centsOf(items[0].at("VERMWST_2")), std::llround(c.shares[1] * 100));
        EXPECT_EQ(centsOf(items[0].at("VERMWST_0")), std::llround(c.shares[2] * 100));
    }

    // Each paid less its discount from the list "Forderungen", the rest taken as cash discount.
    xb::callFunction("WopDeb", xb::Args());
    settle();
    const std::string itemAlias = zem::MskAliasget(Value(532), Value(slot::Wopdeb)).toStr();
    auto list = zem::XbpZemBrowse::of(zem::MskGetTb(Value("532")));
    ASSERT_TRUE(list);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dbe::WorkArea& items = area(itemAlias);
        uint32_t rec = 0;
        for (uint32_t r = 1; r <= items.lastRec() && !rec; ++r)
            if (items.goTo(r) && !items.deleted() && trim(items.fieldGet(items.fieldPos("RECHNUNG"))) == c.number)
                rec = r;
        ASSERT_NE(rec, 0u);
        const double paid = items.fieldGet(items.fieldPos("BETRAGOSK")).toNum();
        list->refreshAll();
        answer = 1;
        shown.clear();
        Value args[] = {Value(paid), Value(kDay), Value("Postbank"), Value(itemAlias), Value(list), Value(), Value("532M")};
        xb::callFunction("WOpdBuchen", xb::Args(args));
        settle();
        EXPECT_EQ(shown, (std::vector<int>{2600, 2601})) << "settle, as cash discount";
        std::vector<std::pair<std::string, long long>> booked, expected;
        for (const Row& r : rowsWhere("DtvBuch", "RECHNR", c.number))
            if (trim(r.at("KONTO")).starts_with("873"))
                booked.emplace_back(trim(r.at("KONTO")), std::atoll(r.at("ERLOES0").toStr().c_str()));
        for (const Discount& d : c.discount)
            expected.emplace_back(d.account, d.cents);
        EXPECT_EQ(booked, expected);
        long long discount = 0;
        for (const Discount& d : c.discount)
            discount += d.cents;
        EXPECT_EQ(discount, std::llround(c.gross * 100) - std::llround(paid * 100)) << "the lines add up to the discount";
    }
}

TEST_F(PostingTest, ADocumentUnderPostingOrHeldElsewhereIsRefused)
{
    document(kInvoices, "000111", kKempe, {}, {{"1001", 1, 10.70, 1}});
    // Marked by a posting: the posting refuses it too (2661), nothing is written.
    ASSERT_TRUE(standOn(kInvoices, "000111"));
    set(headerOf(kInvoices), {{"VERBREF", Value("0000000777")}});
    post(kInvoices, "000111");
    EXPECT_EQ(shown, (std::vector<int>{2500, kBeingPosted}));
    EXPECT_TRUE(rowsWhere("WhRech", "RECHNUNG", "000111").empty());
    ASSERT_TRUE(standOn(kInvoices, "000111"));
    set(headerOf(kInvoices), {{"VERBREF", Value("")}});

    // The customer gone between the totals and the posting: 2611, nothing written.
    ASSERT_TRUE(standOn(kInvoices, "000111"));
    set(headerOf(kInvoices), {{"DATAREFNRK", Value(kMissing)}});
    {
        TotalsRun run;
        shown.clear();
        EXPECT_FALSE(WRechVerb(Value(kInvoices)));
        EXPECT_EQ(shown, std::vector<int>{kPostingNoCustomer});
    }
    EXPECT_TRUE(rowsOf("WVerbLog").empty());
    EXPECT_TRUE(standOn(kInvoices, "000111"));
}


// A document posted alone (not in a run) whose header's deletion does not reach the disk at the end: the
// posting stops, its row left running at "platte" and the clerk told; the next holder of the posting lock
// completes it once the disk takes the files again.
TEST_F(PostingTest, APostingWhoseLastFlushFailsIsCompletedLater)
{
    document(kInvoices, "000113", kKempe, {}, {{"1001", 1, 10.70, 1}});
    ASSERT_TRUE(standOn(kInvoices, "000113"));
    // The header table's second flush fails: the first carries the posting's mark, the second its deletion.
    static std::string headerFile;
    static int headerSyncs;
    headerFile = area(headerOf(kInvoices)).path();
    headerSyncs = 0;
    dbe::setSyncFaultHook([](const std::string& path) { return path == headerFile && ++headerSyncs == 2; });
    {
        TotalsRun run;
        shown.clear();
        EXPECT_FALSE(WRechVerb(Value(kInvoices)));
    }
    dbe::setSyncFaultHook(nullptr);
    EXPECT_GE(headerSyncs, 2);
    EXPECT_NE(std::find(shown.begin(), shown.end(), w32::documents::kPostingStopped), shown.end())
        << ::testing::PrintToString(shown);
    const auto row = [] { return rowsWhere("WVerbLog", "NUMMER", "000113"); };
    ASSERT_EQ(row().size(), 1u);
    EXPECT_EQ(trim(row()[0].at("STATUS")), "L");
    EXPECT_EQ(trim(row()[0].at("SCHRITT")), "platte");
    EXPECT_EQ(WVerbRecover(), 1);
    EXPECT_EQ(trim(row()[0].at("STATUS")), "F");
    EXPECT_FALSE(standOn(kInvoices, "000113"));
    EXPECT_EQ(rowsWhere("WhRech", "RECHNUNG", "000113").size(), 1u);
}

// Documents whose number is shorter than the six places of its field (as an import or an earlier version
// leaves them: the header mask never takes a typed number), posted from the lists' menus, then two more
// postings: each is posted once and whole under its number as the field holds it (one archive row, its
// lines found by the archive's key of number and date, one open item, its bookings), nothing of it is
// completed again by the later postings, the customer's and the overall sales move by the documents' own
// amounts only, and no log row is left running.
TEST_F(PostingTest, DocumentsNumberedShorterThanTheirFieldArePostedOnceWhole)
{
    xb::macroEval("WLS()");
    settle();
    const std::string noteHeader = zem::MskAliasget(Value(kNoteList), Value(slot::WLSCH)).toStr();
    const std::string noteLines = zem::MskAliasget(Value(kNoteList), Value(slot::WPosten)).toStr();
    const auto writeNote = [&](const std::string& number) {
        ASSERT_TRUE(zem::NeAppend(Value(noteHeader)));
        put(noteHeader, {{"NUMMER", Value(number)}, {"DATUM", Value(kDay)}, {"DATAREFNRK", Value(kKempe)},
                         {"KUNR", Value("20001")}, {"DLAGER", Value(1.0)}});
        EXPECT_TRUE(zem::NeCommit(Value(noteHeader)));
        zem::NeUnlock(Value(noteHeader));
        ASSERT_TRUE(zem::NeAppend(Value(noteLines)));
        put(noteLines, {{"NUMMER", Value("L" + number)}, {"LPOSITION", Value(1.0)}, {"ARTNR", Value("1001")},
                        {"MENGE", Value(2.0)}, {"BMENGE", Value(2.0)}, {"TEXT", Value("Titel 1001")}});
        EXPECT_TRUE(zem::NeCommit(Value(noteLines)));
        zem::NeUnlock(Value(noteLines));
    };
    const auto noteListed = [&](const std::string& number) {
        xb::dbe::WorkArea& wa = area(noteHeader);
        for (uint32_t r = 1; r <= wa.lastRec(); ++r) {
            wa.goTo(r);
            if (!wa.deleted() && trim(wa.fieldGet(wa.fieldPos("NUMMER"))) == number)
                return true;
        }
        return false;
    };
    const struct {
        int list;
        const char* number;
    } cases[] = {{kInvoices, "70000"}, {kInvoices, "1"}, {kCredits, "7000"}, {kNoteList, "1"},
                 {kNoteList, "70000"}, {kInvoices, "000401"}, {kNoteList, "000402"}};
    const Stats before = statistics();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        if (c.list == kNoteList) {
            writeNote(c.number);
            ASSERT_TRUE(noteListed(c.number));
            shown.clear();
            answer = 1;
            ASSERT_TRUE(choosePrintPopup("520", "Verbuchen"));
            settle();
            EXPECT_EQ(shown, std::vector<int>{kNotePostQuestion});
            EXPECT_FALSE(noteListed(c.number)) << "posted";
            continue;
        }
        document(c.list, c.number, kKempe, {}, {{"1001", 1, 10.70, 1}});
        post(c.list, c.number);
        EXPECT_EQ(shown, std::vector<int>{c.list == kInvoices ? 2500 : 2501});
        EXPECT_FALSE(standOn(c.list, c.number)) << "posted";
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        if (c.list == kNoteList) {
            EXPECT_EQ(rowsWhere("WLSH", "NUMMER", c.number).size(), 1u);
            continue;
        }
        const std::vector<Row> archived = rowsWhere("WhRech", "RECHNUNG", c.number);
        ASSERT_EQ(archived.size(), 1u);
        EXPECT_EQ(archived[0].at("RECHNUNG").toStr(), xb::padR(c.number, 6)) << "the number as its field holds it";
        EXPECT_EQ(rowsWhere("WhRePos", "RVERWEIS", xb::padR(c.number, 6) + "20260320").size(), 1u)
            << "the line under the archive's key";
        EXPECT_EQ(rowsWhere("WopDeb", "RECHNUNG", c.number).size(), 1u);
        EXPECT_EQ(rowsWhere("DtvBuch", "RECHNR", c.number).size(), 1u);
    }
    // Three invoices and a credit note of 10.00 net each; the notes move quantities only.
    const Stats added = changes(before, statistics());
    for (const char* owner : {kKempe, "UMS"})
        for (const char* kind : {"", "JAHR", "GESAMT"})
            EXPECT_EQ(added.at(salesKey(owner, kind, kDay)), (std::pair{2000LL, 200LL})) << owner << " " << kind;
    EXPECT_TRUE(rowsWhere("WVerbLog", "STATUS", "L").empty()) << "no posting left running";
}

// A posting stopped at a step because another station holds one of its rows (amid the statistics: the
// customer's row of the month; at the freeing of the lines: one of them), and other documents posted while
// it waits: the posting after them completes it once the row is free, with every row it wrote before the
// stop left as it was although later postings stamped the shared statistics rows meanwhile; a further
// recovery changes nothing. Each document is archived, booked and debited once, and the statistics move by
// the three documents' own amounts.
TEST_F(PostingTest, APostingStoppedAtAStepIsCompletedOnceAfterOtherPostings)
{
    zem::ZemDef().set(zem::ZD::NetDelay, Value(0.2));
    const std::vector<Line> lines{{"1001", 1, 10.70, 1}};
    const Fields lorenz{{"KUNR", Value("20002")}};
    // The statistics rows of the day exist: a new one would wait for the file lock, which the held row blocks.
    posted(kInvoices, "000409", kKempe, lines);
    posted(kInvoices, "000410", kLorenz, lines, lorenz);
    const auto recordOf = [](const char* table, const std::function<bool(const Row&)>& is) {
        const std::vector<Row> rows = rowsOf(table);
        for (size_t i = 0; i < rows.size(); ++i)
            if (is(rows[i]))
                return uint32_t(i + 1);
        return uint32_t(0);
    };
    const std::string salesPath = area(zem::MskAliasget(Value(kInvoices), Value(slot::WkUmsatz)).toStr()).path();
    const std::string linesPath = area(linesOf(kInvoices)).path();
    const struct {
        const char* what;
        std::array<std::string, 3> numbers;  // the one stopped, then the two posted after it
        const char* step;                    // as its log row notes it while it waits
        bool line;                           // a line of it held, else its customer's row of the month
    } cases[] = {{"amid the statistics", {"000411", "000412", "000413"}, "statistics 6", false},
                 {"at the lines", {"000421", "000422", "000423"}, "lines", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string &first = c.numbers[0], &second = c.numbers[1], &third = c.numbers[2];
        document(kInvoices, first, kLorenz, lorenz, lines);
        const uint32_t held = c.line ? recordOf("WPosten", [&](const Row& r) { return trim(r.at("NUMMER")) == "R" + first; })
                                     : recordOf("WKumsatz", [](const Row& r) {
                                           return r.at("DATAREFNRD").toStr() == kLorenz && trim(r.at("ZUSATZ")).empty() &&
                                                  trim(r.at("MONAT")) == "3";
                                       });
        ASSERT_NE(held, 0u);
        const Stats before = statistics();
        {
            oxa::test::HeldElsewhere other(c.line ? linesPath : salesPath, held);
            ASSERT_TRUE(other.held());
            post(kInvoices, first);
            EXPECT_EQ(shown, (std::vector<int>{2500, kPostingStopped}));
            const std::vector<Row> log = rowsWhere("WVerbLog", "NUMMER", first);
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(trim(log[0].at("STATUS")), "L");
            EXPECT_EQ(trim(log[0].at("SCHRITT")), c.step);
            // Posted while the first waits: its completion stops again, quietly.
            document(kInvoices, second, kKempe, {}, lines);
            post(kInvoices, second);
            EXPECT_EQ(shown, std::vector<int>{2500});
            EXPECT_EQ(trim(rowsWhere("WVerbLog", "NUMMER", first).at(0).at("STATUS")), "L");
        }
        document(kInvoices, third, kKempe, {}, lines);
        post(kInvoices, third);
        EXPECT_EQ(shown, std::vector<int>{2500});
        EXPECT_TRUE(rowsWhere("WVerbLog", "STATUS", "L").empty()) << "the first completed";
        const Stats completed = statistics();
        EXPECT_EQ(WVerbRecover(), 0);
        EXPECT_EQ(statistics(), completed) << "a further recovery changes nothing";

        for (const std::string& n : c.numbers) {
            SCOPED_TRACE(n);
            EXPECT_FALSE(standOn(kInvoices, n));
            EXPECT_EQ(rowsWhere("WhRech", "RECHNUNG", n).size(), 1u);
            EXPECT_EQ(rowsWhere("WhRePos", "RVERWEIS", n + "20260320").size(), 1u);
            EXPECT_EQ(rowsWhere("WopDeb", "RECHNUNG", n).size(), 1u);
            EXPECT_EQ(rowsWhere("DtvBuch", "RECHNR", n).size(), 1u);
            EXPECT_EQ(rowsWhere("ZvDetAuf", "BELNR", n).size(), n == first ? 1u : 0u);
        }
        Stats expected;
        for (const auto& [owner, documents] : {std::pair{kBook, 3}, {"MUMS", 3}, {"UMS", 3}, {kKempe, 2}, {kLorenz, 1}})
            for (const char* kind : {"", "JAHR", "GESAMT"})
                expected[salesKey(owner, kind, kDay)] = {documents * 1000LL, documents * 100LL};
        EXPECT_EQ(changes(before, completed), expected);
    }
}

// A document whose gross passes what the archive and the open item hold (SUMMEB, N 12 2) is refused before
// the first write (2706 naming the field): no log row, no mark, nothing written; lowered by the clerk it
// posts. One an earlier version froze (its log row running, its header marked, nothing written) is
// released by the recovery, refused (not 2661) while still too large, and posted once lowered.
TEST_F(PostingTest, ADocumentOverThePostingsWidthsIsRefusedThenPostedWhenLowered)
{
    w32test::BoxTexts box;
    // Gross 1,100,000,000.00 at 19 % (the lines' totals hold VAT here), net 924,369,747.90.
    const std::vector<Line> tooLarge{{"1001", 1, 550000000.0, 2}, {"1002", 1, 550000000.0, 2}};
    const auto lower = [&](const std::string& number) {
        const std::string lineAlias = linesOf(kInvoices);
        xb::dbe::WorkArea& wa = area(lineAlias);
        for (uint32_t r = 1; r <= wa.lastRec(); ++r) {
            wa.goTo(r);
            if (!wa.deleted() && trim(wa.fieldGet(wa.fieldPos("NUMMER"))) == keyOf(kInvoices, number))
                set(lineAlias, {{"GESAMT", Value(400000000.0)}});
        }
    };
    const auto logRows = [](const std::string& number) { return rowsWhere("WVerbLog", "NUMMER", number); };
    const auto nothingWritten = [&](const std::string& number) {
        EXPECT_TRUE(rowsWhere("WhRech", "RECHNUNG", number).empty());
        EXPECT_TRUE(rowsWhere("DtvBuch", "RECHNR", number).empty());
        EXPECT_TRUE(standOn(kInvoices, number));
        EXPECT_EQ(trim(get(headerOf(kInvoices), "VERBREF")), "") << "not marked";
    };

    // Refused before the first write.
    document(kInvoices, "000191", kKempe, {}, tooLarge);
    const Stats stats = statistics();
    post(kInvoices, "000191");
    EXPECT_EQ(shown, (std::vector<int>{2500, kPostingTooWide}));
    EXPECT_NE(box.last.find("SUMMEB"), std::string::npos) << box.last;
    nothingWritten("000191");
    EXPECT_TRUE(logRows("000191").empty());
    EXPECT_EQ(statistics(), stats);
    lower("000191");
    post(kInvoices, "000191");
    EXPECT_FALSE(standOn(kInvoices, "000191")) << ::testing::PrintToString(shown);
    ASSERT_EQ(rowsWhere("WhRech", "RECHNUNG", "000191").size(), 1u);

    // Frozen by an earlier version: the plan written, the header marked, the archive step refused.
    const std::string ref = document(kInvoices, "000192", kKempe, {}, tooLarge);
    ASSERT_TRUE(zem::NeUse(Value("WVerbLog"), Value("VLOG")));
    ASSERT_TRUE(zem::NeAppend(Value("VLOG")));
    const std::string stamp = text("VLOG", "DATAREFNR");
    put("VLOG", {{"BELEGART", Value("R")}, {"NUMMER", Value("000192")}, {"BELEGREF", Value(ref)},
                 {"STATUS", Value("L")}, {"SCHRITT", Value("archive")},
                 {"PLAN", Value("H\tR\t000192\t" + ref + "\t" + kKempe + "\t20260320\t20001\n"
                                "T\t924369747.90\t1100000000.00\t0.00\t175630252.10\t0.00\t924369747.90\t"
                                "1100000000.00\t7.00\t19.00\t0.00\t1100000000.00\t0.00\n")}});
    EXPECT_TRUE(zem::NeCommit(Value("VLOG")));
    zem::NeUse(Value(), Value("VLOG"));
    ASSERT_TRUE(standOn(kInvoices, "000192"));
    set(headerOf(kInvoices), {{"VERBREF", Value(stamp)}});

    EXPECT_EQ(WVerbRecover(), 0) << "released, not completed";
    nothingWritten("000192");
    ASSERT_EQ(logRows("000192").size(), 1u);
    EXPECT_EQ(trim(logRows("000192")[0].at("STATUS")), "A");
    bool logged = false;
    for (const Row& r : rowsOf("RunError", "C"))
        logged |= trim(r.at("DURCHF")).find("000192: angehaltene Verbuchung freigegeben") != std::string::npos &&
                  trim(r.at("DURCHF")).find("SUMMEB") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(WVerbRecover(), 0) << "set aside for good";

    post(kInvoices, "000192");
    EXPECT_EQ(shown, (std::vector<int>{2500, kPostingTooWide})) << "refused, no longer being posted";
    nothingWritten("000192");
    lower("000192");
    post(kInvoices, "000192");
    EXPECT_FALSE(standOn(kInvoices, "000192")) << ::testing::PrintToString(shown);
    EXPECT_EQ(rowsWhere("WhRech", "RECHNUNG", "000192").size(), 1u);
}

// A run of postings over two marked invoices, started and answered by the clerk's keys: the first is refused
// inside the run (2706) by a box over the run's progress window, which takes Enter; the run goes on and
// posts the second, and nothing of the first is written. Esc on the start question posts nothing.
TEST_F(PostingTest, ABoxInsideTheRunOfPostingsIsAnsweredByKeys)
{
    document(kInvoices, "000201", kKempe, {}, {{"1001", 1, 550000000.0, 2}, {"1002", 1, 550000000.0, 2}});
    document(kInvoices, "000202", kKempe, {}, {{"1001", 1, 10.70, 1}});
    const auto mark = [&] {
        std::vector<Value> marks;
        for (const char* number : {"000201", "000202"}) {
            EXPECT_TRUE(standOn(kInvoices, number));
            marks.emplace_back(double(area(headerOf(kInvoices)).recNo()));
        }
        auto list = zem::XbpZemBrowse::of(zem::MskGetTb(Value("551")));
        ASSERT_TRUE(list);
        list->TBSetMArkArr(Value::array(std::move(marks)));
    };
    const struct {
        const char* what;
        std::vector<QKeyCombination> keys;
        std::vector<int> boxes;
        bool posted;
    } cases[] = {
        {"Esc on the question", {Qt::Key_Escape}, {2500}, false},
        {"Enter on the question and the refusal", {Qt::Key_Return, Qt::Key_Return}, {2500, kPostingTooWide}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mark();
        shown.clear();
        {
            BoxesByKeys keys(c.keys, &shown);
            xb::macroEval("WRechVerbM()");
            settle();
            ASSERT_EQ(shown, c.boxes);
            for (const auto& b : keys.boxes)
                EXPECT_TRUE(b.front) << b.id;
            if (c.posted) {
                EXPECT_EQ(keys.boxes[1].under, "Verbuchen der Rechnung 000201");
                EXPECT_NE(keys.boxes[1].text.find("SUMMEB"), std::string::npos) << keys.boxes[1].text;
            }
        }
        EXPECT_FALSE(xb::xbp::currentModalWindow()) << "the progress window is gone";
        EXPECT_TRUE(standOn(kInvoices, "000201"));
        EXPECT_TRUE(rowsWhere("WhRech", "RECHNUNG", "000201").empty());
        EXPECT_TRUE(rowsWhere("WVerbLog", "NUMMER", "000201").empty());
        EXPECT_EQ(trim(get(headerOf(kInvoices), "VERBREF")), "") << "not marked";
        EXPECT_EQ(standOn(kInvoices, "000202"), !c.posted);
        EXPECT_EQ(rowsWhere("WhRech", "RECHNUNG", "000202").size(), c.posted ? 1u : 0u);
    }
}

// --- Other stations ---------------------------------------------------------------------------------------

// Stands the list's header on the invoice; false when it is not (or no more) there.
bool standOnInvoice(const std::string& number)
{
    dbe::WorkArea* wa = dbe::areaByAlias(zem::MskAliasget(Value(kInvoices), Value(2)).toStr());
    if (!wa)
        return false;
    for (uint32_t r = 1; r <= wa->lastRec(); ++r) {
        wa->goTo(r);
        if (!wa->deleted() && trim(wa->fieldGet(wa->fieldPos("RECHNUNG"))) == number)
            return true;
    }
    return false;
}

// Another station: this program run again with OXA_POSTING_ROOT set logs in on that installation, opens
// the invoice list, marks the invoices OXA_POSTING_DOCS names and posts them, answering yes.
TEST(PostingChild, PostsTheNamedInvoices)
{
    const char* root = std::getenv("OXA_POSTING_ROOT");
    if (!root)
        GTEST_SKIP() << "started by the posting tests as another station";
    ASSERT_TRUE(startStation(root));
    xb::macroEval("Wrechnung()");
    // The named invoices marked in the list, then posted from its menu.
    std::vector<Value> marks;
    std::string docs = std::getenv("OXA_POSTING_DOCS") ? std::getenv("OXA_POSTING_DOCS") : "";
    for (size_t start = 0; start < docs.size();) {
        const size_t comma = docs.find(',', start);
        const std::string number = docs.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? docs.size() : comma + 1;
        // Posted by the other station meanwhile: not marked.
        if (standOnInvoice(number))
            marks.emplace_back(double(dbe::areaByAlias(zem::MskAliasget(Value(kInvoices), Value(2)).toStr())->recNo()));
    }
    auto list = zem::XbpZemBrowse::of(zem::MskGetTb(Value("551")));
    ASSERT_TRUE(list);
    if (marks.empty())
        return;
    list->TBSetMArkArr(Value::array(std::move(marks)));
    xb::macroEval("WRechVerbM()");
}

oxatest::ChildRun station(const std::filesystem::path& root, const std::string& docs, const std::string& crashAt = "")
{
    std::vector<std::pair<std::string, std::string>> env{{"OXA_POSTING_ROOT", root.string()},
                                                         {"OXA_POSTING_DOCS", docs}, {"QT_QPA_PLATFORM", "offscreen"}};
    if (!crashAt.empty())
        env.emplace_back("OXA_CRASH_AT", crashAt);
    return oxatest::runChild("/proc/self/exe", {"--gtest_filter=PostingChild.PostsTheNamedInvoices"}, {300, 0, env, {}});
}

// What a posted invoice left, without what differs from document to document (numbers, identities).
std::vector<std::string> leftBy(const std::string& number, const std::string& ref)
{
    std::vector<std::string> out;
    for (const Row& r : rowsWhere("WhRech", "RECHNUNG", number))
        out.push_back("archive " + trim(r.at("TYP")) + " " + trim(r.at("SUMME")) + " " + trim(r.at("SUMMEB")) + " " +
                      trim(r.at("SMWST1")) + " " + trim(r.at("SMWST2")) + (r.at("DATAREFNR").toStr() == ref ? "" : " other"));
    for (const Row& r : rowsWhere("WhRePos", "RVERWEIS", number + "20260320"))
        out.push_back("line " + trim(r.at("LPOSITION")) + " " + trim(r.at("ARTNR")) + " " + trim(r.at("MENGE")) + " " +
                      trim(r.at("GESAMT")) + " " + trim(r.at("AHISTORIE")) + " " + trim(r.at("DATAREFNRA")) + " " +
                      trim(r.at("KUNR")) + (r.at("DATAREFNRR").toStr() == ref ? "" : " other"));
    for (const Row& r : rowsWhere("DtvBuch", "RECHNR", number))
        out.push_back("journal " + r.at("KONTO").toStr() + r.at("GKONTO").toStr() + r.at("ERLOES0").toStr() +
                      r.at("MWST").toStr() + r.at("RECHDAT").toStr());
    for (const Row& r : rowsWhere("WopDeb", "RECHNUNG", number))
        out.push_back("item " + trim(r.at("TYP")) + " " + trim(r.at("SUMME")) + " " + trim(r.at("SUMMEB")) + " " +
                      trim(r.at("VERMWST_1")) + " " + trim(r.at("VERMWST_2")) + " " + trim(r.at("BETRAGOSK")));
    for (const Row& r : rowsWhere("ZvDetAuf", "BELNR", number))
        out.push_back("debit " + trim(r.at("ZABETRAG")));
    out.push_back("working lines " + std::to_string(rowsWhere("WPosten", "NUMMER", "R" + number).size()));
    out.push_back("running " + std::to_string(rowsWhere("WVerbLog", "STATUS", "L").size()));
    return out;
}

TEST_F(PostingTest, APostingKilledAfterAnyStepIsCompletedAsIfItHadRunThrough)
{
    const std::vector<Line> lines{{"1001", 2, 21.40, 1}, {"", 0, 0, 0}, {"1002", 4, 47.60, 2}};
    const Fields header{{"KUNR", Value("20002")}, {"SONDERVK", Value("J")}, {"SKTO1PCT", Value(2.0)},
                        {"SKTO1TAGE", Value(10.0)}};
    // What one posting run through leaves: its own rows, and what it adds to the shared ones.
    struct Left {
        std::vector<std::string> own;
        Stats stats;
        std::vector<std::string> special;
        size_t freed;
    };
    const auto specialRows = [] {
        std::vector<std::string> out;
        for (const Row& r : rowsOf("WaAuSv"))
            out.push_back(r.at("DATAREFNRA").toStr() + " " + trim(r.at("MENGE")) + " " + trim(r.at("VK")) + " " +
                          trim(r.at("BEMERKUNG")));
        return out;
    };
    const auto postedBy = [&](const std::string& number, const std::string& crashAt, const std::function<void()>& recover) {
        const std::string ref = document(kInvoices, number, kLorenz, header, lines);
        const Stats stats = statistics();
        const size_t special = rowsOf("WaAuSv").size(), freed = linesKeyed(kFreedKey);
        const oxatest::ChildRun r = station(temp.path(), number, crashAt);
        if (crashAt.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
        } else {
            EXPECT_EQ(r.signal, SIGKILL) << crashAt << r.err;
        }
        waitForTheLocksOfTheKilled({"WVerbLog", "Wrech"});
        if (recover)
            recover();
        Left l{leftBy(number, ref), changes(stats, statistics()), specialRows(), linesKeyed(kFreedKey) - freed};
        l.special.erase(l.special.begin(), l.special.begin() + long(special));
        return l;
    };
    const Left whole = postedBy("000140", "", nullptr);
    ASSERT_EQ(whole.own.size(), 10u) << "archive, three lines, two bookings, the item, the debit, and the counts";
    EXPECT_EQ(whole.freed, 3u);
    EXPECT_EQ(whole.special.size(), 2u);

    int n = 0;
    for (const std::string& step : postingSteps()) {
        SCOPED_TRACE(step);
        const std::string number = "0001" + std::to_string(50 + n);
        const bool atStart = n++ % 2 == 0;
        // The killed station's writes may lie in the system's cache still: the completion forces the files
        // of the steps it finds to the disk before the header goes (the next completion would take a posting
        // without its header as done) and before the log row is marked done.
        const bool watch = step == "lines" || step == "header";
        std::optional<DiskOrder> disk;
        const Left left = postedBy(number, "posting-" + step, [&] {
            if (watch)
                disk.emplace();
            completeKilledPosting(step, atStart, [&] { return standOn(kInvoices, number); }, headerOf(kInvoices));
        });
        if (disk) {
            const size_t marked = disk->synced("WVERBLOG.DBF"), headerGone = disk->synced("WRECH.DBF");
            EXPECT_LT(marked, disk->size()) << disk->text();
            for (const char* file : {"WHRECH.DBF", "WHRECH.FPT", "WHREPOS.DBF", "WHREPOS.FPT", "WAAUSV.DBF",
                                     "WKUMSATZ.DBF", "ZVDETAUF.DBF", "ZVEXPCTL.DBF", "DTVBUCH.DBF", "WOPDEB.DBF",
                                     "WOPDEB.FPT", "WPOSTEN.DBF"}) {
                EXPECT_LT(disk->synced(file), marked) << file << "\n" << disk->text();
                if (step == "lines") {
                    EXPECT_LT(disk->synced(file), headerGone) << file << "\n" << disk->text();
                }
            }
            EXPECT_LT(headerGone, marked) << disk->text();
            disk.reset();
        }
        std::vector<std::string> expected = whole.own;
        EXPECT_EQ(left.own, expected);
        EXPECT_EQ(left.stats, whole.stats);
        EXPECT_EQ(left.special, whole.special);
        EXPECT_EQ(left.freed, whole.freed);
        EXPECT_FALSE(standOn(kInvoices, number)) << "the header deleted";
    }
    // Each completion is named in the event log (the one killed after its last step had nothing left).
    size_t logged = 0;
    for (const Row& r : rowsOf("RunError", "C"))
        logged += trim(r.at("DURCHF")).find("abgebrochene Verbuchung abgeschlossen") != std::string::npos;
    EXPECT_EQ(logged, postingSteps().size() - 1);
}

// A power cut after any sync of a posting (the disk keeping what each sync forced and nothing more): every
// table opened afterwards, as the next station opens it, agrees with each tag of its index. The posting
// frees its lines in place (their document key changes) and marks its log row done (its status key).
TEST_F(PostingTest, APowerCutAtAnySyncOfAPostingLeavesEveryTagAgreeingWithItsTable)
{
    const std::vector<Line> lines{{"1001", 2, 21.40, 1}, {"", 0, 0, 0}, {"1002", 4, 47.60, 2}};
    const Fields header{{"KUNR", Value("20002")}, {"SONDERVK", Value("J")}, {"SKTO1PCT", Value(2.0)},
                        {"SKTO1TAGE", Value(10.0)}};
    // A posting before, so that the day's statistics rows exist and are changed in place by the next one;
    // a document after the one posted, whose lines follow its lines (as another station's would).
    document(kInvoices, "000180", kLorenz, header, lines);
    post(kInvoices, "000180");
    document(kInvoices, "000181", kLorenz, header, lines);
    document(kInvoices, "000182", kLorenz, header, lines);
    WVerbSettle();
    std::optional<PowerCuts> cuts(std::in_place, temp.path());
    post(kInvoices, "000181");
    WVerbSettle();
    ASSERT_FALSE(standOn(kInvoices, "000181")) << "posted";
    ASSERT_GT(cuts->points(), 10u);
    const oxa::test::TempDir disk("oxa-powercut");
    EXPECT_EQ(faultsAtEveryCut(*cuts, disk.path() / "cut"), std::vector<std::string>{});
}

// A run posts its documents in groups (the first alone, then the second and third together, each step
// written for both before the next): a station killed at any step of the second or third document is
// completed by the next holder of the posting lock, the documents it had not logged are posted by a run
// started again, and every document leaves what a run through leaves; the statistics rows the group shares
// hold each amount once.
TEST_F(PostingTest, ARunKilledAmidAGroupIsCompletedAsIfItHadRunThrough)
{
    const std::vector<Line> lines{{"1001", 2, 21.40, 1}, {"", 0, 0, 0}, {"1002", 4, 47.60, 2}};
    const Fields header{{"KUNR", Value("20002")}, {"SONDERVK", Value("J")}, {"SKTO1PCT", Value(2.0)},
                        {"SKTO1TAGE", Value(10.0)}};
    struct Left {
        std::vector<std::vector<std::string>> own;
        Stats stats;
        size_t special, freed;
    };
    int next = 300;
    const auto postedBy = [&](const std::string& crashAt) {
        std::vector<std::pair<std::string, std::string>> docs;
        std::string names;
        for (int i = 0; i < 3; ++i) {
            const std::string number = "000" + std::to_string(next++);
            docs.emplace_back(number, document(kInvoices, number, kLorenz, header, lines));
            names += (i ? "," : "") + number;
        }
        const Stats stats = statistics();
        const size_t special = rowsOf("WaAuSv").size(), freed = linesKeyed(kFreedKey);
        if (!crashAt.empty()) {
            const oxatest::ChildRun killed = station(temp.path(), names, crashAt);
            EXPECT_EQ(killed.signal, SIGKILL) << crashAt << killed.err;
            waitForTheLocksOfTheKilled({"WVerbLog", "Wrech"});
            WVerbRecover();
            EXPECT_TRUE(rowsWhere("WVerbLog", "STATUS", "L").empty()) << "every logged posting completed";
        }
        const oxatest::ChildRun r = station(temp.path(), names);
        EXPECT_EQ(r.status, 0) << r.err;
        Left l{{}, changes(stats, statistics()), rowsOf("WaAuSv").size() - special, linesKeyed(kFreedKey) - freed};
        for (const auto& [number, ref] : docs) {
            l.own.push_back(leftBy(number, ref));
            EXPECT_FALSE(standOn(kInvoices, number)) << number;
        }
        return l;
    };
    const Left whole = postedBy("");
    ASSERT_EQ(whole.own.size(), 3u);
    ASSERT_EQ(whole.own[0].size(), 10u) << "archive, three lines, two bookings, the item, the debit, and the counts";
    EXPECT_EQ(whole.own[1], whole.own[0]);
    EXPECT_EQ(whole.freed, 9u);
    EXPECT_EQ(whole.special, 6u);
    int n = 0;
    for (const std::string& step : postingSteps()) {
        const std::string crashAt = "posting-" + step + (n++ % 2 ? "*3" : "*2");
        SCOPED_TRACE(crashAt);
        const Left left = postedBy(crashAt);
        EXPECT_EQ(left.own, whole.own);
        EXPECT_EQ(left.stats, whole.stats);
        EXPECT_EQ(left.special, whole.special);
        EXPECT_EQ(left.freed, whole.freed);
    }
}

// A document numbered shorter than its field, its station killed after a step, and the completion by the
// next station killed in turn amid the steps it completes: the completion after that leaves the document
// archived, booked, debited and counted once, the document the second station wanted to post is posted
// after it, and a further recovery changes nothing.
TEST_F(PostingTest, AShortNumberedPostingKilledAndItsCompletionKilledIsCompletedOnce)
{
    const std::vector<Line> lines{{"1001", 2, 21.40, 1}, {"", 0, 0, 0}, {"1002", 4, 47.60, 2}};
    const Fields lorenz{{"KUNR", Value("20002")}};
    const struct {
        const char* number;  // killed after the step, then its completion killed after the journal
        const char* step;
        const char* other;  // the second station's invoice
    } cases[] = {{"71", "statistics", "000431"}, {"72", "openitem", "000432"}, {"73", "lines", "000433"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        document(kInvoices, c.number, kLorenz, lorenz, lines);
        document(kInvoices, c.other, kKempe, {}, lines);
        const Stats before = statistics();
        EXPECT_EQ(station(temp.path(), c.number, std::string("posting-") + c.step).signal, SIGKILL);
        waitForTheLocksOfTheKilled({"WVerbLog", "Wrech"});
        EXPECT_EQ(station(temp.path(), c.other, "posting-journal").signal, SIGKILL);
        waitForTheLocksOfTheKilled({"WVerbLog", "Wrech"});
        EXPECT_EQ(trim(rowsWhere("WVerbLog", "NUMMER", c.number).at(0).at("STATUS")), "L");
        EXPECT_TRUE(rowsWhere("WVerbLog", "NUMMER", c.other).empty()) << "killed while it completed the first";
        post(kInvoices, c.other);
        EXPECT_EQ(shown, std::vector<int>{2500});
        EXPECT_TRUE(rowsWhere("WVerbLog", "STATUS", "L").empty());
        const Stats completed = statistics();
        EXPECT_EQ(WVerbRecover(), 0);
        EXPECT_EQ(statistics(), completed);
        for (const std::string n : {c.number, c.other}) {
            SCOPED_TRACE(n);
            EXPECT_FALSE(standOn(kInvoices, n));
            EXPECT_EQ(rowsWhere("WhRech", "RECHNUNG", n).size(), 1u);
            EXPECT_EQ(rowsWhere("WhRePos", "RVERWEIS", xb::padR(n, 6) + "20260320").size(), 3u);
            EXPECT_EQ(rowsWhere("WopDeb", "RECHNUNG", n).size(), 1u);
            EXPECT_EQ(rowsWhere("DtvBuch", "RECHNR", n).size(), 2u);
            EXPECT_EQ(rowsWhere("ZvDetAuf", "BELNR", n).size(), n == c.number ? 1u : 0u);
            EXPECT_EQ(linesKeyed("R" + n), 0u) << "the lines freed";
        }
        // Each document 60.00 net: 20.00 of the book (2 copies), 40.00 of the calendar (4).
        Stats expected;
        for (const auto& [owner, amount, quantity] : {std::tuple{kBook, 4000LL, 400LL}, {kCalendar, 8000LL, 800LL},
                                                      {"MUMS", 12000LL, 1200LL}, {"UMS", 12000LL, 200LL},
                                                      {kKempe, 6000LL, 100LL}, {kLorenz, 6000LL, 100LL}})
            for (const char* kind : {"", "JAHR", "GESAMT"})
                expected[salesKey(owner, kind, kDay)] = {amount, quantity};
        EXPECT_EQ(changes(before, completed), expected);
    }
}

// A station killed inside an append of a step (the new row on disk, its values not yet): the completed
// posting leaves the rows of one run through, and no blank row besides them.
TEST_F(PostingTest, APostingKilledInsideAnAppendLeavesNoBlankRow)
{
    const std::vector<Line> lines{{"1001", 2, 21.40, 1}, {"", 0, 0, 0}, {"1002", 4, 47.60, 2}};
    const Fields header{{"KUNR", Value("20002")}, {"SKTO1PCT", Value(2.0)}, {"SKTO1TAGE", Value(10.0)}};
    // The tables a posting appends to (the statistics rows of the day exist after the first posting).
    const char* tables[] = {"WhRech", "WhRePos", "ZvDetAuf", "DtvBuch", "WopDeb"};
    const auto counts = [&] {
        std::vector<size_t> n;
        for (const char* t : tables)
            n.push_back(rowsOf(t).size());
        return n;
    };
    const auto added = [](const std::vector<size_t>& before, const std::vector<size_t>& after) {
        std::vector<size_t> d;
        for (size_t i = 0; i < before.size(); ++i)
            d.push_back(after[i] - before[i]);
        return d;
    };
    std::string ref = document(kInvoices, "000170", kLorenz, header, lines);
    std::vector<size_t> before = counts();
    ASSERT_EQ(station(temp.path(), "000170").status, 0);
    const std::vector<size_t> whole = added(before, counts());
    const std::vector<std::string> left = leftBy("000170", ref);

    // The first append after the step named: the archive's header, its first line, the direct debit's
    // order, the first booking, the open item.
    const char* after[] = {"mark", "archive", "statistics", "debit", "journal"};
    int n = 0;
    for (const char* step : after) {
        SCOPED_TRACE(step);
        const std::string number = "00018" + std::to_string(n++);
        ref = document(kInvoices, number, kLorenz, header, lines);
        before = counts();
        const oxatest::ChildRun r = station(temp.path(), number, std::string("posting-") + step + ">append-keys");
        EXPECT_EQ(r.signal, SIGKILL) << r.err;
        waitForTheLocksOfTheKilled({"WVerbLog", "Wrech"});
        EXPECT_EQ(w32::documents::WVerbRecover(), 1);
        EXPECT_EQ(added(before, counts()), whole) << "as many rows as one run through, none blank";
        std::vector<std::string> own = leftBy(number, ref);
        EXPECT_EQ(own, left);
        EXPECT_FALSE(standOn(kInvoices, number));
    }
}

// A posting at another station stopped at a box (its document refused: a total too wide for its field)
// keeps no posting lock while the box waits for its clerk: a payment here, typed by the clerk's keys in the
// list "Forderungen" and its payment mask, is booked at once, not refused after a wait of 20 seconds.
TEST_F(PostingTest, APaymentDoesNotWaitForAnotherClerksBox)
{
    document(kInvoices, "000501", kKempe, {}, {{"1001", 1, 550000000.0, 2}, {"1002", 1, 550000000.0, 2}});
    const std::filesystem::path boxes = temp.path() / "boxes";
    std::filesystem::create_directories(boxes);
    oxatest::StartedChild other("/proc/self/exe", {"--gtest_filter=PostingChild.PostsTheNamedInvoices"},
                                {300,
                                 0,
                                 {{"OXA_POSTING_ROOT", temp.path().string()},
                                  {"OXA_POSTING_DOCS", "000501"},
                                  {"OXA_BOX_WAIT", boxes.string()},
                                  {"OXA_BOX_WAIT_ID", std::to_string(kPostingTooWide)},
                                  {"QT_QPA_PLATFORM", "offscreen"}},
                                 {}});
    // The other clerk's answer (also when this test stops early).
    struct Release {
        std::filesystem::path file;
        void now()
        {
            if (std::FILE* f = std::fopen(file.c_str(), "w"))
                std::fclose(f);
        }
        ~Release() { now(); }
    } release{boxes / "release"};
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!std::filesystem::exists(boxes / "box") && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(boxes / "box")) << "the other station shows no box";
    EXPECT_EQ(oxatest::slurp((boxes / "box").string()), std::to_string(kPostingTooWide) + "\n");

    // The clerk chooses the demo item 100412 and posts its whole rest by Enter in the amount field.
    xb::macroEval("WopDeb()");
    settle();
    auto payment = paymentMaskFor("100412");
    ASSERT_TRUE(payment && payment->isVisible());
    auto amount = amountField(*payment);
    ASSERT_TRUE(amount);
    shown.clear();
    const auto start = std::chrono::steady_clock::now();
    press(amount, Qt::Key_Return);
    const auto took = std::chrono::steady_clock::now() - start;
    // Refused, it would have waited 20 seconds for the posting lock.
    EXPECT_LT(took, std::chrono::seconds(10)) << "waited for the other station's box";
    EXPECT_EQ(shown, std::vector<int>{});
    EXPECT_EQ(rowsWhere("WZlgEin", "RECHNUNG", "100412").size(), 1u);
    EXPECT_TRUE(rowsWhere("WopDeb", "RECHNUNG", "100412").empty()) << "settled";

    // The other clerk answers; the document stays unposted.
    release.now();
    const oxatest::ChildRun r = other.finish();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(rowsWhere("WhRech", "RECHNUNG", "000501").empty());
    EXPECT_TRUE(rowsWhere("WVerbLog", "STATUS", "L").empty());
}

TEST_F(PostingTest, TwoStationsPostingTheSameInvoicesPostEachOnce)
{
    std::string docs;
    for (int i = 0; i < 6; ++i) {
        const std::string number = "00016" + std::to_string(i);
        document(kInvoices, number, kKempe, {}, {{"1001", 1, 10.70, 1}, {"1002", 1, 11.90, 2}});
        docs += (i ? "," : "") + number;
    }
    const Stats before = statistics();
    oxatest::ChildRun first, second;
    std::thread other([&] { second = station(temp.path(), docs); });
    first = station(temp.path(), docs);
    other.join();
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(second.status, 0) << second.err;
    for (int i = 0; i < 6; ++i) {
        const std::string number = "00016" + std::to_string(i);
        EXPECT_EQ(rowsWhere("WhRech", "RECHNUNG", number).size(), 1u) << number;
        EXPECT_EQ(rowsWhere("WhRePos", "RVERWEIS", number + "20260320").size(), 2u) << number;
        EXPECT_EQ(rowsWhere("DtvBuch", "RECHNR", number).size(), 2u) << number;
        EXPECT_EQ(rowsWhere("WopDeb", "RECHNUNG", number).size(), 1u) << number;
        EXPECT_FALSE(standOn(kInvoices, number));
    }
    const Stats added = changes(before, statistics());
    EXPECT_EQ(added.at(salesKey("UMS", "GESAMT", kDay)), (std::pair{6 * 2000LL, 600LL}));
    EXPECT_EQ(added.at(salesKey(kBook, "GESAMT", kDay)), (std::pair{6 * 1000LL, 600LL}));
    EXPECT_TRUE(rowsWhere("WVerbLog", "STATUS", "L").empty());
    // Each run keeps the identity counter open across its documents: still no identity given twice.
    std::set<std::string> identities;
    size_t rows = 0;
    for (const char* table : {"WhRech", "WhRePos", "DtvBuch", "WopDeb", "WVerbLog"})
        for (const Row& r : rowsOf(table))
            if (!trim(r.at("DATAREFNR")).empty()) {
                ++rows;
                identities.insert(r.at("DATAREFNR").toStr());
            }
    EXPECT_EQ(identities.size(), rows);
}

}  // namespace
}  // namespace w32test
