// Real invoices from the work invoices of the billing run, on work tables the tests fill: which work
// invoices become which headers and lines (numbers, positions, discounts, texts, marks), the protocol,
// a run stopped anywhere and started again (also after its invoice was posted), numbers drawn elsewhere
// during a run, the review list and the run window driven by keys and clicks; and the take-over of the
// conditions into the addresses.
#include "W32/documents/dockinds.h"
#include "W32/documents/doclocks.h"
#include "W32/documents/numbering.h"
#include "W32/subscriptions/conditions.h"
#include "W32/subscriptions/invoices.h"
#include "W32/subscriptions/protocol.h"
#include "W32/subscriptions/runwindow.h"
#include "W32/tests/boxbykeys.h"
#include "W32/tests/docfixture.h"
#include "W32/tests/stations.h"
#include "W32/tests/subscriptiontables.h"
#include "W32/tests/w32fixture.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/msgnumbers.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "app/tests/childrun.h"
#include "platform/dbe/fileswap.h"
#include "platform/tools/format.h"
#include "platform/xbp/stddialogs.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include <csignal>
#include <filesystem>
#include <map>
#include <set>

namespace w32test {
namespace {

namespace dbe = xb::dbe;
namespace sub = w32::subscriptions;
using xb::Date;

const Date kDay = Date::fromYmd(2026, 6, 15);
using Texts = std::map<std::string, std::string>;

class SubscriptionInvoices : public DocSession {
protected:
    void SetUp() override
    {
        DocSession::SetUp();
        if (HasFatalFailure())
            return;
        setValues({{"L_RECHNUNG", Value(416)}, {"ABOTXTRG", Value("Ihr Kalender 2027")},
                   {"ABOZWLS", Value("Abo Kalender")}});
        append("Adressen", {{{"DATAREFNR", Value("0000009001")}, {"KUNR", Value("21001")}, {"NAME", Value("Anders")},
                             {"ABORABATT", Value(10.0)}, {"LS", Value("N")}, {"ZKONDITION", Value("2")}},
                            {{"DATAREFNR", Value("0000009002")}, {"KUNR", Value("21002")}, {"NAME", Value("Berger")},
                             {"ABORABATT", Value(0.0)}, {"LS", Value("J")}}});
        seedWork();
    }

    void setValues(const Row& fields)
    {
        area(values).goTop();
        set(values, fields);
    }
    double counter()
    {
        dbe::WorkArea* wa = dbe::areaByAlias(values);
        wa->refresh();
        return wa->fieldGet(wa->fieldPos("L_RECHNUNG")).toNum();
    }

    static void zap(const char* table) { emptyTable(table, nullptr); }
    static void append(const char* table, const std::vector<Row>& rows) { w32test::append(table, nullptr, rows); }
    // Every live row of the table, its fields as trimmed texts (numbers as Str( n, 12, 2 ) trimmed).
    static std::vector<Texts> rows(const char* table)
    {
        std::vector<Texts> out;
        if (!zem::NeUse(Value(table), Value("T_READ")))
            return out;
        dbe::WorkArea* wa = dbe::current();
        for (uint32_t r = 1, last = wa->lastRec(); r <= last; ++r) {
            if (!wa->goTo(r) || wa->deleted())
                continue;
            Texts row{{"#", std::to_string(r)}};
            for (int f = 1; f <= wa->fieldCount(); ++f) {
                const Value v = wa->fieldGet(f);
                row[wa->field(f).name] = v.isNumeric() ? xb::trimBlanks(xb::xbStr(v.asNum(), 12, 2))
                                         : v.isDate()  ? xb::trimBlanks(v.asDate().toDtos())
                                         : v.isLogical() ? (v.asBool() ? "T" : "F")
                                                         : xb::trimBlanks(v.toStr());
            }
            out.push_back(std::move(row));
        }
        zem::NeUse(Value(), Value("T_READ"));
        return out;
    }

    // The work invoices of the cases (see the expectations of the first test), with fresh tables of
    // invoices and lines.
    static void seedWork()
    {
        for (const char* t : {"WAboRech", "WAboPos", "WAboTPos", "Wrech", "WPosten"})
            zap(t);
        auto work = [](const char* nr, const char* kunr, const char* ref, const char* erstellen,
                       const char* berechnet = "") {
            return Row{{"RECHNUNG", Value(nr)},        {"KUNR", Value(kunr)},
                       {"DATAREFNRK", Value(ref)},     {"ERSTELLEN", Value(erstellen)},
                       {"BERECHNET", Value(berechnet)}, {"DATUM", Value(Date::fromYmd(2026, 6, 1))},
                       {"RG", Value("J")},             {"MITMWST", Value("J")}};
        };
        append("WAboRech", {work("000001", "21001", "0000009001", "N"), work("000002", "21001", "0000009001", "J", "J"),
                            work("000003", "21001", "0000009001", "J"), work("000004", "21002", "0000009002", "J"),
                            work("000005", "21001", "0000009001", "J"), work("000006", "29999", "0000009099", "J")});
        auto line = [](const char* nr, const char* artnr, double vk, double menge, const char* bestell) {
            return Row{{"RECHNUNG", Value(nr)}, {"ARTNR", Value(artnr)}, {"VK", Value(vk)},
                       {"MENGE", Value(menge)}, {"DATAREFNRA", Value("0000000207")},
                       {"IBESTELL", Value(bestell)}, {"IDATUM", Value(Date::fromYmd(2025, 12, 1))}};
        };
        append("WAboPos", {line("000001", "1014", 12.40, 1, "B-1"), line("000002", "1014", 12.40, 1, "B-2"),
                           line("000003", "1014", 12.40, 2, "B-3a"), line("000003", "1001", 20.00, 1, "B-3b"),
                           line("000004", "1014", 12.40, 2, "B-4"), line("000005", "9999", 5.00, 1, "B-5a"),
                           line("000005", "9998", 5.00, 1, "B-5b"), line("000006", "1014", 12.40, 1, "B-6")});
        auto text = [](const char* nr, const char* who) {
            return Row{{"RECHNUNG", Value(nr)},
                       {"LTEXT0", Value(std::string("  ") + who + " ")},
                       {"LTEXT", Value("      Name " + std::string(who))},
                       {"LTEXT3", Value("      D 01234 Görlitz")},
                       {"LTEXT2", Value("      Bestell:B Menge:   1")}};
        };
        append("WAboTPos", {text("000003", "21011 Erna"), text("000003", "21012 Fritz"), text("000004", "21013 Gerd")});
    }

    sub::GenerationCounts generate(bool* completed = nullptr)
    {
        sub::GenerationRun run{.day = kDay, .user = "DEMO"};
        return sub::runGeneration(run, completed);
    }
    // Another station's generation killed at the named step, its locks gone.
    void killedAt(const char* step)
    {
        const std::string base = (temp.path() / "base").string();
        oxatest::ChildRun r = oxatest::runChild(OXATOOL_CRASHING, {"eval", "--base", base, "WaboGenRealRgRun()"},
                                                {60, 0, {{"OXA_CRASH_AT", step}}, {}});
        ASSERT_EQ(r.signal, SIGKILL) << r.out << r.err;
        waitForTheLocksOfTheKilled({"WAboRech", "WAboPos", "WAboTPos", "Wrech", "WPosten", "MValues"});
    }
    static std::string protocol()
    {
        std::string text;
        EXPECT_TRUE(sub::readProtocol(sub::kGenerationProtocol, text));
        return text;
    }
    // The headers and lines as a reader compares them: without identities, record numbers and stamps.
    struct Invoices {
        std::vector<std::string> headers, lines;
        bool operator==(const Invoices&) const = default;
    };
    static Invoices invoices()
    {
        Invoices out;
        for (auto& h : rows("Wrech"))
            out.headers.push_back(h["RECHNUNG"] + "|" + h["KUNR"] + "|" + h["DATAREFNRK"] + "|" + h["DATUM"] + "|" +
                                  h["SUMME"] + "|" + h["LPOSITION"] + "|" + h["IBESTELL"] + "|" + h["IBESTLDAT"] +
                                  "|" + h["ZKONDITION"] + "|" + h["ABO"] + "|" + h["ZWECK"] + "|" + h["RECHTEXT"] +
                                  "|" + h["MITMWST"]);
        for (auto& l : rows("WPosten"))
            out.lines.push_back(l["NUMMER"] + "|" + l["LPOSITION"] + "|" + l["PTEXT"] + "|" + l["ARTNR"] + "|" +
                                l["MENGE"] + "|" + l["VK"] + "|" + l["RABATT"] + "|" + l["GESAMT"] + "|" +
                                l["EINHEIT"] + "|" + l["MWST"] + "|" + l["LAGER"] + l["RABATTF"] + l["VERPROV"] +
                                "|" + l["TEXT"].substr(0, 24));
        std::sort(out.headers.begin(), out.headers.end());
        std::sort(out.lines.begin(), out.lines.end());
        return out;
    }
    static std::vector<std::string> marks()
    {
        std::vector<std::string> out;
        for (auto& w : rows("WAboRech"))
            out.push_back(w["RECHNUNG"] + ":" + w["BERECHNET"] + w["RGNUMMER"]);
        return out;
    }
};

// The cases in one run: 000001 not ticked, 000002 made before; 000003 two articles (in the order of their
// numbers) with 10 % discount and two recipients; 000005 (same customer, read next in the list's order) only articles that are missing;
// 000004 one article and one recipient for a customer with direct debit; 000006 a customer not found.
TEST_F(SubscriptionInvoices, WorkInvoicesBecomeInvoicesWithTheirLines)
{
    bool completed = false;
    const sub::GenerationCounts n = generate(&completed);
    EXPECT_TRUE(completed);
    EXPECT_EQ(n.visited, 6);
    EXPECT_EQ(n.attempted, 4);
    EXPECT_EQ(n.errors, 2);
    EXPECT_EQ(n.cents, 2232 + 1800 + 2480 + 1240);
    EXPECT_EQ(sub::generationStatus(n), "Generiere Rechnung    4/   6      77,52 EUR");
    EXPECT_EQ(counter(), 420);
    const Invoices made = invoices();
    EXPECT_EQ(made.headers,
              (std::vector<std::string>{
                  "000417|21001|0000009001|20260601|40.32|2300.00||||J|Abo Kalender|Ihr Kalender 2027|J",
                  "000418|21001|0000009001|20260601|0.00|0.00||||J|Abo Kalender|Ihr Kalender 2027|J",
                  "000419|21002|0000009002|20260601|24.80|1200.00|B-4|20251201|LS|J|Abo Kalender|Ihr Kalender 2027|J",
                  "000420|29999|0000009099|20260601|12.40|1000.00|B-6|20251201||J|Abo Kalender|Ihr Kalender 2027|J"}));
    EXPECT_EQ(made.lines,
              (std::vector<std::string>{
                  "R000417|1000.00|F|1001|1.00|20.00|10.00|18.00|ST|2.00|TTF|Die Stadt am Fluss. Roma",
                  "R000417|2000.00|F|1014|2.00|12.40|10.00|22.32|ST|1.00|TTF|Lausitzer Landschaften 2",
                  "R000417|2100.00|T||0.00|0.00|0.00|0.00||0.00|FFF|Lieferempfänger:",
                  "R000417|2200.00|T||0.00|0.00|0.00|0.00||0.00|FFF|21011 Erna\r\nName 21011 E",
                  "R000417|2300.00|T||0.00|0.00|0.00|0.00||0.00|FFF|21012 Fritz\r\nName 21012 ",
                  "R000419|1000.00|F|1014|2.00|12.40|0.00|24.80|ST|1.00|TTF|Lausitzer Landschaften 2",
                  "R000419|1100.00|T||0.00|0.00|0.00|0.00||0.00|FFF|Lieferempfänger:",
                  "R000419|1200.00|T||0.00|0.00|0.00|0.00||0.00|FFF|21013 Gerd\r\nName 21013 G",
                  "R000420|1000.00|F|1014|1.00|12.40|0.00|12.40|ST|1.00|TTF|Lausitzer Landschaften 2"}));
    // The header points at its last line; a recipient's four lines are trimmed and joined.
    const auto headers = rows("Wrech");
    const auto lines = rows("WPosten");
    // Every header and line has an identity of its own.
    std::set<std::string> identities;
    for (const auto* table : {&headers, &lines})
        for (const auto& r : *table)
            EXPECT_TRUE(!r.at("DATAREFNR").empty() && identities.insert(r.at("DATAREFNR")).second) << r.at("#");
    for (const auto& l : lines)
        if (l.at("NUMMER") == "R000417" && l.at("LPOSITION") == "2300.00") {
            EXPECT_EQ(headers[0].at("LPOSREC"), l.at("#") + ".00");
            EXPECT_EQ(l.at("TEXT"), "21012 Fritz\r\nName 21012 Fritz\r\nD 01234 Görlitz\r\nBestell:B Menge:   1");
        }
    // The invoice whose articles were all missing is made, marked as made with errors, and listed.
    EXPECT_EQ(marks(), (std::vector<std::string>{"000001:", "000002:J", "000003:J000417", "000004:J000419",
                                                 "000005:F000418", "000006:J000420"}));
    const std::string text = protocol();
    EXPECT_NE(text.find(" ABO-Rechnung 000005 Artikel nicht gefunden\r\n ABO-Rechnung 000005 Artikel nicht "
                        "gefunden\r\n ABO-Rechnung 000005 Rechnung 000418 mit Fehlern erstellt"),
              std::string::npos)
        << text;

    // A second run makes nothing: every ticked work invoice is marked, with or without errors.
    const sub::GenerationCounts again = generate();
    EXPECT_EQ(again.attempted, 0);
    EXPECT_EQ(invoices(), made);
    EXPECT_EQ(counter(), 420);
    EXPECT_TRUE(shown.empty());
}

TEST_F(SubscriptionInvoices, TheProtocolIsTheGoldenFile)
{
    generate();
    const std::string golden = oxatest::slurp((std::string(OXA_SOURCE_DIR) + "/W32/tests/fixtures/GenRech.txt").c_str());
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(oxatest::slurp(sub::kGenerationProtocol), golden);
}

// What stops a run before anything is written: a work table held by another station, an interrupted
// billing run, the parameter record held elsewhere, the counter at its end. Each leaves the totals.
TEST_F(SubscriptionInvoices, ARunThatCannotWorkWritesNothing)
{
    const Invoices none = invoices();
    struct Case {
        const char* what;
        std::function<std::unique_ptr<oxa::test::HeldElsewhere>()> hold;
        std::vector<int> messages;
    };
    const Case cases[] = {
        {"lines held", [] { return std::make_unique<oxa::test::HeldElsewhere>(zem::GenFname("WAboPos")); }, {}},
        {"texts held", [] { return std::make_unique<oxa::test::HeldElsewhere>(zem::GenFname("WAboTPos")); }, {}},
        {"values held",
         [] { return std::make_unique<oxa::test::HeldElsewhere>(zem::GenFname("MValues"), 1); },
         {zem::msg::RecordLockFailed}},
    };
    zem::ZemDef().set(zem::ZD::NetDelay, Value(0.2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        auto held = c.hold();
        ASSERT_TRUE(held->held());
        bool completed = true;
        const sub::GenerationCounts n = generate(&completed);
        EXPECT_FALSE(completed);
        EXPECT_EQ(n.errors, 0);
        EXPECT_EQ(invoices(), none);
        EXPECT_EQ(shown, c.messages);
        EXPECT_NE(protocol().find("\r\nFehler          0\r\nRechnungen      "), std::string::npos) << protocol();
    }
    EXPECT_EQ(counter(), 416);
    // An interrupted billing run: its proposals are not invoiced until it is continued.
    append("AboLauf", {{{"ARTNR", Value("1014")}, {"DATUM", Value(kDay)}}});
    bool completed = true;
    generate(&completed);
    EXPECT_FALSE(completed);
    EXPECT_NE(protocol().find(" Abo Lauf vom 15.06.2026 nicht beendet"), std::string::npos) << protocol();
    zap("AboLauf");
    // The counter at its end: the run stops at the first invoice with message 2660.
    setValues({{"L_RECHNUNG", Value(999999)}});
    shown.clear();
    generate(&completed);
    EXPECT_FALSE(completed);
    EXPECT_EQ(shown, std::vector<int>{w32::documents::kCounterExhausted});
    EXPECT_EQ(invoices(), none);
    EXPECT_EQ(counter(), 999999);
    EXPECT_EQ(marks()[2], "000003:");
}

// A station killed at each point of the run, then the run started again: every ticked work invoice has
// exactly the invoice and lines of a run never interrupted, and no number is drawn twice or lost.
TEST_F(SubscriptionInvoices, AKilledRunIsCompletedWithTheSameInvoices)
{
    generate();
    const Invoices whole = invoices();
    const auto wholeMarks = marks();
    for (const char* step : {"genrech-note-1", "genrech-header-1", "genrech-line-1", "genrech-line-3",
                             "genrech-header-2", "genrech-mark-2", "genrech-line-8", "genrech-mark-4"}) {
        SCOPED_TRACE(step);
        seedWork();
        setValues({{"L_RECHNUNG", Value(416)}});
        ASSERT_NO_FATAL_FAILURE(killedAt(step));
        bool completed = false;
        generate(&completed);
        EXPECT_TRUE(completed);
        EXPECT_EQ(invoices(), whole) << protocol();
        EXPECT_EQ(marks(), wholeMarks);
        EXPECT_EQ(counter(), 420);
        EXPECT_EQ(protocol().find("nicht verwendet"), std::string::npos);
    }
        // Killed between a line's append and its values, at each line: no live row without number and
    // identity is left, and the run started again makes the same invoices.
    for (int line = 1; line <= 9; ++line) {
        SCOPED_TRACE("genrech-append-" + std::to_string(line));
        seedWork();
        setValues({{"L_RECHNUNG", Value(416)}});
        ASSERT_NO_FATAL_FAILURE(killedAt(("genrech-append-" + std::to_string(line)).c_str()));
        for (auto& l : rows("WPosten"))
            EXPECT_TRUE(!l["NUMMER"].empty() && !l["DATAREFNR"].empty()) << "live blank row " << l["#"];
        generate();
        EXPECT_EQ(invoices(), whole) << protocol();
        EXPECT_EQ(marks(), wholeMarks);
        for (auto& l : rows("WPosten"))
            EXPECT_TRUE(!l["NUMMER"].empty() && !l["DATAREFNR"].empty()) << "live blank row " << l["#"];
    }
    // Killed after its number was noted, while another station then takes that number: the noted number is
    // not used again; the protocol says which one was passed over.
    seedWork();
    setValues({{"L_RECHNUNG", Value(416)}});
    ASSERT_NO_FATAL_FAILURE(killedAt("genrech-note-1"));
    setValues({{"L_RECHNUNG", Value(417)}});  // 000417 went to another document meanwhile
    generate();
    EXPECT_NE(protocol().find(" ABO-Rechnung 000003 Nummer 000417 nach Abbruch nicht verwendet"), std::string::npos)
        << protocol();
    std::set<std::string> numbers;
    for (auto& h : rows("Wrech"))
        EXPECT_TRUE(numbers.insert(h["RECHNUNG"]).second);
    EXPECT_EQ(numbers, (std::set<std::string>{"000418", "000419", "000420", "000421"}));
    EXPECT_EQ(counter(), 421);
}

// The run makes its invoices in groups (000003 alone, then 000005 with 000004, then 000006), each step on
// disk for the whole group before the next: killed amid the second group's claims, identities, headers,
// lines or marks, the run started again makes the same invoices. Killed after the group's counter was
// raised but before an invoice's identity was noted, that invoice's number is passed over (named in the
// protocol) and never given twice.
TEST_F(SubscriptionInvoices, AKilledGroupIsCompletedWithoutANumberTwice)
{
    generate();
    const Invoices whole = invoices();
    const std::vector<std::string> wholeMarks = marks();
    const std::set<std::string> wholeNumbers{"000417", "000418", "000419", "000420"};
    const struct {
        const char* step;
        std::set<std::string> numbers;
        std::vector<std::string> marks;
        double counter;
        const char* passedOver;  // the protocol's line of a number not used, "" when none is
    } cases[] = {
        {"genrech-note-3", wholeNumbers, wholeMarks, 420, ""},
        {"genrech-identity-3", wholeNumbers, wholeMarks, 420, ""},
        {"genrech-header-3", wholeNumbers, wholeMarks, 420, ""},
        {"genrech-line-6", wholeNumbers, wholeMarks, 420, ""},
        {"genrech-mark-2", wholeNumbers, wholeMarks, 420, ""},
        {"genrech-mark-3", wholeNumbers, wholeMarks, 420, ""},
        {"genrech-identity-2",
         {"000417", "000418", "000420", "000421"},
         {"000001:", "000002:J", "000003:J000417", "000004:J000420", "000005:F000418", "000006:J000421"},
         421,
         " ABO-Rechnung 000004 Nummer 000419 nach Abbruch nicht verwendet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        seedWork();
        setValues({{"L_RECHNUNG", Value(416)}});
        ASSERT_NO_FATAL_FAILURE(killedAt(c.step));
        bool completed = false;
        generate(&completed);
        EXPECT_TRUE(completed);
        std::set<std::string> numbers;
        for (auto& h : rows("Wrech"))
            EXPECT_TRUE(numbers.insert(h["RECHNUNG"]).second) << "given twice: " << h["RECHNUNG"];
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(marks(), c.marks);
        EXPECT_EQ(counter(), c.counter);
        const std::string text = protocol();
        if (*c.passedOver) {
            EXPECT_NE(text.find(c.passedOver), std::string::npos) << text;
        } else {
            EXPECT_EQ(invoices(), whole) << text;
            EXPECT_EQ(text.find("nicht verwendet"), std::string::npos) << text;
        }
    }
}

// Eight more work invoices of one article each make a third group of four: its records are written one
// by one and its tables committed once per step, so a kill amid the group leaves headers and lines on
// disk that no commit has counted yet. Killed at its third invoice's line, its third identity or its
// third mark, the run started again makes every invoice once; a number whose identity was not noted yet
// is passed over and named, never given twice.
TEST_F(SubscriptionInvoices, AKilledLargeGroupIsCompletedWithEveryInvoiceOnce)
{
    const auto seed = [this] {
        seedWork();
        setValues({{"L_RECHNUNG", Value(416)}});
        std::vector<Row> work, lines;
        for (int i = 7; i <= 14; ++i) {
            const std::string nr = "0000" + std::to_string(i / 10) + std::to_string(i % 10);
            work.push_back({{"RECHNUNG", Value(nr)}, {"KUNR", Value("21002")}, {"DATAREFNRK", Value("0000009002")},
                            {"ERSTELLEN", Value("J")}, {"DATUM", Value(Date::fromYmd(2026, 6, 1))}, {"RG", Value("J")}});
            lines.push_back({{"RECHNUNG", Value(nr)}, {"ARTNR", Value("1014")}, {"VK", Value(12.40)},
                             {"MENGE", Value(double(i))}, {"IBESTELL", Value("B-" + nr)}});
        }
        append("WAboRech", work);
        append("WAboPos", lines);
    };
    seed();
    generate();
    const Invoices whole = invoices();
    const std::vector<std::string> wholeMarks = marks();
    ASSERT_EQ(whole.headers.size(), 12u);
    ASSERT_EQ(counter(), 428);
    // Groups in the list's order: 000003; 000005, 000004; 000007 to 000010; the rest. Lines 1 to 8 are
    // the first two groups'.
    const struct {
        const char* step;
        int passedOver;
    } cases[] = {{"genrech-line-11", 0}, {"genrech-header-6", 0}, {"genrech-mark-6", 0}, {"genrech-identity-6", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        seed();
        ASSERT_NO_FATAL_FAILURE(killedAt(c.step));
        bool completed = false;
        generate(&completed);
        EXPECT_TRUE(completed);
        // Twelve invoices, no number twice.
        std::multiset<std::string> made;
        for (auto& h : rows("Wrech"))
            made.insert(h["RECHNUNG"]);
        const std::set<std::string> numbers(made.begin(), made.end());
        EXPECT_EQ(made.size(), 12u);
        EXPECT_EQ(numbers.size(), made.size());
        // Every ticked work invoice is marked with the number of an invoice made.
        for (auto& w : rows("WAboRech")) {
            if (w["ERSTELLEN"] == "J" && w["RECHNUNG"] != "000002") {
                EXPECT_TRUE(!w["BERECHNET"].empty() && numbers.count(w["RGNUMMER"])) << w["RECHNUNG"];
            }
        }
        EXPECT_EQ(counter(), 428 + c.passedOver);
        const std::string text = protocol();
        if (c.passedOver) {
            EXPECT_NE(text.find(" ABO-Rechnung 000010 Nummer 000423 nach Abbruch nicht verwendet"), std::string::npos)
                << text;
        } else {
            EXPECT_EQ(invoices(), whole) << text;
            EXPECT_EQ(marks(), wholeMarks);
            EXPECT_EQ(text.find("nicht verwendet"), std::string::npos) << text;
        }
    }
}

// A station killed before its first mark, and the invoice it made then posted from the invoice list: the
// run started again finds the invoice in the archive, makes no second one and names it; the others are
// made as usual.
TEST_F(SubscriptionInvoices, AnInvoicePostedBeforeTheRestartIsNotMadeAgain)
{
    ASSERT_NO_FATAL_FAILURE(killedAt("genrech-mark-1"));
    ASSERT_EQ(marks()[2], "000003:000417");
    const std::string noted = rows("WAboRech")[2]["RGREF"];
    // The archive's rows of the invoice: its number and identity.
    auto archived = [&noted] {
        int n = 0;
        for (auto& h : rows("WhRech"))
            n += h["RECHNUNG"] == "000417" && h["DATAREFNR"] == noted;
        return n;
    };

    // The clerk posts invoice 000417 from the invoice list.
    setValues({{"MWST_1", Value(7.0)}, {"MWST_2", Value(19.0)}, {"DATEVAN", Value("N")}});
    runText("Wrechnung");
    const std::string list = zem::MskAliasget(Value(551), Value(2)).toStr();
    dbe::WorkArea& headers = area(list);
    for (headers.goTop(); !headers.eof() && xb::trimBlanks(text(list, "RECHNUNG")) != "000417"; headers.skip(1)) {
    }
    ASSERT_FALSE(headers.eof());
    answer = 1;
    shown.clear();
    runText("WRechVerbM");
    ASSERT_EQ(archived(), 1) << ::testing::PrintToString(shown);
    ASSERT_TRUE(invoices().headers.empty());

    generate();
    EXPECT_NE(protocol().find(" ABO-Rechnung 000003 Rechnung 000417 bereits gebucht, nicht neu erstellt"),
              std::string::npos)
        << protocol();
    std::set<std::string> numbers;
    for (auto& h : rows("Wrech"))
        numbers.insert(h["RECHNUNG"]);
    EXPECT_EQ(numbers, (std::set<std::string>{"000418", "000419", "000420"}));
    EXPECT_EQ(archived(), 1);
    EXPECT_EQ(counter(), 420);
    EXPECT_EQ(marks(), (std::vector<std::string>{"000001:", "000002:J", "000003:J000417", "000004:J000419",
                                                 "000005:F000418", "000006:J000420"}));
}

// Killed after the first line of its first invoice, which a posting then marks as its own: the run started
// again leaves that invoice to the posting (its lines not rewritten under it) and names it.
TEST_F(SubscriptionInvoices, AnInvoiceBeingPostedIsLeftToItsPosting)
{
    ASSERT_NO_FATAL_FAILURE(killedAt("genrech-line-1"));
    ASSERT_TRUE(zem::NeUse(Value("Wrech"), Value("T_HEAD")));
    set("T_HEAD", {{w32::documents::kPostingMark, Value("0000099999")}});
    zem::NeUse(Value(), Value("T_HEAD"));

    generate();
    EXPECT_NE(protocol().find(" ABO-Rechnung 000003 Rechnung 000417 wird gebucht, nicht neu erstellt"),
              std::string::npos)
        << protocol();
    const Invoices made = invoices();
    EXPECT_EQ(made.headers.size(), 4u);
    EXPECT_EQ(std::count_if(made.lines.begin(), made.lines.end(),
                            [](const std::string& l) { return l.starts_with("R000417|"); }),
              1);
    EXPECT_EQ(counter(), 420);
    EXPECT_EQ(marks()[2], "000003:J000417");
}

// The parameter record is held per invoice only: another station numbering a delivery note during the run
// gets its number at once.
bool g_drawn = false;
void drawDeliveryNoteNumber(const char* step)
{
    if (std::string(step) != "genrech-line-2")
        return;
    OtherProcess other([] {
        zem::ZemDef().set(zem::ZD::NetDelay, Value(1));
        if (!zem::NeUse(Value("MValues")))
            return false;
        zem::ZemDef().set(zem::ZD::ValAlias, Value(dbe::Alias()));
        if (!zem::NeUse(Value("WLsch")))
            return false;
        const std::string notes = dbe::Alias();
        zem::MskAliasAdd(Value(520), Value(notes), Value(zem::slot::WLSCH));
        if (!zem::NeAppend(Value(notes)))
            return false;
        dbe::DbSelectArea(notes);
        const bool drawn = w32::documents::WuBelegAppend(Value("L"), Value(520));
        zem::NeUnlock(Value(notes));
        return drawn;
    });
    g_drawn = other.succeeded();
}

TEST_F(SubscriptionInvoices, AnotherStationNumbersADocumentDuringTheRun)
{
    g_drawn = false;
    dbe::setCrashHook(&drawDeliveryNoteNumber);
    generate();
    dbe::setCrashHook(nullptr);
    EXPECT_TRUE(g_drawn);
    ASSERT_EQ(rows("WLsch").size(), 1u);
    EXPECT_EQ(rows("WLsch")[0]["NUMMER"].size(), 6u);
    EXPECT_EQ(counter(), 420);
}

// The review list and the run window as a clerk uses them: a click on a row's tick unticks or ticks it;
// the run window from the list's menu keeps the text typed; Esc, and "no" to the question, make nothing;
// the start makes the invoices, shows the protocol and leaves the list at its top, showing the marks and
// focused.
TEST_F(SubscriptionInvoices, TheListAndTheRunWindowByKeysAndClicks)
{
    std::string shownText;
    xb::xbp::setStandardDialogHook([&](QWidget* w) {
        if (auto* edit = w->findChild<QPlainTextEdit*>("text"))
            shownText = edit->toPlainText().toStdString();
        if (auto* close = w->findChild<QPushButton*>("schliessen"))
            QTest::mouseClick(close, Qt::LeftButton);
    });
    xb::callFunction("WAboEgenrech", xb::Args());
    settle();
    auto list = window("2611");
    ASSERT_TRUE(list && list->isVisible());
    auto b = zem::XbpZemBrowse::find(Value(sub::kGenerationBrowse));
    ASSERT_TRUE(b);
    expectTablesInSlots(sub::kGenerationBrowse, {{zem::slot::WAboRech, "WABORECH"}, {zem::slot::Adressen, "ADRESSEN"}});
    xb::callFunction("WAboEgenrech", xb::Args());
    settle();
    EXPECT_EQ(window("2611"), list) << "a second call fronts the open list";
    EXPECT_EQ(columnTexts(*b, "Kunde"), (std::vector<std::string>{"Anders", "Anders", "Anders", "Anders", "Berger"}));
    int tick = 0;
    for (int c = 1; c <= b->colCount(); ++c)
        if (b->getColumn(c)->heading() && xb::trimBlanks(b->getColumn(c)->heading()->caption()) == "erstellen")
            tick = c;
    ASSERT_GT(tick, 0);
    auto clickCell = [&](int row) {
        const Value r = b->cellRect(row, tick);
        ASSERT_TRUE(r.isArray());
        QWidget* vp = b->dataViewport();
        QTest::mouseClick(vp, Qt::LeftButton, {},
                          QPoint(int((r[0].toNum() + r[2].toNum()) / 2), vp->height() - int((r[1].toNum() + r[3].toNum()) / 2)));
        settle();
    };
    clickCell(1);  // 000001 ticked
    clickCell(3);  // 000003 unticked
    clickCell(2);  // 000002 unticked, and ticked again: made before, it stays made
    clickCell(2);
    std::vector<std::string> ticks;
    for (auto& w : rows("WAboRech"))
        ticks.push_back(w["RECHNUNG"] + w["ERSTELLEN"]);
    EXPECT_EQ(ticks, (std::vector<std::string>{"000001J", "000002J", "000003N", "000004J", "000005J", "000006J"}));
    list->widget()->grab().save(QString(W32_GALLERY_DIR) + "/subscriptions_invoices_review.png");

    auto openRun = [&] {
        EXPECT_TRUE(chooseMenu(list, "Rechnungen", "Rechnungen erstellen"));
        auto w = window("058_ABOGENRG");
        EXPECT_TRUE(w && w->isVisible());
        return w;
    };
    auto start = [&](const std::shared_ptr<zem::XbpZemDialog>& w) {
        for (auto* button : w->widget()->findChildren<QPushButton*>())
            if (button->toolTip() == "Rechnungen erstellen") {
                QTest::mouseClick(button, Qt::LeftButton);
                settle();
                return;
            }
        ADD_FAILURE() << "no start button";
    };
    std::filesystem::remove(sub::kGenerationProtocol);
    // Esc: nothing made, no protocol, the text typed kept.
    auto run = openRun();
    ASSERT_TRUE(run);
    auto text = field(*run->drawingArea(), "ABOTXTRG");
    ASSERT_TRUE(text);
    EXPECT_TRUE(typeInto(text, "Kalender 2027"));
    press(field(*run->drawingArea(), "ABOZWLS"), Qt::Key_Escape);
    EXPECT_FALSE(window("058_ABOGENRG"));
    EXPECT_EQ(rows("MValues")[0]["ABOTXTRG"], "Kalender 2027");
    // "Nein" to the question: the same.
    answer = 2;
    run = openRun();
    ASSERT_TRUE(run);
    start(run);
    EXPECT_EQ(shown, std::vector<int>{sub::kAskGenerate});
    EXPECT_FALSE(window("058_ABOGENRG"));
    EXPECT_TRUE(rows("Wrech").empty());
    EXPECT_FALSE(std::filesystem::exists(sub::kGenerationProtocol));
    // The run.
    answer = 1;
    shown.clear();
    run = openRun();
    ASSERT_TRUE(run);
    run->widget()->grab().save(QString(W32_GALLERY_DIR) + "/subscriptions_invoices_run.png");
    start(run);
    EXPECT_EQ(shown, std::vector<int>{sub::kAskGenerate});
    EXPECT_NE(shownText.find("Rechnungen      4"), std::string::npos) << shownText;
    EXPECT_FALSE(window("058_ABOGENRG"));
    const auto made = rows("Wrech");
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(made[0].at("RECHTEXT"), "Kalender 2027");
    // 000003, unticked, stays a proposal.
    EXPECT_EQ(columnTexts(*b, "berechnet"), (std::vector<std::string>{"J", "J", "F", "J", "J"}));
    EXPECT_EQ(b->rowPos(), 1);
    EXPECT_EQ(xb::xbp::appFocus().get(), static_cast<xb::xbp::XbpPart*>(b.get()));
    list->widget()->grab().save(QString(W32_GALLERY_DIR) + "/subscriptions_invoices_made.png");
    list->callSlot("close", Value(), Value());
    settle();
    xb::xbp::setStandardDialogHook(nullptr);
}

// --- The conditions ---------------------------------------------------------------------------------------

class ConditionsTakeOver : public SubscriptionInvoices {
protected:
    void SetUp() override
    {
        SubscriptionInvoices::SetUp();
        if (HasFatalFailure())
            return;
        zap("Akond");
        zap("temp2d");
        auto kond = [](const char* ref, double rab, const char* versart) {
            return Row{{"REFERENZ", Value(ref)},     {"SKTO1PCT", Value(2.0)},      {"SKTO1TAGE", Value(10.0)},
                       {"SKTO2PCT", Value(1.0)},     {"SKTO2TAGE", Value(20.0)},    {"VALTAGE", Value(5.0)},
                       {"ZLGTAGE", Value(45.0)},     {"RABPCT", Value(rab)},        {"ZKONDITION", Value("Z1")},
                       {"LKONDITION", Value("L1")},  {"VERSART", Value(versart)},   {"MITMWST", Value("N")}};
        };
        append("Akond", {kond("21001K", 7.5, "POST"), kond("21002X", 3, "BAHN"), kond("29999K", 1, "DHL"),
                         kond("     K", 1, "DHL"), kond("21001K9", 9, "UPS")});
        append("temp2d", {{{"KUNR", Value("21002ABC")}, {"KONTO", Value("3")}}, {{"KUNR", Value("29999")}, {"KONTO", Value("4")}},
                          {{"KUNR", Value("21001")}, {"KONTO", Value("5")}}});
    }
    // The fields the take-over writes, of every customer and supplier.
    static std::vector<std::string> conditions()
    {
        std::vector<std::string> out;
        for (auto& a : rows("Adressen"))
            out.push_back(a["KUNR"] + a["LNR"] + "|" + a["SKTO1PCT"] + "|" + a["SKTO1TAGE"] + "|" + a["SKTO2PCT"] +
                          "|" + a["SKTO2TAGE"] + "|" + a["VALTAGE"] + "|" + a["ZLGTAGE"] + "|" + a["RABPCT"] + "|" +
                          a["ZKONDITION"] + "|" + a["LKONDITION"] + "|" + a["VKONDITION"] + "|" + a["MITMWST"] + "|" +
                          a["AERLKTO"]);
        return out;
    }
    static std::string of(const std::vector<std::string>& all, const std::string& number)
    {
        for (const std::string& a : all)
            if (a.starts_with(number + "|"))
                return a;
        return "";
    }
    static bool progressShown()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle().contains("Konditionen"))
                return true;
        return false;
    }
};

TEST_F(ConditionsTakeOver, TheCustomersGetTheirConditionsAndRevenueAccounts)
{
    const auto before = conditions();
    const int areas = openAreas();
    // "Nein": nothing opened, nothing changed.
    answer = 2;
    sub::TrvKonReorg();
    EXPECT_EQ(shown, std::vector<int>{sub::kAskConditions});
    EXPECT_EQ(openAreas(), areas);
    EXPECT_EQ(conditions(), before);
    // A transfer table missing: nothing changes, the progress window goes.
    answer = 1;
    const std::string file = zem::GenFname("temp2d");
    std::filesystem::rename(file, file + ".weg");
    sub::TrvKonReorg();
    std::filesystem::rename(file + ".weg", file);
    settle();
    EXPECT_EQ(conditions(), before);
    EXPECT_FALSE(progressShown());
    EXPECT_EQ(openAreas(), areas);
    // 21002 held by another station: reported over the run's progress window, Enter there, and left as it
    // was; the run goes on and 21001 gets its last "K" record.
    shown.clear();
    uint32_t berger = 0;
    for (auto& a : rows("Adressen"))
        if (a["KUNR"] == "21002")
            berger = uint32_t(std::stoul(a["#"]));
    {
        zem::ZemDef().set(zem::ZD::NetDelay, Value(0.2));
        oxa::test::HeldElsewhere other(zem::GenFname("Adressen"), berger);
        ASSERT_TRUE(other.held());
        BoxesByKeys keys({QKeyCombination(Qt::AltModifier, Qt::Key_J), QKeyCombination(Qt::Key_Return)}, &shown);
        sub::TrvKonReorg();
        ASSERT_EQ(keys.boxes.size(), 2u);
        EXPECT_EQ(xb::trimBlanks(keys.boxes[1].under), "Konditionen");
        EXPECT_TRUE(keys.boxes[1].front);
    }
    EXPECT_FALSE(progressShown());
    EXPECT_EQ(shown, (std::vector<int>{sub::kAskConditions, zem::msg::RecordLockFailed}));
    auto after = conditions();
    EXPECT_EQ(of(after, "21001"), "21001|2.00|10.00|1.00|20.00|5.00|45.00|9.00|Z1|L1|UPS|N|5");
    EXPECT_EQ(of(after, "21002"), of(before, "21002"));
    // Free again: a kind other than "K" changes nothing, the account's key is cut to five characters.
    sub::TrvKonReorg();
    after = conditions();
    const std::string bergerBefore = of(before, "21002");
    EXPECT_EQ(of(after, "21002"), bergerBefore.substr(0, bergerBefore.rfind('|') + 1) + "3");
    // Nobody else changed: not the customers found in neither table, not the suppliers of the blank key.
    for (size_t i = 0; i < after.size(); ++i) {
        if (!after[i].starts_with("21001|") && !after[i].starts_with("21002|")) {
            EXPECT_EQ(after[i], before[i]);
        }
    }
    EXPECT_FALSE(progressShown());
    EXPECT_EQ(openAreas(), areas);
}

}  // namespace
}  // namespace w32test
