// "Bearbeiten" → "Lastschrift übernehmen" of "Forderungen" on a new installation with the demo items and
// items of the direct-debit customer Schäfer, the items marked by Ctrl+click: which marked items reach the
// payment set (a recording stand-in of ZvSetAusOp, then the payment transfers' own sets), the messages, the
// marks afterwards and the history entry of a customer who is missing.
#include "W32/documents/upcalls.h"
#include "W32/openitems/directdebit.h"
#include "W32/tests/boxbykeys.h"
#include "W32/tests/boxtext.h"
#include "W32/tests/demorefs.h"
#include "W32/tests/dtauscheck.h"
#include "W32/tests/listprintfixture.h"
#include "W32/tests/paymentkeys.h"
#include "W32/tests/stations.h"
#include "W32/tests/transfersfixture.h"
#include "W32/tests/w32fixture.h"
#include "W32/transfers/sets.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/zemdef.h"
#include "app/tests/childrun.h"
#include "platform/macro/macro.h"

#include <csignal>
#include <deque>
#include <map>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
using namespace transfertest;

constexpr const char* kMissing = "0000000999";   // no such address

class DirectDebit : public w32test::Session {
protected:
    void SetUp() override
    {
        w32test::Session::SetUp();
        if (HasFatalFailure())
            return;
        answerInTurn(shown, answers, answer, &texts);
        ASSERT_TRUE(zem::NeUse(Value("MValues")));
        zem::ZemDef().set(zem::ZD::ValAlias, Value(dbe::Alias()));
        auto item = [](const char* nr, const char* customer, double gross, std::vector<std::pair<const char*, Value>> more = {}) {
            std::vector<std::pair<const char*, Value>> row{
                {"RECHNUNG", Value(nr)}, {"TYP", Value("R")}, {"DATUM", Value(xb::Date::fromYmd(2026, 12, 1))},
                {"DATAREFNRK", Value(customer)}, {"SUMMEB", Value(gross)}, {"RUECKBELEG", Value("R")}};
            row.insert(row.end(), more.begin(), more.end());
            return row;
        };
        // The direct-debit customer's bank connection (a debit without one is named to the clerk).
        seed("Abanken", {{{"DATAREFNRK", Value(kSchaefer)}, {"KONTO", Value("0987654321")}, {"BLZ", Value("50010517")},
                          {"ZVKTOBEZ1", Value("Schäfer'sche Buchhandlung")}}});
        seed("Wopdeb", {item("200001", kSchaefer, 100.0), item("200002", kMissing, 50.0), item("200003", kSchaefer, 70.0),
                        item("200004", kSchaefer, 80.0, {{"BEZAHLT", Value(80.0)}}),
                        item("200005", kSchaefer, -20.0, {{"TYP", Value("G")}}),
                        item("200006", kSchaefer, 90.0, {{"GESPERRTF", Value("J")}})});
        xb::callFunction("WopDeb", xb::Args());
        settle();
        ASSERT_TRUE(window("532"));
    }
    static std::shared_ptr<zem::XbpZemBrowse> browse() { return zem::XbpZemBrowse::of(zem::MskGetTb(Value("532"))); }
    static std::string current(const char* field)
    {
        dbe::WorkArea* wa = dbe::areaByAlias(browse()->alias());
        return xb::trimBlanks(wa->fieldGet(wa->fieldPos(field)).toStr());
    }
    static size_t marks()
    {
        const Value m = browse()->m(zem::TB::MArkArrTb);
        return m.isArray() ? m.arrayLen() : 0;
    }
    static size_t refusals(const char* customer)
    {
        size_t n = 0;
        for (const Row& r : rowsOf("Dbchange"))
            n += text(r, "CHANGES") == std::string("Fehler Übernahme Kunde ") + customer && text(r, "AKTION") == "A";
        return n;
    }
    // Marks the items as the clerk does (each sought, then Shift+Down), then the list on the first item
    // and the hand-over from the menu.
    void handOver(const std::vector<const char*>& items, const std::deque<int>& given = {})
    {
        browse()->TbArrdelete(Value(0.0));
        for (const char* item : items) {
            seekInBrowse(browse(), item);
            ASSERT_EQ(current("RECHNUNG"), item);
            press(browse(), Qt::Key_Down, Qt::ShiftModifier);
        }
        ASSERT_EQ(marks(), items.size());
        browse()->TBGOTop();
        settle();
        shown.clear();
        texts.clear();
        answers = given;
        ASSERT_TRUE(chooseMenu(window("532"), "Bearbeiten", "Lastschrift übernehmen"));
    }
    std::deque<int> answers;
    std::vector<std::string> texts;
};

// What each marking hands to a stand-in of the payment set, which records the items and refuses a
// customer who is missing (2503) as the payment transfers do.
TEST_F(DirectDebit, WhichMarkedItemsAreHandedOverAndWhatIsSaid)
{
    static std::vector<std::string> calls;
    const auto setAusOp = w32::documents::upcalls::addDirectDebit.set(
        [](const Value& browse, const Value&, const Value&, const Value&, const Value&, const Value&, const Value&) {
            const std::string items = zem::MskAliasget(browse, Value(9)).toStr();
            dbe::WorkArea* wa = dbe::areaByAlias(items);
            calls.push_back(xb::trimBlanks(wa->fieldGet(wa->fieldPos("RECHNUNG")).toStr()));
            if (xb::trimBlanks(wa->fieldGet(wa->fieldPos("DATAREFNRK")).toStr()) == kMissing) {
                zem::Mess(Value(2503));
                return false;
            }
            return true;
        });
    const struct {
        const char* name;
        std::vector<const char*> marked;
        std::deque<int> answers;
        std::vector<std::string> handed;
        std::vector<int> said;
        size_t marksAfter;
        size_t refusals;
        const char* standsOn;  // the list's item afterwards ("": the first, where it stood)
        const char* passedOver;  // the list in the message of the items not handed over
    } cases[] = {
        {"nothing marked", {}, {}, {}, {2508, 2506}, 0, 0, "", nullptr},
        {"the question answered no", {"200001"}, {2}, {}, {2508}, 1, 0, "", nullptr},
        {"the second customer missing", {"200001", "200002", "200003"}, {}, {"200001", "200002"}, {2508, 2503}, 3, 1,
         "200002", nullptr},
        {"two items of one customer", {"200001", "200003"}, {}, {"200001", "200003"}, {2508, 2509}, 0, 1, "", nullptr},
        {"paid, credit note, blocked, no direct debit",
         {"200004", "200005", "100412", "200001", "200006"},
         {},
         {"200001"},
         {2508, 2507},
         0,
         1,
         "",
         "200004 (kein offener Betrag), 200005 (Gutschrift), 100412 (keine Lastschrift), 200006 (gesperrt)"},
    };
    browse()->TBGOTop();
    settle();
    const std::string first = current("RECHNUNG");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        handOver(c.marked, c.answers);
        EXPECT_EQ(calls, c.handed);
        EXPECT_EQ(shown, c.said);
        EXPECT_EQ(marks(), c.marksAfter);
        EXPECT_EQ(refusals(kMissing), c.refusals);
        EXPECT_EQ(current("RECHNUNG"), *c.standsOn ? c.standsOn : first);
        if (c.passedOver) {
            ASSERT_FALSE(texts.empty());
            // The box wraps its lines (";" and blanks): one blank between words again.
            std::string said;
            for (char ch : texts.back())
                if (ch != ';' && !(ch == ' ' && !said.empty() && said.back() == ' '))
                    said += ch;
            EXPECT_NE(said.find(c.passedOver), std::string::npos) << said;
        }
    }
    w32::documents::upcalls::addDirectDebit.set(setAusOp);
}

// The same through the payment transfers' own set: one order for the customer with the sum of his items,
// a detail each; the same items again add nothing, said once for the run (2526 naming both, 2511 for one);
// a customer without direct debit is never asked for (no 2510); a missing customer stops the run. Every box
// is answered by a key on its window; what the set says comes once the run's progress window is gone.
TEST_F(DirectDebit, TheItemsInThePaymentSet)
{
    auto orders = [] {
        std::vector<std::pair<std::string, long long>> out;
        for (const Row& r : rowsOf("ZvExpAuf"))
            out.emplace_back(text(r, "DATAREFNRK"), cents(num(r, "ZABETRAG")));
        return out;
    };
    auto details = [] {
        std::vector<std::string> out;
        for (const Row& r : rowsOf("ZvDetAuf"))
            out.push_back(text(r, "BELNR"));
        return out;
    };
    const struct {
        const char* name;
        std::vector<const char*> marked;
        std::vector<int> said;
        std::vector<std::pair<std::string, long long>> orders;
        std::vector<std::string> details;
        size_t marksAfter;
        std::vector<bool> inRun;  // per box: it came while the run worked, over its progress window
    } cases[] = {
        {"two items of Schäfer", {"200001", "200003"}, {2508, 2509}, {{kSchaefer, 17000}}, {"200001", "200003"}, 0,
         {false, false}},
        {"the same again", {"200001", "200003"}, {2508, 2526, 2509}, {{kSchaefer, 17000}}, {"200001", "200003"}, 0,
         {false, false, false}},
        {"one of them again", {"200003"}, {2508, 2511, 2509}, {{kSchaefer, 17000}}, {"200001", "200003"}, 0,
         {false, false, false}},
        {"no direct debit, a credit note", {"100412", "200005"}, {2508, 2507}, {{kSchaefer, 17000}},
         {"200001", "200003"}, 0, {false, false}},
        {"a missing customer", {"200002"}, {2508, 2503}, {{kSchaefer, 17000}}, {"200001", "200003"}, 1, {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The question by Alt+J, every other box by Enter, each on the box's own window.
            w32test::BoxesByKeys keys({QKeyCombination(Qt::AltModifier, Qt::Key_J), QKeyCombination(Qt::Key_Return)},
                                      &shown);
            handOver(c.marked);
            ASSERT_EQ(keys.boxes.size(), c.inRun.size()) << ::testing::PrintToString(shown);
            for (const auto& box : keys.boxes) {
                for (const char* item : c.marked) {
                    if (box.id == 2526) {
                        EXPECT_NE(box.text.find(std::string("Beleg ") + item + " bereits in einem Zahlungsset"),
                                  std::string::npos)
                            << box.text;
                    }
                }
            }
            for (size_t i = 0; i < c.inRun.size(); ++i) {
                EXPECT_EQ(xb::trimBlanks(keys.boxes[i].under) == "Verbuchen Zahlungsset", c.inRun[i]) << shown[i];
                if (c.inRun[i]) {
                    EXPECT_TRUE(keys.boxes[i].front) << shown[i];
                }
            }
        }
        EXPECT_EQ(xb::xbp::currentModalWindow(), nullptr) << "the progress window goes with the run";
        EXPECT_TRUE(window("532")->isEnabled()) << "the list takes input again";
        EXPECT_EQ(shown, c.said);
        EXPECT_EQ(orders(), c.orders);
        EXPECT_EQ(details(), c.details);
        EXPECT_EQ(marks(), c.marksAfter);
    }
    EXPECT_EQ(refusals(kMissing), 1u);
}

// The customer pays by direct debit but has no bank connection: his items go into the set all the same, and
// the run says so once at its end, naming each debit, instead of a box per item that the clerk must answer.
TEST_F(DirectDebit, DebitsWithoutBankConnectionAreNamedOnceForTheRun)
{
    w32test::emptyTable("Abanken", nullptr);
    handOver({"200001", "200003"});
    EXPECT_EQ(shown, (std::vector<int>{2508, 2526, 2509}));
    ASSERT_EQ(texts.size(), 3u);
    for (const char* item : {"200001", "200003"})
        EXPECT_NE(texts[1].find(std::string("Lastschrift zu Beleg ") + item), std::string::npos) << texts[1];
    EXPECT_NE(texts[1].find("ohne gültige Bankverbindung"), std::string::npos) << texts[1];
    size_t debits = 0;
    for (const Row& r : rowsOf("RunError", "C"))
        debits += text(r, "DURCHF").starts_with("Lastschrift zu Beleg");
    EXPECT_EQ(debits, 2u) << "each debit in the event log";
    std::vector<std::string> details;
    for (const Row& r : rowsOf("ZvDetAuf"))
        details.push_back(text(r, "BELNR"));
    EXPECT_EQ(details, (std::vector<std::string>{"200001", "200003"}));
}

// The open items' rows by number (deleted ones left out): what the payments left of each.
std::map<std::string, Row> itemsByNumber()
{
    std::map<std::string, Row> out;
    for (Row& r : rowsOf("Wopdeb"))
        out[text(r, "RECHNUNG")] = std::move(r);
    return out;
}

// Items handed over to the direct-debit set and, before its bank file is written, paid in the payment
// mask (whole with cash discount, in part, whole), blocked ("OP sperren"), or a payment answered "Nein":
// before each payment the mask says that the item waits in the set (2791); the file takes of each
// document only what its item still holds open and names in its end box, the set's history and the event
// log each document it took less of or left out (2790); the control lists print what the file holds. After
// a reset a document unblocked meanwhile is taken again, the others stay as they are; once the file is
// written a payment asks nothing.
class DebitsPaidMeanwhile : public w32test::ListPrinting<w32test::PaymentKeys<BankFileByMenu<DirectDebit>>> {
protected:
    void SetUp() override
    {
        ListPrinting::SetUp();
        if (HasFatalFailure())
            return;
        // Two items of Weiß, who pays by direct debit too.
        auto item = [](const char* nr, double gross) {
            return std::vector<std::pair<const char*, Value>>{
                {"RECHNUNG", Value(nr)}, {"TYP", Value("R")}, {"DATUM", Value(xb::Date::fromYmd(2026, 12, 2))},
                {"DATAREFNRK", Value(kWeiss)}, {"SUMMEB", Value(gross)}, {"RUECKBELEG", Value("R")}};
        };
        seed("Wopdeb", {item("300001", 50.0), item("300002", 30.0)});
        browse()->refreshAll();
        settle();
    }
    // The payment mask on the item, the amount typed (none: the rest it proposes), then Enter; the boxes
    // answered in turn.
    void pay(const char* item, const char* amount, const std::deque<int>& given)
    {
        auto m = paymentMaskFor(item);
        ASSERT_TRUE(m) << item;
        auto field = amountField(*m);
        ASSERT_TRUE(field);
        shown.clear();
        texts.clear();
        answers = given;
        if (*amount)
            type(field, amount);
        press(field, Qt::Key_Return);
    }
    // "OP sperren" on the item: its flag switched by the space key, the dialog closed by Esc, which keeps it.
    void switchBlock(const char* item)
    {
        seekInBrowse(browse(), item);
        ASSERT_TRUE(chooseMenu(window("532"), "Bearbeiten", "OP sperren"));
        auto d = window("532SPERRE");
        ASSERT_TRUE(d);
        std::shared_ptr<zem::XbpchkBox> flag;
        std::function<void(const xb::xbp::PartRef&)> find = [&](const xb::xbp::PartRef& p) {
            for (const auto& c : p->childList()) {
                if (auto box = std::dynamic_pointer_cast<zem::XbpchkBox>(c))
                    flag = box;
                find(c);
            }
        };
        find(d->drawingArea());
        ASSERT_TRUE(flag);
        press(flag, Qt::Key_Space);
        press(flag, Qt::Key_Escape);
        EXPECT_FALSE(window("532SPERRE"));
    }
    // The payments of the file: the payee's account and the amount in cents of each record C.
    static std::vector<std::pair<std::string, long long>> payments(const std::string& file)
    {
        std::vector<std::pair<std::string, long long>> out;
        for (size_t base = 128; base + 256 <= file.size() && file[base + 4] == 'C'; base += 256)
            out.emplace_back(file.substr(base + 21, 10), std::stoll(file.substr(base + 79, 11)));
        return out;
    }
    // What each detail says of the file: the reason and the amount taken, by document number.
    static std::map<std::string, std::pair<std::string, long long>> notes()
    {
        std::map<std::string, std::pair<std::string, long long>> out;
        for (const transfertest::Row& r : rowsOf("ZvDetAuf"))
            out[text(r, "BELNR")] = {text(r, "ZAGRUND"), cents(num(r, "ZAEINZUG"))};
        return out;
    }
    static size_t logged(const std::string& part)
    {
        size_t n = 0;
        for (const transfertest::Row& r : rowsOf("RunError", "C"))
            n += text(r, "DURCHF").find(part) != std::string::npos;
        return n;
    }
};

TEST_F(DebitsPaidMeanwhile, TheBankFileTakesOnlyWhatTheItemsStillHoldOpen)
{
    handOver({"100430", "200001", "200003", "300001", "300002"});
    ASSERT_EQ(shown, (std::vector<int>{2508, 2509}));
    ASSERT_EQ(rowsOf("ZvDetAuf").size(), 5u);

    const struct {
        const char* item;
        const char* amount;
        std::deque<int> answers;
        std::vector<int> said;
        long long paidAfter;  // -1: settled, the item gone
    } paying[] = {
        {"100430", "622.74", {1, 1, 1}, {2791, 2600, 2601}, -1},  // with the cash discount of 3 %
        {"200003", "30", {1, 2, 2}, {2791, 2600, 2602}, 3000},    // in part, the rest stays open
        {"300001", "", {1}, {2791}, -1},                          // the whole rest
        {"200001", "100", {2}, {2791}, 0},                        // "Nein": nothing is booked
    };
    for (const auto& p : paying) {
        SCOPED_TRACE(p.item);
        pay(p.item, p.amount, p.answers);
        EXPECT_EQ(shown, p.said);
        ASSERT_FALSE(texts.empty());
        EXPECT_NE(w32test::boxLine(texts[0]).find(std::string(p.item) + " (Zahlungsset"), std::string::npos) << texts[0];
        const auto items = itemsByNumber();
        if (p.paidAfter < 0) {
            EXPECT_EQ(items.count(p.item), 0u) << "settled";
        } else {
            ASSERT_EQ(items.count(p.item), 1u);
            EXPECT_EQ(cents(num(items.at(p.item), "BEZAHLT")), p.paidAfter);
        }
    }
    switchBlock("300002");
    ASSERT_EQ(text(itemsByNumber().at("300002"), "GESPERRTF"), "J");

    // Schäfer's order takes 100.00 of 200001 and the 40.00 left of 200003; Weiß's has nothing left.
    std::string file = runBankFile();
    EXPECT_EQ(shown, (std::vector<int>{2790, 2515})) << "written (naming the documents), copied";
    ASSERT_FALSE(texts.empty());
    for (const char* part : {"Beleg 100430 bezahlt, nicht eingezogen (642,00 EUR)",
                             "Beleg 200003 teilweise bezahlt, 40,00 statt 70,00 EUR eingezogen",
                             "Beleg 300001 bezahlt, nicht eingezogen (50,00 EUR)",
                             "Beleg 300002 gesperrt, nicht eingezogen (30,00 EUR)", "10001 Schäfer'sche Buchhandlung"})
        EXPECT_NE(w32test::boxLine(texts[0]).find(part), std::string::npos) << part << "\n" << texts[0];
    EXPECT_EQ(w32test::boxLine(texts[0]).find("200001"), std::string::npos) << "taken whole";
    EXPECT_EQ(dtauscheck::checkFile(file), 1);
    EXPECT_EQ(payments(file), (std::vector<std::pair<std::string, long long>>{{"0987654321", 14000}}));
    using Notes = std::map<std::string, std::pair<std::string, long long>>;
    EXPECT_EQ(notes(), (Notes{{"100430", {"bezahlt", 0}},
                              {"200001", {"", 0}},
                              {"200003", {"teilweise bezahlt", 4000}},
                              {"300001", {"bezahlt", 0}},
                              {"300002", {"gesperrt", 0}}}));
    const transfertest::Row set = rowsOf("ZvExpCtl").at(0);
    EXPECT_EQ(num(set, "ZAANZAHL"), 1.0);
    EXPECT_EQ(cents(num(set, "ZSBETRAG")), 14000);
    for (const transfertest::Row& o : rowsOf("ZvExpAuf")) {
        const bool schaefer = text(o, "DATAREFNRK") == kSchaefer;
        EXPECT_EQ(o.at("ZAVERARB").toBool(), schaefer);
        if (schaefer) {
            EXPECT_EQ(cents(num(o, "ZABETRAG")), 14000);
            EXPECT_EQ(text(o, "ZAZWECK"), "200001/200003/");
        }
    }
    for (const char* item : {"100430", "200003", "300001", "300002"}) {
        EXPECT_EQ(logged("Beleg " + std::string(item) + " "), 1u) << item << " in the event log";
        size_t history = 0;
        for (const transfertest::Row& r : rowsOf("Dbchange"))
            history += text(r, "CHANGES").starts_with("Lastschrift Auftrag") &&
                       text(r, "CHANGES").find("Beleg " + std::string(item) + " ") != std::string::npos;
        EXPECT_EQ(history, 1u) << item << " in the history";
    }

    // The control lists print what the file holds.
    ASSERT_TRUE(choosePrintPopup("750", "Detailliste"));
    printFirstForm();
    EXPECT_EQ(column("BELEG"), (std::vector<std::string>{"200001", "200003"}));
    EXPECT_EQ(trimmedColumn("BETRAG"), (std::vector<std::string>{"100.00", "40.00"}));
    EXPECT_EQ(trimmedColumn("HINWEIS"), (std::vector<std::string>{"", "teilweise bezahlt"}));
    ASSERT_TRUE(choosePrintPopup("750", "Kontrollliste"));
    printFirstForm();
    EXPECT_EQ(column("KUNDENNR"), std::vector<std::string>{"10001"});
    EXPECT_EQ(xb::trimBlanks(variables["GESAMTBETRAG"]), "140.00");

    // Reset, 300002 unblocked meanwhile: the next file takes it, the documents paid stay out.
    answers = {1, 1};
    ASSERT_TRUE(chooseMenu(window("750"), "Exporte", "Zurücksetzen"));
    ASSERT_TRUE(rowsOf("ZvExpCtl").at(0).at("ZSVERARB").toDate().empty());
    switchBlock("300002");
    file = runBankFile();
    EXPECT_EQ(shown, (std::vector<int>{2790, 2515}));
    EXPECT_EQ(w32test::boxLine(texts.at(0)).find("300002"), std::string::npos) << texts[0];
    EXPECT_EQ(payments(file), (std::vector<std::pair<std::string, long long>>{{"0987654321", 14000}, {"1100456789", 3000}}));
    EXPECT_EQ(notes().at("300002"), (std::pair<std::string, long long>{"", 0}));
    EXPECT_EQ(notes().at("200003"), (std::pair<std::string, long long>{"teilweise bezahlt", 4000}));
    EXPECT_EQ(cents(num(rowsOf("ZvExpCtl").at(0), "ZSBETRAG")), 17000);

    // The file is written: a payment now is the debit's own, and asks nothing.
    pay("200001", "", {});
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
    EXPECT_EQ(itemsByNumber().count("200001"), 0u);
}

// The hand-over run of another station killed at moments spread over it (inside an append, after a
// record's write, between a document's detail and its totals): the clerk marks the same items and hands
// them over again, and the set holds each item once, each order the sum of its documents, the header their
// count and sum, and no blank row, as one run through leaves it.
TEST(DebitChild, HandsOverTheNamedItems)
{
    const char* root = std::getenv("OXA_DEBIT_ROOT");
    if (!root)
        GTEST_SKIP() << "started by the hand-over tests as another station";
    ASSERT_TRUE(w32test::startStation(root));
    xb::callFunction("WopDeb", xb::Args());
    auto list = zem::XbpZemBrowse::of(zem::MskGetTb(Value("532")));
    ASSERT_TRUE(list);
    dbe::WorkArea* wa = dbe::areaByAlias(list->alias());
    ASSERT_TRUE(wa);
    const std::string wanted = std::string(",") + std::getenv("OXA_DEBIT_ITEMS") + ",";
    std::vector<Value> marks;
    for (uint32_t r = 1; r <= wa->lastRec(); ++r)
        if (wa->goTo(r) && !wa->deleted() &&
            wanted.find("," + xb::trimBlanks(wa->fieldGet(wa->fieldPos("RECHNUNG")).toStr()) + ",") != std::string::npos)
            marks.emplace_back(double(r));
    list->TBSetMArkArr(Value::array(std::move(marks)));
    xb::macroEval("WOpdExp()");
}

class DebitKilled : public DirectDebit {
protected:
    static constexpr int kItems = 12;
    void SetUp() override
    {
        DirectDebit::SetUp();
        if (HasFatalFailure())
            return;
        // Twelve items of four customers who pay by direct debit (two with a bank connection).
        const char* customers[] = {kSchaefer, kWeiss, "0000000901", "0000000902"};
        seed("Adressen", {{{"DATAREFNR", Value("0000000901")}, {"KUNR", Value("20901")}, {"NAME", Value("Lastschrift A")},
                           {"LS", Value("J")}},
                          {{"DATAREFNR", Value("0000000902")}, {"KUNR", Value("20902")}, {"NAME", Value("Lastschrift B")},
                           {"LS", Value("J")}}});
        for (int i = 0; i < kItems; ++i) {
            numbers.push_back(std::to_string(400001 + i));
            seed("Wopdeb", {{{"RECHNUNG", Value(numbers.back())}, {"TYP", Value("R")},
                             {"DATUM", Value(xb::Date::fromYmd(2026, 12, 3))}, {"DATAREFNRK", Value(customers[i % 4])},
                             {"SUMMEB", Value(10.0 + i)}, {"RUECKBELEG", Value("R")}}});
        }
        browse()->refreshAll();
        settle();
    }
    oxatest::ChildRun station(const std::string& crashAt) const
    {
        std::string items;
        for (const std::string& n : numbers)
            items += (items.empty() ? "" : ",") + n;
        return oxatest::runChild("/proc/self/exe", {"--gtest_filter=DebitChild.HandsOverTheNamedItems"},
                                 {300, 0,
                                  {{"OXA_DEBIT_ROOT", temp.path().string()}, {"OXA_DEBIT_ITEMS", items},
                                   {"QT_QPA_PLATFORM", "offscreen"}, {"OXA_CRASH_AT", crashAt}},
                                  {}});
    }
    // The set as the clerk reads it: each detail's document and amount, each order's customer and amount,
    // the header's count and sum, and the blank rows.
    static std::vector<std::string> setState()
    {
        std::vector<std::string> out;
        std::map<std::string, long long> byCustomer;
        for (const transfertest::Row& r : rowsOf("ZvDetAuf")) {
            out.push_back("detail " + text(r, "BELNR") + " " + text(r, "DATAREFNRK") + " " +
                          std::to_string(cents(num(r, "ZABETRAG"))) +
                          (text(r, "ZSNR").empty() ? " blank" : ""));
            byCustomer[text(r, "DATAREFNRK")] += cents(num(r, "ZABETRAG"));
        }
        for (const transfertest::Row& r : rowsOf("ZvExpAuf"))
            out.push_back("order " + text(r, "DATAREFNRK") + " " + std::to_string(cents(num(r, "ZABETRAG"))) +
                          (cents(num(r, "ZABETRAG")) == byCustomer[text(r, "DATAREFNRK")] ? "" : " not its documents") +
                          (text(r, "ZSNR").empty() ? " blank" : ""));
        for (const transfertest::Row& r : rowsOf("ZvExpCtl"))
            out.push_back("set " + std::to_string(num(r, "ZAANZAHL")) + " " + std::to_string(cents(num(r, "ZSBETRAG"))));
        std::sort(out.begin(), out.end());
        return out;
    }
    static void emptySets()
    {
        for (const char* t : {"ZvExpCtl", "ZvExpAuf", "ZvDetAuf"})
            w32test::emptyTable(t, nullptr);
    }
    std::vector<std::string> numbers;
};

TEST_F(DebitKilled, AHandOverKilledAnywhereIsCompletedByTheNextAsIfItHadRunThrough)
{
    std::vector<const char*> marked;
    for (const std::string& n : numbers)
        marked.push_back(n.c_str());
    // One run through, by this station's clerk.
    handOver(marked);
    ASSERT_EQ(shown, (std::vector<int>{2508, 2526, 2509})) << "two customers without a bank connection";
    const std::vector<std::string> whole = setState();
    ASSERT_EQ(whole.size(), size_t(kItems + 4 + 1));

    // Inside the first detail's append and the second order's; after an order, a detail, an order's amount
    // (before the header's count) of items early, amid and late in the run.
    for (const char* crashAt : {"collect-order>append-keys", "collect-detail>append-keys", "collect-detail*1",
                                "collect-order*4", "collect-amount*6", "collect-detail*9", "collect-amount*12"}) {
        SCOPED_TRACE(crashAt);
        emptySets();
        const oxatest::ChildRun killed = station(crashAt);
        ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
        w32test::waitForTheLocksOfTheKilled({"ZvExpCtl", "ZvExpAuf", "ZvDetAuf"});
        handOver(marked);
        EXPECT_EQ(setState(), whole);
    }
}

}  // namespace
