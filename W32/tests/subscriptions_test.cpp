// The subscription runs on fixture tables the tests make, with a fixed run day: the billing run (which
// subscriptions become work invoices, lines and texts for whom, its counters and protocol, the restart
// after a killed run), the delivery list with its history, and both windows driven by keys and clicks.
#include "W32/subscriptions/billing.h"
#include "W32/subscriptions/delivery.h"
#include "W32/subscriptions/protocol.h"
#include "W32/subscriptions/runwindow.h"
#include "W32/tests/boxbykeys.h"
#include "W32/tests/subscriptiontables.h"
#include "W32/tests/w32fixture.h"
#include "WFUNX/dictionary/workfiles.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "app/tests/childrun.h"
#include "platform/dbe/workarea.h"
#include "platform/report/windows.h"
#include "platform/tools/format.h"
#include "platform/xbp/stddialogs.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace w32test {
namespace {

namespace dbe = xb::dbe;
namespace sub = w32::subscriptions;
using xb::Date;

const Date kDay = Date::fromYmd(2026, 6, 15);
std::string dtos(int y, int m, int d) { return Date::fromYmd(y, m, d).toDtos(); }


class Subscriptions : public Session {
protected:
    void SetUp() override
    {
        Session::SetUp();
        if (HasFatalFailure())
            return;
        // The client's parameter record, open as while a client is chosen.
        ASSERT_TRUE(zem::NeUse(Value("MValues")));
        zem::ZemDef().set(zem::ZD::ValAlias, Value(dbe::Alias()));
        emptyTable("Abo", "G");
        // The calendar 1014 (14.90) has price-list prices for "2" and the free list "F"; 10145 only begins
        // with its number.
        append("WArtikel", "G", {{{"DATAREFNR", Value("0000009501")}, {"ARTNR", Value("10145")},
                                  {"ARTBEZ1", Value("Kalender Beilage")}, {"VK_BRUTTO", Value(5.0)}}});
        append("WArtPrGr", nullptr,
               {{{"ARTNR", Value("1014")}, {"DATAREFNRA", Value("0000000207")}, {"GRUPPE", Value("2")},
                 {"VK", Value(12.5)}},
                {{"ARTNR", Value("1014")}, {"DATAREFNRA", Value("0000000207")}, {"GRUPPE", Value("F")},
                 {"VK", Value(7.0)}}});
    }

    // Every live row of the table, its fields as trimmed texts (numbers as Str( n, 12, 2 ) trimmed).
    static std::vector<std::map<std::string, std::string>> rows(const char* table, const char* dir = nullptr)
    {
        std::vector<std::map<std::string, std::string>> out;
        if (!zem::NeUse(Value(table), Value("T_READ"), dir ? Value(dir) : Value()))
            return out;
        dbe::WorkArea* wa = dbe::current();
        for (uint32_t r = 1, last = wa->lastRec(); r <= last; ++r) {
            if (!wa->goTo(r) || wa->deleted())
                continue;
            std::map<std::string, std::string> row;
            for (int f = 1; f <= wa->fieldCount(); ++f) {
                const Value v = wa->fieldGet(f);
                row[wa->field(f).name] = v.isNumeric() ? xb::trimBlanks(xb::xbStr(v.asNum(), 12, 2))
                                         : v.isDate()  ? v.asDate().toDtos()
                                                       : xb::trimBlanks(v.toStr());
            }
            out.push_back(std::move(row));
        }
        zem::NeUse(Value(), Value("T_READ"));
        return out;
    }
    // The work tables as a reader sees them, work-invoice numbers replaced by the billed customer.
    struct Work {
        std::vector<std::string> invoices, lines, texts;
        bool operator==(const Work&) const = default;
    };
    static Work work()
    {
        Work w;
        std::map<std::string, std::string> customerOf;
        for (auto& r : rows("WAboRech")) {
            customerOf[r["RECHNUNG"]] = r["KUNR"];
            w.invoices.push_back(r["KUNR"] + "|" + r["DATAREFNRK"] + "|" + r["RG"] + r["ERSTELLEN"] + r["MITMWST"] + "|" +
                                 r["DATUM"]);
        }
        for (auto& r : rows("WAboPos"))
            w.lines.push_back(customerOf[r["RECHNUNG"]] + "|" + r["ARTNR"] + "|" + r["VK"] + "|" + r["MENGE"] + "|" +
                              r["IBESTELL"] + "|" + r["DATAREFNRA"]);
        for (auto& r : rows("WAboTPos"))
            w.texts.push_back(customerOf[r["RECHNUNG"]] + "|" + r["LTEXT0"] + "|" + r["LTEXT"] + "|" + r["LTEXT3"] +
                              "|" + r["LTEXT2"]);
        for (auto* v : {&w.invoices, &w.lines, &w.texts})
            std::sort(v->begin(), v->end());
        return w;
    }
    // Whether every row of the work tables has an identity of its own.
    static bool ownIdentities()
    {
        std::set<std::string> seen;
        size_t count = 0;
        for (const char* table : {"WAboRech", "WAboPos", "WAboTPos"})
            for (auto& r : rows(table)) {
                ++count;
                if (!r["DATAREFNR"].empty())
                    seen.insert(r["DATAREFNR"]);
            }
        return seen.size() == count;
    }
    static std::vector<std::string> invoiceNumbers()
    {
        std::vector<std::string> n;
        for (auto& r : rows("WAboRech"))
            n.push_back(r["RECHNUNG"]);
        std::sort(n.begin(), n.end());
        return n;
    }

    // Subscribers and subscriptions of the billing cases (see the expectations below).
    void billingData()
    {
        auto address = [](const char* ref, const char* kunr, const char* name, const char* rg, const char* stip = "",
                          const char* vat = "J") {
            return Row{{"DATAREFNR", Value(ref)}, {"KUNR", Value(kunr)},       {"NAME", Value(name)},
                       {"VORNAME", Value("Vor" + std::string(name))},     {"RG", Value(rg)},
                       {"STIPNR", Value(stip)},     {"MITMWST", Value(vat)},   {"LCODE", Value("D")},
                       {"PLZ", Value("01234")},     {"ORT", Value("Görlitz")}, {"FLAGKUNDE", Value("J")}};
        };
        append("Adressen", nullptr,
               {address("0000009001", "21001", "Anders", "J", "", " "), address("0000009002", "21002", "Berger", "J"),
                address("0000009003", "21003", "Claasen", "J"), address("0000009004", "21004", "Dietz", "N"),
                address("0000009005", "31005", "Ebert", "J"), address("0000009006", "21006", "Fink", "J", "S-77"),
                address("0000009007", "21007", "Graf", "N"), address("0000009008", "31008", "Horn", "J")});
        int n = 0;
        auto abo = [&n](const char* subscriber, const char* kunr, const char* rkunr, const char* artnr, double menge,
                        const char* pgruppe = "", std::string from = "20260101", std::string until = "",
                        const char* belief = "J") {
            const char* artRef = std::string(artnr) == "1014" ? "0000000207" : "0000009501";
            return Row{{"DATAREFNR", Value(xb::xbStr(9100.0 + ++n, 10, 0).replace(0, 6, "000000"))},
                       {"DATAREFNRK", Value(subscriber)},
                       {"KUNR", Value(kunr)},
                       {"RKUNR", Value(rkunr)},
                       {"ARTNR", Value(artnr)},
                       {"DATAREFNRA", Value(artRef)},
                       {"MENGE", Value(menge)},
                       {"PGRUPPE", Value(pgruppe)},
                       {"ABDATUM", Value(Date::fromDtos(from))},
                       {"BISDATUM", Value(Date::fromDtos(until))},
                       {"BELIEF", Value(belief)},
                       {"IBESTELL", Value("Best-" + std::to_string(n))},
                       {"IDATUM", Value(Date::fromYmd(2025, 12, 1))},
                       {"VERSART", Value("POST")}};
        };
        append("Abo", "G",
               {abo("0000009001", "21001", "", "1014", 2),                                   // S1 billed
                abo("0000009001", "21001", "", "10145", 1),                                  // S2 other article
                abo("0000009001", "21001", "", "1014", 1, "", dtos(2026, 6, 16)),            // S3 from tomorrow
                abo("0000009001", "21001", "", "1014", 1, "", "", dtos(2026, 6, 14)),        // S4 ended yesterday
                abo("0000009001", "21001", "", "1014", 1, "", "", dtos(2026, 6, 15)),        // S5 ends today
                abo("0000009001", "21001", "", "1014", 1, "", "", "", "N"),                  // S6 no delivery
                abo("0000009001", "21001", "", "1014", 4, "", dtos(2026, 6, 15), "", ""),    // S7 from today
                abo("0000009002", "21002", "", "1014", 1),                                   // S8 pays himself
                abo("0000009003", "21003", "21002", "1014", 1),                              // S9 paid by 21002
                abo("0000009004", "21004", "21002", "1014", 2, "2"),                         // S10 paid, list 2
                abo("0000009005", "31005", "21002", "1014", 3, "F"),                         // S11 paid, free list
                abo("0000009006", "21006", "", "1014", 1),                                   // S12 subscriber list
                abo("0000009007", "21007", "", "1014", 1),                                   // S13 no invoices
                abo("0000009008", "31008", "", "1014", 1, "2"),                              // S14 list 2
                abo("0000009008", "31008", "", "1014", 1, "F"),                              // S15 free
                abo("0000009008", "31008", "", "1014", 2, "2"),                              // S16 list 2 again
                abo("0000009008", "31008", "", "1014", 1, "1"),                              // S17 list 1: gross
                abo("0000009099", "29998", "", "1014", 1),                                   // S18 no address
                abo("0000009003", "21003", "29999", "1014", 1)});                            // S19 no payer
    }

    sub::BillingCounts bill(const std::string& article, const std::string& customer = "", bool* completed = nullptr)
    {
        sub::BillingRun run{.article = article, .customer = customer, .day = kDay, .user = "DEMO"};
        return sub::runBilling(run, completed);
    }
    // A child process billing the calendar on the run day, killed at the named step.
    void killBillingAt(const char* step)
    {
        const std::string base = (temp.path() / "base").string();
        oxatest::ChildRun r = oxatest::runChild(
            OXATOOL_CRASHING, {"eval", "--base", base, "WAboLaufRun('1014', '', '" + kDay.toDtos() + "')"},
            {60, 0, {{"OXA_CRASH_AT", step}}, {}});
        ASSERT_EQ(r.signal, SIGKILL) << r.out << r.err;
    }
    static std::string protocol(const char* file)
    {
        std::string text;
        EXPECT_TRUE(sub::readProtocol(file, text)) << file;
        return text;
    }
};

TEST_F(Subscriptions, BillingCasesFromTheSelectionToTheCounters)
{
    billingData();
    const struct {
        const char* what;
        const char* customer;
        std::vector<std::string> invoices, lines;
        size_t texts;
        int errors, articles, groups, invoiceCount;
    } cases[] = {
        {"every subscriber",
         "",
         {"21001|0000009001|JJN|20260615", "21002|0000009002|JJJ|20260615", "31008|0000009008|JJJ|20260615"},
         {"21001|1014|14.90|7.00|Best-1|0000000207", "21002|1014|12.50|2.00|Best-10|0000000207",
          "21002|1014|14.90|2.00|Best-8|0000000207", "21002|1014|7.00|3.00|Best-11|0000000207",
          "31008|1014|12.50|3.00|Best-14|0000000207", "31008|1014|14.90|1.00|Best-17|0000000207"},
         3, 2, 24, 9, 7},
        // "21": subscriber or payer begins with it; Horn (31008) is passed over one subscription at a time.
        {"customers 21…",
         "21",
         {"21001|0000009001|JJN|20260615", "21002|0000009002|JJJ|20260615"},
         {"21001|1014|14.90|7.00|Best-1|0000000207", "21002|1014|12.50|2.00|Best-10|0000000207",
          "21002|1014|14.90|2.00|Best-8|0000000207", "21002|1014|7.00|3.00|Best-11|0000000207"},
         3, 1, 17, 12, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool completed = false;
        const sub::BillingCounts n = bill("1014", c.customer, &completed);
        EXPECT_TRUE(completed);
        const Work w = work();
        EXPECT_EQ(w.invoices, c.invoices) << protocol(sub::kBillingProtocol);
        EXPECT_EQ(w.lines, c.lines);
        EXPECT_EQ(w.texts.size(), c.texts);
        EXPECT_EQ(n.errors, c.errors);
        EXPECT_EQ(n.articles, c.articles);
        EXPECT_EQ(n.groups, c.groups);
        EXPECT_EQ(n.invoices, c.invoiceCount);
    }
    // The texts of the three subscribers 21002 pays, on his one work invoice.
    EXPECT_EQ(work().texts,
              (std::vector<std::string>{"21002|21003 VorClaasen|Claasen|D 01234 Görlitz|Bestell:Best-9          Menge:   1",
                                        "21002|21004 VorDietz|Dietz|D 01234 Görlitz|Bestell:Best-10         Menge:   2",
                                        "21002|31005 VorEbert|Ebert|D 01234 Görlitz|Bestell:Best-11         Menge:   3"}));
    EXPECT_TRUE(shown.empty());
}

TEST_F(Subscriptions, ASecondRunEmptiesTheFirstsProposalsAndNumbersOn)
{
    billingData();
    bill("1014");
    EXPECT_EQ(invoiceNumbers(), (std::vector<std::string>{"000001", "000002", "000003"}));
    const Work first = work();
    bill("1014");
    EXPECT_EQ(invoiceNumbers(), (std::vector<std::string>{"000004", "000005", "000006"}));
    EXPECT_EQ(work(), first);
    // An article nobody subscribes to leaves empty work tables and zero totals; one that is not there
    // stops the run.
    for (const char* article : {"1001", "99999", ""}) {
        SCOPED_TRACE(article);
        const sub::BillingCounts n = bill(article);
        EXPECT_EQ(work(), Work{});
        EXPECT_EQ(n.invoices, 0);
        const std::string p = protocol(sub::kBillingProtocol);
        EXPECT_NE(p.find("Rechnungen      0\r\n"), std::string::npos) << p;
        EXPECT_EQ(p.find(" Artikel " + std::string(article) + " nicht gefunden") != std::string::npos, *article != '1')
            << p;
    }
    EXPECT_TRUE(rows("AboLauf").empty()) << "a run that ends removes its run record";
}

TEST_F(Subscriptions, AWorkTableHeldElsewhereLeavesEverythingAsItWas)
{
    billingData();
    bill("1014");
    const Work before = work();
    {
        oxa::test::HeldElsewhere held(zem::existingFile(zem::GenFname("WAboRech")));
        ASSERT_TRUE(held.held());
        bool completed = true;
        const sub::BillingCounts n = bill("1014", "", &completed);
        EXPECT_FALSE(completed);
        EXPECT_EQ(n.invoices + n.errors + n.articles, 0);
        EXPECT_EQ(protocol(sub::kBillingProtocol),
                  "\r\nAbo Lauf vom 15.06.2026\r\nBenutzer DEMO\r\n Datei WAboRech kann nicht geöffnet werden"
                  "\r\n\r\nFehler          0"
                  "\r\nArtikel         0\r\nRechnungen      0\r\n");
    }
    EXPECT_EQ(work(), before);
}

// The protocol as the file holds it: code page 850, a line break before every line.
TEST_F(Subscriptions, TheProtocolFileIsTheGoldenFileByteForByte)
{
    billingData();
    bill("1014");
    const std::string golden = oxatest::slurp((std::string(OXA_SOURCE_DIR) + "/W32/tests/fixtures/AboRech.txt").c_str());
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(oxatest::slurp(sub::kBillingProtocol), golden);
    EXPECT_NE(protocol(sub::kBillingProtocol).find(" Rechnungsempfänger 29999 nicht gefunden"), std::string::npos);
}

// A run killed at any of these points and then continued leaves the work tables of a run that was never
// interrupted: no address with two work invoices, no subscription counted twice or left out.
TEST_F(Subscriptions, AKilledRunIsContinuedToTheSameWorkTables)
{
    billingData();
    bill("1014");
    const Work whole = work();
    for (const char* step : {"abo-invoice-1", "abo-journal-1", "abo-line-2", "abo-invoice-2", "abo-journal-4",
                             "abo-line-5", "abo-journal-9", "abo-line-6", "abo-invoice-3", "abo-journal-10"}) {
        SCOPED_TRACE(step);
        ASSERT_NO_FATAL_FAILURE(killBillingAt(step));
        ASSERT_EQ(rows("AboLauf").size(), 1u);
        shown.clear();
        answer = 1;  // "Ja": continue
        bool completed = false;
        bill("1014", "", &completed);
        EXPECT_TRUE(completed);
        EXPECT_EQ(shown, std::vector<int>{sub::kAskContinue});
        EXPECT_EQ(work(), whole);
        EXPECT_TRUE(ownIdentities());
        EXPECT_TRUE(rows("AboLauf").empty());
    }
    // Answered "Nein", the interrupted run's proposals go and a new run starts.
    ASSERT_NO_FATAL_FAILURE(killBillingAt("abo-journal-3"));
    answer = 2;
    bill("1014");
    EXPECT_EQ(work(), whole);
    // Another article's start does not ask: its run replaces the interrupted one.
    ASSERT_NO_FATAL_FAILURE(killBillingAt("abo-journal-3"));
    shown.clear();
    bill("1001");
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(work(), Work{});
    EXPECT_TRUE(rows("AboLauf").empty());
}

// Killed inside the emptying of a table (the file cut, its count not yet written), at each table the run
// empties: the next run opens every table and completes with the tables of a run never interrupted.
TEST_F(Subscriptions, ARunKilledWhileEmptyingATableCompletesNextTime)
{
    billingData();
    bill("1014");
    const Work whole = work();
    // WAboRech, WAboPos, WAboTPos, the run record and journal at the start, both again at the end.
    for (int zap = 1; zap <= 7; ++zap) {
        SCOPED_TRACE(zap);
        ASSERT_NO_FATAL_FAILURE(killBillingAt(("zap-cut#" + std::to_string(zap)).c_str()));
        answer = 1;
        bool completed = false;
        bill("1014", "", &completed);
        EXPECT_TRUE(completed) << protocol(sub::kBillingProtocol);
        EXPECT_EQ(work(), whole);
        EXPECT_TRUE(rows("AboLauf").empty());
    }
}

// The run flushes its tables at its start and end only, so a power failure in between can leave more
// than a kill does: a journal row whose work invoice the disk lost, a parameter record that lost the last
// numbers drawn. Continued, the run bills such rows' subscriptions again (one work invoice per address)
// and numbers on above every kept work invoice.
TEST_F(Subscriptions, AContinuedRunRepairsWhatAPowerFailureLeaves)
{
    billingData();
    bill("1014");
    const Work whole = work();
    const auto counter = [] { return std::stod(rows("MValues").at(0)["L_QUVELABO"]); };
    const struct {
        const char* what;
        const char* step;
        bool invoiceLost, counterLost;
    } cases[] = {
        {"a journaled work invoice lost", "abo-journal-4", true, false},
        {"the counter behind the work invoices", "abo-journal-9", false, true},
        {"both", "abo-journal-10", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double before = counter();
        ASSERT_NO_FATAL_FAILURE(killBillingAt(c.step));
        if (c.invoiceLost) {
            // The work invoice the first journal row names.
            const std::string lost = rows("AboJourn").at(0)["RECHNUNG"];
            ASSERT_TRUE(zem::NeUse(Value("WAboRech"), Value("T_LOSE"), Value(), Value(), Value(), Value(true)));
            dbe::WorkArea* wa = dbe::current();
            for (uint32_t rec = 1; rec <= wa->lastRec(); ++rec)
                if (wa->goTo(rec) && xb::trimBlanks(wa->fieldGet(wa->fieldPos("RECHNUNG")).toStr()) == lost) {
                    EXPECT_TRUE(wa->deleteRecord());
                }
            EXPECT_TRUE(wa->commit());
            zem::NeUse(Value(), Value("T_LOSE"));
        }
        if (c.counterLost) {
            ASSERT_TRUE(zem::NeUse(Value("MValues"), Value("T_LOSE")));
            ASSERT_TRUE(zem::NeRLock(Value("T_LOSE")));
            dbe::FieldPut("L_QUVELABO", Value(before));
            EXPECT_TRUE(zem::NeCommit(Value("T_LOSE")));
            zem::NeUse(Value(), Value("T_LOSE"));
        }
        answer = 1;  // "Ja": continue
        bool completed = false;
        bill("1014", "", &completed);
        EXPECT_TRUE(completed);
        EXPECT_EQ(work(), whole);
        EXPECT_TRUE(ownIdentities());
        const std::vector<std::string> numbers = invoiceNumbers();
        EXPECT_EQ(std::set<std::string>(numbers.begin(), numbers.end()).size(), numbers.size());
        EXPECT_GE(counter(), std::stod(numbers.back()));
    }
}

TEST_F(Subscriptions, DeliveryCases)
{
    auto address = [](const char* ref, const char* kunr, const char* anrede, const char* name) {
        return Row{{"DATAREFNR", Value(ref)}, {"KUNR", Value(kunr)},     {"ANREDE", Value(anrede)},
                   {"NAME", Value(name)},    {"STRASSE", Value("Weg 1")}, {"PLZ", Value("02826")},
                   {"ORT", Value("Görlitz")}, {"LCODE", Value("D")},       {"STIPNR", Value("S-1")}};
    };
    append("Adressen", nullptr,
           {address("0000009201", "41001", "Herr", "Kurz"), address("0000009202", "41002", "frau Dr.", "Lang"),
            address("0000009203", "41003", "HERRN", "Mai"), address("0000009204", "41004", "Firma", "Neu GmbH")});
    auto abo = [](const char* subscriber, const char* kunr, const char* artnr, double menge, const char* versart,
                  const char* rkunr = "") {
        return Row{{"DATAREFNRK", Value(subscriber)}, {"KUNR", Value(kunr)},       {"RKUNR", Value(rkunr)},
                   {"ARTNR", Value(artnr)},           {"MENGE", Value(menge)},     {"VERSART", Value(versart)},
                   {"BELIEF", Value("J")},            {"PGRUPPE", Value("F")}};
    };
    append("Abo", "G",
           {abo("0000009201", "41001", "1014", 2, "POST"), abo("0000009201", "41001", "1014", 3, "POST"),  // summed
            abo("0000009202", "41002", "1014", 1, "POST"), abo("0000009202", "41002", "1014", 1, "SPED"),  // two kinds
            abo("0000009203", "41003", "1014", 4, "POST", "41001"),                                      // paid by 41001
            abo("0000009204", "41004", "1014", 1, "post"), abo("0000009204", "41004", "10145", 9, "POST"),
            abo("0000009299", "49999", "1014", 1, "POST"), abo("0000009299", "49999", "1014", 1, "POST")});
    // A history row an earlier run left for Kurz's key.
    append("AboHak", nullptr,
           {{{"KUNR", Value("41001")}, {"ARTNR", Value("1014")}, {"VERSART", Value("POST")}, {"MENGE", Value(7.0)},
             {"DATUM", Value(Date::fromYmd(2025, 6, 15))}}});

    const sub::DeliveryCounts n = sub::runDelivery({.article = "1014", .day = kDay, .user = "DEMO"});
    std::vector<std::string> list;
    for (auto& r : rows("Dravnika"))
        list.push_back(r["KUNR"] + "|" + r["ARTNR"] + "|" + r["VERSART"] + "|" + r["MENGE"] + "|" + r["ANREDE"] + "|" +
                       r["NAME"] + "|" + r["PLZ"] + "|" + r["LAND"]);
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<std::string>{"41001|1014|POST|5.00|1|Kurz|02826|D", "41002|1014|POST|1.00|2|Lang|02826|D",
                                              "41002|1014|SPED|1.00|2|Lang|02826|D", "41003|1014|POST|4.00|1|Mai|02826|D",
                                              "41004|1014|post|1.00||Neu GmbH|02826|D"}));
    std::vector<std::string> history;
    for (auto& r : rows("AboHak"))
        history.push_back(r["KUNR"] + "|" + r["VERSART"] + "|" + r["MENGE"] + "|" + r["DATUM"]);
    std::sort(history.begin(), history.end());
    EXPECT_EQ(history, (std::vector<std::string>{"41001|POST|5.00|20260615", "41001|POST|7.00|20250615",
                                                 "41002|POST|1.00|20260615", "41002|SPED|1.00|20260615",
                                                 "41003|POST|4.00|20260615", "41004|post|1.00|20260615"}))
        << "the earlier run's row is left alone";
    EXPECT_EQ(n.errors, 2);
    EXPECT_EQ(n.articles, 7);
    EXPECT_EQ(n.customers, 6);
    EXPECT_EQ(n.rows, 5);
    EXPECT_EQ(n.delivered, 12);
    const std::string p = protocol(sub::kDeliveryProtocol);
    EXPECT_NE(p.find("\r\n Kunde 0000009299 nicht gefunden\r\n Kunde 0000009299 nicht gefunden\r\n"), std::string::npos)
        << p;
    EXPECT_NE(p.find("\r\nFehler   :           2\r\nArtikel  :           7\r\nGeliefert:          12\r\n"
                     "Kunden   :           6\r\nBeliefert:           5\r\n******************************"),
              std::string::npos)
        << p;

    // An empty article number stops the run with zero counts.
    const sub::DeliveryCounts none = sub::runDelivery({.article = "", .day = kDay, .user = "DEMO"});
    EXPECT_EQ(none.customers + none.rows, 0);
    EXPECT_NE(protocol(sub::kDeliveryProtocol).find("\r\n Artikel  nicht gefunden\r\n"), std::string::npos);
    EXPECT_TRUE(rows("Dravnika").empty());
}

// The list killed inside the emptying of its table: the next list opens it and is the same as an
// uninterrupted one.
TEST_F(Subscriptions, ADeliveryListKilledWhileEmptyingItsTableIsMadeNextTime)
{
    append("Adressen", nullptr,
           {{{"DATAREFNR", Value("0000009201")}, {"KUNR", Value("41001")}, {"NAME", Value("Kurz")},
             {"LCODE", Value("D")}}});
    append("Abo", "G",
           {{{"DATAREFNRK", Value("0000009201")}, {"KUNR", Value("41001")}, {"ARTNR", Value("1014")},
             {"MENGE", Value(2.0)}, {"VERSART", Value("POST")}, {"BELIEF", Value("J")}}});
    auto list = [] {
        std::vector<std::string> out;
        for (auto& r : rows("Dravnika"))
            out.push_back(r["KUNR"] + "|" + r["MENGE"]);
        return out;
    };
    sub::runDelivery({.article = "1014", .day = kDay, .user = "DEMO"});
    ASSERT_EQ(list(), std::vector<std::string>{"41001|2.00"});
    const std::string base = (temp.path() / "base").string();
    oxatest::ChildRun r = oxatest::runChild(
        OXATOOL_CRASHING, {"eval", "--base", base, "WAboLaufLRun('1014', '" + kDay.toDtos() + "')"},
        {60, 0, {{"OXA_CRASH_AT", "zap-cut#1"}}, {}});
    ASSERT_EQ(r.signal, SIGKILL) << r.out << r.err;
    EXPECT_TRUE(list().empty()) << "the cut table opens with the records its file holds";
    const sub::DeliveryCounts n = sub::runDelivery({.article = "1014", .day = kDay, .user = "DEMO"});
    EXPECT_EQ(n.rows, 1);
    EXPECT_EQ(list(), std::vector<std::string>{"41001|2.00"});
}

// The windows from the menu's functions: typed into, started with a click, the question answered; the
// protocol is shown and Return closes it (what is typed there is kept nowhere, and adds no line), and the
// window closes. Esc closes without a run but keeps the texts entered.
TEST_F(Subscriptions, TheWindowsRunByKeysAndClicks)
{
    billingData();
    std::string shownText, shownTitle, textAfterKeys;
    bool closedByReturn = false;
    int windows = 0;
    const char* runMask = nullptr;
    // The rows of the run's window as the protocol shows: label and text, by the label.
    std::map<std::string, std::string> windowRows;
    xb::xbp::setStandardDialogHook([&](QWidget* w) {
        if (auto* edit = w->findChild<QPlainTextEdit*>("text")) {
            windowRows.clear();
            if (auto run = runMask ? window(runMask) : nullptr) {
                std::map<int, std::vector<QLabel*>> byRow;
                for (QLabel* l : run->widget()->findChildren<QLabel*>())
                    if (l->isVisible())
                        byRow[l->mapToGlobal(QPoint(0, 0)).y()].push_back(l);
                for (auto& [y, labels] : byRow) {
                    std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
                    if (labels.size() == 2)
                        windowRows[labels[0]->text().trimmed().toStdString()] = labels[1]->text().trimmed().toStdString();
                }
            }
            shownText = edit->toPlainText().toStdString();
            shownTitle = w->windowTitle().toStdString();
            edit->appendPlainText("getippt");
            w->grab().save(QString(W32_GALLERY_DIR) + (windows++ ? "/subscriptions_delivery_protocol.png"
                                                                  : "/subscriptions_protocol.png"));
            const QString before = edit->toPlainText();
            QTest::keyClick(w->windowHandle(), Qt::Key_X);
            QTest::keyClick(w->windowHandle(), Qt::Key_Return);
            closedByReturn = !w->isVisible();
            textAfterKeys = edit->toPlainText() == before ? "" : edit->toPlainText().toStdString();
        }
        if (auto* close = w->findChild<QPushButton*>("schliessen"); close && w->isVisible())
            QTest::mouseClick(close, Qt::LeftButton);
    });
    const struct {
        const char* function;
        const char* mask;
        int question;
        const char* file;
        const char* picture;
        const char* seen;
        const char* title;
    } cases[] = {{"WAboLauf", "058_ABO", sub::kAskBilling, sub::kBillingProtocol, "subscriptions_billing.png",
                  "Rechnungen      7", "Protokoll Abo Lauf vom "},
                 {"WAboLaufL", "058_LIEFABO", sub::kAskDelivery, sub::kDeliveryProtocol, "subscriptions_delivery.png",
                  "Beliefert:", "Protokoll Abo Lieferdiskette vom "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        std::filesystem::remove(c.file);
        shown.clear();
        closedByReturn = false;
        runMask = c.mask;
        xb::callFunction(c.function, xb::Args());
        settle();
        auto w = window(c.mask);
        ASSERT_TRUE(w && w->isVisible());
        auto run = sub::RunWindow::of(c.mask);
        ASSERT_TRUE(run);
        auto article = run->field("für Artikel. : ");
        ASSERT_TRUE(article);
        type(article, "1014");
        w->widget()->grab().save(QString(W32_GALLERY_DIR) + "/" + c.picture);
        QPushButton* start = nullptr;
        for (auto* b : w->widget()->findChildren<QPushButton*>())
            if (b->toolTip() == "Lauf starten")
                start = b;
        ASSERT_TRUE(start);
        // Once the question is answered a timer reads the window's rows: it fires while the run works only
        // when the run lets the window be painted, and then sees the first status of the run.
        std::string rowsDuringRun;
        const auto session = zem::setMessageBoxFn([&](const zem::MessageBox& box) {
            shown.push_back(box.id);
            QTimer::singleShot(0, [&] {
                if (auto open = window(c.mask))
                    for (auto* label : open->widget()->findChildren<QLabel*>())
                        rowsDuringRun += label->text().toStdString() + "|";
            });
            return 1;
        });
        QTest::mouseClick(start, Qt::LeftButton);
        settle();
        zem::setMessageBoxFn(session);
        EXPECT_EQ(shown, std::vector<int>{c.question});
        EXPECT_NE(rowsDuringRun.find("Initialisierung ...."), std::string::npos) << rowsDuringRun;
        EXPECT_EQ(shownTitle.rfind(c.title, 0), 0u) << shownTitle;
        EXPECT_NE(shownText.find(c.seen), std::string::npos) << shownText;
        EXPECT_EQ(protocol(c.file).find("getippt"), std::string::npos) << "edits are not kept";
        EXPECT_TRUE(closedByReturn) << "Return presses \"Schließen\"";
        // The window's counters end where the protocol does.
        for (const char* counter : {"Fehler", "Artikel"}) {
            std::smatch m;
            if (const std::regex inProtocol(std::string(counter) + " *:? +([0-9]+)");
                std::regex_search(shownText, m, inProtocol) && windowRows.count(std::string(counter) + " :")) {
                EXPECT_EQ(windowRows[std::string(counter) + " :"], m[1].str()) << counter << " in the window and the protocol";
            }
        }
        EXPECT_TRUE(windowRows.count("Fehler :")) << ::testing::PrintToString(windowRows);
        EXPECT_EQ(textAfterKeys, "") << "the keys changed the protocol";
        EXPECT_FALSE(window(c.mask)) << "the window closed";
    }
    // Esc: no run, no protocol; the invoice text typed is kept in the parameter record.
    std::filesystem::remove(sub::kBillingProtocol);
    shown.clear();
    xb::callFunction("WAboLauf", xb::Args());
    settle();
    auto w = window("058_ABO");
    ASSERT_TRUE(w);
    auto text = field(*w->drawingArea(), "ABOTXTRG");
    ASSERT_TRUE(text);
    type(text, "Ihr Kalender");
    press(text, Qt::Key_Tab);
    // Esc where Tab left the focus: the next field.
    press(field(*w->drawingArea(), "ABOZWLS"), Qt::Key_Escape);
    EXPECT_FALSE(window("058_ABO"));
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(std::filesystem::exists(sub::kBillingProtocol));
    EXPECT_EQ(rows("MValues")[0]["ABOTXTRG"], "Ihr Kalender");
    xb::xbp::setStandardDialogHook(nullptr);
}

// The billing window's run with an interrupted run before it, started and answered by the clerk's keys:
// Esc on the start question runs nothing and keeps the interrupted run; Enter starts it, and the question
// whether to continue (asked while the run window waits) takes Alt+J or Alt+N. Either way the work tables
// are those of a run never interrupted.
TEST_F(Subscriptions, TheBillingWindowsQuestionsAreAnsweredByKeys)
{
    billingData();
    bill("1014");
    const Work whole = work();
    xb::xbp::setStandardDialogHook([](QWidget* w) {
        if (auto* close = w->findChild<QPushButton*>("schliessen"))
            QTest::mouseClick(close, Qt::LeftButton);
    });
    const struct {
        const char* what;
        std::vector<QKeyCombination> keys;
        std::vector<int> boxes;
        bool ran, anew;
    } cases[] = {
        {"Esc on the start question", {Qt::Key_Escape}, {sub::kAskBilling}, false, false},
        {"Enter, Alt+J: continued", {Qt::Key_Return, Qt::ALT | Qt::Key_J}, {sub::kAskBilling, sub::kAskContinue}, true, false},
        {"Enter, Alt+N: started anew", {Qt::Key_Return, Qt::ALT | Qt::Key_N}, {sub::kAskBilling, sub::kAskContinue}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (rows("AboLauf").empty()) {
            ASSERT_NO_FATAL_FAILURE(killBillingAt("abo-journal-3"));
        }
        const Work before = work();
        xb::callFunction("WAboLauf", xb::Args());
        settle();
        auto w = window("058_ABO");
        ASSERT_TRUE(w);
        type(sub::RunWindow::of("058_ABO")->field("für Artikel. : "), "1014");
        QPushButton* start = nullptr;
        for (auto* b : w->widget()->findChildren<QPushButton*>())
            if (b->toolTip() == "Lauf starten")
                start = b;
        ASSERT_TRUE(start);
        shown.clear();
        {
            BoxesByKeys keys(c.keys, &shown);
            QTest::mouseClick(start, Qt::LeftButton);
            settle();
            ASSERT_EQ(shown, c.boxes);
            for (const auto& b : keys.boxes) {
                EXPECT_EQ(b.under, "Abo Lauf") << b.id;
                EXPECT_TRUE(b.front) << b.id;
            }
            EXPECT_EQ(keys.boxes.back().answer, c.anew ? 2 : c.ran ? 1 : 0) << "the key's answer";
        }
        EXPECT_FALSE(window("058_ABO")) << "the window closed";
        // A continued run bills as of the day it was started, a new one as of today.
        Work expected = c.ran ? whole : before;
        if (c.anew)
            for (std::string& i : expected.invoices)
                i.replace(i.size() - 8, 8, Date::today().toDtos());
        EXPECT_EQ(work(), expected) << protocol(sub::kBillingProtocol);
        EXPECT_EQ(rows("AboLauf").empty(), c.ran) << "an interrupted run is kept until a run ends";
        EXPECT_TRUE(ownIdentities());
    }
    xb::xbp::setStandardDialogHook(nullptr);
}

}  // namespace
}  // namespace w32test
